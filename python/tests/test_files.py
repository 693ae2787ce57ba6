"""Files written from Python are complete or absent."""

import os
import subprocess

import pytest

from conftest import DATA

WRITTEN = [".stl", ".obj", ".ply", ".off", ".vtk", ".vtp", ".iv", ".smf"]


@pytest.fixture
def full_disk(tmp_path):
    """A folder holding a 64 KiB file system: the scanned face does not fit."""
    if os.geteuid() != 0:
        pytest.skip("mounting a small file system needs root")
    folder = tmp_path / "disk"
    folder.mkdir()
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(folder)],
                             capture_output=True)
    if mounted.returncode != 0:
        pytest.skip("no small file system can be mounted here")
    yield folder
    subprocess.run(["umount", "-l", str(folder)], check=True)


@pytest.mark.parametrize("extension", WRITTEN)
def test_a_full_disk_raises_and_leaves_the_earlier_file(lorandix, full_disk, extension):
    points, faces = lorandix.read(DATA / "face_facefuns_composite_m36.ply")
    target = full_disk / ("face" + extension)
    target.write_text("earlier")
    with pytest.raises(lorandix.Error, match=f"cannot write {target}: no space left on the device"):
        lorandix.write(points, faces, path=target)
    assert target.read_text() == "earlier"
    assert os.listdir(full_disk) == [target.name]
