#!/usr/bin/env python3
"""Makes the regression recordings of tests/replay: three whole games played on the bench.

Usage: make_replay_tests.py VORKAT [OUT_DIR]   (OUT_DIR defaults to tests/replay/data)

Each game is recorded with --record, then replayed with --headless --replay; the replay's final
`state` line and screenshot become the goldens (FILE.state.json, FILE.png), after checking that the
recorded run ended in the same state. Run it again when the game changes on purpose.

  all_options.vkr  every option on; song keys, pause and the boss key; a name in a full table
  bombs_acid.vkr   bombs and acid rain only (music and army off), acid rain whenever it is full;
                   ends at the game-over box
  esc_ends.vkr     every option on; Esc ends the game early, then the name and the table
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_bot  # noqa: E402


class RecordingBench(bench_bot.Bench):
    def __init__(self, binary, folder, record):
        self.proc = subprocess.Popen([binary, "--headless", "--record", record], cwd=folder,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                     bufsize=1)


def start_game(bench, options_off=()):
    """Intro, title, the setup rows to switch off (1 music, 2 bombs, 3 army, 4 acid), START."""
    bench.ask("key Esc", "run 1", "key x", "key x", "run 1")
    if options_off:
        bench.ask("key Down", "key Enter", "run 0.5")  # SETUP
        row = 1
        for target in sorted(options_off):
            bench.ask(*["key Down"] * (target - row), "key Enter", "run 0.3")
            row = target
        bench.ask("key Esc", "run 0.3", "key Up", "run 0.3")
    bench.ask("key Enter", "run 1")
    state = bench.ask("key x", "run 1", "state")
    while state["screen"] == "ready":
        state = bench.ask("run 0.5", "state")
    return state


def place(bench, state):
    """One piece placed by the bot; returns the state after it lands."""
    if state.get("pieceType") == 99:  # a bomb: let it fall where it is
        bench.ask("key 0", "run 0.2")
    else:
        turns = []
        for _ in range(4):
            turns.append(bench_bot.cells(state))
            state = bench.ask("key Up", "run 0.02", "state")
        move = bench_bot.best_move(turns, bench_bot.well(state))
        if move is None:
            bench.ask("key 0", "run 0.1")
        else:
            _, turn, dx = move
            keys = ["key Up"] * turn + ["key " + ("Right" if dx > 0 else "Left")] * abs(dx)
            bench.ask(*keys, "run 0.1", "key 0", "run 0.1")
    before = state["playfield"]
    for _ in range(100):
        state = bench.ask("run 0.1", "state")
        if state["playfield"] != before or state["screen"] != "game":
            break
    return bench.ask("run 0.7", "state")


def play(bench, state, good_pieces, extra=None):
    """Plays well for `good_pieces`, then drops every piece at once until the game is over."""
    played = 0
    while state["screen"] == "game":
        if extra:
            extra(bench, state, played)
        if played < good_pieces:
            state = place(bench, state)
        else:
            state = bench.ask("key 0", "run 0.5", "state")
        played += 1
        state = bench.state()
    return state


def to_table(bench, name):
    state = bench.state()
    while state["screen"] != "gameover":
        state = bench.ask("run 0.5", "state")
    bench.ask("key Enter", "run 2")
    bench.ask("text " + name, "key Enter", "run 3")


def all_options(bench):
    state = start_game(bench)

    def extra(b, s, n):
        if n == 3:
            b.ask("key 2", "run 0.2")  # the second song
        if n == 6:
            b.ask("key p", "run 1", "key x", "run 0.2")  # pause
        if n == 9:
            b.ask("key F10", "run 1", "key x", "run 0.5")  # the boss key
        if n == 12:
            b.ask("key s", "run 0.2", "key 3", "run 0.2")

    play(bench, state, 24, extra)
    to_table(bench, "Replayer")


def bombs_acid(bench):
    state = start_game(bench, options_off=(1, 3))

    def extra(b, s, n):
        if s["acid"]["value"] >= 100:
            b.ask("key Space", "run 2")

    state = play(bench, state, 40, extra)
    while bench.state()["screen"] != "gameover":
        bench.ask("run 0.5")
    bench.ask("run 1")


def esc_ends(bench):
    state = start_game(bench)
    for _ in range(12):
        state = place(bench, state)
    bench.ask("key Esc", "run 1")
    to_table(bench, "Escaper")


TABLE = ("Alice\r\n 5000 \r\nBob\r\n 400 \r\nCarol\r\n 300 \r\nDan\r\n 200 \r\nEve\r\n 100 \r\n"
         "Fay\r\n 90 \r\nGus\r\n 80 \r\nHal\r\n 70 \r\nIda\r\n 60 \r\nJon\r\n 50 \r\n")
GAMES = [("all_options", all_options, TABLE), ("bombs_acid", bombs_acid, None),
         ("esc_ends", esc_ends, None)]


def final(binary, recording, folder, shot):
    """The replay's `state` line as it printed it, and parsed."""
    proc = subprocess.run([binary, "--headless", "--replay", recording], cwd=folder,
                          input="state\nshot %s\nquit\n" % shot, capture_output=True, text=True,
                          timeout=600)
    if proc.returncode != 0:
        sys.exit("replay of %s failed (%d): %s" % (recording, proc.returncode, proc.stderr))
    line = proc.stdout.splitlines()[0]
    return line, json.loads(line)


def main():
    binary = os.path.abspath(sys.argv[1])
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                          os.path.join(here, "..", "tests", "replay", "data"))
    os.makedirs(out, exist_ok=True)
    for name, game, table in GAMES:
        with tempfile.TemporaryDirectory() as folder:
            if table:
                with open(os.path.join(folder, "vorkat.hsc"), "w", newline="") as f:
                    f.write(table)
            recording = os.path.join(folder, name + ".vkr")
            bench = RecordingBench(binary, folder, recording)
            game(bench)
            recorded = bench.state()
            bench.close()
            shot = os.path.join(folder, name + ".png")
            line, replayed = final(binary, recording, folder, shot)
            if replayed != recorded:
                diff = [k for k in recorded if recorded[k] != replayed.get(k)]
                sys.exit("%s: the replay ends in another state: %s" % (name, diff))
            shutil.copy(recording, os.path.join(out, name + ".vkr"))
            shutil.copy(shot, os.path.join(out, name + ".png"))
            with open(os.path.join(out, name + ".state.json"), "w") as f:
                f.write(line + "\n")
            print("%s: %d bytes, %.0f s of play, %d points, %d lines, body count %d" %
                  (name, os.path.getsize(recording), replayed["t"], replayed.get("points", 0),
                   replayed.get("lines", 0), replayed.get("bodyCount", 0)))


if __name__ == "__main__":
    main()
