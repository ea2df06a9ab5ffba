# Many designs at once give what they give one by one: on local processes,
# on threads (the sums run without the interpreter's lock) and on a Dask
# cluster (a local one, on threads).
import concurrent.futures
import threading

import pytest

import zorim

DESIGNS = [
    ("solenoid", {"awg": awg, "fd": fd, "l": 0.02}) for awg in (26, 30, 34) for fd in (10, 20)
] + [
    ("donut", {"awg": 30, "fd": 10, "ow": 3, "wl": 1.5, "f": 300}),
    ("xfmr", {"awg": 30, "fd": 20, "fd2": 24, "n": 8, "n2": 5}),
    ("solenoid", {"awg": 30, "fd": 20, "n": 10, "f": 7000, "field": True}),
    ("solenoid", {"awg": 30, "fd": 0, "n": 5}),
    ("wire", {"awg": 30}),
]


def one_by_one():
    results = []
    for command, keywords in DESIGNS:
        try:
            results.append(getattr(zorim, command)(**keywords))
        except zorim.Error as e:
            results.append(e)
    return results


@pytest.mark.parametrize("other_thread", [False, True], ids=["forked", "fork server"])
def test_sweep_on_local_processes(other_thread):
    stop = threading.Event()
    waiter = threading.Thread(target=stop.wait)
    if other_thread:
        waiter.start()
    try:
        assert zorim.sweep(DESIGNS, "processes") == one_by_one()
    finally:
        stop.set()


@pytest.mark.parametrize("batch", [None, 1, 3, 100])
def test_sweep_on_threads(batch):
    assert zorim.sweep(DESIGNS, batch=batch) == one_by_one()
    assert zorim.sweep(DESIGNS, "threads", batch=batch, workers=3) == one_by_one()


def test_sweep_on_a_thread_pool():
    with concurrent.futures.ThreadPoolExecutor(2) as threads:
        assert zorim.sweep(DESIGNS, threads, batch=1) == one_by_one()


@pytest.mark.parametrize(
    "arguments,error",
    [
        (dict(batch=-1), ValueError),
        (dict(batch=0), ValueError),
        (dict(batch=2.5), TypeError),
        (dict(batch=True), TypeError),
        (dict(workers=0), ValueError),
        (dict(executor="fibers"), TypeError),
        (dict(executor=3), TypeError),
    ],
)
def test_sweep_refuses_bad_arguments(arguments, error):
    with pytest.raises(error):
        zorim.sweep(DESIGNS, **arguments)
    with pytest.raises(error):
        zorim.sweep([], **arguments)


def test_sweep_checks_keywords_before_running():
    with pytest.raises(TypeError):
        zorim.sweep([("solenoid", {"awg": 30, "fd": 20, "n": 5}), ("solenoid", {"turns": 5})])


# (tornado, under Debian's distributed, warns of its own event loop set-up)
@pytest.mark.filterwarnings("ignore::DeprecationWarning")
def test_sweep_on_a_dask_cluster():
    distributed = pytest.importorskip("distributed")
    with distributed.Client(
        processes=False, n_workers=1, threads_per_worker=2, dashboard_address=None
    ) as client:
        assert zorim.sweep(DESIGNS, client.get_executor(), batch=2) == one_by_one()
