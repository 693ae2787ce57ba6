#!/usr/bin/env python3
"""Long runs of the Python module in one interpreter, as bench_soak does in C++.

    PYTHONPATH=build/python python3 bench/soak.py [reconstructions] [remeshings]

200 Poisson reconstructions and 1,000 remeshings of small spheres (some
refused or failing on purpose), with the resident memory printed every 50
runs. Memory is flat when the largest resident size of the last 50 runs is
within 5 % of that of the first 50. Exits 1 when a run did not end as it
should or the memory grew.
"""

import logging
import math
import resource
import sys

import numpy as np

import lorandix

WINDOW = 50


def resident_megabytes():
    with open("/proc/self/statm") as statm:
        pages = int(statm.read().split()[1])
    return pages * resource.getpagesize() / 2**20


# Three triangles around a ridge: no closed surface follows them.
FAN = (np.array([[0, 0, 0], [1, 0, 0], [0.5, 1, 0], [0.5, -1, 0], [0.5, 0, 1]], dtype=float),
       np.array([[0, 1, 2], [1, 0, 3], [0, 1, 4]], dtype=np.int32))


def sphere(rings):
    """A UV sphere of radius 1 with `rings` rings, closed by a point at each pole."""
    last = rings - 1
    points = [[0.0, 0.0, 1.0]]
    for r in range(1, last + 1):
        theta = math.pi * r / rings
        points += [[math.sin(theta) * math.cos(2 * math.pi * s / rings),
                    math.sin(theta) * math.sin(2 * math.pi * s / rings), math.cos(theta)]
                   for s in range(rings)]
    faces = [[0, 1 + s, 1 + (s + 1) % rings] for s in range(rings)]
    for r in range(last - 1):
        for s in range(rings):
            a, b = 1 + r * rings + s, 1 + r * rings + (s + 1) % rings
            faces += [[a, a + rings, b], [b, a + rings, b + rings]]
    points.append([0.0, 0.0, -1.0])
    bottom = len(points) - 1
    start = 1 + (last - 1) * rings
    faces += [[bottom, start + (s + 1) % rings, start + s] for s in range(rings)]
    return np.array(points), np.array(faces, dtype=np.int32)


def expect(error, call):
    """True when the call raises exactly the error expected (None: when it succeeds)."""
    try:
        call()
    except (ValueError, lorandix.Error) as raised:
        return error is not None and isinstance(raised, error)
    return error is None


def reconstruction(run):
    points, faces = sphere(16 + run % 4)
    if run % 5 == 4:
        return expect(ValueError, lambda: lorandix.poisson(points, faces, depth=5,
                                                           max_memory=0.001))
    if run % 7 == 6:
        return expect(lorandix.Error, lambda: lorandix.poisson(*FAN, depth=5))
    return expect(None, lambda: lorandix.poisson(points, faces, depth=5))


def remeshing(run):
    points, faces = sphere(14 + run % 3)
    if run % 10 == 9:
        return expect(ValueError, lambda: lorandix.remesh(points, faces, vertices=1_000_000,
                                                          max_memory=1))
    return expect(None, lambda: lorandix.remesh(points, faces, vertices=60))


def soak(job, runs, run):
    print(f"{job}: {runs} runs\n{'runs':>8} {'window max MB':>14} {'after MB':>14}")
    first = last = largest = 0.0
    wrong = 0
    for r in range(runs):
        wrong += 0 if run(r) else 1
        largest = max(largest, resident_megabytes())
        if (r + 1) % WINDOW == 0 or r + 1 == runs:
            print(f"{r + 1:>8} {largest:>14.1f} {resident_megabytes():>14.1f}", flush=True)
            first = first or largest
            last, largest = largest, 0.0
    growth = 100.0 * (last / first - 1.0) if first else 0.0
    flat = growth <= 5.0
    print(f"{job}: last {WINDOW} runs {growth:+.1f} % against the first {WINDOW} "
          f"({'flat' if flat else 'GROWS'}); {wrong} runs ended wrongly\n")
    return flat and wrong == 0


def main():
    # The failing runs on purpose would log their warnings.
    logging.getLogger("lorandix").setLevel(logging.ERROR)
    reconstructions = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    remeshings = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    flat = soak("Poisson reconstruction", reconstructions, reconstruction)
    flat = soak("remeshing", remeshings, remeshing) and flat
    sys.exit(0 if flat else 1)


if __name__ == "__main__":
    main()
