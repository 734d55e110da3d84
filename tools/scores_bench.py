#!/usr/bin/env python3
"""Measures the shared table's service (run by scripts/bench-scores): the replays a second one
instance verifies, the memory of one replay, and how both go with several instances sharing
one PostgreSQL.

Usage: scores_bench.py BUILD_DIR [GAMES] [PARALLEL]
The games are played once on the bench (seeds 1..GAMES, sent with --share to a collecting
service) and then submitted, all at once from as many client threads as replays may run, to a
fresh service. Figures are wall-clock times on this machine: other work on it shows in them.
"""
import json
import os
import pwd
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

BUILD = os.path.abspath(sys.argv[1])
GAMES = int(sys.argv[2]) if len(sys.argv) > 2 else 64
PARALLEL = int(sys.argv[3]) if len(sys.argv) > 3 else os.cpu_count()
GAME = os.path.join(BUILD, "vorkat")
SCORES = os.path.join(BUILD, "vorkat-scores")


class Service:
    """A vorkat-scores on a free port; its stderr (one line per replay) is kept."""

    def __init__(self, database, *extra):
        self.err = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(
            [SCORES, "--port", "0", "--database", database, "--game", GAME, "--rate", "0",
             "--queue", "256", *extra],
            stdout=subprocess.PIPE, stderr=self.err, text=True)
        line = self.proc.stdout.readline()
        match = re.search(r":(\d+)$", line.strip())
        if not match:
            raise SystemExit("bench-scores: the service did not start: " + line)
        self.url = "http://127.0.0.1:" + match.group(1)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(30)
        self.err.seek(0)
        return self.err.read().decode(errors="replace")

    def rss_kb(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0


def post(url, body):
    request = urllib.request.Request(url + "/api/games", data=body, method="POST")
    try:
        with urllib.request.urlopen(request, timeout=120) as answer:
            return answer.status
    except urllib.error.HTTPError as e:
        return e.code


def record_games(folder):
    collector = Service(os.path.join(folder, "collect.db"))
    # Runs of 8 games: a player's program keeps at most 8 games waiting to be sent.
    for first in range(1, GAMES + 1, 8):
        script = ["key Esc", "run 1", "key x", "key x", "run 1"]
        for seed in range(first, min(first + 8, GAMES + 1)):
            script += [f"seed {seed}", "key Enter", "run 1", "key x", "run 1"]
            script += ["key 0", "run 0.3"] * 25
            script += ["key Esc", "run 5", "key Enter", "run 2", "key B", "key Enter", "run 3",
                       "key x", "run 1"]
        script.append("quit")
        run = os.path.join(folder, f"run{first}")
        os.mkdir(run)
        subprocess.run([GAME, "--headless", "--share", collector.url],
                       input="\n".join(script) + "\n", text=True, cwd=run,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=600)
    with urllib.request.urlopen(collector.url + f"/api/table?limit={GAMES}") as answer:
        entries = json.load(answer)["entries"]
    games = []
    for entry in entries:
        with urllib.request.urlopen(collector.url + f"/api/games/{entry['id']}") as answer:
            games.append(answer.read())
    collector.stop()
    return games


def submit_all(services, games, clients):
    """Submits every game once, `clients` at a time, round robin over the services."""
    statuses = []
    lock = threading.Lock()
    queue = list(enumerate(games))

    def worker():
        while True:
            with lock:
                if not queue:
                    return
                i, game = queue.pop()
            status = post(services[i % len(services)].url, game)
            with lock:
                statuses.append(status)

    threads = [threading.Thread(target=worker) for _ in range(clients)]
    start = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.monotonic() - start, statuses


def replay_lines(log):
    return [(float(m.group(1)), int(m.group(2)))
            for m in re.finditer(r"accepted \(replay ([\d.]+) ms, (\d+) KiB\)", log)]


class Postgres:
    """A throwaway cluster in a temporary folder, on a socket there only."""

    def __init__(self):
        bins = sorted(d for d in os.listdir("/usr/lib/postgresql")
                      if os.path.exists(f"/usr/lib/postgresql/{d}/bin/initdb"))
        if not bins:
            raise RuntimeError("PostgreSQL is not installed")
        self.bin = f"/usr/lib/postgresql/{bins[-1]}/bin"
        self.dir = tempfile.mkdtemp(prefix="vorkat-bench-pg-")
        self.socket = os.path.join(self.dir, "socket")
        os.mkdir(self.socket)
        self.prefix = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            for d in (self.dir, self.socket):
                os.chown(d, nobody.pw_uid, nobody.pw_gid)
            self.prefix = ["runuser", "-u", "nobody", "--"]
        self.run("initdb", "-D", self.dir + "/data", "-A", "trust", "-U", "vorkat", "--no-sync")
        self.run("pg_ctl", "-D", self.dir + "/data", "-l", self.dir + "/log", "-w", "-o",
                 f"-c listen_addresses= -k {self.socket} -c max_connections=300", "start")
        self.count = 0

    def run(self, tool, *args):
        subprocess.run(self.prefix + [f"{self.bin}/{tool}", *args], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def database(self):
        self.count += 1
        name = f"bench{self.count}"
        self.run("createdb", "-h", self.socket, "-U", "vorkat", name)
        return f"postgresql:///{name}?host={self.socket}&user=vorkat"

    def stop(self):
        self.run("pg_ctl", "-D", self.dir + "/data", "-m", "immediate", "-w", "stop")
        shutil.rmtree(self.dir, ignore_errors=True)


def report(label, seconds, statuses, logs, services_rss):
    accepted = statuses.count(201)
    if not accepted:
        print(f"{label}: nothing stored; answers {sorted(set(statuses))}; service said:")
        print("".join(logs)[-2000:])
        return
    lines = [line for log in logs for line in replay_lines(log)]
    ms = [m for m, _ in lines]
    kib = [k for _, k in lines]
    print(f"{label}: {accepted}/{len(statuses)} stored in {seconds:.2f} s = "
          f"{accepted / seconds:.0f} replays/s; replay {statistics.median(ms):.1f} ms median, "
          f"peak memory of a replay {statistics.median(kib) / 1024:.1f} MiB median "
          f"({max(kib) / 1024:.1f} max); service RSS "
          + ", ".join(f"{r / 1024:.1f}" for r in services_rss) + " MiB")


def main():
    folder = tempfile.mkdtemp(prefix="vorkat-bench-scores-")
    try:
        games = record_games(folder)
        sizes = sorted(len(g) for g in games)
        print(f"bench-scores: {len(games)} games recorded on the bench, recordings "
              f"{sizes[len(sizes) // 2] / 1024:.1f} KiB median, {sizes[-1] / 1024:.1f} KiB max; "
              f"{PARALLEL} replays at a time per instance, {os.cpu_count()} processors")
        service = Service(os.path.join(folder, "one.db"), "--parallel", str(PARALLEL))
        seconds, statuses = submit_all([service], games, 2 * PARALLEL)
        rss = service.rss_kb()
        report("one instance, SQLite", seconds, statuses, [service.stop()], [rss])
        try:
            pg = Postgres()
        except (RuntimeError, subprocess.CalledProcessError) as e:
            print(f"bench-scores: no PostgreSQL figures ({e})")
            return
        try:
            # Instances of a fixed size, as machines of their own would bring.
            each = max(1, PARALLEL // 2)
            for count in (1, 2, 3):
                database = pg.database()
                services = [Service(database, "--parallel", str(each)) for _ in range(count)]
                seconds, statuses = submit_all(services, games, 2 * each * count)
                rss = [s.rss_kb() for s in services]
                logs = [s.stop() for s in services]
                report(f"{count} instance(s) x {each} replays, one PostgreSQL", seconds, statuses,
                       logs, rss)
        finally:
            pg.stop()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
