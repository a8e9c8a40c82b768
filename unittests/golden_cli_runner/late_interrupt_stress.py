#!/usr/bin/env python3
"""Interrupts near the end of a run: golden_cli runs a short case directory again and again, and
each run gets SIGINT, SIGTERM or SIGHUP at a random moment of its last ~30 ms, or just after its
last report line (where the run hands the interrupts back and exits). Each run must end by that
signal, unless the signal came after the run had begun to end: the process was a zombie or had
begun its exit (PF_EXITING in /proc/<pid>/stat) just before or just after the signal was sent. A
signal sent while the process still ran its own code and a run that ends with its own status
is a lost interrupt. A program with no signal handling at all sees such late signals too, so a
check made only before the signal would count them as lost.

Usage: late_interrupt_stress.py <golden_cli> [seconds]. Linux only (/proc). Bounded by `seconds`
(default 4) of runs in all.
"""
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

PF_EXITING = 0x4
SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
LAST_LINE = b"test result"


def ending(pid):
    """Whether the process is gone, a zombie or has begun its exit."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            text = stat.read()
    except OSError:
        return True
    fields = text[text.rindex(b")") + 2:].split()
    return fields[0] in (b"Z", b"X") or int(fields[6]) & PF_EXITING != 0


def default_signals():
    for number in SIGNALS:
        signal.signal(number, signal.SIG_DFL)


def start(command, environment):
    return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=environment,
                            preexec_fn=default_signals)


def read_to_last_line(process):
    seen = b""
    while LAST_LINE not in seen:
        chunk = os.read(process.stdout.fileno(), 65536)
        if not chunk:
            break
        seen += chunk


def finish(process):
    process.stdout.read()
    process.stdout.close()
    return process.wait()


def spin(seconds):
    until = time.perf_counter() + seconds
    while time.perf_counter() < until:
        pass


def calibrate(command, environment):
    """The median time of a whole run, and of its tail after the last report line."""
    wholes, tails = [], []
    for _ in range(7):
        began = time.perf_counter()
        process = start(command, environment)
        read_to_last_line(process)
        seen = time.perf_counter()
        finish(process)
        ended = time.perf_counter()
        wholes.append(ended - began)
        tails.append(ended - seen)
    return sorted(wholes)[3], sorted(tails)[3]


def stress(label, command, environment, seconds, counts):
    whole, tail = calibrate(command, environment)
    deadline = time.perf_counter() + seconds
    shot = 0
    while time.perf_counter() < deadline:
        number = SIGNALS[shot % len(SIGNALS)]
        aimed_at_tail = shot % 2 == 1
        shot += 1
        began = time.perf_counter()
        process = start(command, environment)
        if aimed_at_tail:
            read_to_last_line(process)
            spin(random.uniform(0, 1.5 * tail))
        else:
            spin(max(0.0, whole - random.uniform(0, 0.030) - (time.perf_counter() - began)))
        before = ending(process.pid)
        after = True
        if not before:
            os.kill(process.pid, number)
            after = ending(process.pid)
        status = finish(process)
        if status == -number:
            kind = "ended by the signal"
        elif before:
            kind = "not sent: the run was ending"
        elif after:
            kind = "sent as the run began to end"
        else:
            kind = f"LOST: {signal.Signals(number).name}, exit status {status}"
        counts[(label, kind)] = counts.get((label, kind), 0) + 1


def main():
    golden_cli = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 4.0
    environment = {name: value for name, value in os.environ.items() if not name.startswith("GOLDEN_CLI_")}
    counts = {}
    with tempfile.TemporaryDirectory(prefix="late_interrupt.") as scratch:
        environment["TMPDIR"] = scratch
        passing = os.path.join(scratch, "passing")
        failing = os.path.join(scratch, "failing")
        os.mkdir(passing)
        os.mkdir(failing)
        with open(os.path.join(passing, "echo.transcript"), "w") as transcript:
            transcript.write("$ echo hi\n> hi\n")
        with open(os.path.join(failing, "echo.transcript"), "w") as transcript:
            transcript.write("$ echo hi\n> ho\n")
        # A run that passes ends through exit(3), one that fails through _Exit with status 101.
        stress("status 0", [golden_cli, "--cases", passing], environment, seconds / 2, counts)
        stress("status 101", [golden_cli, "--cases", failing], environment, seconds / 2, counts)
        # The thread sanitizer's runtime makes and unlinks a file of its own (tsan.rodata.<pid>) in
        # TMPDIR as an instrumented process starts; a signal in between leaves it. It is not ours.
        left = [entry for entry in os.listdir(scratch)
                if entry not in ("passing", "failing") and not entry.startswith("tsan.rodata.")]
    for (label, kind), count in sorted(counts.items()):
        print(f"{label}: {count} {kind}")
    lost = sum(count for (_, kind), count in counts.items() if kind.startswith("LOST"))
    hit = sum(count for (_, kind), count in counts.items() if kind == "ended by the signal")
    if left:
        print(f"left in TMPDIR: {left}")
    if lost:
        print(f"FAILED: {lost} interrupts lost")
        return 1
    if hit == 0:
        print("FAILED: no signal came before the end of a run; the aim is off")
        return 1
    if left:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
