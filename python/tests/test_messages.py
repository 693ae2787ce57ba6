"""The library's messages as logging records of the logger "lorandix", and progress bars."""

import logging
import sys
import threading

import numpy as np
import pytest

from conftest import sphere

TETRAHEDRON = (np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], dtype=float),
               np.array([[0, 2, 1], [0, 1, 3], [0, 3, 2], [1, 2, 3]], dtype=np.int32))

NO_CUT = "cut: at least two distinct picked vertices are needed; nothing was cut"


def cut_nothing(lorandix):
    points, faces = sphere(8)
    with pytest.raises(lorandix.Error, match="at least two distinct picked vertices"):
        lorandix.cut(points, faces, picks=[0, 0])


def test_an_error_is_a_record_of_the_lorandix_logger_and_nothing_reaches_the_streams(
        lorandix, caplog, capfd):
    with caplog.at_level(logging.DEBUG, logger="lorandix"):
        cut_nothing(lorandix)
    assert [(r.name, r.levelno, r.getMessage()) for r in caplog.records] == [
        ("lorandix", logging.ERROR, NO_CUT)]
    # capfd reads file descriptors 1 and 2 themselves, below sys.stdout.
    assert capfd.readouterr() == ("", "")


def test_messages_of_a_job_on_another_thread_are_logged(lorandix, caplog):
    with caplog.at_level(logging.DEBUG, logger="lorandix"):
        worker = threading.Thread(target=cut_nothing, args=(lorandix,))
        worker.start()
        worker.join()
    assert [(r.levelno, r.getMessage(), r.threadName) for r in caplog.records] == [
        (logging.ERROR, NO_CUT, worker.name)]


def test_a_reconstruction_prints_nothing_on_standard_output(lorandix, capfd):
    points, faces = TETRAHEDRON
    result_points, result_faces = lorandix.reconstruct(points, faces)
    assert lorandix.info(result_points, result_faces)["closed"]
    # capfd reads file descriptor 1 itself: the library's own writes would show.
    assert capfd.readouterr().out == ""


def test_progress_true_draws_a_bar_on_standard_error(lorandix, capfd):
    pytest.importorskip("tqdm")
    points, faces = sphere(16)
    lorandix.remesh(points, faces, vertices=50, progress=True)
    out, err = capfd.readouterr()
    assert out == ""
    assert "100%" in err and "triangulation" in err


def test_progress_true_without_tqdm_warns_and_runs(lorandix, caplog, capfd, monkeypatch):
    monkeypatch.setitem(sys.modules, "tqdm", None)
    points, faces = sphere(16)
    with caplog.at_level(logging.WARNING, logger="lorandix"):
        result_points, _ = lorandix.remesh(points, faces, vertices=50, progress=True)
    assert len(result_points) == 50
    assert any("tqdm" in r.getMessage() for r in caplog.records)
    assert capfd.readouterr().out == ""


def test_progress_false_is_no_progress(lorandix, capfd):
    points, faces = sphere(16)
    lorandix.remesh(points, faces, vertices=50, progress=False)
    assert capfd.readouterr() == ("", "")
