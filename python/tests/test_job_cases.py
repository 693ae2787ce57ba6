"""The table of job cases (tests/jobs/cases.txt) answered by the Python module.

The library's jobs and the program answer the same table in
tests/test_job_cases.cxx; here each case runs through the module's function
and, for a result, through the program too: the same outcome, the same
message, the same counts and the same surface.
"""

import os
import pathlib
import subprocess

import numpy as np
import pytest

CASES = pathlib.Path(__file__).resolve().parents[2] / "tests" / "jobs"


def _cases():
    cases = []
    for number, line in enumerate((CASES / "cases.txt").read_text().splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        job, source, options, outcome, expected = (part.strip() for part in line.split(" | "))
        settings = dict(option.split("=", 1) for option in options.split())
        cases.append(pytest.param(job, source, settings, outcome, expected,
                                  id=f"{number}-{job}-{source}"))
    return cases


def _integers(text):
    return [int(item) for item in text.split(",")]


def _run(lorandix, job, path, settings, out):
    """The case through the module: the figure or counts of its result."""
    points, faces = lorandix.read(path)
    if job == "info":
        figures = lorandix.info(points, faces)
        return f"{figures['vertices']} {figures['faces']}", None
    if job == "section":
        area, _ = lorandix.airway_section(points, faces, height=float(settings["--height"]))
        return f"area {np.float32(area):g}", None
    if job == "airway":
        profile = lorandix.airway_profile(points, faces, slices=int(settings["--slices"]))
        return f"volume {np.float32(profile['volume']):g}", None
    if job == "convert":
        result = points, faces
        lorandix.write(points, faces, path=out)
    elif job == "remesh":
        result = lorandix.remesh(points, faces, vertices=int(settings["--vertices"]),
                                 gradation=float(settings.get("--gradation", 0)),
                                 max_memory=float(settings.get("--max-memory", 0)))
    elif job == "simplify":
        result = lorandix.simplify(points, faces, vertices=int(settings["--vertices"]))
    elif job == "delaunay":
        result = lorandix.delaunay(points, faces)
    elif job == "poisson":
        result = lorandix.poisson(points, faces, depth=int(settings["--depth"]),
                                  max_memory=float(settings.get("--max-memory", 0)))
    elif job == "recon":
        result = lorandix.reconstruct(points, faces)
    elif job == "cut":
        result, _ = lorandix.cut(points, faces, picks=_integers(settings["--pick"]))
    elif job == "delete":
        result = lorandix.delete_vertices(points, faces, indices=_integers(settings["--vertices"]))
    else:
        raise AssertionError(f"no job {job}")
    return f"{len(result[0])} {len(result[1])}", result


def _program_result(job, path, settings, out):
    """The surface the program writes for the case, run as a user would."""
    arguments = [os.environ["LORANDIX_CLI"], job, str(path)]
    arguments += [f"{name}={value}" for name, value in settings.items() if name != "--to"]
    if job == "cut":
        arguments += ["--piece", str(out), "--rest", str(out) + ".rest.off"]
    elif job == "delete":
        arguments += ["--out", str(out)]
    else:
        arguments.append(str(out))
    subprocess.run(arguments, check=True, capture_output=True)


@pytest.mark.parametrize("job, source, settings, outcome, expected", _cases())
def test_the_module_answers_every_case_as_the_program(lorandix, tmp_path, job, source, settings,
                                                      outcome, expected):
    path = CASES / source
    out = tmp_path / ("module" + settings.get("--to", ".off"))
    expected = expected.replace("{name}", "the surface").replace("{file}", str(path))
    raised = {"ok": None, "refused": ValueError, "failed": lorandix.Error}[outcome]
    if raised is not None:
        with pytest.raises(raised) as error:
            _run(lorandix, job, path, settings, out)
        assert str(error.value) == expected
        return
    answer, result = _run(lorandix, job, path, settings, out)
    assert answer == expected
    if result is None:
        return
    written = tmp_path / ("program" + settings.get("--to", ".off"))
    _program_result(job, path, settings, written)
    points, faces = lorandix.read(written)
    np.testing.assert_array_equal(faces, result[1])
    np.testing.assert_allclose(points, result[0], rtol=0, atol=1e-6)
