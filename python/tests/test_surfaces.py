"""Surfaces crossing into and out of the module: arrays, files, vtkPolyData, info."""

import math

import numpy as np
import pytest

from conftest import (DATA, arrays_of, cube, expect_closed_sphere_like, grid, ring_picks, sphere,
                      sphere_polydata, tube)


@pytest.mark.parametrize("extension", [".stl", ".ply", ".obj", ".off", ".vtk"])
def test_written_files_read_back_as_the_same_surface(lorandix, tmp_path, extension):
    points, faces = cube()
    path = tmp_path / ("cube" + extension)
    lorandix.write(points, faces, path=path)
    read_points, read_faces = lorandix.read(path)
    assert read_points.dtype == np.float64 and read_points.shape == (8, 3)
    assert read_faces.dtype == np.int32 and read_faces.shape == (12, 3)
    # Readers may renumber the points (STL merges them): compare the triangles' corners.
    corners = {tuple(map(tuple, points[f])) for f in faces}
    assert {tuple(map(tuple, read_points[f])) for f in read_faces} == corners


def test_a_shipped_scan_reads_with_the_counts_of_its_description(lorandix):
    points, faces = lorandix.read(str(DATA / "face_facefuns_composite_m36.ply"))
    assert points.shape == (30204, 3) and faces.shape == (59697, 3)
    figures = lorandix.info(points, faces)
    assert figures["components"] == 1
    assert figures["boundary_loops"] == 2
    assert not figures["closed"]


def test_polygons_read_from_a_file_come_back_as_triangles(lorandix, tmp_path):
    path = tmp_path / "square.obj"
    path.write_text("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n")
    points, faces = lorandix.read(path)
    assert faces.shape == (2, 3)
    assert lorandix.info(points, faces)["boundary_loops"] == 1


@pytest.mark.parametrize("path, message", [
    ("missing.stl", "no such file"),
    ("cube.xyz", r"use a \.stl, .*\.vtp file"),
])
def test_unreadable_files_raise_the_librarys_message(lorandix, tmp_path, path, message):
    with pytest.raises(lorandix.Error, match=message):
        lorandix.read(tmp_path / path)


def test_writing_to_an_unknown_extension_or_a_missing_directory_raises(lorandix, tmp_path):
    points, faces = cube()
    with pytest.raises(lorandix.Error, match=r"use a \.stl, .*\.smf file"):
        lorandix.write(points, faces, path=tmp_path / "cube.xyz")
    with pytest.raises(lorandix.Error, match="cannot write"):
        lorandix.write(points, faces, path=tmp_path / "no" / "cube.stl")


@pytest.mark.parametrize("points, faces, message", [
    (np.zeros((4, 2)), [[0, 1, 2]], r"points must be an array of shape \(N, 3\), not \(4, 2\)"),
    (np.zeros(12), [[0, 1, 2]], r"points must be an array of shape \(N, 3\), not \(12,\)"),
    (np.zeros((4, 3)), [[0, 1, 2, 3]], r"faces must be an array of shape \(M, 3\), not \(1, 4\)"),
    (np.zeros((4, 3)), [[0, 1, 4]], "face 0 uses vertex 4, but there are only 4 points"),
    (np.zeros((4, 3)), [[0, 1, 2], [0, -1, 2]], "face 1 uses vertex -1"),
    (np.zeros((4, 3)), np.array([[0, 1, 2 ** 32 + 1]], dtype=np.int64), "uses vertex 4294967297"),
    (np.zeros((4, 3)), np.array([[0, 1, 2 ** 64 - 1]], dtype=np.uint64), "uses vertex -1"),
    (np.zeros((4, 3)), [[0, 1, 2.5]], "faces must hold whole numbers"),
    (np.zeros((4, 3)), [["a", "b", "c"]], "faces must hold numbers"),
    ([[0, 0, 0], [1, 0, float("nan")], [0, 1, 0]], [[0, 1, 2]], "point 1 has a coordinate that is not a finite number"),
    ([[0, 0, 0], [1, 0, 0], [0, 1]], [[0, 1, 2]], "points must"),
])
def test_bad_arrays_raise_value_error_with_what_is_wrong(lorandix, points, faces, message):
    with pytest.raises(ValueError, match=message):
        lorandix.info(points, faces)


