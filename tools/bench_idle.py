#!/usr/bin/env python3
"""Measures how fast the headless bench lets the program wait: the real time one `run 60` takes
while the program sits in the main menu waiting for a key.

Usage: bench_idle.py VORKAT

It goes through the intro and the title to the menu, then times five answers to `run 60` and
prints the median in milliseconds and as a multiple of real time.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        proc = subprocess.Popen([binary, "--headless"], cwd=folder, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True, bufsize=1)

        def ask(command):
            proc.stdin.write(command + "\n")
            proc.stdin.flush()
            return proc.stdout.readline()

        for command in ["key Esc", "run 1", "key x", "key x", "run 1"]:
            ask(command)
        if '"screen":"menu"' not in ask("state"):
            sys.exit("bench_idle: the program did not reach the menu")
        times = []
        for _ in range(5):
            started = time.perf_counter()
            ask("run 60")
            times.append(time.perf_counter() - started)
        ask("quit")
        proc.wait(timeout=10)
    median = statistics.median(times)
    print("bench-menu-wait-60-virtual-seconds-real-ms: %.2f (%.0f times real time)"
          % (median * 1e3, 60 / median))


if __name__ == "__main__":
    main()
