#!/usr/bin/env python3
"""Plays whole games on the bench with random keys, options and names, checking as it goes.

Usage: soak.py VORKAT GAMES [--jobs N] [--out DIR] [--seed S]

Each game runs in its own `vorkat --headless --record` process (in the folder of its worker,
whose highscore file lives on from game to game): random options in the setup screen, random
keys in the game (moves, drops, turns, acid rain, pause, boss key, F1, the shell, music keys),
a random name when the points earn a place. After every step the well, the score board, the
acid meter and the army's records must be within their ranges; after every game the table the
program shows must be the one in its file, and every fifth game's recording must replay to its
end. The first broken check stops the soak, which keeps
that game's recording (DIR/fail-N.vkr, replay it with --headless --replay) and exits with 1.
"""
import argparse
import json
import os
import random
import resource
import shutil
import subprocess
import sys
import time

from soak_support import Bench, Broken, run_workers

GAME_KEYS = (["Left"] * 8 + ["Right"] * 8 + ["Up"] * 5 + ["Down"] * 5 + ["Enter"] * 2 +
             ["0"] * 3 + list("4568+") + ["Space"] * 2 + ["p", "F10", "F1", "F11"] +
             list("sm12379") + ["x"])
NAME_CHARS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ,\"'-_.!"
CELL_CODES = set(range(0, 16)) | {20, 33, 44, 55}
MAX_STEPS = 4000  # then Esc ends the game


class Game(Bench):
    def __init__(self, binary, folder, recording, start_time):
        super().__init__(binary, folder, "--record", recording, "--start-time", str(start_time))

    def ask(self, *commands):
        answer = None
        for command in commands:
            try:
                self.send(command)
                line = self.proc.stdout.readline()
            except (BrokenPipeError, OSError):
                line = ""
            if not line:
                raise Broken("the program ended on '%s': %s" % (command, self.stderr()))
            try:
                answer = json.loads(line)
            except ValueError:
                raise Broken("not a JSON answer to '%s': %r" % (command, line))
            # A full key queue drops the key, as a keyboard does: random play may fill it.
            if "error" in answer and "the key queue is full" not in answer["error"]:
                raise Broken("'%s' was refused: %s" % (command, answer["error"]))
        return answer

    def state(self):
        return self.ask("state")


def check(condition, what, state):
    if not condition:
        raise Broken("%s (screen %s, t %s)" % (what, state.get("screen"), state.get("t")))


def check_state(s):
    """The game's records within their ranges."""
    rows = s["playfield"]
    colours = s["colourField"]
    check(len(rows) == 23 and all(len(r) == 12 and set(r) <= {"0", "1"} for r in rows),
          "the well is not 23 rows of 12 cells", s)
    check(len(colours) == 23 and all(len(r) == 12 for r in colours), "the colour grid's size", s)
    for y in range(23):
        for x in range(12):
            c = colours[y][x]
            check(c in CELL_CODES, "cell code %d at (%d, %d)" % (c, x + 1, y + 1), s)
            if rows[y][x] == "1":
                check(1 <= c <= 15, "a stone without a colour at (%d, %d): %d" % (x + 1, y + 1, c),
                      s)
    check(0 <= s["points"] <= 999999999, "points %d" % s["points"], s)
    check(s["lines"] >= 0 and s["level"] == s["lines"] // 10,
          "lines %d, level %d" % (s["lines"], s["level"]), s)
    check(s["bodyCount"] >= 0, "body count %d" % s["bodyCount"], s)
    acid = s["acid"]["value"]
    check(0 <= acid <= 104 and acid % 4 == 0, "acid meter %d" % acid, s)
    check(s["pieceType"] in set(range(0, 8)) | {99}, "piece type %d" % s["pieceType"], s)
    check(s["nextPieceType"] in set(range(0, 8)) | {99}, "next piece type %d" % s["nextPieceType"], s)
    check(s["bomb"]["countdown"] >= 0 and s["bomb"]["active"] in (0, 1), "bomb %s" % s["bomb"], s)
    if s["screen"] == "game" and s["pieceType"] != 0:
        check(all(1 <= x <= 12 for x in s["x"]) and all(y <= 23 for y in s["y"]),
              "the falling piece outside the well: %s %s" % (s["x"], s["y"]), s)
    sol = s["soldier"]
    check(0 <= sol["column"] <= 13 and -1 <= sol["row"] <= 24 and 0 <= sol["pose"] <= 2 and
          sol["parachute"] in (0, 1) and 0 <= sol["stuckCount"] <= 15, "soldier %s" % sol, s)
    heli = s["helicopter"]
    check(heli["present"] in (0, 1) and 0 <= heli["column"] <= 12 and -1 <= heli["row"] <= 23 and
          0 <= heli["wreckCount"] <= 199 and heli["rotorPhase"] in (0, 1), "helicopter %s" % heli,
          s)
    if heli["present"]:
        check(1 <= heli["column"] <= 11, "a helicopter outside the well: %s" % heli, s)


def read_table(folder):
    """The highscore file as the program reads it: name and score lines in pairs."""
    path = os.path.join(folder, "vorkat.hsc")
    if not os.path.exists(path):  # a visit that adds no entry writes nothing
        return [{"name": "", "score": 0}] * 10
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    table = []
    for i in range(10):
        name = lines[2 * i] if 2 * i < len(lines) else ""
        score = lines[2 * i + 1].strip() if 2 * i + 1 < len(lines) else "0"
        table.append({"name": name, "score": int(score or 0)})
    return table


