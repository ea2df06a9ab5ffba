"""Many designs at once: on threads of this process (the sums run without
the interpreter's lock), on local processes, or on any concurrent.futures
executor; stopped cleanly by Ctrl-C."""

import concurrent.futures
import contextlib
import math
import multiprocessing
import multiprocessing.connection
import numbers
import os
import signal
import threading

from . import _binding
from ._commands import COMMANDS, Cancelled, evaluate
from ._results import Error, WorkerError


def _outcome(job, cancel=None):
    """A job's Result, or its Error: a search goes on past the windings the
    program refuses."""
    try:
        return evaluate(job, cancel)
    except Error as e:
        return e


def _run_batch(batch):
    return [_outcome(job) for job in batch]


def _positive(name, value):
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"sweep() {name} must be an int or None, not {type(value).__name__}")
    if value < 1:
        raise ValueError(f"sweep() {name} must be at least 1, not {value}")
    return int(value)


def processors():
    """The processors this process may run on (its CPU set, as a container
    or `taskset` gives it), not all of the machine's."""
    try:
        return len(os.sched_getaffinity(0)) or 1
    except (AttributeError, OSError):  # not on every system
        return os.cpu_count() or 1


def jobs_of(designs):
    jobs = []
    for item in designs:
        try:
            command, keywords = item
        except (TypeError, ValueError):
            raise TypeError(f"sweep() takes (command, keywords) pairs, not {item!r}") from None
        command = getattr(command, "command", command)
        if command not in COMMANDS:
            raise TypeError(f"sweep() has no command {command!r}")
        jobs.append(COMMANDS[command].job(dict(keywords)))
    return jobs


def sweep(designs, executor=None, batch=None, workers=None):
    """Evaluates many designs in parallel and returns their results in order.

    designs: (command, keywords) pairs, e.g. ("solenoid", {"awg": 30,
    "fd": 20, "l": 1}) (the command may also be its function, zorim.solenoid).
    Each result is what the command's function returns, or the zorim.Error
    of a design the program refuses (returned, not raised).  A bad keyword
    raises TypeError before anything runs.

    executor: None or "threads" runs the designs on threads of this process,
    `workers` of them (default: one per processor this process may run on,
    os.sched_getaffinity(0)); "processes" on as many local
    processes (forked from this one, or, where it runs other threads, from a
    fork server that imports the main module afresh: guard a script's own
    work with `if __name__ == "__main__":`); any concurrent.futures executor
    runs them there instead, for instance a Dask cluster's:
    distributed.Client(...).get_executor().  The designs travel in batches
    of `batch` (by default about four batches per worker).

    Ctrl-C stops the sweep within a second: designs not started are
    cancelled, running ones stopped (on the threads of this process, those
    of a caller's own executor included), local workers ended, and
    KeyboardInterrupt raised.  Workers that cannot start (too little memory,
    too many processes) raise zorim.WorkerError.
    """
    batch = _positive("batch", batch)
    workers = _positive("workers", workers)
    if not (executor is None or executor in ("threads", "processes") or hasattr(executor, "submit")):
        raise TypeError(f"sweep() executor must be None, 'threads', 'processes' or an executor, not {executor!r}")
    with _ctrl_c_noted() as interrupted:
        jobs = jobs_of(designs)
        if not jobs:
            return []
        if executor is None or executor == "threads":
            return _on_threads(jobs, workers or processors(), batch, interrupted)
        if executor == "processes":
            return _on_processes(jobs, workers or processors(), batch, interrupted)
        count = workers or getattr(executor, "_max_workers", None) or processors()
        return _on_executor(executor, jobs, batch or _size(len(jobs), count), interrupted)


@contextlib.contextmanager
def _ctrl_c_noted():
    """Yields a function that raises KeyboardInterrupt once Ctrl-C has come.

    Python raises KeyboardInterrupt in whatever the main thread runs next.
    Where that is a finalizer or a weak reference's callback (the module
    lock of an import just finished, an object collected), the exception is
    printed as "ignored" and lost, and a sweep of big windings would go on
    for minutes.  So while a sweep runs on the main thread, Ctrl-C is also
    noted, and every wait of the sweep raises it from the note: the
    extension counts every SIGINT where Python takes it as Ctrl-C (and
    stops the runs of every thread then); where it cannot, a handler of the
    sweep's own notes it.  A handler the caller set is left alone."""
    seen = threading.Event()

    def check():
        if seen.is_set():
            raise KeyboardInterrupt

    main = threading.current_thread() is threading.main_thread()
    if not main or signal.getsignal(signal.SIGINT) is not signal.default_int_handler:
        yield check
        return
    start = _binding.interrupts()
    if start is not None:

        def counted():
            if _binding.interrupts() != start:
                raise KeyboardInterrupt

        yield counted
        return

    def note(signum, frame):
        seen.set()
        signal.default_int_handler(signum, frame)

    signal.signal(signal.SIGINT, note)
    try:
        yield check
    finally:
        signal.signal(signal.SIGINT, signal.default_int_handler)


def _size(jobs, workers):
    return max(1, math.ceil(jobs / (4 * workers)))


