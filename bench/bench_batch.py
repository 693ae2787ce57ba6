#!/usr/bin/python3
"""Throughput of `lorandix batch` on eight scans of 10,000 to 50,000 vertices
with one worker and with two: scans per second, their ratio and the peak
memory of each run.

The scans are the three of data/ and five meshes of the corpus, each
subdivided (every triangle into four) until it has 10,000 vertices or more,
made in a folder under /tmp. The machine's load is printed before and after,
as other work on a shared machine lowers the ratio.

    bench/bench_batch.py --build build-rel [--rounds 3] [--job remesh --options "--vertices 3000"]

The default job is the reconstruction a cohort of scans goes through (about
fifteen seconds a scan). A remeshing to 3,000 vertices takes a quarter of a
second a scan, so that reading, writing, start-up and the spread of the work
over the workers weigh as much as the jobs.
"""

import argparse
import csv
import os
import pathlib
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

SOURCE = pathlib.Path(__file__).resolve().parents[1]
CORPUS = pathlib.Path("/work/shared/data/corpus")
CORPUS_SCANS = ["camelhead.off", "bumpy.off", "horse_quad.obj", "snail.obj", "sphere.obj"]
FEWEST, MOST = 10_000, 50_000


def subdivided(points, faces):
    """Every triangle split into four at the midpoints of its edges, shared by both sides."""
    edges = np.sort(np.concatenate([faces[:, [0, 1]], faces[:, [1, 2]], faces[:, [2, 0]]]), axis=1)
    unique, index = np.unique(edges, axis=0, return_inverse=True)
    index = index.reshape(3, -1).T + len(points)
    midpoints = (points[unique[:, 0]] + points[unique[:, 1]]) / 2
    a, b, c = faces.T
    ab, bc, ca = index.T
    new_faces = np.concatenate([np.stack(t, axis=1) for t in
                                ((a, ab, ca), (ab, b, bc), (ca, bc, c), (ab, bc, ca))])
    return np.concatenate([points, midpoints]), new_faces.astype(np.int32)


def make_scans(lorandix, folder):
    """The eight scans in the folder; their names and vertex counts."""
    made = []
    for scan in sorted((SOURCE / "data").glob("*.p*")) + sorted((SOURCE / "data").glob("*.stl")):
        points, faces = lorandix.read(scan)
        target = folder / (scan.stem + ".ply")
        lorandix.write(points, faces, path=target)
        made.append((target.name, len(points)))
    for name in CORPUS_SCANS:
        points, faces = lorandix.read(CORPUS / name)
        while len(points) < FEWEST:
            points, faces = subdivided(points, faces)
        target = folder / (pathlib.Path(name).stem + ".ply")
        lorandix.write(points, faces, path=target)
        made.append((target.name, len(points)))
    return made


def load():
    return pathlib.Path("/proc/loadavg").read_text().split()[:3]


def two_worker_span(seconds):
    """When the last of the inputs ends on two workers that each take the next input as they
    become free, in the order given: the split of the work, without the workers' contention."""
    free = [0.0, 0.0]
    for length in seconds:
        free[free.index(min(free))] += length
    return max(free)


def split_figures(scans, summary):
    """The throughput ratio two workers could reach on the inputs' own seconds (from a run
    with one worker) when started in the order of their names and largest file first."""
    with open(summary, newline="") as rows:
        seconds = {pathlib.Path(row["file"]).name: float(row["seconds"])
                   for row in csv.DictReader(rows)}
    by_name = sorted(seconds)
    largest = sorted(by_name, key=lambda name: -(scans / name).stat().st_size)
    total = sum(seconds.values())
    return tuple(total / two_worker_span([seconds[name] for name in order])
                 for order in (by_name, largest))


def timed_batch(program, job, options, scans, out, workers):
    """Wall and processor seconds, peak resident memory in MB and the failed rows of one batch."""
    command = [program, "batch", job, str(scans), "--out", str(out), "--jobs", str(workers),
               "--force", *shlex.split(options)]
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    with open(out / "summary.csv", newline="") as summary:
        failed = [f"{row['file']}: {row['message']}" for row in csv.DictReader(summary)
                  if row["status"] != "ok"]
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-rel", help="build folder of the program and module")
    parser.add_argument("--job", default="recon")
    parser.add_argument("--options", default="")
    parser.add_argument("--rounds", type=int, default=3, help="runs of each worker count; the median is kept")
    arguments = parser.parse_args()
    build = pathlib.Path(arguments.build).resolve()
    sys.path.insert(0, str(build / "python"))
    import lorandix

    program = str(build / "tools" / "lorandix")
    work = pathlib.Path(tempfile.mkdtemp(prefix="lorandix_bench_batch_"))
    try:
        scans = work / "scans"
        scans.mkdir()
        made = make_scans(lorandix, scans)
        print(f"{len(made)} scans:", ", ".join(f"{name} ({count})" for name, count in made))
        assert all(FEWEST <= count <= MOST for _, count in made), made
        print(f"job: {arguments.job} {arguments.options}")
        print("load before:", *load())
        times = {1: [], 2: []}
        for workers in (1, 2) * arguments.rounds:
            seconds, processor, memory, failed = timed_batch(
                program, arguments.job, arguments.options, scans, work / f"out{workers}", workers)
            # Processor over wall seconds: the cores the batch kept busy.
            print(f"--jobs {workers}: {seconds:7.2f} s, {len(made) / seconds:5.3f} scans/s, "
                  f"{processor / seconds:4.2f} cores busy, peak memory {memory:7.1f} MB, "
                  f"{len(failed)} failed", *failed, sep="\n  " if failed else "")
            times[workers].append(seconds)
        by_name, largest = split_figures(scans, work / "out1" / "summary.csv")
        print(f"the split alone, on the inputs' seconds with one worker: two workers could reach "
              f"{by_name:.2f} times one in the order of the names, {largest:.2f} largest first")
        same = all((work / "out1" / name).read_bytes() == (work / "out2" / name).read_bytes()
                   for name, _ in made if (work / "out1" / name).exists())
        print("load after: ", *load())
        median = {workers: statistics.median(runs) for workers, runs in times.items()}
        print(f"medians of {arguments.rounds}: --jobs 1 {median[1]:.2f} s, --jobs 2 {median[2]:.2f} s; "
              f"throughput ratio --jobs 2 / --jobs 1: {median[1] / median[2]:.2f} "
              f"(outputs identical: {'yes' if same else 'NO'})")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
