"""Each job of the module on a small fixture, its argument checks and its failures."""

import math
import os
import subprocess

import numpy as np
import pytest

from conftest import (DATA, cube, expect_closed_sphere_like, grid, ring_picks, signed_volume, sphere,
                      tube)


def radii(points):
    return np.linalg.norm(points, axis=1)


@pytest.mark.parametrize("quadric", [False, True])
def test_remesh_gives_the_vertices_asked_on_the_surface(lorandix, quadric):
    points, faces = sphere(24)
    stages = []
    result_points, result_faces = lorandix.remesh(
        points, faces, vertices=200, quadric=quadric, progress=lambda stage, done: stages.append((stage, done)))
    assert len(result_points) == 200
    expect_closed_sphere_like(lorandix, result_points, result_faces)
    assert np.all(np.abs(radii(result_points) - 1.0) < 0.05)
    assert [stage for stage, _ in stages] == ["subdivision", "density", "clustering", "triangulation"]
    assert [done for _, done in stages] == [0.25, 0.5, 0.75, 1.0]


def test_remesh_relaxation_keeps_the_count_and_the_sphere(lorandix):
    points, faces = sphere(24)
    stages = []
    relaxed_points, relaxed_faces = lorandix.remesh(
        points, faces, vertices=200, relax=3, progress=lambda stage, done: stages.append(stage))
    assert len(relaxed_points) == 200
    expect_closed_sphere_like(lorandix, relaxed_points, relaxed_faces)
    assert np.all(np.abs(radii(relaxed_points) - 1.0) < 0.05)
    assert not np.array_equal(relaxed_points, lorandix.remesh(points, faces, vertices=200)[0])
    assert stages[-1] == "relaxation"
    for wrong in (-1, 101):
        with pytest.raises(ValueError, match="relax"):
            lorandix.remesh(points, faces, vertices=200, relax=wrong)


def test_remesh_options_reach_the_remesher(lorandix, caplog):
    ball_points, ball_faces = sphere(16)
    assert not np.array_equal(lorandix.remesh(ball_points, ball_faces, vertices=50, quadric=True)[0],
                              lorandix.remesh(ball_points, ball_faces, vertices=50)[0])
    points, faces = grid(6)
    assert len(lorandix.remesh(points, faces, vertices=20)[0]) == 20
    # The vertices the boundary fixing adds are its own, not the manifold repair's.
    with caplog.at_level("WARNING", logger="lorandix"):
        fixed = len(lorandix.remesh(points, faces, vertices=20, boundary_fixing=True)[0])
    assert fixed > 20
    assert f"the boundary fixing added {fixed - 20} vertices to the 20 asked (on the input's " \
        "boundaries, with any the manifold repair added)" in [r.getMessage() for r in caplog.records]


def test_remesh_repairs_to_the_count_asked(lorandix, caplog):
    # The closed airway at 800 vertices has clusters that wrap around its
    # thin parts: the repair splits them and merges as many elsewhere, so
    # the count asked stays and no warning of added vertices comes.
    points, faces = lorandix.read(DATA / "airway_rat26_pharynx_to_upper_trachea_closed.stl")
    with caplog.at_level("WARNING", logger="lorandix"):
        result_points, _ = lorandix.remesh(points, faces, vertices=800, force_manifold=True)
    assert len(result_points) == 800
    assert not [r for r in caplog.records if "the manifold repair added" in r.getMessage()]


def test_remesh_is_repeatable_to_the_bit(lorandix):
    points, faces = sphere(16)
    first = lorandix.remesh(points, faces, vertices=100, gradation=1.0, subsampling=5)
    second = lorandix.remesh(points, faces, vertices=100, gradation=1.0, subsampling=5)
    np.testing.assert_array_equal(first[0], second[0])
    np.testing.assert_array_equal(first[1], second[1])