def test_other_number_types_are_converted(lorandix):
    points, faces = cube()
    expected = lorandix.delete_vertices(points, faces, indices=[7])
    for typed_points, typed_faces in [
        (points.astype(np.float32), faces.astype(np.uint16)),
        (points.astype(np.int64), faces.astype(np.int64)),
        (points.tolist(), faces.astype(float).tolist()),
        (np.asfortranarray(points), faces[:, :].T.copy().T),
    ]:
        result = lorandix.delete_vertices(typed_points, typed_faces,
                                          indices=np.array([7], dtype=np.uint8))
        np.testing.assert_array_equal(result[0], expected[0])
        np.testing.assert_array_equal(result[1], expected[1])


def test_results_are_new_arrays_and_the_inputs_stay_as_they_were(lorandix):
    points, faces = grid(4)
    kept_points, kept_faces = points.copy(), faces.copy()
    result_points, result_faces = lorandix.delaunay(points, faces)
    assert not np.shares_memory(result_points, points)
    np.testing.assert_array_equal(points, kept_points)
    np.testing.assert_array_equal(faces, kept_faces)
    assert result_points.flags.writeable and result_points.flags.c_contiguous


@pytest.mark.parametrize("name, surface, expected", [
    ("cube", cube(), dict(vertices=8, faces=12, edges=18, components=1, boundary_loops=0,
                           euler=2, closed=True, boundary_edges=0)),
    ("grid", grid(3), dict(vertices=16, faces=18, edges=33, components=1, boundary_loops=1,
                            euler=1, closed=False, boundary_edges=12)),
    ("two cubes", (np.vstack([cube()[0], cube()[0] + 2]), np.vstack([cube()[1], cube()[1] + 8])),
     dict(vertices=16, faces=24, components=2, connected_components=2, euler=4, closed=True)),
    ("tube", tube(8, 3, 1.0, 1.0), dict(boundary_loops=2, euler=0, closed=False)),
])
def test_info_counts_topology_and_the_reports_figures(lorandix, name, surface, expected):
    figures = lorandix.info(*surface)
    for key, value in expected.items():
        assert figures[key] == value, (name, key)


def test_info_gives_the_bounds_and_triangle_quality(lorandix):
    points, faces = cube()
    figures = lorandix.info(points, faces)
    assert figures["bounds"] == (0, 1, 0, 1, 0, 1)
    assert figures["angle_min"] == pytest.approx(45.0)
    # Right isosceles triangles: Q = (12 / sqrt 3) A / (P Lmax).
    quality = 12 / math.sqrt(3) * 0.5 / ((2 + math.sqrt(2)) * math.sqrt(2))
    assert figures["quality_min"] == pytest.approx(quality)
    assert figures["quality_average"] == pytest.approx(quality)


def test_vtk_polydata_goes_in_and_comes_out(lorandix):
    from vtkmodules.vtkCommonDataModel import vtkPolyData

    polydata = sphere_polydata(16)
    points, faces = arrays_of(polydata)
    assert lorandix.info(polydata) == lorandix.info(points, faces)
    result = lorandix.delaunay(polydata)
    assert isinstance(result, vtkPolyData)
    result_points, result_faces = arrays_of(result)
    expected_points, expected_faces = lorandix.delaunay(points, faces)
    np.testing.assert_array_equal(result_points, expected_points)
    np.testing.assert_array_equal(result_faces, expected_faces)
    piece, rest = lorandix.cut(polydata, picks=ring_picks(points, 0.7), facing="+z")
    assert isinstance(piece, vtkPolyData) and isinstance(rest, vtkPolyData)
    assert piece.GetNumberOfPolys() + rest.GetNumberOfPolys() == polydata.GetNumberOfPolys()


