# Ctrl-C and SIGTERM sent to a real Python process running a sweep (or one
# long design): it stops, and leaves no process and no temporary file.
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

CHILD = textwrap.dedent(
    """
    import concurrent.futures, signal, sys, threading
    import zorim

    class Finalized:
        def __del__(self):
            # Ctrl-C while a finalizer runs: Python prints the
            # KeyboardInterrupt as ignored and goes on.
            signal.raise_signal(signal.SIGINT)

    def designs(turns, count, finalizer):
        for i in range(count):
            yield ("donut", dict(awg=30, fd=20, ow=10, n=turns + i % 50))
        if finalizer:
            Finalized()

    def main():
        how = sys.argv[1]
        if how == "fork server":  # a caller with threads of its own
            threading.Thread(target=threading.Event().wait, daemon=True).start()
        executor = {"threads": "threads", "processes": "processes", "fork server": "processes"}.get(how)
        print("ready", flush=True)
        try:
            if how == "one design":
                zorim.spiral(awg=30, fd=10, l=1e308)
            elif how == "own pool":  # the caller's own executor, through sweep()
                with concurrent.futures.ThreadPoolExecutor(4) as pool:
                    zorim.sweep(designs(int(sys.argv[2]), 400, False), executor=pool, batch=100)
            elif how == "own threads":  # the caller's own threads, calling the functions
                with concurrent.futures.ThreadPoolExecutor(4) as pool:
                    futures = [pool.submit(zorim.donut, awg=30, fd=20, ow=10, n=1500 + i)
                               for i in range(400)]
                    for future in futures:
                        future.result()
            else:
                turns = int(sys.argv[2])
                finalizer = sys.argv[3:] == ["finalizer"]
                count = 40 if finalizer else 10**7 // turns
                zorim.sweep(designs(turns, count, finalizer), executor=executor, batch=1)
        except KeyboardInterrupt:
            print("interrupted", flush=True)
            sys.exit(3)
        print("finished", flush=True)

    if __name__ == "__main__":  # the fork server's workers import this afresh
        main()
    """
)


