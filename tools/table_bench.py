#!/usr/bin/env python3
"""The figures of the shared table and of record and replay, measured on the real program.

Usage: table_bench.py VORKAT [--pairs N] [--kills N] [--sessions N] [--jobs N] [--out DIR]

Prints one line per figure: simultaneous writers (tools/table_soak.py), an unreadable table and
a symlinked one, a replay's hand-over beside the folder's own table, recordings no real run
makes (and how long their replay takes to refuse them), the peak memory of loading a 5 MB
recording, --record with a FIFO for a table, and random bench sessions typed with `text` that
must replay to their recorded end. Exits with 1 when a figure misses its mark.
"""
import argparse
import os
import random
import re
import resource
import shutil
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import table_soak  # noqa: E402

TO_THE_PROMPT = "\n".join(table_soak.TO_THE_PROMPT) + "\n"
failures = []


def report(ok, text):
    print("%s %s" % ("ok  " if ok else "FAIL", text), flush=True)
    if not ok:
        failures.append(text)


def run(binary, folder, args, stdin, timeout=120, preexec=None):
    started = time.monotonic()
    proc = subprocess.run([binary] + args, cwd=folder, input=stdin, capture_output=True,
                          text=True, errors="replace", timeout=timeout, preexec_fn=preexec)
    return proc, time.monotonic() - started


def fresh(out, name):
    folder = os.path.join(out, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def reseal(lines):
    """Event lines (without checksums) and the header, written with fresh running checksums."""
    out = lines[0] + "\n"
    crc = zlib.crc32(out.encode("latin-1"))
    for content in lines[1:]:
        crc = zlib.crc32((content + "\n").encode("latin-1"), crc)
        out += "%s ~%08x\n" % (content, crc)
    return out


def contents(recording):
    lines = recording.rstrip("\n").split("\n")
    return [lines[0]] + [line[:line.rfind(" ~")] for line in lines[1:]]


def record(binary, folder, script, name="r.vkr"):
    proc, _ = run(binary, folder, ["--headless", "--record", name], script)
    with open(os.path.join(folder, name), encoding="latin-1") as f:
        return proc, f.read()


def unreadable_and_symlink(binary, out):
    folder = fresh(out, "unreadable")
    table = table_soak.table_bytes(table_soak.BASE[:2])
    path = os.path.join(folder, "vorkat.hsc")
    with open(path, "wb") as f:
        f.write(table)
    os.chmod(path, 0o200)
    if os.geteuid() == 0:
        os.chown(folder, 65534, 65534)
        os.chown(path, 65534, 65534)

    def as_nobody():
        if os.geteuid() == 0:
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)

    proc, _ = run(binary, folder, ["--headless"], TO_THE_PROMPT + "text x\nkey Enter\nrun 2\nquit\n",
                  preexec=as_nobody)
    os.chmod(path, 0o600)
    with open(path, "rb") as f:
        kept = f.read() == table
    report(kept and proc.returncode == 0 and proc.stderr.count("\n") == 1,
           "an unreadable table is left alone (status %d, stderr %r)" % (proc.returncode,
                                                                         proc.stderr.strip()))
    folder = fresh(out, "symlink")
    os.makedirs(os.path.join(folder, "shared"))
    with open(os.path.join(folder, "shared", "real.hsc"), "wb") as f:
        f.write(table_soak.table_bytes(table_soak.BASE))
    os.symlink("shared/real.hsc", os.path.join(folder, "vorkat.hsc"))
    run(binary, folder, ["--headless"], TO_THE_PROMPT + "text linked\nkey Enter\nrun 2\nquit\n")
    entries = table_soak.read_table(os.path.join(folder, "shared", "real.hsc"))
    report(os.path.islink(os.path.join(folder, "vorkat.hsc")) and entries is not None and
           "linked" in [n for n, _ in entries],
           "a symlinked table stays a symlink and its target gets the entry")


def hand_over(binary, out):
    folder = fresh(out, "hand-over")
    _, recording = record(binary, folder, TO_THE_PROMPT + "quit\n")
    table = table_soak.table_bytes(table_soak.BASE[:2])
    with open(os.path.join(folder, "vorkat.hsc"), "wb") as f:
        f.write(table)
    proc, _ = run(binary, folder, ["--headless", "--replay", "r.vkr"],
                  "text RECORDED\nkey Enter\nrun 2\nquit\n")
    with open(os.path.join(folder, "vorkat.hsc"), "rb") as f:
        same = f.read() == table
    report(same and proc.returncode == 0,
           "a replay that hands over leaves the folder's table byte-identical")
    return recording


