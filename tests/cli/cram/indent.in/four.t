Indented by four spaces:

    $ echo four
    four
    $ printf 'a\nb\n' | sort -r
    b
    a
