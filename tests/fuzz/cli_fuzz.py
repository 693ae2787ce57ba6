#!/usr/bin/env python3
"""Runs the lorandix program with random and boundary arguments and judges each run.

    cli_fuzz.py PROGRAM [--runs N] [--seed S] [--timeout SECONDS] [--findings FILE]
    cli_fuzz.py PROGRAM --replay TABLE

Every subcommand is called with counts and lengths that are negative, zero,
huge or not numbers, depths 0 to 30, empty and very long paths, a folder for a
file, /dev/null, and the input's own path for the output. Each run has a fresh
scratch folder holding the small meshes of tests/jobs and a few broken files,
a time limit and a memory limit. A run passes when:

- it exits 0, 1 or 2 (not by a signal, not past its time limit);
- a failure (1 or 2) says why on standard error;
- a success leaves every surface it names complete: the program reads it back;
- no file appears in the scratch folder that the arguments do not name, and
  no file the arguments do not name changes.

Each failing run is printed as a line of the replay table: the arguments,
with the scratch folder's files by name, which --replay runs again.
"""

import argparse
import concurrent.futures
import hashlib
import os
import random
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
JOB_INPUTS = os.path.join(HERE, "..", "jobs")
MESHES = ["cube.off", "sphere.off", "tube.off", "fan.off", "points.obj", "broken.off"]
SURFACE_EXTENSIONS = (".vtk", ".vtp", ".ply", ".obj", ".stl", ".off")
LONG_NAME = "n" * 300 + ".off"  # one path component longer than the system allows
LONG_PATH = "/".join(["deep"] * 1200) + "/out.off"  # longer than PATH_MAX


def make_scratch_inputs(folder):
    """The files every run finds in its scratch folder."""
    for name in MESHES:
        shutil.copy(os.path.join(JOB_INPUTS, name), folder)
    open(os.path.join(folder, "empty.off"), "wb").close()
    with open(os.path.join(folder, "garbage.stl"), "wb") as garbage:
        garbage.write(bytes(random.Random(7).getrandbits(8) for _ in range(700)))
    with open(os.path.join(folder, "cube.txt"), "w") as text:
        text.write(open(os.path.join(JOB_INPUTS, "cube.off")).read())
    os.mkdir(os.path.join(folder, "folder.off"))
    os.mkdir(os.path.join(folder, "sub"))


# ---------------------------------------------------------------- generation

def pick_input(rng):
    return rng.choice(MESHES * 3 + ["empty.off", "garbage.stl", "cube.txt", "folder.off",
                                    "missing.off", "", ".", "/dev/null", LONG_NAME, LONG_PATH,
                                    "sub/", "-", "/", "cube.off/", "CUBE.OFF"])


def pick_output(rng, extensions, same_as):
    stem = rng.choice(["out", "o u t", "sub/out", "missing/out", "-out", "out.off.tmp"])
    choices = [stem + rng.choice(extensions) for _ in range(6)]
    choices += [same_as, "", ".", "sub", "folder.off", "/dev/null", "/", LONG_NAME, LONG_PATH,
                "out", "out.xyz", "out.", "/proc/self/out.off", "/nonexistent/out.off"]
    return rng.choice(choices)


def pick_count(rng, low, high):
    """A count near its range's ends, beyond them, or no number at all."""
    return str(rng.choice([
        low, low - 1, high, high + 1, 0, -1, 1, 2, 3, 4, 5, 8, 10, 20, 50, 60, 100,
        rng.randint(low, min(high, 200)), rng.randint(-10**6, 10**12),
        2**31 - 1, 2**31, -2**31, -2**31 - 1, 2**63, 10**30,
        "abc", "", "1e3", "3.5", "nan", "inf", "-inf", "0x10", " 5", "5 ", "+7", "--",
        "1,2", "\u0661"]))


def pick_number(rng):
    """A real value: ordinary, tiny, huge, negative, or not finite."""
    return str(rng.choice([
        0, -0.0, 1, 0.5, -1, 1e-30, 1e-300, 1e30, 1e308, "1e309", -1e308, 2.5, 10, 100,
        rng.uniform(-5, 5), "nan", "-nan", "inf", "-inf", "abc", "", "1,2", "0.1.2"]))


def pick_index_list(rng):
    values = [rng.choice([0, 1, 2, 3, 5, 7, 8, 100, -1, 2**31 - 1, 2**31, -2**31, "x", ""])
              for _ in range(rng.randint(0, 12))]
    return ",".join(str(v) for v in values)


