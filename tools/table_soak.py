#!/usr/bin/env python3
"""Programs sharing one highscore table: pairs that enter their names at the same moment, and
programs killed while they write beside another that goes on.

Usage: table_soak.py VORKAT [--pairs N] [--kills N] [--jobs N] [--out DIR] [--seed S]

Each case runs in a fresh folder holding a table of eight entries, so that the one point of a
game of one fast drop earns one of the last two rows. A pair: two benches reach their name
prompts, then both get their names at once; both entries must be in the file, each program's
table whole, and neither may say a word on standard error. A kill: two benches reach their
prompts, both get their names at once and one of them is killed a random moment later (inside
its write, now and then); the other's entry must be in the file and the file a whole table,
and temporaries the killed one left are gone after the next write. Prints the figures; exits
with 1 at the first broken check.
"""
import argparse
import json
import os
import random
import shutil
import sys
import time

import soak_support
from soak_support import Broken, run_workers

TO_THE_PROMPT = ["key Esc", "run 1", "key x", "key x", "run 1", "key Enter", "run 1", "key x",
                 "run 4", "key 0", "run 3", "key Esc", "run 10", "key Enter", "run 2"]
BASE = [("o%d" % (i + 1), 100 - 10 * i) for i in range(8)]


def table_bytes(entries):
    out = b""
    for name, score in entries + [("", 0)] * (10 - len(entries)):
        out += name.encode("latin-1") + b"\r\n" + (" %d \r\n" % score).encode()
    return out


def read_table(path):
    """The file's entries, or None when it is not ten whole name/score line pairs."""
    with open(path, "rb") as f:
        data = f.read()
    lines = data.split(b"\r\n")
    if len(lines) != 21 or lines[20] != b"":
        return None
    entries = []
    for i in range(10):
        try:
            entries.append((lines[2 * i].decode("latin-1"), int(lines[2 * i + 1])))
        except ValueError:
            return None
    return entries


class Bench(soak_support.Bench):
    def answers(self, n):
        out = []
        for _ in range(n):
            line = self.proc.stdout.readline()
            if not line:
                raise Broken("the program ended: " + self.finish()[1])
            out.append(json.loads(line))
        return out

    def to_prompt(self):
        self.send(*TO_THE_PROMPT, "state")
        state = self.answers(len(TO_THE_PROMPT) + 1)[-1]
        if state.get("screen") != "highscores":
            raise Broken("no name prompt: screen %s" % state.get("screen"))

    def enter(self, name):
        self.send("text " + name, "key Enter", "run 2", "state")

    def finish(self):
        """The exit status after `quit`, and the end of standard error."""
        status = super().finish()
        return status, self.stderr()


def fresh_folder(out, name):
    folder = os.path.join(out, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(os.path.join(folder, "vorkat.hsc"), "wb") as f:
        f.write(table_bytes(BASE))
    return folder


def pair(binary, folder, rng):
    first, second = Bench(binary, folder), Bench(binary, folder)
    first.to_prompt()
    second.to_prompt()
    a, b = "a%d" % rng.randrange(10**6), "b%d" % rng.randrange(10**6)
    first.enter(a)
    second.enter(b)
    tables = [first.answers(4)[-1]["highscores"], second.answers(4)[-1]["highscores"]]
    for bench in (first, second):
        status, err = bench.finish()
        if status != 0 or err:
            raise Broken("a program of the pair ended with status %s: %s" % (status, err))
    entries = read_table(os.path.join(folder, "vorkat.hsc"))
    if entries is None:
        raise Broken("the table is not whole")
    names = [name for name, _ in entries]
    if a not in names or b not in names or names[:8] != [n for n, _ in BASE]:
        raise Broken("an entry was lost: %s" % names)
    for table in tables:
        if len(table) != 10 or table[0]["name"] != "o1":
            raise Broken("a program showed a torn table: %s" % table)


def kill(binary, folder, rng):
    steady, victim = Bench(binary, folder), Bench(binary, folder)
    steady.to_prompt()
    victim.to_prompt()
    victim.enter("victim")
    steady.enter("steady")
    time.sleep(rng.uniform(0, 0.004))
    victim.proc.kill()
    victim.proc.wait()
    steady.answers(4)
    status, err = steady.finish()
    if status != 0 or err:
        raise Broken("the other program ended with status %s: %s" % (status, err))
    entries = read_table(os.path.join(folder, "vorkat.hsc"))
    if entries is None or "steady" not in [name for name, _ in entries]:
        raise Broken("the other program's table is not whole: %s" % entries)
    # The next write clears what the killed one left.
    again = Bench(binary, folder)
    again.to_prompt()
    again.enter("again")
    again.answers(4)
    again.finish()
    left = [f for f in os.listdir(folder) if ".tmp-" in f]
    if left:
        raise Broken("temporary files left after the next write: %s" % left)


def run_cases(binary, case, count, jobs, out, seed, label):
    def one(worker, n):
        folder = fresh_folder(out, "%s-%d" % (label, worker))
        case(binary, folder, random.Random(seed * 7919 + n))
        shutil.rmtree(folder, ignore_errors=True)

    started = time.monotonic()
    done, failure = run_workers(count, jobs, one)
    failed = None
    if failure:
        worker, n, e = failure
        failed = "%s %d (seed %d): %s; folder %s" % (
            label, n, seed, e, os.path.join(out, "%s-%d" % (label, worker)))
    return done, time.monotonic() - started, failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--pairs", type=int, default=100)
    parser.add_argument("--kills", type=int, default=200)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--out", default="table-soak-out")
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    failed = None
    for label, case, count in (("pair", pair, args.pairs), ("kill", kill, args.kills)):
        if count <= 0:
            continue
        done, elapsed, failed = run_cases(binary, case, count, args.jobs, out, args.seed, label)
        print("table: %d of %d %ss kept every entry and a whole table (%.0f s)" % (
            done, count, label, elapsed), flush=True)
        if failed:
            print("table: FAILED at " + failed)
            sys.exit(1)


if __name__ == "__main__":
    main()
