"""Small surfaces built with numpy or VTK's sources, shared by the suites."""

import math
import pathlib

import numpy as np
import pytest

DATA = pathlib.Path(__file__).resolve().parents[2] / "data"


def cube():
    """Unit cube [0, 1]^3: 8 points, 12 outward triangles."""
    points = np.array([[x, y, z] for z in (0, 1) for y in (0, 1) for x in (0, 1)], dtype=float)
    faces = np.array([
        [0, 2, 1], [1, 2, 3], [4, 5, 6], [5, 7, 6],  # z = 0, z = 1
        [0, 1, 4], [1, 5, 4], [2, 6, 3], [3, 6, 7],  # y = 0, y = 1
        [0, 4, 2], [2, 4, 6], [1, 3, 5], [3, 7, 5],  # x = 0, x = 1
    ], dtype=np.int32)
    return points, faces


def grid(n):
    """Flat n x n grid of unit squares in z = 0, two triangles each, facing +z."""
    points = np.array([[i, j, 0.0] for j in range(n + 1) for i in range(n + 1)])
    faces = []
    for j in range(n):
        for i in range(n):
            a = j * (n + 1) + i
            faces += [[a, a + 1, a + n + 2], [a, a + n + 2, a + n + 1]]
    return points, np.array(faces, dtype=np.int32)


def tube(sides, rings, radius, ring_height, closed=False):
    """Tube of `sides` x `rings` quads around the z axis from z = 0, facing out.

    Closed, it gets a fan at each end around a centre point.
    """
    angles = 2 * math.pi * np.arange(sides) / sides
    points = [[radius * math.cos(a), radius * math.sin(a), r * ring_height]
              for r in range(rings + 1) for a in angles]
    faces = []
    for r in range(rings):
        for s in range(sides):
            a, b = r * sides + s, r * sides + (s + 1) % sides
            faces += [[a, b, b + sides], [a, b + sides, a + sides]]
    if closed:
        bottom, top = len(points), len(points) + 1
        points += [[0, 0, 0], [0, 0, rings * ring_height]]
        for s in range(sides):
            faces.append([bottom, (s + 1) % sides, s])
            faces.append([top, rings * sides + s, rings * sides + (s + 1) % sides])
    return np.array(points), np.array(faces, dtype=np.int32)


def sphere_polydata(resolution=32, radius=1.0):
    """VTK's own triangulated sphere (poles along z), as a vtkPolyData."""
    from vtkmodules.vtkFiltersSources import vtkSphereSource

    source = vtkSphereSource()
    source.SetThetaResolution(resolution)
    source.SetPhiResolution(resolution)
    source.SetRadius(radius)
    source.Update()
    return source.GetOutput()


def arrays_of(polydata):
    """(points, faces) of a triangle vtkPolyData, read with VTK's numpy support."""
    from vtkmodules.util.numpy_support import vtk_to_numpy

    points = vtk_to_numpy(polydata.GetPoints().GetData()).astype(float)
    faces = vtk_to_numpy(polydata.GetPolys().GetConnectivityArray()).reshape(-1, 3)
    return points, faces.astype(np.int32)


def sphere(resolution=32, radius=1.0):
    return arrays_of(sphere_polydata(resolution, radius))


def ring_picks(points, height, count=4):
    """Indices of the points nearest `count` evenly spread places on the ring at z = height."""
    radius = math.sqrt(max(0.0, 1.0 - height * height))
    picks = []
    for k in range(count):
        a = 2 * math.pi * k / count + 0.1
        place = np.array([radius * math.cos(a), radius * math.sin(a), height])
        picks.append(int(np.argmin(np.linalg.norm(points - place, axis=1))))
    return picks


def signed_volume(points, faces):
    """Divergence theorem: positive for a closed surface facing outwards."""
    a, b, c = (points[faces[:, k]] for k in range(3))
    return float(np.einsum("ij,ij->i", a, np.cross(b, c)).sum() / 6.0)


def expect_closed_sphere_like(lorandix, points, faces):
    """A closed, connected surface of genus 0 facing outwards."""
    figures = lorandix.info(points, faces)
    assert figures["closed"], figures
    assert figures["components"] == 1, figures
    assert figures["euler"] == 2, figures
    assert signed_volume(points, faces) > 0


@pytest.fixture(scope="session")
def lorandix():
    import lorandix as module
    return module