def hostile(binary, out, recording):
    folder = fresh(out, "hostile")
    lines = contents(recording)
    cases = {}
    start = lines[1].split()
    cases["start clock 2^63-1"] = [lines[0], " ".join(start[:2] + ["9223372036854775807"] +
                                                      start[3:])] + lines[2:]
    changed = list(lines)
    for i, line in enumerate(changed):
        if line.startswith("e ") and " t" in line:
            words = line.split()
            for j, w in enumerate(words):
                if w.startswith("t") and w[1:].isdigit():
                    words[j] = "t9223372036854775807"
                    break
            changed[i] = " ".join(words)
            break
    cases["a clock step of 2^63-1 ns"] = changed
    changed = list(lines)
    for i, line in enumerate(changed):
        if line.startswith("e ") and " k48 " in line:  # the fast drop into the boss key
            changed[i] = line.replace(" k48 ", " x68 ", 1)
            break
    cases["a key changed into F10"] = changed
    for what, content in cases.items():
        with open(os.path.join(folder, "h.vkr"), "w", encoding="latin-1") as f:
            f.write(reseal(content))
        try:
            proc, seconds = run(binary, folder, ["--headless", "--replay", "h.vkr"], "quit\n", 20)
            status, err = proc.returncode, proc.stderr.strip()
        except subprocess.TimeoutExpired:
            status, err, seconds = None, "still running after 20 s", 20
        report(status == 2 and seconds < 1 and err.count("\n") == 0,
               "hostile recording (%s): status %s in %.2f s: %s" % (what, status, seconds, err))


def peak_memory(binary, out, recording):
    """The peak memory of a replay that loads a 5 MB recording (made of a real game's lines)."""
    folder = fresh(out, "memory")
    lines = contents(recording)
    header = [l for l in lines if not l.startswith(("e ", "end "))]
    events = [l for l in lines if l.startswith("e ")]
    body, size = [], sum(len(l) + 12 for l in header)
    while size < 5 * 1000 * 1000:
        for line in events:
            body.append(line)
            size += len(line) + 12
    big = os.path.join(folder, "big.vkr")
    with open(big, "w", encoding="latin-1") as f:
        f.write(reseal(header + body))
    small = os.path.join(folder, "small.vkr")
    with open(small, "w", encoding="latin-1") as f:
        f.write(reseal(header))

    def peak(path):
        pid = os.fork()
        if pid == 0:
            devnull = os.open(os.devnull, os.O_RDWR)
            for fd in (0, 1, 2):
                os.dup2(devnull, fd)
            os.chdir(folder)
            os.execv(binary, [binary, "--headless", "--replay", path])
        _, _, usage = os.wait4(pid, 0)
        return usage.ru_maxrss / 1024

    file_mb = os.path.getsize(big) / 1e6
    big_mb, base_mb = peak(big), peak(small)
    report(big_mb < 80, "loading a %.1f MB recording: peak %.0f MB (%.0f MB for an empty one)" % (
        file_mb, big_mb, base_mb))


def fifo_table(binary, out):
    folder = fresh(out, "fifo")
    os.mkfifo(os.path.join(folder, "vorkat.hsc"))
    try:
        proc, seconds = run(binary, folder, ["--headless", "--record", "f.vkr"], "run 1\nquit\n", 20)
        ok = proc.returncode == 0
    except subprocess.TimeoutExpired:
        ok, seconds = False, 20
    report(ok, "--record with a FIFO for a table ends normally (%.2f s)" % seconds)


def typed_sessions(binary, out, sessions, seed):
    folder = fresh(out, "typed")
    rng = random.Random(seed)
    replayed = 0
    for n in range(sessions):
        script = ["key Esc", "run 1", "key x", "key x", "run 1", "key Enter", "run 1", "key x",
                  "run 2"]
        for _ in range(rng.randrange(5, 40)):
            r = rng.random()
            if r < 0.3:
                script.append("text " + "".join(rng.choice("abcxyz0 ") for _ in
                                                range(rng.randrange(1, 25))))
            elif r < 0.6:
                script.append("key " + rng.choice(["Left", "Right", "Up", "Down", "0", "Enter",
                                                   "Esc", "x", "p"]))
            script.append("run %.2f" % rng.uniform(0.05, 3))
        script.append("state")
        proc, recording = record(binary, folder, "\n".join(script) + "\nquit\n", "s%d.vkr" % n)
        recorded = [l for l in proc.stdout.splitlines() if l.startswith('{"t"')]
        again, _ = run(binary, folder, ["--headless", "--replay", "s%d.vkr" % n], "state\nquit\n")
        state = [l for l in again.stdout.splitlines() if l.startswith('{"t"')]
        # Typed keys still waiting for room when the run ended never reached the program; the
        # replay has none waiting.
        if again.returncode == 0 and not again.stderr and recorded and state and \
                re.sub(r'"keysWaiting":\d+', "", state[0]) == \
                re.sub(r'"keysWaiting":\d+', "", recorded[-1]):
            replayed += 1
    report(replayed == sessions,
           "%d of %d random bench sessions typed with text replay to their recorded end" % (
               replayed, sessions))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--pairs", type=int, default=100)
    parser.add_argument("--kills", type=int, default=200)
    parser.add_argument("--sessions", type=int, default=40)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--out", default="table-bench-out")
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    for label, case, count in (("pair", table_soak.pair, args.pairs),
                               ("kill", table_soak.kill, args.kills)):
        done, elapsed, failed = table_soak.run_cases(binary, case, count, args.jobs, out,
                                                     args.seed, label)
        report(failed is None, "%d of %d simultaneous %ss kept every entry and a whole table "
               "with no false error (%.0f s)%s" % (done, count, label, elapsed,
                                                   "" if failed is None else ": " + failed))
    unreadable_and_symlink(binary, out)
    recording = hand_over(binary, out)
    hostile(binary, out, recording)
    peak_memory(binary, out, recording)
    fifo_table(binary, out)
    typed_sessions(binary, out, args.sessions, args.seed)
    if failures:
        sys.exit(1)
    shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