def pick_point(rng):
    return rng.choice(["auto", "0,0,0", "1,2", "1,2,3,4", "nan,0,0", "inf,inf,inf",
                       "1e308,1e308,1e308", "a,b,c", "", ",,", "0.5,0.5,-10"])


def option(rng, arguments, name, value, chance=0.5):
    if rng.random() < chance:
        arguments += [name, value] if rng.random() < 0.85 else [name + "=" + value]


def flag(rng, arguments, name, chance=0.3):
    if rng.random() < chance:
        arguments.append(name)


def generate_info(rng):
    return [pick_input(rng)]


def generate_convert(rng):
    source = pick_input(rng)
    return [source, pick_output(rng, SURFACE_EXTENSIONS + (".iv", ".smf"), source)]


def generate_cut(rng):
    source = pick_input(rng)
    arguments = [source]
    option(rng, arguments, "--pick", pick_index_list(rng), 0.9)
    option(rng, arguments, "--piece", pick_output(rng, SURFACE_EXTENSIONS, source), 0.9)
    option(rng, arguments, "--rest", pick_output(rng, SURFACE_EXTENSIONS, source), 0.9)
    option(rng, arguments, "--facing", rng.choice(["+x", "-y", "+z", "y", "", "+w"]))
    return arguments


def generate_delete(rng):
    source = pick_input(rng)
    arguments = [source]
    option(rng, arguments, "--vertices", pick_index_list(rng), 0.9)
    option(rng, arguments, "--out", pick_output(rng, SURFACE_EXTENSIONS, source), 0.9)
    return arguments


def measure_options(rng, arguments):
    option(rng, arguments, "--scale", pick_number(rng), 0.3)
    option(rng, arguments, "--units", rng.choice(["mm", "cm", "m", "km", ""]), 0.2)


def generate_section(rng):
    arguments = [pick_input(rng)]
    option(rng, arguments, "--height", pick_number(rng), 0.9)
    option(rng, arguments, "--points", pick_output(rng, (".csv",), arguments[0]), 0.4)
    measure_options(rng, arguments)
    return arguments


def generate_airway(rng):
    source = pick_input(rng)
    arguments = [source]
    option(rng, arguments, "--method", rng.choice(["band", "plane", "perpendicular", "tree",
                                                   "", "cone"]), 0.8)
    option(rng, arguments, "--slices", pick_count(rng, 1, 10000), 0.7)
    option(rng, arguments, "--csv", pick_output(rng, (".csv",), source), 0.3)
    option(rng, arguments, "--colored", pick_output(rng, (".ply", ".off", ".stl"), source), 0.2)
    option(rng, arguments, "--plot", pick_output(rng, (".png", ".jpg"), source), 0.1)
    option(rng, arguments, "--inlet", pick_point(rng), 0.3)
    option(rng, arguments, "--step", pick_number(rng), 0.3)
    option(rng, arguments, "--branches", pick_output(rng, (".csv",), source), 0.2)
    option(rng, arguments, "--centerlines", pick_output(rng, (".vtp", ".vtk"), source), 0.2)
    measure_options(rng, arguments)
    return arguments


def generate_remesh(rng):
    source = pick_input(rng)
    arguments = [source, pick_output(rng, SURFACE_EXTENSIONS, source)]
    option(rng, arguments, "--vertices", pick_count(rng, 1, 10000000), 0.95)
    option(rng, arguments, "--gradation", pick_number(rng), 0.3)
    option(rng, arguments, "--subsampling", pick_count(rng, 1, 1000), 0.3)
    option(rng, arguments, "--relax", pick_count(rng, 0, 100), 0.3)
    for name in ("--quadric", "--force-manifold", "--boundary-fixing", "--progress"):
        flag(rng, arguments, name)
    return arguments


def generate_simplify(rng):
    source = pick_input(rng)
    arguments = [source, pick_output(rng, SURFACE_EXTENSIONS, source)]
    option(rng, arguments, "--vertices", pick_count(rng, 4, 100000000), 0.95)
    return arguments


def generate_delaunay(rng):
    source = pick_input(rng)
    return [source, pick_output(rng, SURFACE_EXTENSIONS, source)]


def generate_poisson(rng):
    source = pick_input(rng)
    arguments = [source, pick_output(rng, SURFACE_EXTENSIONS, source)]
    depth = rng.choice([str(rng.randint(0, 30))] * 6 + [pick_count(rng, 1, 12)])
    option(rng, arguments, "--depth", depth, 0.9)
    return arguments


