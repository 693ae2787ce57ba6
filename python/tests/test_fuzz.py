"""Hostile arrays and keyword values: every function gives a result or raises
ValueError, TypeError (an argument Python cannot pass as that type) or
lorandix.Error; none crashes the interpreter.

Arrays of any dtype, shape, memory order and value (NaN, infinities, huge and
negative indices, empty) and keyword values at and beyond their ranges are
drawn by hypothesis. LORANDIX_FUZZ_EXAMPLES sets the number of examples per
function (a few dozen in the suite; thousands for a fuzzing session).
"""

import os

import numpy as np
import pytest
from hypothesis import HealthCheck, example, given, settings
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

import lorandix
from conftest import cube

EXAMPLES = int(os.environ.get("LORANDIX_FUZZ_EXAMPLES", "40"))
FUZZ = settings(max_examples=EXAMPLES, deadline=None, database=None,
                suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large,
                                       HealthCheck.function_scoped_fixture])
ACCEPTED = (ValueError, TypeError, lorandix.Error)

DTYPES = st.sampled_from([np.float64, np.float32, np.float16, np.int8, np.int32, np.int64,
                          np.uint8, np.uint64, np.bool_, np.complex128, np.dtype("U3"),
                          np.dtype("O")])
EDGE_NUMBERS = [0, -0.0, 1, -1, 0.5, 2**31, -2**31 - 1, 2**63, 1e308, -1e308, 1e-308,
                float("nan"), float("inf"), float("-inf")]


@st.composite
def arrays(draw, rows=None):
    """An array of any dtype, shape and order; rows of three now and then."""
    dtype = np.dtype(draw(DTYPES))
    shape = draw(st.one_of(
        hnp.array_shapes(min_dims=0, max_dims=3, min_side=0, max_side=5),
        st.builds(lambda n: (n, 3), st.integers(0, 8) if rows is None else st.just(rows))))
    # Values are drawn wide and cast: what a narrow type cannot hold wraps
    # or overflows to infinity, as it would in a caller's array.
    if dtype.kind in "fc":
        wide = np.float64
        elements = st.one_of(st.sampled_from(EDGE_NUMBERS[:4] + EDGE_NUMBERS[8:]),
                             st.floats(-10, 10))
    elif dtype.kind in "iu":
        wide = np.int64
        elements = st.one_of(st.integers(0, 8), st.sampled_from([-2**63, 2**63 - 1, -1]),
                             st.integers(-2**63, 2**63 - 1))
    elif dtype.kind == "O":
        wide, elements = dtype, st.sampled_from([None, 1, "x", 2.5])
    else:
        wide, elements = dtype, None
    with np.errstate(all="ignore"):
        array = draw(hnp.arrays(wide, shape, elements=elements)).astype(dtype)
    layout = draw(st.sampled_from(["c", "fortran", "strided", "reversed"]))
    if layout == "fortran":
        array = np.asfortranarray(array)
    elif layout == "strided" and array.ndim >= 1:
        array = np.repeat(array, 2, axis=0)[::2]
    elif layout == "reversed" and array.ndim >= 1:
        array = array[::-1]
    return array


def mesh_arguments():
    """Either hostile arrays, or the unit cube with one of its arrays made hostile."""
    points, faces = cube()
    return st.one_of(
        st.tuples(arrays(), arrays()),
        st.tuples(st.just(points), arrays()),
        st.tuples(arrays(), st.just(faces)),
        st.tuples(st.just(points), st.just(faces)))


def counts(low, high):
    """Counts at, just beyond and far beyond the ends of their range."""
    return st.sampled_from([low - 1, low, low + 1, high, high + 1, 0, -1, 2**31, -2**63, 2**70])


def reals():
    return st.sampled_from(EDGE_NUMBERS)


def call(function, *arguments, **keywords):
    try:
        return function(*arguments, **keywords)
    except ACCEPTED:
        return None


@FUZZ
@given(mesh_arguments())
def test_info_and_delaunay_take_any_arrays(mesh):
    call(lorandix.info, *mesh)
    call(lorandix.delaunay, *mesh)


@FUZZ
@given(mesh_arguments(), counts(1, 10_000_000), reals(), counts(1, 1000), counts(0, 100),
       st.booleans())
def test_remesh(mesh, vertices, gradation, subsampling, relax, quadric):
    # Counts that would fit the machine's memory but take long are not drawn:
    # at most 60 vertices of the cube, or a count that is refused.
    if 60 < vertices < 10_000_000:
        vertices = 60
    call(lorandix.remesh, *mesh, vertices=vertices, gradation=gradation,
         subsampling=min(subsampling, 1000) if vertices == 60 else subsampling, relax=relax,
         quadric=quadric)


@FUZZ
@given(mesh_arguments(), counts(4, 100_000_000))
def test_simplify(mesh, vertices):
    call(lorandix.simplify, *mesh, vertices=vertices)


@FUZZ
@given(st.one_of(mesh_arguments(), st.tuples(arrays(), st.none())),
       st.sampled_from([-1, 0, 1, 2, 3, 12, 13, 30, 2**31, -2**63]),
       st.one_of(st.none(), arrays()), st.sampled_from([0, -1, 0.001, 1e9, 1e10, float("nan")]))
def test_poisson(mesh, depth, normals, max_memory):
    # Depth 12 of the small inputs drawn here is refused for its memory; the
    # depths between 4 and 11, which would run for long, are not drawn.
    call(lorandix.poisson, *mesh, depth=depth, normals=normals, max_memory=max_memory)


@FUZZ
@given(mesh_arguments(), st.sampled_from([-1.0, float("nan"), float("inf"), -1e308]))
def test_reconstruct_refuses_before_it_starts(mesh, min_edge):
    # A valid reconstruction takes ten seconds: only refused edge lengths are drawn.
    with pytest.raises(ACCEPTED):
        lorandix.reconstruct(*mesh, min_edge=min_edge)


@FUZZ
@given(mesh_arguments(), arrays(), st.sampled_from(["+x", "-z", "", "y", "+w"]))
def test_cut_and_delete(mesh, picks, facing):
    call(lorandix.cut, *mesh, picks=picks, facing=facing)
    call(lorandix.delete_vertices, *mesh, indices=picks)


@FUZZ
@given(mesh_arguments(), reals(), reals(), counts(1, 10000),
       st.sampled_from(["band", "plane", "perpendicular", "tree", "", "cone"]))
def test_airway_measures(mesh, height, scale, slices, method):
    call(lorandix.airway_section, *mesh, height=height, scale=scale)
    call(lorandix.airway_profile, *mesh, slices=slices, method=method, scale=scale)


@FUZZ
@given(mesh_arguments(), st.one_of(st.none(), arrays()), st.one_of(st.none(), reals()), reals())
# Found: an inlet of other than three numbers failed pybind11's cast (RuntimeError).
@example(mesh=(np.empty(0), np.empty((0, 3))), inlet=np.empty((0, 3)), step=None, scale=0)
def test_airway_tree(mesh, inlet, step, scale):
    call(lorandix.airway_tree, *mesh, inlet=inlet, step=step, scale=scale)


@FUZZ
@given(mesh_arguments(), st.sampled_from(["out.off", "out.stl", "out.xyz", "", ".", "sub/out.ply",
                                          "/dev/null", "n" * 300 + ".obj"]))
def test_write_leaves_no_temporary(tmp_path, mesh, name):
    path = tmp_path / name if name not in ("", "/dev/null") else name
    call(lorandix.write, *mesh, path=path)
    left = [entry for entry in os.listdir(tmp_path) if entry.startswith(".")]
    assert not left
