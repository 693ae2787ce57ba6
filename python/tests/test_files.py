"""Files written from Python are complete or absent; a file too large to read is an error."""

import os
import subprocess
import sys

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


OUT_OF_MEMORY = """
import resource, sys
import lorandix
pages = int(open("/proc/self/statm").read().split()[0])
room = pages * resource.getpagesize() + 512 * 1024 * 1024
resource.setrlimit(resource.RLIMIT_AS, (room, room))
try:
    lorandix.read(sys.argv[1])
except lorandix.Error as error:
    print("lorandix.Error:", error)
except BaseException as other:
    print(type(other).__name__, other)
"""


def test_a_read_that_runs_out_of_memory_raises_lorandix_error(tmp_path):
    if "libasan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("AddressSanitizer reserves terabytes of address space for its shadow memory, "
                    "so an address-space limit cannot make one of our allocations fail")
    # Reading holds the whole file in memory: 4 GB do not fit in the 512 MB
    # the interpreter may add once the module is loaded.
    huge = tmp_path / "huge.off"
    with open(huge, "wb") as sparse:
        sparse.truncate(4 << 30)
    ran = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY, str(huge)],
                         capture_output=True, text=True, timeout=600)
    assert ran.stdout == ("lorandix.Error: not enough memory for the job: an allocation failed "
                          "and the job was abandoned\n"), ran.stderr
