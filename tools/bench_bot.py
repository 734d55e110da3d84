#!/usr/bin/env python3
"""Plays a game of VORKAT on the headless bench and reports how fast the bench ran it.

Usage: bench_bot.py VORKAT [PIECES [SHOT.png]] [--games=N] [--audio=FILE.wav]

The bot reads the falling piece and the well from `state`, tries every turn of the piece through
the game's own rotation rules, drops each turn in every column of a copy of the well, and plays
the placement that leaves the fewest holes and the lowest stack. It prints one line of figures:
pieces played, lines, points, virtual seconds, real seconds and their ratio. With --games=N it
plays N games of up to PIECES pieces in one session (ending each with Esc and passing the
highscore table) and reports the program's peak memory at the end; --audio writes the session's
sound at the end.
"""
import json
import os
import subprocess
import sys
import tempfile
import time


class Bench:
    def __init__(self, binary, folder):
        self.proc = subprocess.Popen([binary, "--headless"], cwd=folder, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, bufsize=1)

    def ask_all(self, *commands):
        """Sends the commands at once and returns their answers."""
        self.proc.stdin.write("".join(command + "\n" for command in commands))
        self.proc.stdin.flush()
        return [json.loads(self.proc.stdout.readline()) for _ in commands]

    def ask(self, *commands):
        """Sends the commands at once and returns the answer of the last one."""
        return self.ask_all(*commands)[-1]

    def state(self):
        return self.ask("state")

    def close(self):
        try:
            self.ask("quit")
        except (BrokenPipeError, ValueError):
            pass
        self.proc.wait(timeout=10)


def cells(state):
    return list(zip(state["x"], state["y"]))


def well(state):
    return [[ch == "1" for ch in row] for row in state["playfield"]]  # rows 1..23, cols 1..12


def drop(grid, shape):
    """Drops `shape` (column, row offsets) from the top; returns the well after it or None."""
    def fits(dy):
        for c, r in shape:
            row = r + dy
            if c < 1 or c > 12 or row > 23:
                return False
            if row >= 1 and grid[row - 1][c - 1]:
                return False
        return True

    if not fits(0):
        return None
    dy = 0
    while fits(dy + 1):
        dy += 1
    after = [row[:] for row in grid]
    for c, r in shape:
        if r + dy < 1:
            return None
        after[r + dy - 1][c - 1] = True
    return [row for row in after if not all(row)]


def rating(grid, cleared):
    heights, holes = [], 0
    for c in range(12):
        column = [grid[r][c] for r in range(len(grid))]
        top = next((r for r, stone in enumerate(column) if stone), len(column))
        heights.append(len(column) - top)
        holes += sum(1 for r in range(top, len(column)) if not column[r])
    bumps = sum(abs(a - b) for a, b in zip(heights, heights[1:]))
    return cleared * 8 - holes * 7 - sum(heights) * 0.5 - bumps * 0.4 - max(heights) * 0.5


def best_move(state_turns, grid):
    best = None
    for turns, shape in enumerate(state_turns):
        top = min(r for _, r in shape)
        for dx in range(-11, 12):
            moved = [(c + dx, r - top + 1) for c, r in shape]
            after = drop(grid, moved)
            if after is None:
                continue
            cleared = 23 - len(after)
            after = [[False] * 12 for _ in range(cleared)] + after
            score = rating(after, cleared)
            if best is None or score > best[0]:
                best = (score, turns, dx)
    return best