def play(binary, folder, recording, rng):
    game = Game(binary, folder, recording, rng.randrange(0, 86400))
    steps = 0
    try:
        game.ask("key Esc", "run 1", "key x", "key x", "run 1")  # intro, title: the menu
        if rng.random() < 0.8:  # SETUP: switch a random choice of the four options
            game.ask("key Down", "key Enter", "run 0.3")
            for row in range(1, 5):
                if rng.random() < 0.4:
                    game.ask("key Enter", "run 0.1")
                game.ask("key Down", "run 0.05")
            game.ask("key Esc", "run 0.3", "key Up", "run 0.2")
        state = game.ask("key Enter", "run 1", "key x", "run 1", "state")
        check(state["screen"] in ("ready", "game"), "no game after START", state)
        # Random keys may go through the score box, the name and the table on their own (the
        # queue holds 15 of them).
        while state["screen"] not in ("gameover", "highscores", "menu"):
            steps += 1
            key = "Esc" if steps > MAX_STEPS or rng.random() < 0.001 else rng.choice(GAME_KEYS)
            state = game.ask("key " + key, "run %.3f" % rng.uniform(0.01, 0.4), "state")
            check_state(state)
        points = state["points"]
        # Keys queued while the game was ending (the queue holds 15) go on into the score box,
        # the name, the table, the menu and beyond. Follow them back to the menu; the name
        # prompt stands on a cleared screen, the table on its texture (a pixel at (40, 40) is
        # never 0 there).
        named = False
        for _ in range(40):
            screen = state["screen"]
            if screen == "gameover":
                state = game.ask("key Enter", "run 1", "state")
            elif screen == "highscores" and game.ask("pixel 40 40")["attr"] == 0:
                name = "".join(rng.choice(NAME_CHARS) for _ in range(rng.randrange(0, 21)))
                if name and not named:
                    game.ask("text " + name)
                named = True
                state = game.ask("key Enter", "run 2", "state")  # again after "Redo from start"
            elif screen in ("highscores", "help"):
                state = game.ask("key x", "run 1", "state")
            elif screen == "setup":
                state = game.ask("key Esc", "run 0.5", "state")
            else:
                break  # the menu; or the keys started another game, or left through the credits
        check(state["screen"] in ("menu", "ready", "game", "pause", "credits", "exit"),
              "not back in the menu after the game", state)
        # The last table shown is the one in the file.
        check(read_table(folder) == state["highscores"],
              "the table shown %s is not the file's %s" % (state["highscores"], read_table(folder)),
              state)
        return steps, points
    finally:
        status = game.finish()
        if status not in (0, None):
            raise Broken("the program ended with status %s: %s" % (status, game.stderr()))


def replay(binary, recording):
    """Every fifth game is replayed: its recording (typed names too) must play to its end."""
    run = subprocess.run([binary, "--headless", "--replay", recording], input="state\nquit\n",
                         capture_output=True, text=True, errors="replace", timeout=120)
    if run.returncode != 0 or run.stderr:
        raise Broken("the recording does not replay (status %d): %s" % (
            run.returncode, run.stderr.strip()[-2000:]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("games", type=int)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--out", default="soak-out")
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    started = time.monotonic()
    totals = {"steps": 0, "points": 0}
    # Each worker plays in a folder of its own, whose highscore file lives on from game to game.
    for i in range(max(1, args.jobs)):
        folder = os.path.join(out, "worker-%d" % i)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)

    def recording_of(worker, n):
        return os.path.join(out, "worker-%d" % worker, "game-%d.vkr" % n)

    def case(worker, n):
        recording = recording_of(worker, n)
        rng = random.Random(args.seed * 1000003 + n)
        steps, points = play(binary, os.path.dirname(recording), recording, rng)
        if n % 5 == 0:
            replay(binary, recording)
        for path in (recording, recording + ".part"):
            if os.path.exists(path):
                os.remove(path)
        return steps, points

    def on_done(done, result):
        totals["steps"] += result[0]
        totals["points"] += result[1]
        if done % 50 == 0:
            print("soak: %d games, %.0f s" % (done, time.monotonic() - started), flush=True)

    games, failure = run_workers(args.games, args.jobs, case, on_done)
    elapsed = time.monotonic() - started
    peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    print("soak: %d games in %.0f s (%d jobs), %d key steps, %d points in all; peak memory of one "
          "game %.0f MB" % (games, elapsed, args.jobs, totals["steps"], totals["points"], peak_mb))
    if failure:
        worker, n, e = failure
        # That game's recording, whole or as far as it got, is kept.
        kept = os.path.join(out, "fail-%d.vkr" % n)
        recording = recording_of(worker, n)
        for path in (recording, recording + ".part"):
            if os.path.exists(path):
                shutil.copy(path, kept)
        print("soak: FAILED at game %d (seed %d): %s; recording %s" % (n, args.seed, e, kept))
        sys.exit(1)
    for i in range(max(1, args.jobs)):
        shutil.rmtree(os.path.join(out, "worker-%d" % i), ignore_errors=True)


if __name__ == "__main__":
    main()