def test_vtk_polydata_with_quads_and_strips_is_split_into_triangles(lorandix):
    from vtkmodules.vtkFiltersSources import vtkCubeSource, vtkPlaneSource
    from vtkmodules.vtkFiltersCore import vtkStripper, vtkTriangleFilter

    box = vtkCubeSource()
    box.Update()
    figures = lorandix.info(box.GetOutput())
    assert figures["faces"] == 12 and figures["vertices"] == 24  # the source splits corners
    plane = vtkPlaneSource()
    plane.SetResolution(4, 4)
    triangles = vtkTriangleFilter()
    triangles.SetInputConnection(plane.GetOutputPort())
    strips = vtkStripper()
    strips.SetInputConnection(triangles.GetOutputPort())
    strips.Update()
    assert strips.GetOutput().GetNumberOfStrips() > 0
    figures = lorandix.info(strips.GetOutput())
    assert figures["faces"] == 32 and figures["boundary_loops"] == 1


def test_a_vtk_polydata_written_reads_back(lorandix, tmp_path):
    polydata = sphere_polydata(12)
    lorandix.write(polydata, path=tmp_path / "sphere.ply")
    points, faces = lorandix.read(tmp_path / "sphere.ply")
    np.testing.assert_allclose(points, arrays_of(polydata)[0], atol=1e-6)
    np.testing.assert_array_equal(faces, arrays_of(polydata)[1])


def test_misplaced_arguments_raise_type_error(lorandix):
    points, faces = cube()
    with pytest.raises(TypeError, match="faces are missing"):
        lorandix.remesh(points, vertices=10)
    with pytest.raises(TypeError, match="'vertices'"):
        lorandix.remesh(points, faces)
    with pytest.raises(TypeError, match="positional"):
        lorandix.remesh(points, faces, 10)
    with pytest.raises(TypeError, match="a vtkPolyData stands for both"):
        lorandix.remesh(sphere_polydata(8), faces, vertices=10)


def test_help_shows_the_documentation(lorandix):
    import pydoc

    text = pydoc.render_doc(lorandix.remesh, renderer=pydoc.plaintext)
    assert "remesh(points, faces=None, *, vertices, quadric=False" in text
    assert "gradation" in text and "boundary_fixing" in text
    for name in lorandix.__all__:
        assert getattr(lorandix, name).__doc__, name


def test_every_surface_function_takes_points_and_faces_first_and_the_rest_by_keyword(lorandix):
    import inspect

    for name in lorandix.__all__:
        # batch works on files, not on a surface: job, inputs and folder first.
        if name in ("Error", "read", "batch"):
            continue
        parameters = list(inspect.signature(getattr(lorandix, name)).parameters.values())
        assert [p.name for p in parameters[:2]] == ["points", "faces"], name
        assert all(p.kind is p.KEYWORD_ONLY for p in parameters[2:]), name


@pytest.fixture
def meshio():
    return pytest.importorskip("meshio")


def test_a_meshio_mesh_goes_in_and_comes_out(lorandix, meshio):
    points, faces = sphere(16)
    mesh = meshio.Mesh(points, [("triangle", faces)])
    assert lorandix.info(mesh) == lorandix.info(points, faces)
    result = lorandix.simplify(mesh, vertices=100)
    assert isinstance(result, meshio.Mesh)
    expected_points, expected_faces = lorandix.simplify(points, faces, vertices=100)
    np.testing.assert_array_equal(result.points, expected_points)
    np.testing.assert_array_equal(result.cells_dict["triangle"], expected_faces)
    piece, rest = lorandix.cut(mesh, picks=ring_picks(points, 0.7), facing="+z")
    assert isinstance(piece, meshio.Mesh) and isinstance(rest, meshio.Mesh)
    with pytest.raises(TypeError, match="a meshio.Mesh stands for both"):
        lorandix.delaunay(mesh, faces)


def test_a_meshio_mesh_of_quads_is_split_and_its_normals_are_used(lorandix, meshio):
    quads = meshio.Mesh(cube()[0], [("quad", [[0, 2, 3, 1], [4, 5, 7, 6], [0, 1, 5, 4],
                                              [2, 6, 7, 3], [0, 4, 6, 2], [1, 3, 7, 5]])])
    figures = lorandix.info(quads)
    assert (figures["faces"], figures["euler"], figures["closed"]) == (12, 2, True)
    points, faces = sphere(24)
    inward = meshio.Mesh(points, [("triangle", faces)], point_data={"Normals": -points})
    result = lorandix.poisson(inward, depth=5)
    # The normals given pointed inwards: the part is turned, the result faces out.
    expect_closed_sphere_like(lorandix, result.points, result.cells_dict["triangle"])