def play(bench, pieces):
    """From the main menu: plays a game of up to `pieces` pieces; returns pieces and the state."""
    bench.ask("key Enter", "run 1")
    state = bench.ask("key x", "run 1", "state")
    while state["screen"] == "ready":  # the start effect
        state = bench.ask("run 0.5", "state")
    played = 0
    while played < pieces and state["screen"] == "game":
        # The piece in each of its four turns (the fourth brings it back).
        answers = bench.ask_all(*(["key Up", "run 0.02", "state"] * 4))
        turns = [cells(state)] + [cells(answer) for answer in answers[2:-1:3]]
        state = answers[-1]
        grid = well(state)
        # The falling piece is not in the well; its cells are free.
        move = best_move(turns, grid)
        if move is None:
            break
        _, turn, dx = move
        keys = ["key Up"] * turn + ["key " + ("Right" if dx > 0 else "Left")] * abs(dx)
        before = state["playfield"]
        bench.ask(*keys, "run 0.1", "key 0", "run 0.1")
        for _ in range(100):  # until the piece has landed
            state = bench.ask("run 0.1", "state")
            if state["playfield"] != before or state["screen"] != "game":
                break
        state = bench.ask("run 0.7", "state")  # the flash of full rows, the next spawn
        played += 1
    return played, state


def back_to_menu(bench):
    """Ends the game (Esc), passes the game-over box and the highscore table (entering a name
    when the score earns a place) and returns at the main menu."""
    state = bench.ask("key Esc", "run 3", "state")
    for _ in range(50):
        if state["screen"] == "menu":
            return
        if state["screen"] == "highscores":
            # The table without a name prompt leaves on any key; the prompt ignores Esc and
            # waits for a line, after which the table waits for a key.
            state = bench.ask("key Esc", "run 2", "state")
            if state["screen"] == "highscores":
                state = bench.ask("text bot", "key Enter", "run 3", "key Esc", "run 2", "state")
        else:
            state = bench.ask("key Enter", "run 3", "state")
    raise RuntimeError("the bot did not find its way back to the menu: " + state["screen"])


def cpu_seconds(pid):
    """The CPU time the process has used so far (its own threads, not its children)."""
    try:
        with open("/proc/%d/schedstat" % pid) as schedstat:
            return int(schedstat.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        with open("/proc/%d/stat" % pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_memory_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    games = int(next((a[8:] for a in sys.argv[1:] if a.startswith("--games=")), "1"))
    audio = next((os.path.abspath(a[8:]) for a in sys.argv[1:] if a.startswith("--audio=")), None)
    binary = os.path.abspath(args[0])
    pieces = int(args[1]) if len(args) > 1 else 200
    shot = os.path.abspath(args[2]) if len(args) > 2 else None
    with tempfile.TemporaryDirectory() as folder:
        bench = Bench(binary, folder)
        started = time.monotonic()
        # Esc ends the intro, a key each of the title's two phases: to the menu.
        bench.ask("key Esc", "run 1", "key x", "key x", "run 1")
        played_all = 0
        for game in range(games):
            if game > 0:
                back_to_menu(bench)
            played, state = play(bench, pieces)
            played_all += played
        if shot:
            bench.ask("shot " + shot)
        if audio:
            bench.ask("audio " + audio)
        virtual = bench.state()["t"]
        final = bench.state()
        real = time.monotonic() - started
        memory = peak_memory_mb(bench.proc.pid)
        # The bench's own CPU time, without the bot's (nor that of starting the process).
        program = cpu_seconds(bench.proc.pid)
        bench.close()
    if games == 1:
        print("bench-bot: pieces %d, lines %d, points %d, virtual %.1f s, real %.2f s, "
              "program CPU %.2f s" % (played_all, final.get("lines", 0), final.get("points", 0),
                                      virtual, real, program))
        print("bench-game-%d-pieces-times-real-time: %.0f (with the bot's thinking), %.0f (the "
              "program's own CPU)" % (played_all, virtual / real, virtual / max(program, 1e-9)))
    else:
        print("bench-bot: %d games, %d pieces, virtual %.1f s, real %.2f s, program CPU %.2f s"
              % (games, played_all, virtual, real, program))
        print("bench-%d-games-peak-memory-mb: %.1f" % (games, memory))


if __name__ == "__main__":
    main()