@pytest.mark.parametrize("call, message", [
    (lambda l, p, f: l.remesh(p, f, vertices=0), "vertices must be between 1 and 10000000, not 0"),
    (lambda l, p, f: l.remesh(p, f, vertices=2**40), "vertices must be between 1 and 10000000"),
    (lambda l, p, f: l.remesh(p, f, vertices=10, subsampling=0),
     "subsampling must be between 1 and 1000"),
    (lambda l, p, f: l.remesh(p, f, vertices=10, gradation=-1), "gradation must be between 0 and 10"),
    (lambda l, p, f: l.remesh(p, f[:0], vertices=10),
     "the surface holds points only, no faces; this needs a surface"),
    (lambda l, p, f: l.simplify(p, f, vertices=3), "vertices must be between 4 and 100000000, not 3"),
    (lambda l, p, f: l.simplify(p, f, vertices=291),
     "the surface has 290 vertices in its faces, fewer than the 291 asked"),
    (lambda l, p, f: l.poisson(p, normals=p[:-1]), "normals: 289 normals for 290 points"),
    (lambda l, p, f: l.poisson(p, normals=p, depth=13), "depth must be between 1 and 12"),
    (lambda l, p, f: l.poisson(p[:0], normals=p[:0]), "the surface has no points"),
    (lambda l, p, f: l.cut(p, f, picks=[0, 5], facing="up"), "facing must be one of"),
    (lambda l, p, f: l.delete_vertices(p, f, indices=[[1, 2]]),
     "indices must be a list of vertex indices"),
    (lambda l, p, f: l.airway_profile(p, f, slices=0), "slices must be between 1 and 1000000"),
    (lambda l, p, f: l.airway_profile(p, f, slices=4, method="spiral"), "unknown method 'spiral'"),
    (lambda l, p, f: l.airway_section(p, f[:0], height=1.0), "the surface holds points only"),
    (lambda l, p, f: l.snapshot(p, f, path="x.png", size=(8, 800)), "the width must be between 16"),
    (lambda l, p, f: l.snapshot(p, f, path="x.tif"), "must end in .png"),
    (lambda l, p, f: l.reconstruct(p, f, min_edge=-1.0), "the minimum edge length must be 0"),
])
def test_bad_arguments_raise_value_error(lorandix, call, message):
    points, faces = sphere(18)
    with pytest.raises(ValueError, match=message):
        call(lorandix, points, faces)


def test_simplify_keeps_the_vertices_asked_and_a_closed_surface(lorandix):
    points, faces = sphere(32)
    result_points, result_faces = lorandix.simplify(points, faces, vertices=150)
    assert len(result_points) == 150
    expect_closed_sphere_like(lorandix, result_points, result_faces)
    # Simplification only removes vertices: each one left is one of the input's.
    assert np.all(np.abs(radii(result_points) - 1.0) < 1e-6)


def test_a_vertex_count_that_cannot_be_reached_raises(lorandix):
    # Collapsing a short open tube to 4 vertices would pinch it.
    with pytest.raises(lorandix.Error, match="the surface stops at 6 vertices, not the 4 asked"):
        lorandix.simplify(*tube(12, 6, 1.0, 1.0), vertices=4)


def test_delaunay_flips_the_long_diagonal_of_a_thin_rhombus(lorandix):
    points = np.array([[-1.0, 0, 0], [1, 0, 0], [0, 0.3, 0], [0, -0.3, 0]])
    faces = np.array([[0, 1, 2], [1, 0, 3]])
    result_points, result_faces = lorandix.delaunay(points, faces)
    np.testing.assert_array_equal(result_points, points)
    edges = {frozenset(e) for f in result_faces for e in ((f[0], f[1]), (f[1], f[2]), (f[2], f[0]))}
    assert frozenset((2, 3)) in edges and frozenset((0, 1)) not in edges
    assert signed_normals_z(result_points, result_faces) == [1, 1]


def signed_normals_z(points, faces):
    a, b, c = (points[faces[:, k]] for k in range(3))
    return [int(np.sign(n[2])) for n in np.cross(b - a, c - a)]


@pytest.mark.parametrize("oriented", ["normals", "faces", "points alone"])
def test_poisson_closes_a_sphere_from_its_oriented_points(lorandix, oriented):
    points, faces = sphere(32)
    fractions = []
    given = {"normals": {"normals": points}, "faces": {}, "points alone": {}}[oriented]
    result = lorandix.poisson(points, faces if oriented == "faces" else None, depth=6,
                              progress=lambda stage, done: fractions.append(done), **given)
    expect_closed_sphere_like(lorandix, *result)
    assert np.all(np.abs(radii(result[0]) - 1.0) < 0.05)
    assert fractions == sorted(fractions) and 0 < fractions[-1] <= 1


def test_poisson_samples_the_faces_of_a_coarse_mesh(lorandix):
    # Eight corners alone say little about a cube: the samples over its faces
    # pin the result to every face, as the command-line program's do.
    points, faces = cube()
    result_points, result_faces = lorandix.poisson(points, faces, depth=6)
    expect_closed_sphere_like(lorandix, result_points, result_faces)
    inside = np.minimum(result_points, 1 - result_points).min(axis=1)
    outside = np.linalg.norm(np.maximum(0, np.maximum(-result_points, result_points - 1)), axis=1)
    assert np.all(np.where(inside > 0, inside, outside) < 0.1)
    steps = np.linspace(0, 1, 5)
    on_cube = np.array([[x, y, z] for x in steps for y in steps for z in steps
                        if {x, y, z} & {0.0, 1.0}])
    nearest = [np.linalg.norm(result_points - p, axis=1).min() for p in on_cube]
    assert max(nearest) < 0.06


