"""What the soak drivers share: a bench fed commands on a pipe, and workers that stop at the
first broken check (tools/soak.py and tools/table_soak.py import it)."""
import subprocess
import threading


class Broken(Exception):
    pass


class Bench:
    """A `vorkat --headless` process with `args`, in `folder`, its three streams on pipes."""

    def __init__(self, binary, folder, *args):
        self.proc = subprocess.Popen([binary, "--headless", *args], cwd=folder,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1,
                                     errors="replace")

    def send(self, *commands):
        self.proc.stdin.write("".join(c + "\n" for c in commands))
        self.proc.stdin.flush()

    def stderr(self):
        """The end of what the program wrote on standard error, once it has ended (killed when
        it has not after 30 s)."""
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        return self.proc.stderr.read().strip()[-2000:]

    def finish(self):
        """Ends the program with `quit` and the end of its input (killed when it has not ended
        after 60 s); its exit status."""
        try:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.close()
        except (BrokenPipeError, OSError):
            pass
        try:
            self.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        return self.proc.returncode


def run_workers(count, jobs, case, on_done=None):
    """Runs case(worker, n) for n = 0 … count-1 on `jobs` threads (`worker` is the thread's
    index), taking no new case once one has raised. on_done(done, result) follows every case
    that returned, under a lock. Returns the number done and the first failure: None, or
    (worker, n, exception)."""
    lock = threading.Lock()
    state = {"next": 0, "done": 0, "failed": None}

    def worker(index):
        while True:
            with lock:
                if state["failed"] or state["next"] >= count:
                    return
                n = state["next"]
                state["next"] += 1
            try:
                result = case(index, n)
            except Exception as e:  # a broken check, or the driver's own fault
                with lock:
                    if not state["failed"]:
                        state["failed"] = (index, n, e)
                return
            with lock:
                state["done"] += 1
                if on_done:
                    on_done(state["done"], result)

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(max(1, jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return state["done"], state["failed"]