def _on_threads(jobs, workers, batch, interrupted):
    workers = min(workers, len(jobs))
    size = batch or _size(len(jobs), workers)
    cancel = _binding.Cancel()
    results = [None] * len(jobs)
    starts = iter(range(0, len(jobs), size))
    lock = threading.Lock()
    failures = []
    running = [0]  # workers started and not yet through
    through = threading.Event()

    def work():
        try:
            while not cancel.is_set():
                with lock:
                    start = next(starts, None)
                if start is None:
                    return
                for i in range(start, min(start + size, len(jobs))):
                    if cancel.is_set():
                        return
                    results[i] = _outcome(jobs[i], cancel)
        except Cancelled:
            pass
        except BaseException as e:  # kept for the caller
            failures.append(e)
            cancel.set()
        finally:
            with lock:
                running[0] -= 1
            through.set()

    def wait(interrupted=lambda: None):
        # Not Thread.join(): a Ctrl-C inside it can mark a thread that is
        # still summing as ended, and the interpreter would then end under
        # it (and abort).  A wait with a timeout, so that Ctrl-C comes at once.
        while True:
            interrupted()
            with lock:
                if running[0] == 0:
                    return
            through.wait(0.05)
            through.clear()

    # Not daemons either: the interpreter waits for a thread still in a sum;
    # a cancelled sum ends soon.
    try:
        for _ in range(workers):
            thread = threading.Thread(target=work, name="zorim sweep")
            with lock:
                running[0] += 1
            try:
                thread.start()
            except BaseException as e:
                # Interrupted or refused: a thread that came to be counts
                # itself out when through; one that did not is counted out here.
                if not thread._started.wait(0.5):
                    with lock:
                        running[0] -= 1
                if not isinstance(e, RuntimeError):
                    raise
                with lock:
                    started = running[0] > 0
                if not started:
                    raise WorkerError(f"sweep() could not start a thread: {e}") from e
                break  # the ones that started do the work
        wait(interrupted)
    except BaseException:
        cancel.set()
        while True:  # a second Ctrl-C does not leave them behind
            try:
                wait()
                break
            except KeyboardInterrupt:
                continue
        raise
    if failures:
        raise failures[0]
    return results


def _worker(conn):
    """A worker process: batches in, their results out, until None or the
    end of the pipe.  Ctrl-C is the parent's to handle, and the worker ends
    with its parent, however that ends."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        import ctypes

        PR_SET_PDEATHSIG = 1
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    except (OSError, AttributeError):
        pass
    if os.getppid() == 1:  # the parent was already gone
        return
    while True:
        try:
            batch = conn.recv()
        except EOFError:
            return
        if batch is None:
            return
        conn.send(_run_batch(batch))


class _Terminated(SystemExit):
    """SIGTERM during a sweep on processes: the workers are ended and the
    interpreter exits as it would on SystemExit (status 143)."""


def _terminate(signum, frame):
    raise _Terminated(128 + signum)


def _on_processes(jobs, workers, batch, interrupted):
    # Workers forked from this process start at once and need nothing of
    # the caller's script.  But a fork copies only the thread that forks:
    # where the caller runs other threads (a Dask client, a GUI), one of
    # them may hold a lock the copy would wait for forever, and the workers
    # come from a fork server instead, which imports the caller's main
    # module afresh (hence the usual `if __name__ == "__main__":`).
    context = multiprocessing.get_context("fork" if threading.active_count() == 1 else "forkserver")
    size = batch or _size(len(jobs), workers)
    batches = [(i, jobs[i : i + size]) for i in range(0, len(jobs), size)]
    results = [None] * len(jobs)
    # On the main thread, SIGTERM ends the workers before the interpreter
    # exits, as Ctrl-C does (a handler the caller set is left alone).
    main = threading.current_thread() is threading.main_thread()
    sigterm = signal.getsignal(signal.SIGTERM) if main else None
    if sigterm == signal.SIG_DFL:
        signal.signal(signal.SIGTERM, _terminate)
    running = {}  # connection -> (process, index of its batch)
    try:
        for _ in range(min(workers, len(batches))):
            ours, theirs = context.Pipe()
            process = context.Process(target=_worker, args=(theirs,), daemon=True, name="zorim sweep")
            try:
                process.start()
            except OSError as e:
                theirs.close()
                ours.close()
                if not running:
                    raise WorkerError(f"sweep() could not start a process: {e}") from e
                break  # the ones that started do the work
            theirs.close()
            running[ours] = (process, None)
        waiting = list(reversed(batches))
        idle = list(running)
        while idle or any(index is not None for _, index in running.values()):
            interrupted()
            for conn in idle:
                if waiting:
                    index, items = waiting.pop()
                    try:
                        conn.send(items)
                    except OSError as e:
                        raise WorkerError("sweep() lost a worker process") from e
                    running[conn] = (running[conn][0], index)
            idle = []
            busy = [c for c, (_, index) in running.items() if index is not None]
            if not busy:
                break
            for conn in multiprocessing.connection.wait(busy, timeout=0.1):
                process, index = running[conn]
                try:
                    done = conn.recv()
                except (EOFError, OSError) as e:
                    raise WorkerError(
                        f"sweep() lost a worker process (exit status {process.exitcode})"
                    ) from e
                results[index : index + len(done)] = done
                running[conn] = (process, None)
                idle.append(conn)
        for conn in running:
            conn.send(None)
        for process, _ in running.values():
            process.join()
        return results
    finally:
        # Ctrl-C, SIGTERM or a worker lost: none of them goes on, none is left.
        for conn, (process, _) in running.items():
            if process.is_alive():
                process.kill()
            process.join()
            conn.close()
        if sigterm == signal.SIG_DFL:
            signal.signal(signal.SIGTERM, sigterm)


def _result(future, interrupted):
    # A wait with a timeout, so that a signal's handler runs at once.
    while True:
        interrupted()
        try:
            return future.result(timeout=0.1)
        except concurrent.futures.TimeoutError:
            continue


def _on_executor(executor, jobs, size, interrupted):
    futures = [executor.submit(_run_batch, jobs[i : i + size]) for i in range(0, len(jobs), size)]
    try:
        results = []
        for future in futures:
            results += _result(future, interrupted)
        return results
    except BaseException:
        for future in futures:
            future.cancel()
        raise