def test_poisson_raises_when_parts_of_the_input_are_left_inside(lorandix):
    # A box inside a box: the closed result follows the outer one, and the
    # inner one, a fifth of the area, is left inside it.
    points, faces = cube()
    nested_points = np.vstack([points, 0.25 + 0.5 * points])
    nested_faces = np.vstack([faces, faces + len(points)])
    with pytest.raises(lorandix.Error, match="of the area of the surface lies farther than"):
        lorandix.poisson(nested_points, nested_faces, depth=6)


def test_poisson_from_a_vtk_polydata_uses_its_normals(lorandix):
    from vtkmodules.vtkCommonDataModel import vtkPolyData
    from conftest import sphere_polydata

    polydata = sphere_polydata(32)
    assert polydata.GetPointData().GetNormals() is not None
    result = lorandix.poisson(polydata, depth=6)
    assert isinstance(result, vtkPolyData)
    assert lorandix.info(result)["closed"]


def test_cut_takes_out_the_cap_enclosed_seen_from_the_facing_axis(lorandix):
    points, faces = sphere(32)
    picks = ring_picks(points, 0.6)
    piece, rest = lorandix.cut(points, faces, picks=picks, facing="+z")
    assert piece[0][:, 2].max() == pytest.approx(1.0, abs=1e-6)
    assert rest[0][:, 2].max() < 0.7
    assert len(piece[1]) + len(rest[1]) == len(faces)
    for part in (piece, rest):
        figures = lorandix.info(*part)
        assert (figures["boundary_loops"], figures["euler"], figures["components"]) == (1, 1, 1)
    # Seen from -z the same loop encloses the other side.
    other_piece, _ = lorandix.cut(points, faces, picks=picks, facing="-z")
    assert other_piece[0][:, 2].min() == pytest.approx(-1.0, abs=1e-6)
    # The surface turned a quarter so that +z becomes +x gives the piece turned.
    turned = points[:, [2, 0, 1]]
    turned_piece, _ = lorandix.cut(turned, faces, picks=picks, facing="+x")
    np.testing.assert_allclose(turned_piece[0], piece[0][:, [2, 0, 1]], atol=1e-6)


def test_a_cut_that_cuts_nothing_raises_the_librarys_message(lorandix):
    points, faces = sphere(16)
    with pytest.raises(lorandix.Error, match="at least two distinct picked vertices"):
        lorandix.cut(points, faces, picks=[5, 5])
    with pytest.raises(lorandix.Error, match="picked vertex 290 is not a vertex of the mesh"):
        lorandix.cut(*sphere(18), picks=[0, 290])
    two_cubes = np.vstack([cube()[0], cube()[0] + 3]), np.vstack([cube()[1], cube()[1] + 8])
    with pytest.raises(lorandix.Error, match="not connected"):
        lorandix.cut(*two_cubes, picks=[0, 9])


def test_delete_vertices_removes_their_faces(lorandix):
    points, faces = grid(4)
    middle = 2 * 5 + 2
    result_points, result_faces = lorandix.delete_vertices(points, faces, indices=[middle, middle])
    assert len(result_points) == len(points) - 1
    assert len(result_faces) == len(faces) - 6
    assert not np.any(np.all(result_points == points[middle], axis=1))
    assert lorandix.info(result_points, result_faces)["boundary_loops"] == 2
    with pytest.raises(lorandix.Error, match="no face of the surface is left"):
        lorandix.delete_vertices(*cube(), indices=range(8))


def smoothed_polygon_area(sides, radius):
    # Each of the three smoothing passes moves every corner of a regular
    # polygon halfway to its neighbours' midpoint: the radius shrinks by
    # (1 + cos(2 pi / n)) / 2 a pass.
    shrunk = radius * ((1 + math.cos(2 * math.pi / sides)) / 2) ** 3
    return sides / 2 * shrunk ** 2 * math.sin(2 * math.pi / sides)


def test_airway_section_of_a_cylinder_is_the_smoothed_circle(lorandix):
    sides = 60
    points, faces = tube(sides, 20, 2.0, 0.2)
    area, outline = lorandix.airway_section(points, faces, height=2.0)
    assert area == pytest.approx(smoothed_polygon_area(sides, 2.0), rel=1e-5)
    assert outline.shape == (sides, 3)
    assert np.all(np.abs(outline[:, 2] - 2.0) < 0.25)
    assert lorandix.airway_section(points, faces, height=50.0)[0] == 0.0


