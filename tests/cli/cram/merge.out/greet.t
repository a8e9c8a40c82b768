Greet:

  $ echo hello
  hello