def session_processes(sid):
    """The processes of session `sid` still alive (zombies aside)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == sid and fields[0] != "Z":
            found.append(int(entry))
    return found


def start(scratch, how, turns=20, *extra):
    script = scratch / "child.py"
    script.write_text(CHILD)
    tmp = scratch / "tmp"
    tmp.mkdir()
    env = dict(os.environ, TMPDIR=str(tmp))
    child = subprocess.Popen(
        [sys.executable, str(script), how, str(turns), *extra],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env=env,
        start_new_session=True,
    )
    assert child.stdout.readline() == "ready\n"
    time.sleep(1.5)  # well into the work
    return child, tmp


def nothing_left(child, tmp):
    for _ in range(100):  # the workers end with their parent
        if not session_processes(child.pid):
            break
        time.sleep(0.1)
    assert session_processes(child.pid) == []
    assert list(tmp.iterdir()) == []


EXECUTORS = ["threads", "processes", "fork server"]


@pytest.mark.parametrize("how", EXECUTORS)
@pytest.mark.parametrize("group", [False, True], ids=["process", "process group"])
def test_ctrl_c_stops_a_sweep(scratch, how, group):
    child, tmp = start(scratch, how)
    if group:  # as a terminal sends it
        os.killpg(child.pid, signal.SIGINT)
    else:
        child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=60)
    assert (out, child.returncode) == ("interrupted\n", 3), err
    nothing_left(child, tmp)


@pytest.mark.parametrize("how", EXECUTORS)
def test_ctrl_c_stops_a_sweep_of_big_windings(scratch, how):
    child, tmp = start(scratch, how, turns=1500)
    os.killpg(child.pid, signal.SIGINT)
    out, err = child.communicate(timeout=60)
    assert (out, child.returncode) == ("interrupted\n", 3), err
    nothing_left(child, tmp)


@pytest.mark.parametrize("how", EXECUTORS)
def test_ctrl_c_lost_in_a_finalizer_still_stops_a_sweep(scratch, how):
    # The Ctrl-C comes while the caller's main thread runs a finalizer (as
    # it does when an import's module lock is collected): Python loses the
    # KeyboardInterrupt there, and the sweep of 40 big windings must not go
    # on to the end.
    child, tmp = start(scratch, how, 1500, "finalizer")
    out, err = child.communicate(timeout=60)
    assert (out, child.returncode) == ("interrupted\n", 3), err
    assert "Exception ignored" in err
    nothing_left(child, tmp)


@pytest.mark.parametrize("how", EXECUTORS)
def test_sigterm_leaves_nothing(scratch, how):
    child, tmp = start(scratch, how)
    child.terminate()
    out, err = child.communicate(timeout=60)
    assert "finished" not in out and child.returncode != 0, err
    nothing_left(child, tmp)


def test_ctrl_c_stops_one_long_design(scratch):
    child, tmp = start(scratch, "one design")
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=60)
    assert (out, child.returncode) == ("interrupted\n", 3), err
    nothing_left(child, tmp)


@pytest.mark.parametrize("how", ["own pool", "own threads"])
def test_ctrl_c_stops_runs_on_the_callers_own_threads(scratch, how):
    # The runs are on threads of the caller's pool, which Python never
    # hands a signal: the Ctrl-C the main thread gets stops them, and the
    # designs the pool starts next, so that the pool's shutdown is quick.
    child, tmp = start(scratch, how, turns=1500)
    os.killpg(child.pid, signal.SIGINT)
    out, err = child.communicate(timeout=30)
    assert (out, child.returncode) == ("interrupted\n", 3), err
    nothing_left(child, tmp)


AFTER = textwrap.dedent(
    """
    import concurrent.futures, signal, sys, time
    import zorim

    def on_threads():
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            return len(list(pool.map(lambda n: zorim.solenoid(awg=30, fd=20, n=n), range(5, 15))))

    print(on_threads(), flush=True)
    with concurrent.futures.ThreadPoolExecutor(1) as pool:
        big = pool.submit(zorim.donut, awg=30, fd=20, ow=10, n=20000)
        time.sleep(0.5)
        try:
            signal.raise_signal(signal.SIGINT)  # Ctrl-C, handled here
            time.sleep(5)
        except KeyboardInterrupt:
            pass
        try:
            big.result()
        except KeyboardInterrupt:
            print("stopped", flush=True)
    print(on_threads(), flush=True)  # runs on threads again, and in full
    """
)


def test_after_a_ctrl_c_is_handled_runs_on_threads_go_on(scratch):
    p = subprocess.run([sys.executable, "-c", AFTER], capture_output=True, text=True, timeout=60)
    assert (p.stdout, p.returncode) == ("10\nstopped\n10\n", 0), p.stderr


OWN_HANDLER = textwrap.dedent(
    """
    import concurrent.futures, signal, time
    import zorim

    signal.signal(signal.SIGINT, lambda signum, frame: print("noted", flush=True))
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        futures = [pool.submit(zorim.donut, awg=30, fd=20, ow=10, n=1500 + i) for i in range(4)]
        time.sleep(0.5)
        signal.raise_signal(signal.SIGINT)
        print(len([f.result() for f in futures]), flush=True)
    """
)


def test_a_program_that_handles_sigint_its_own_way_keeps_its_runs(scratch):
    p = subprocess.run([sys.executable, "-c", OWN_HANDLER], capture_output=True, text=True, timeout=60)
    assert (p.stdout, p.returncode) == ("noted\n4\n", 0), p.stderr


UNCAUGHT = textwrap.dedent(
    """
    import concurrent.futures
    import zorim

    pool = concurrent.futures.ThreadPoolExecutor(4)
    futures = [pool.submit(zorim.donut, awg=30, fd=20, ow=10, n=1500 + i) for i in range(400)]
    print("ready", flush=True)
    for future in futures:
        future.result()
    print("finished", flush=True)
    """
)


def test_an_uncaught_ctrl_c_ends_the_script_without_its_pools_designs(scratch):
    # The KeyboardInterrupt ends the script, and the interpreter waits for
    # the pool's threads, which would go on with every design still queued.
    child = subprocess.Popen([sys.executable, "-c", UNCAUGHT], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, start_new_session=True)
    assert child.stdout.readline() == "ready\n"
    time.sleep(1.5)
    os.killpg(child.pid, signal.SIGINT)
    out, err = child.communicate(timeout=30)
    assert out == "" and child.returncode == -signal.SIGINT and "KeyboardInterrupt" in err, err
