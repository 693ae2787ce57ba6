"""Per-vertex data through the jobs that build new vertices: the attributes dict in and out."""

import numpy as np
import pytest

from conftest import sphere, sphere_polydata


def directions(points):
    return points / np.linalg.norm(points, axis=1)[:, None]


def colours_at(points):
    """The smooth colour of a point's direction from the centre: 88 to 168 per channel."""
    return 128.0 + 40.0 * directions(points)


def side_of(points):
    """The quarter of the sphere a point lies in, as a label."""
    return (points[:, 0] > 0).astype(np.int64) + 2 * (points[:, 2] > 0)


def coloured_sphere():
    points, faces = sphere(32)
    attributes = {
        "RGB": np.round(colours_at(points)).astype(np.uint8),
        "height": directions(points)[:, 2],
        "side": side_of(points),
    }
    return points, faces, attributes


def expect_carried(points, attributes):
    colours, height, side = attributes["RGB"], attributes["height"], attributes["side"]
    assert colours.dtype == np.uint8 and colours.shape == (len(points), 3)
    assert height.dtype == np.float64 and height.shape == (len(points),)
    assert side.dtype == np.int64 and side.shape == (len(points),)
    assert np.abs(colours - colours_at(points)).max() <= 2
    assert np.abs(height - directions(points)[:, 2]).max() <= 2 / 40
    assert set(np.unique(side)) <= {0, 1, 2, 3}
    inside = (np.abs(points[:, 0]) > 0.15) & (np.abs(points[:, 2]) > 0.15)
    assert np.array_equal(side[inside], side_of(points)[inside])


JOBS = {
    "remesh": lambda lx, p, f, a: lx.remesh(p, f, vertices=400, attributes=a),
    "simplify": lambda lx, p, f, a: lx.simplify(p, f, vertices=300, attributes=a),
    "delaunay": lambda lx, p, f, a: lx.delaunay(p, f, attributes=a),
    "poisson": lambda lx, p, f, a: lx.poisson(p, f, depth=6, attributes=a),
}


@pytest.mark.parametrize("job", sorted(JOBS))
def test_attributes_follow_the_surface_through_each_job(lorandix, job):
    points, faces, attributes = coloured_sphere()
    result_points, result_faces, carried = JOBS[job](lorandix, points, faces, attributes)
    assert sorted(carried) == ["RGB", "height", "side"]
    expect_carried(result_points, carried)
    # The result is the one given without attributes, which keeps its two arrays.
    plain = JOBS[job](lorandix, points, faces, None)
    assert len(plain) == 2
    assert np.array_equal(plain[0], result_points) and np.array_equal(plain[1], result_faces)


def test_normals_come_out_of_unit_length(lorandix):
    points, faces = sphere(32)
    _, _, carried = lorandix.remesh(points, faces, vertices=300,
                                    attributes={"normals": 3.0 * points})
    assert np.allclose(np.linalg.norm(carried["normals"], axis=1), 1.0)


def test_points_alone_give_the_nearest_points_values(lorandix):
    points, _, attributes = coloured_sphere()
    result_points, _, carried = lorandix.poisson(points, depth=6,
                                                 attributes={"side": attributes["side"]})
    nearest = [np.argmin(np.linalg.norm(points - p, axis=1)) for p in result_points[:50]]
    assert np.array_equal(carried["side"][:50], attributes["side"][nearest])


def test_a_vtk_polydata_carries_its_point_data(lorandix):
    from vtkmodules.util.numpy_support import numpy_to_vtk, vtk_to_numpy
    from vtkmodules.vtkCommonDataModel import vtkPolyData

    polydata = sphere_polydata(32)
    points = vtk_to_numpy(polydata.GetPoints().GetData()).astype(float)
    colours = numpy_to_vtk(np.round(colours_at(points)).astype(np.uint8), deep=1)
    colours.SetName("RGB")
    polydata.GetPointData().SetScalars(colours)
    result = lorandix.remesh(polydata, vertices=300)
    assert isinstance(result, vtkPolyData)
    carried = result.GetPointData().GetScalars()
    assert carried is not None and carried.GetName() == "RGB"
    result_points = vtk_to_numpy(result.GetPoints().GetData())
    assert np.abs(vtk_to_numpy(carried) - colours_at(result_points)).max() <= 2
    assert result.GetPointData().GetNormals() is not None


def test_a_meshio_mesh_carries_its_point_data(lorandix):
    meshio = pytest.importorskip("meshio")
    points, faces, attributes = coloured_sphere()
    mesh = meshio.Mesh(points, [("triangle", faces)], point_data=attributes)
    result = lorandix.simplify(mesh, vertices=300)
    assert isinstance(result, meshio.Mesh)
    expect_carried(result.points, result.point_data)


@pytest.mark.parametrize("attributes, message", [
    (lambda n: [1, 2, 3], "attributes must be a dict"),
    (lambda n: {"side": np.zeros(5)}, r"attributes\['side'\]: 5 rows for \d+ points"),
    (lambda n: {"name": np.array(["a"] * n)}, r"attributes\['name'\] must hold integers or floats"),
    (lambda n: {"cube": np.zeros((n, 2, 2))}, r"attributes\['cube'\] must be an array of one value"),
    (lambda n: {3: np.zeros(n)}, "the names must be strings"),
])
def test_attributes_that_are_not_one_row_per_point_raise(lorandix, attributes, message):
    points, faces = sphere(32)
    with pytest.raises(ValueError, match=message):
        lorandix.remesh(points, faces, vertices=100, attributes=attributes(len(points)))
