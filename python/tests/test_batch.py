"""lorandix.batch: the same outputs and rows on this process's threads, on a
Dask cluster of worker processes and through the Snakemake workflow."""

import csv
import os
import pathlib
import shutil
import subprocess

import pytest

from conftest import cube, sphere, tube

WORKFLOW = pathlib.Path(__file__).resolve().parents[2] / "workflows"
NAMES = ["broken.off", "cube.off", "points.obj", "sphere.ply", "tube.obj"]
PROGRAM = os.environ.get("LORANDIX_CLI", "lorandix")


@pytest.fixture
def scans(tmp_path, lorandix):
    """Five small scans: three surfaces, a truncated file and points alone."""
    folder = tmp_path / "scans"
    folder.mkdir()
    lorandix.write(*cube(), path=folder / "cube.off")
    lorandix.write(*sphere(12), path=folder / "sphere.ply")
    lorandix.write(*tube(12, 8, 1.0, 0.5), path=folder / "tube.obj")
    (folder / "broken.off").write_text("OFF\n8 12 0\n0 0 0\n1 0 0\n")
    (folder / "points.obj").write_text("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n")
    return folder


def without_times(rows):
    return [{key: value for key, value in row.items() if key != "seconds"} for row in rows]


def outputs_of(folder):
    """The bytes of every output in the folder, by name (the summary left out)."""
    return {path.name: path.read_bytes() for path in sorted(folder.iterdir())
            if path.is_file() and path.name != "summary.csv"}


def summary_rows(path):
    with open(path, newline="") as table:
        return without_times(list(csv.DictReader(table)))


def test_rows_say_how_each_input_ended(lorandix, scans, tmp_path):
    rows = lorandix.batch("remesh", scans, tmp_path / "out", workers=2, vertices=30)
    assert [pathlib.Path(row["file"]).name for row in rows] == NAMES
    assert [row["status"] for row in rows] == ["failed", "ok", "refused", "ok", "ok"]
    assert "cannot read" in rows[0]["message"]
    assert "points only" in rows[2]["message"]
    for row in rows:
        if row["status"] == "ok":
            assert pathlib.Path(row["output"]).is_file()
            assert row["vertices"] > 0 and row["faces"] > 0 and row["seconds"] >= 0
        else:
            assert row["vertices"] is None
    assert summary_rows(tmp_path / "out" / "summary.csv") == [
        {key: "" if value is None else str(value).lower() if isinstance(value, bool)
         else str(value) for key, value in row.items() if key != "output"}
        for row in without_times(rows)]
    again = lorandix.batch("remesh", [scans], tmp_path / "out", vertices=30)
    assert [row["status"] for row in again] == ["failed", "skipped", "refused", "skipped", "skipped"]


def test_info_rows_carry_the_figures_and_a_frame_is_had(lorandix, scans, tmp_path):
    pandas = pytest.importorskip("pandas", reason="pandas is not installed")
    frame = lorandix.batch("info", scans, tmp_path / "out", as_frame=True)
    assert isinstance(frame, pandas.DataFrame)
    cube_row = frame[frame["file"].str.endswith("cube.off")].iloc[0]
    assert (cube_row["vertices"], cube_row["faces"], cube_row["euler"]) == (8, 12, 2)
    assert bool(cube_row["closed"])


def test_an_exception_of_the_progress_stops_the_batch_after_writing_its_summary(
        lorandix, scans, tmp_path):
    seen = []

    def progress(row, done, total):
        seen.append((pathlib.Path(row["file"]).name, done, total))
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        lorandix.batch("remesh", scans, tmp_path / "out", workers=1, vertices=30,
                       progress=progress)
    # The largest input starts first; the summary holds the one row that ended.
    largest = max(scans.iterdir(), key=lambda path: path.stat().st_size).name
    assert seen == [(largest, 1, 5)]
    assert [pathlib.Path(row["file"]).name
            for row in summary_rows(tmp_path / "out" / "summary.csv")] == [largest]
    # The cancellation was the batch's own: the next one runs every input.
    assert len(lorandix.batch("remesh", scans, tmp_path / "out", vertices=30)) == 5


def test_wrong_settings_raise_before_any_input_runs(lorandix, scans, tmp_path):
    with pytest.raises(ValueError, match="vertices must be between"):
        lorandix.batch("remesh", scans, tmp_path / "out", vertices=0)
    with pytest.raises(ValueError, match="no job"):
        lorandix.batch("sharpen", scans, tmp_path / "out")
    with pytest.raises(TypeError, match="unexpected options"):
        lorandix.batch("remesh", scans, tmp_path / "out", vertices=30, vertice=3)
    assert not (tmp_path / "out").exists()


@pytest.mark.filterwarnings("ignore::DeprecationWarning")  # tornado, under distributed
def test_a_local_cluster_gives_the_outputs_and_rows_of_the_threads(lorandix, scans, tmp_path):
    distributed = pytest.importorskip(
        "distributed", reason="dask.distributed is not installed (python3-distributed)")
    alone = lorandix.batch("remesh", scans, tmp_path / "alone", vertices=30)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        spread = lorandix.batch("remesh", scans, tmp_path / "spread", client=client, vertices=30)
    assert without_times(spread) == [
        dict(row, output=row["output"].replace("alone", "spread")) for row in without_times(alone)]
    assert outputs_of(tmp_path / "spread") == outputs_of(tmp_path / "alone")
    assert summary_rows(tmp_path / "spread" / "summary.csv") == \
        summary_rows(tmp_path / "alone" / "summary.csv")


def run_snakefile(folder, options, inputs):
    """The workflow run locally in the folder on the inputs, out to folder/flow."""
    if shutil.which("snakemake") is None:
        pytest.skip("snakemake is not installed")
    return subprocess.run(
        ["snakemake", "-s", str(WORKFLOW / "Snakefile"), "--cores", "2", "--quiet",
         "--directory", str(folder),
         "--config", f"lorandix={PROGRAM}", "job=remesh", f"options={options}",
         f"inputs={inputs}", "out=flow"],
        capture_output=True, text=True)


def test_the_snakefile_gives_the_outputs_and_summary_of_the_batch(lorandix, scans, tmp_path):
    # Inputs refused before any job runs: a missing file and one of no mesh format.
    (tmp_path / "notes.txt").write_text("not a mesh\n")
    (tmp_path / "extra.txt").write_text("missing.off\nnotes.txt\n")
    finished = run_snakefile(tmp_path, "--vertices 30", "extra.txt scans")
    assert finished.returncode == 0, finished.stdout + finished.stderr
    # The batch from the study's folder too, with the same relative names.
    subprocess.run([PROGRAM, "batch", "remesh", "extra.txt", "scans", "--out", "alone",
                    "--vertices", "30"], cwd=tmp_path, capture_output=True)
    flow = outputs_of(tmp_path / "flow")
    assert flow == outputs_of(tmp_path / "alone")
    assert sorted(flow) == ["cube.off", "sphere.ply", "tube.obj"]
    rows = summary_rows(tmp_path / "flow" / "summary.csv")
    assert [(pathlib.Path(row["file"]).name, row["status"]) for row in rows[:2]] == [
        ("missing.off", "refused"), ("notes.txt", "refused")]
    assert rows == summary_rows(tmp_path / "alone" / "summary.csv")


def test_the_snakefile_refuses_settings_out_of_range_before_any_input_runs(scans, tmp_path):
    finished = run_snakefile(tmp_path, "--vertices 0", "scans")
    assert finished.returncode != 0
    assert "vertices must be between 1 and 10000000, not 0" in finished.stdout + finished.stderr
    assert not (tmp_path / "flow").exists()
