"""Jobs on several Python threads at once: the interpreter lock is released."""

import threading
import time

import numpy as np

from conftest import expect_closed_sphere_like, sphere


def run_in_threads(jobs):
    results = [None] * len(jobs)
    errors = []

    def run(k):
        try:
            results[k] = jobs[k]()
        except BaseException as error:  # reported by the test, not lost in the thread
            errors.append(error)

    threads = [threading.Thread(target=run, args=(k,)) for k in range(len(jobs))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors, errors
    return results


def test_two_reconstructions_on_two_threads_give_the_same_closed_surface(lorandix):
    # Large enough that the decimation, which keeps edges longer than 0.008 x
    # the diagonal, leaves a sphere-like shape.
    points, faces = sphere(12, radius=20.0)
    stages = [[], []]

    def reconstruction(k):
        return lambda: lorandix.reconstruct(
            points, faces, progress=lambda stage, done: stages[k].append((stage, done)))

    first, second = run_in_threads([reconstruction(0), reconstruction(1)])
    np.testing.assert_array_equal(first[0], second[0])
    np.testing.assert_array_equal(first[1], second[1])
    expect_closed_sphere_like(lorandix, *first)
    # The input is a coarse polyhedron inscribed in the sphere of radius 20.
    radii = np.linalg.norm(first[0], axis=1)
    assert 19.0 < radii.mean() < 20.2
    assert np.all((radii > 18.0) & (radii < 21.0))
    assert stages[0] == stages[1]
    assert stages[0][-1] == ("decimation", 1.0)


def test_remeshing_lets_other_threads_run(lorandix):
    points, faces = sphere(24)
    alone = lorandix.remesh(points, faces, vertices=300)
    ticks = []
    span = []
    done = threading.Event()

    def ticking():
        while not done.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.0005)

    def remeshing():
        start = time.perf_counter()
        try:
            return lorandix.remesh(points, faces, vertices=300)
        finally:
            span.extend([start, time.perf_counter()])
            done.set()

    _, together, also = run_in_threads(
        [ticking, remeshing, lambda: lorandix.remesh(points, faces, vertices=300)])
    during = [t for t in ticks if span[0] < t < span[1]]
    assert len(during) >= 3, "the other thread ran while the remeshing did"
    for result in (together, also):
        np.testing.assert_array_equal(result[0], alone[0])
        np.testing.assert_array_equal(result[1], alone[1])