def test_airway_profile_of_a_closed_cylinder(lorandix):
    sides = 48
    points, faces = tube(sides, 50, 1.5, 0.2, closed=True)
    stages = []
    profile = lorandix.airway_profile(points, faces, slices=5, progress=lambda *s: stages.append(s))
    np.testing.assert_allclose(profile["heights"], [1, 3, 5, 7, 9], rtol=1e-6)
    expected = smoothed_polygon_area(sides, 1.5)
    np.testing.assert_allclose(profile["areas"], expected, rtol=1e-5)
    assert profile["largest"] == pytest.approx(expected, rel=1e-5)
    assert profile["smallest"] == pytest.approx(expected, rel=1e-5)
    assert profile["volume"] == pytest.approx(signed_volume(points, faces), rel=1e-4)  # summed in floats
    assert profile["per_vertex_area"].shape == (len(points),)
    assert np.all((profile["per_vertex_height"] >= 0) & (profile["per_vertex_height"] <= 1))
    assert stages == [("profile", 1.0)]
    # The exact plane section of a prism is its polygon, whatever the triangles.
    exact = lorandix.airway_profile(points, faces, slices=5, method="plane")
    polygon = 0.5 * sides * 1.5 ** 2 * np.sin(2 * np.pi / sides)
    np.testing.assert_allclose(exact["areas"], polygon, rtol=1e-5)
    assert exact["volume"] == pytest.approx(profile["volume"], rel=1e-6)


@pytest.mark.skipif(not os.environ.get("LORANDIX_CLI"), reason="compares with the lorandix program")
def test_the_profile_of_a_shipped_airway_is_the_programs(lorandix, tmp_path):
    from conftest import DATA

    trachea = DATA / "airway_rat26_trachea_tube.stl"
    points, faces = lorandix.read(trachea)
    profile = lorandix.airway_profile(points, faces, slices=12, scale=0.05)
    table = tmp_path / "profile.csv"
    subprocess.run([os.environ["LORANDIX_CLI"], "airway", str(trachea), "--slices", "12",
                    "--scale", "0.05", "--csv", str(table)], check=True, capture_output=True)
    rows = np.loadtxt(table, delimiter=",", skiprows=1)
    np.testing.assert_allclose(profile["heights"], rows[:, 1], rtol=1e-6)
    np.testing.assert_allclose(profile["areas"], rows[:, 2], rtol=1e-6)
    assert np.all(profile["areas"] > 0)


@pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs an X display (xvfb-run -a)")
def test_snapshot_writes_an_image_of_the_size_asked(lorandix, tmp_path):
    from vtkmodules.vtkIOImage import vtkPNGReader

    image = tmp_path / "sphere.png"
    lorandix.snapshot(*sphere(16), path=image, size=(120, 90), edges=True)
    reader = vtkPNGReader()
    reader.SetFileName(str(image))
    reader.Update()
    assert reader.GetOutput().GetDimensions()[:2] == (120, 90)


def test_an_exception_in_progress_is_raised_once_the_job_is_over(lorandix):
    points, faces = sphere(16)
    calls = []

    def stop(stage, done):
        calls.append(stage)
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        lorandix.remesh(points, faces, vertices=50, progress=stop)
    assert calls == ["subdivision"], "no report after the first exception"
    with pytest.raises(TypeError, match="progress must be callable"):
        lorandix.remesh(points, faces, vertices=50, progress=3)


def test_airway_tree_of_a_tube_and_of_a_closed_one(lorandix):
    # An open tube is one branch from its larger opening, with sections of its
    # polygon; a closed one needs the inlet and says what it did.
    sides = 48
    points, faces = tube(sides, 60, 1.0, 0.25)
    tree = lorandix.airway_tree(points, faces, step=0.5)
    assert [b["generation"] for b in tree["branches"]] == [0]
    assert tree["branches"][0]["length"] == pytest.approx(15.0, rel=0.02)
    polygon = 0.5 * sides * np.sin(2 * np.pi / sides)
    middle = np.abs(tree["sections"]["arc_length"] - 7.5) < 3
    np.testing.assert_allclose(tree["sections"]["area"][middle], polygon, rtol=1e-3)
    np.testing.assert_allclose(np.diff(tree["sections"]["arc_length"]), 0.5, rtol=1e-6)
    assert tree["outlets"].shape == (1, 3)
    assert tree["per_vertex_branch"].shape == (len(points),)
    with pytest.raises(TypeError):
        lorandix.airway_tree(points, faces, (0, 0, 0))

    closed_points, closed_faces = tube(sides, 60, 1.0, 0.25, closed=True)
    with pytest.raises(lorandix.Error, match="closed"):
        lorandix.airway_tree(closed_points, closed_faces)
    from_bottom = lorandix.airway_tree(closed_points, closed_faces, inlet=(0, 0, -1))
    assert any("the surface is closed" in note for note in from_bottom["notes"])
    with pytest.raises(ValueError, match="step"):
        lorandix.airway_tree(points, faces, step=-1)