def generate_recon(rng):
    source = pick_input(rng)
    arguments = [source, pick_output(rng, SURFACE_EXTENSIONS, source)]
    option(rng, arguments, "--min-edge", pick_number(rng), 0.5)
    return arguments


def generate_snapshot(rng):
    source = pick_input(rng)
    arguments = [source, pick_output(rng, (".png", ".jpg", ".bmp", ".eps", ".gif"), source)]
    if rng.random() < 0.5:
        arguments += ["--size", pick_count(rng, 1, 10000), pick_count(rng, 1, 10000)]
    flag(rng, arguments, "--edges")
    flag(rng, arguments, "--scalars")
    return arguments


def generate_view(rng):
    return [pick_input(rng)] + (["--edges"] if rng.random() < 0.3 else [])


# Subcommand, argument generator, weight: the slow jobs (a whole
# reconstruction, ten seconds and more even of a tiny surface; a rendering
# under a virtual display) are drawn less often.
SUBCOMMANDS = [
    ("info", generate_info, 60), ("convert", generate_convert, 100), ("cut", generate_cut, 80),
    ("delete", generate_delete, 80), ("section", generate_section, 80),
    ("airway", generate_airway, 100), ("remesh", generate_remesh, 100),
    ("simplify", generate_simplify, 80), ("delaunay", generate_delaunay, 60),
    ("poisson", generate_poisson, 80), ("recon", generate_recon, 3),
    ("snapshot", generate_snapshot, 10), ("view", generate_view, 20),
]


def mangle(rng, arguments):
    """Now and then an argument too many, an unknown option or a lost value."""
    roll = rng.random()
    if roll < 0.04:
        arguments.append(rng.choice(["extra.off", "--bogus", "-x", "--", "--help"]))
    elif roll < 0.07 and arguments:
        del arguments[rng.randrange(len(arguments))]
    elif roll < 0.09:
        arguments.insert(0, rng.choice(["-q", "-v", "--quiet", "-q -v"]))
    return arguments


def generate(rng):
    name, generator, _ = rng.choices(SUBCOMMANDS, weights=[entry[2] for entry in SUBCOMMANDS])[0]
    if rng.random() < 0.01:
        return rng.choice([[], [""], ["nonsense"], [name.upper()], ["--version"]])
    return [name] + mangle(rng, generator(rng))


# ------------------------------------------------------------------- judging

def snapshot_files(folder):
    """Every file below the folder with a digest of its bytes."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as content:
                files[os.path.relpath(path, folder)] = hashlib.sha1(content.read()).hexdigest()
    return files


def named_paths(arguments):
    """The relative paths the arguments name, with the files a tree's --colored adds."""
    named = set()
    for argument in arguments:
        value = argument.split("=", 1)[1] if argument.startswith("--") and "=" in argument \
            else argument
        path = os.path.normpath(value) if value else value
        named.add(path)
        stem, extension = os.path.splitext(path)
        named.add(stem + "_branches" + extension)
    return named


def limit_resources(memory_bytes):
    def apply():
        os.setsid()
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        if memory_bytes:
            resource.setrlimit(resource.RLIMIT_AS, (memory_bytes, memory_bytes))
    return apply


def run(program, arguments, scratch, timeout, memory_bytes, env):
    """Runs the program; (exit status or None on timeout, standard error, seconds)."""
    start = time.monotonic()
    process = subprocess.Popen([program] + arguments, cwd=scratch, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env,
                               preexec_fn=limit_resources(memory_bytes))
    try:
        _, error = process.communicate(timeout=timeout)
        status = process.returncode
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        _, error = process.communicate()
        status = None
    return status, error.decode("utf-8", "replace"), time.monotonic() - start


def reads_back(program, path, scratch, env):
    # "./" keeps a name that starts with a dash from reading as an option.
    status = subprocess.run([program, "info", os.path.join(".", path)], cwd=scratch, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                            timeout=120).returncode
    return status == 0


# Options whose files are tables or pictures whatever their name: not read back as surfaces.
NOT_SURFACES = ("--points", "--csv", "--branches", "--plot")


def surface_outputs(arguments):
    """The named paths that may hold a surface: all but the values of the table options."""
    excluded = set()
    for k, argument in enumerate(arguments):
        name, _, value = argument.partition("=")
        if name in NOT_SURFACES:
            excluded.add(os.path.normpath(value) if value else
                         os.path.normpath(arguments[k + 1]) if k + 1 < len(arguments) else "")
    return named_paths(arguments) - excluded


SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "runtime error:", "terminate called")


def judge(program, arguments, scratch, timeout, memory_bytes, env):
    """The run's faults as words (empty: sound), its exit status and its seconds."""
    before = snapshot_files(scratch)
    status, error, seconds = run(program, arguments, scratch, timeout, memory_bytes, env)
    faults = []
    if status is None:
        faults.append("no end within %g s" % timeout)
    elif status < 0 or status > 2:
        faults.append("exit status %d" % status)
    elif status != 0 and not error.strip():
        faults.append("exit %d without a message" % status)
    faults += ["sanitizer: " + mark for mark in SANITIZER_MARKS if mark in error]
    after = snapshot_files(scratch)
    named = named_paths(arguments)
    for path in sorted(set(after) - set(before)):
        if path not in named:
            faults.append("left " + path)
    for path in sorted(set(before) & set(after)):
        if before[path] != after[path] and path not in named:
            faults.append("changed " + path)
    if status == 0:
        for path in sorted(set(after) & surface_outputs(arguments)):
            if path.endswith(SURFACE_EXTENSIONS) and (path not in before or
                                                      before[path] != after[path]):
                if not reads_back(program, path, scratch, env):
                    faults.append("wrote " + path + " that does not read back")
    return faults, status, seconds, error


def child_environment():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
    return env


def judge_in_scratch(program, arguments, options, env):
    with tempfile.TemporaryDirectory(prefix="lorandix-fuzz-", dir=options.scratch) as scratch:
        make_scratch_inputs(scratch)
        return judge(program, arguments, scratch, options.timeout, options.memory << 20, env)


def fuzz(options):
    rng = random.Random(options.seed)
    env = child_environment()
    cases = [generate(rng) for _ in range(options.runs)]
    counts = {}
    failures = []
    started = time.monotonic()
    slowest = (0.0, [])
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        judged = pool.map(lambda arguments: judge_in_scratch(options.program, arguments, options,
                                                             env), cases)
        for number, (arguments, (faults, status, seconds, error)) in enumerate(zip(cases, judged)):
            key = "timeout" if status is None else "exit %d" % status
            counts[key] = counts.get(key, 0) + 1
            slowest = max(slowest, (seconds, arguments))
            if faults:
                failures.append(arguments)
                print("FAULT %s | %s\n  %s" % (shlex.join(arguments), "; ".join(faults),
                                               error.strip()[-600:].replace("\n", "\n  ")),
                      flush=True)
                if options.findings:
                    with open(options.findings, "a") as table:
                        table.write(shlex.join(arguments) + "\n")
            if (number + 1) % 500 == 0:
                print("%d runs, %.0f s: %s; %d faults" % (
                    number + 1, time.monotonic() - started,
                    ", ".join("%s: %d" % item for item in sorted(counts.items())),
                    len(failures)), flush=True)
    print("done: %d runs in %.0f s: %s; %d faults; slowest %.1f s: %s" % (
        options.runs, time.monotonic() - started,
        ", ".join("%s: %d" % item for item in sorted(counts.items())), len(failures),
        slowest[0], shlex.join(slowest[1])))
    return 1 if failures else 0


def replay(options):
    env = child_environment()
    failed = 0
    with open(options.replay) as table:
        cases = [line.strip() for line in table if line.strip() and not line.startswith("#")]
    for case in cases:
        arguments = shlex.split(case)
        faults, status, _, error = judge_in_scratch(options.program, arguments, options, env)
        if faults:
            failed += 1
            print("FAULT %s | %s\n  %s" % (case, "; ".join(faults), error.strip()[-600:]))
    print("%d of %d replayed runs sound" % (len(cases) - failed, len(cases)))
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the lorandix program")
    parser.add_argument("--runs", type=int, default=20000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=180.0,
                        help="seconds a run may take before it counts as a hang")
    parser.add_argument("--memory", type=int, default=2048,
                        help="address space of a run in MiB (0: no limit, for sanitizers)")
    parser.add_argument("--jobs", type=int, default=1, help="runs at the same time")
    parser.add_argument("--scratch", default=None, help="folder for the runs' scratch folders")
    parser.add_argument("--findings", help="append each failing run's arguments to this table")
    parser.add_argument("--replay", help="run the table's cases instead of random ones")
    options = parser.parse_args()
    options.program = os.path.abspath(options.program)
    sys.exit(replay(options) if options.replay else fuzz(options))


if __name__ == "__main__":
    main()
