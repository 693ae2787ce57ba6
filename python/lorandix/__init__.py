"""Lorandix: surface-mesh processing for scans and medical images.

A surface crosses as two numpy arrays: ``points``, N x 3 float64 coordinates,
and ``faces``, M x 3 int32 zero-based point indices in orientation order.
Other integer and float types are converted; a wrong shape or a face index
outside the points raises ValueError. Every function that works on a surface
takes ``points, faces`` first and everything else by keyword, e.g.
``remesh(points, faces, vertices=5000)``. In place of ``points, faces`` it
also takes a ``vtkPolyData`` (VTK's Python package) or a ``meshio.Mesh``, and
then returns the same kind: ``remesh(mesh, vertices=5000)``.

Functions return new arrays and never change the ones they are given. The
jobs are those of the ``lorandix`` program, with its checks and messages: a
setting outside its range, or an input the job cannot take (points alone
where a surface is needed), raises ValueError; a job that ran and cannot give
what was asked raises ``lorandix.Error`` with the library's message. Warnings
about a result that was given (vertices added by the manifold repair) and
all the library's other messages are records of the ``logging`` logger
``lorandix`` (warnings and errors show on standard error unless logging is
set up otherwise); nothing is printed on standard output.

Long jobs (reconstruct, remesh, simplify, delaunay, poisson, airway_profile)
release the interpreter lock, so threads run side by side, and take an
optional ``progress`` callable, called as ``progress(stage, fraction)``, or
``progress=True`` for a tqdm progress bar on standard error; airway_tree
releases the lock too.
Reconstructions and Poisson runs on several threads run at the same time.
"""

import os
import sys

import numpy as np

from . import _lorandix
from ._lorandix import Error

Error.__doc__ = """A job ran and could not give what was asked; the text is the library's message."""

__all__ = [
    "Error", "read", "write", "info", "reconstruct", "remesh", "simplify", "delaunay",
    "poisson", "cut", "delete_vertices", "airway_section", "airway_profile", "airway_tree",
    "snapshot", "batch",
]


def _is_polydata(surface):
    # A vtkPolyData can only come from VTK's package if the caller imported it.
    data_model = sys.modules.get("vtkmodules.vtkCommonDataModel")
    return data_model is not None and isinstance(surface, data_model.vtkPolyData)


def _is_meshio(surface):
    # Likewise a meshio.Mesh can only come from meshio if the caller imported it.
    meshio = sys.modules.get("meshio")
    return meshio is not None and isinstance(surface, meshio.Mesh)


def _meshio_arrays(mesh):
    """(points, faces, normals) of a meshio.Mesh: its triangles, and its quads split in two."""
    points = np.asarray(mesh.points, dtype=np.float64)
    if points.ndim == 2 and points.shape[1] == 2:
        points = np.column_stack([points, np.zeros(len(points))])
    faces = [np.empty((0, 3), dtype=np.int64)]
    for block in mesh.cells:
        data = np.asarray(block.data, dtype=np.int64)
        if block.type == "triangle":
            faces.append(data)
        elif block.type == "quad":
            faces += [data[:, [0, 1, 2]], data[:, [0, 2, 3]]]
    normals = None
    for name in ("Normals", "normals"):
        if name in mesh.point_data:
            normals = np.asarray(mesh.point_data[name], dtype=np.float64)
    return points, np.concatenate(faces), normals


def _meshio_of(points, faces, attributes=None):
    import meshio

    return meshio.Mesh(points, [("triangle", faces)], point_data=attributes or {})


def _polydata_attributes(polydata):
    """The named numeric point-data arrays of a vtkPolyData, or None when it has none."""
    from vtkmodules.util.numpy_support import vtk_to_numpy

    data = polydata.GetPointData()
    arrays = {}
    for i in range(data.GetNumberOfArrays()):
        array = data.GetArray(i)
        if array is not None and array.GetName():
            arrays[array.GetName()] = vtk_to_numpy(array)
    return arrays or None


def _set_polydata_attributes(polydata, attributes):
    """Gives the vtkPolyData the arrays as point data, colours as scalars, "normals" as normals."""
    from vtkmodules.util.numpy_support import numpy_to_vtk

    data = polydata.GetPointData()
    for name, values in attributes.items():
        values = np.ascontiguousarray(values)
        array = numpy_to_vtk(values, deep=1)
        array.SetName(name)
        columns = values.shape[1] if values.ndim == 2 else 1
        if name in ("normals", "Normals") and columns == 3 and values.dtype.kind == "f":
            data.SetNormals(array)
        elif values.dtype == np.uint8 and columns in (3, 4):
            data.SetScalars(array)
        else:
            data.AddArray(array)


def _polydata_normals(polydata):
    from vtkmodules.util.numpy_support import vtk_to_numpy

    given = polydata.GetPointData().GetNormals()
    return None if given is None else vtk_to_numpy(given)


def _arrays_of(polydata):
    """(points, faces) of a vtkPolyData; polygons and strips are split into triangles."""
    from vtkmodules.util.numpy_support import vtk_to_numpy
    from vtkmodules.vtkFiltersCore import vtkTriangleFilter

    polys = polydata.GetPolys()
    sizes = np.diff(vtk_to_numpy(polys.GetOffsetsArray())) if polys else np.empty(0)
    if polydata.GetNumberOfStrips() > 0 or np.any(sizes != 3):
        split = vtkTriangleFilter()
        split.PassVertsOff()
        split.PassLinesOff()
        split.SetInputData(polydata)
        split.Update()
        polydata = split.GetOutput()
        polys = polydata.GetPolys()
    vtk_points = polydata.GetPoints()
    if vtk_points is None:
        points = np.empty((0, 3))
    else:
        points = vtk_to_numpy(vtk_points.GetData()).astype(np.float64).reshape(-1, 3)
    if polys is None:
        faces = np.empty((0, 3), dtype=np.int64)
    else:
        faces = vtk_to_numpy(polys.GetConnectivityArray()).reshape(-1, 3)
    return points, faces


def _polydata_of(points, faces, attributes=None):
    """A new vtkPolyData with the points, triangles and point-data arrays."""
    from vtkmodules.util.numpy_support import numpy_to_vtk, numpy_to_vtkIdTypeArray
    from vtkmodules.vtkCommonCore import vtkPoints
    from vtkmodules.vtkCommonDataModel import vtkCellArray, vtkPolyData

    vtk_points = vtkPoints()
    vtk_points.SetData(numpy_to_vtk(np.ascontiguousarray(points, dtype=np.float64), deep=1))
    offsets = np.arange(0, 3 * len(faces) + 1, 3, dtype=np.int64)
    connectivity = np.ascontiguousarray(faces, dtype=np.int64).ravel()
    triangles = vtkCellArray()
    triangles.SetData(numpy_to_vtkIdTypeArray(offsets, deep=1),
                      numpy_to_vtkIdTypeArray(connectivity, deep=1))
    polydata = vtkPolyData()
    polydata.SetPoints(vtk_points)
    polydata.SetPolys(triangles)
    if attributes:
        _set_polydata_attributes(polydata, attributes)
    return polydata


class _Surface:
    """The surface a function was given, and the form its results take."""

    def __init__(self, job, points, faces, faces_needed=True, attributes=None):
        self.form = "polydata" if _is_polydata(points) else "meshio" if _is_meshio(points) else None
        self.normals = None
        # Per-vertex data to carry: the dict given, else what a vtkPolyData
        # or meshio.Mesh carries (its results then carry the same).
        self.attributes = attributes
        if self.form is not None:
            if faces is not None:
                kind = "vtkPolyData" if self.form == "polydata" else "meshio.Mesh"
                raise TypeError(f"{job}: a {kind} stands for both points and faces")
            if self.form == "polydata":
                self.points, self.faces = _arrays_of(points)
                self.normals = _polydata_normals(points)
                if attributes is None:
                    self.attributes = _polydata_attributes(points)
            else:
                self.points, self.faces, self.normals = _meshio_arrays(points)
                if attributes is None and len(points.point_data) > 0:
                    self.attributes = dict(points.point_data)
        else:
            if faces is None and faces_needed:
                raise TypeError(f"{job}: faces are missing (or give a vtkPolyData or meshio.Mesh)")
            self.points, self.faces = points, faces

    def give(self, surface):
        """The (points, faces) result, or (points, faces, attributes) when attributes
        were carried, in the form the surface was given."""
        if self.form == "polydata":
            return _polydata_of(*surface)
        if self.form == "meshio":
            return _meshio_of(*surface)
        return surface


def read(path):
    """Read a surface file: returns (points, faces).

    Reads .vtk, .vtp, .ply, .obj, .stl and .off by extension (any case);
    polygons of more than three corners are split into triangles. Raises
    lorandix.Error with the library's message when the file cannot be read.
    """
    return _lorandix.read(str(path))


def write(points, faces=None, *, path):
    """Write a surface file chosen by extension: .vtk, .vtp, .ply, .stl, .obj, .off, .iv or .smf.

    ``write(points, faces, path=...)``, or ``write(mesh, path=...)`` for a
    vtkPolyData or meshio.Mesh. Raises ValueError for points alone written
    to an STL file (it holds triangles only), lorandix.Error when the
    extension is unknown or nothing was written.
    """
    surface = _Surface("write", points, faces)
    _lorandix.write(surface.points, surface.faces, str(path))


def info(points, faces=None):
    """Counts and figures of a surface, as a dict.

    Topology of the faces as given, each vertex once also where separate
    fans of faces meet: ``vertices``, ``faces``, ``edges``, ``components``
    (edge-connected), ``boundary_loops`` (independent cycles of edges with one
    face), ``euler`` (V - E + F) and ``closed`` (faces, and every edge in
    exactly two). Figures of the surface
    report: ``bounds`` (xmin, xmax, ymin, ymax, zmin, zmax),
    ``non_manifold_edges`` (edges with one face or more than two),
    ``boundary_edges``, ``connected_components`` (vertex-connected),
    ``valence_entropy``, ``disconnected_vertices``,
    ``irregular_vertex_percentage`` (valence other than 6) and, for a surface
    of triangles, ``angle_min`` and ``average_min_angle`` (degrees),
    ``quality_min``, ``quality_average`` (1 for an equilateral triangle) and
    ``percentage_below_30_degrees``.
    """
    surface = _Surface("info", points, faces)
    return _lorandix.info(surface.points, surface.faces)


def reconstruct(points, faces=None, *, min_edge=None, progress=None, attributes=None):
    """Reconstruct a clean, closed, evenly sampled surface: returns (points, faces).

    The surface is remeshed to 100,000 evenly spread vertices, faces around
    non-manifold edges are removed, point normals computed, a watertight
    surface built by Poisson reconstruction (octree depth 8), reduced to its
    largest component and rid of short edges by decimation. ``min_edge``: the
    decimation collapses edges up to this length, in the surface's unit (None
    or 0: 0.8 for surfaces whose bounding-box diagonal is 100 or more, 0.008 x
    the diagonal below that). Two reconstructions may run on two threads at
    once. Takes about ten seconds and 0.8 GB of memory whatever the input's
    size; points without faces (``faces`` empty) are reconstructed with
    normals estimated from their neighbours. ``progress(stage, fraction)`` is called as each stage ends. Raises
    lorandix.Error unless the result is one closed surface facing outwards
    that follows the input (at most 5 % of the faces' area farther than 2 %
    of the diagonal from it: no parts inside the outer surface or apart from
    the largest piece). ``attributes``: per-vertex data carried onto the
    result (see remesh).
    """
    surface = _Surface("reconstruct", points, faces, attributes=attributes)
    return surface.give(_lorandix.reconstruct(
        surface.points, surface.faces, min_edge=min_edge, progress=progress,
        attributes=surface.attributes))


def remesh(points, faces=None, *, vertices, quadric=False, gradation=0.0, subsampling=10,
           force_manifold=False, boundary_fixing=False, relax=0, max_memory=0, progress=None,
           attributes=None):
    """Remesh a triangle surface to ``vertices`` evenly spread vertices: returns (points, faces).

    The input's vertices are clustered into ``vertices`` regions of equal
    area (the input is subdivided first when it has fewer than
    ``subsampling`` x ``vertices`` vertices) and the clusters are
    triangulated. Where clusters would meet at an edge of more than two
    faces, the manifold repair splits them and merges as many neighbouring
    clusters elsewhere, so the result keeps the count asked (where the
    merges cannot all be made, it may add up to 1 %, and a warning to the
    logger ``lorandix`` says how many). A result with fewer vertices in faces than asked (clusters fallen
    on pieces too small to carry a face) raises lorandix.Error.

    vertices: 1 to 10,000,000.
    quadric: place each vertex by quadric error, keeping creases and corners,
        instead of at its cluster's centroid.
    gradation: curvature density exponent, 0 to 10; 0 spreads the vertices
        uniformly, larger values crowd them where the surface bends.
    subsampling: minimum number of input vertices per output vertex, 1 to 1000.
    force_manifold: split clusters until every output vertex is manifold.
    boundary_fixing: follow the input's boundaries with a band of triangles.
    relax: rounds of smoothing of the output along the input surface, 0 to
        100 (edge flips where the surface is flat, then each vertex towards
        the mean of its neighbours and back onto the input): evener triangles.
    max_memory: megabytes the job may use (0: the memory the machine has
        available); a remeshing whose estimated need is larger (mostly the
        input subdivided to subsampling x vertices) raises ValueError with
        the estimate before it starts.
    progress: called as progress(stage, fraction) when a stage ends.
    attributes: per-vertex data, a dict of arrays with one value or one row
        per point; the result is then (points, faces, attributes) with the
        same names on the result's vertices. Float arrays are interpolated at
        the closest point of the input, uint8 arrays of 3 or 4 columns are
        colours (interpolated and rounded), other integer arrays are labels
        (the value of the nearest corner of the closest input triangle), and
        "normals" (3 float columns) is interpolated and made unit length. A
        vtkPolyData or meshio.Mesh carries its point data through without it.
    """
    surface = _Surface("remesh", points, faces, attributes=attributes)
    return surface.give(_lorandix.remesh(
        surface.points, surface.faces, vertices,
        quadric=quadric, gradation=gradation, subsampling=subsampling,
        force_manifold=force_manifold, boundary_fixing=boundary_fixing, relax=relax,
        max_memory=max_memory, progress=progress, attributes=surface.attributes))


def simplify(points, faces=None, *, vertices, progress=None, attributes=None):
    """Simplify a triangle surface to ``vertices`` vertices: returns (points, faces).

    ``vertices`` runs from 4 up; a count above the vertices in the surface's
    faces raises ValueError, since simplification only removes vertices.
    Edges collapse in order of quadric error; a collapse that would make the
    surface non-manifold or turn a face over is refused, and lorandix.Error
    is raised when the count asked cannot be reached that way.
    ``attributes``: per-vertex data carried onto the result (see remesh).
    """
    surface = _Surface("simplify", points, faces, attributes=attributes)
    return surface.give(_lorandix.simplify(
        surface.points, surface.faces, vertices, progress=progress,
        attributes=surface.attributes))


def delaunay(points, faces=None, *, progress=None, attributes=None):
    """Flip edges until every interior edge meets the Delaunay criterion: returns (points, faces).

    The points stay as they are; only the faces change. ``attributes``:
    per-vertex data, returned with the result as (points, faces, attributes).
    """
    surface = _Surface("delaunay", points, faces, attributes=attributes)
    return surface.give(_lorandix.delaunay(surface.points, surface.faces, progress=progress,
                                           attributes=surface.attributes))


def poisson(points, faces=None, *, normals=None, depth=8, max_memory=0, progress=None,
            attributes=None):
    """Poisson reconstruction of a closed surface from oriented points: returns (points, faces).

    The normals are ``normals`` (one outward normal per point; their length
    is not used as a weight), or else those the vtkPolyData or meshio.Mesh
    carries, or else area-weighted vertex normals of the faces, or, for
    points alone, normals estimated from each point's nearest neighbours.
    Parts whose normals point inwards are turned over. With faces, the
    points reconstructed are the vertices with their normals and, on faces
    larger than a finest cell of the depth, samples at most once per cell,
    each with its face's normal turned to the side of its corners' normals:
    the large faces of a coarse mesh are followed as closely as small ones.
    depth: octree depth, 1 to 12; finer surfaces at higher depths.
    max_memory: megabytes the job may use (0: the memory the machine has
        available); a depth whose estimated need is larger raises ValueError
        with the estimate and the finest depth that fits, before it starts.
    progress: called as progress("Poisson", fraction) while it runs.
    Raises lorandix.Error when no surface results, or when the result is not
    closed and facing outwards or does not follow the faces given (more than
    5 % of their area farther than 2 % of the diagonal from it).
    attributes: per-vertex data carried onto the result (see remesh); points
    without faces give each new vertex the values of the nearest point.
    """
    surface = _Surface("poisson", points, faces, faces_needed=False, attributes=attributes)
    if normals is None:
        normals = surface.normals
    faces = surface.faces
    if faces is not None and len(faces) == 0:
        faces = None
    return surface.give(_lorandix.poisson(
        surface.points, faces, normals=normals, depth=depth, max_memory=max_memory,
        progress=progress, attributes=surface.attributes))


def cut(points, faces=None, *, picks, facing="+y"):
    """Cut a surface along the closed curve through picked vertices: returns (piece, rest).

    Consecutive picks are joined by shortest edge paths, the last back to
    the first. ``facing`` ("+x", "-x", "+y", "-y", "+z" or "-z") is the axis
    the picked side faces: the region the curve encloses counter-clockwise
    seen from that axis is the piece; the rest keeps its largest component.
    The new border is smoothed identically in both. ``piece`` and ``rest``
    are (points, faces) pairs, or the form of surface given. Raises
    lorandix.Error when nothing is cut out (a pick that is not a vertex,
    fewer than two distinct picks, picks the surface does not connect).
    """
    surface = _Surface("cut", points, faces)
    piece, rest = _lorandix.cut(surface.points, surface.faces, picks, facing)
    return surface.give(piece), surface.give(rest)


def delete_vertices(points, faces=None, *, indices):
    """Delete the listed vertices with their faces: returns the largest remaining component.

    An index given twice is deleted once; an index that is not a vertex
    raises ValueError, and lorandix.Error is raised when no face remains.
    """
    surface = _Surface("delete_vertices", points, faces)
    return surface.give(_lorandix.delete_vertices(surface.points, surface.faces, indices))


def airway_section(points, faces=None, *, height, scale=1.0):
    """Cross-section area of an airway surface (a tube along z) at ``height`` above its lowest vertex.

    Returns (area, outline): the band of faces whose centroids lie within
    0.25 of that height (in the surface's unit, after scaling) is split into
    edge-connected pieces, the border of each is smoothed and its area
    projected onto the xy plane; ``area`` is their sum and ``outline``
    (K x 3) the smoothed border points. ``scale`` multiplies the coordinates
    first, e.g. 0.05 for a surface in 50-micrometre voxels measured in
    millimetres.
    """
    surface = _Surface("airway_section", points, faces)
    return _lorandix.airway_section(surface.points, surface.faces, height, scale)


def airway_profile(points, faces=None, *, slices, method="band", scale=1.0, progress=None):
    """Profile of an airway surface along z in ``slices`` equal slices, as a dict.

    method: "band", the band of faces around each slice's middle; "plane",
    the exact section by the plane at each slice's middle; "perpendicular",
    ``slices`` sections by planes perpendicular to the centre line, at equal
    steps along it.
    ``heights`` (band, plane) or ``arc_lengths`` and ``centroids``
    (perpendicular), and ``areas``: where each section is measured and its
    area (0 for a slice without faces); ``per_vertex_area`` and
    ``per_vertex_height``: for every vertex, the area of its slice (or
    nearest section) and its height inside the slice (0 to 1); ``largest``
    and ``smallest``: the extreme areas; ``volume``: the enclosed volume,
    openings closed by fans from their centroids. ``scale`` multiplies the
    coordinates first. A warning to the logger ``lorandix`` says when band
    slices have gaps (triangles too large for the band).
    """
    surface = _Surface("airway_profile", points, faces)
    return _lorandix.airway_profile(surface.points, surface.faces, slices,
                                    method=method, scale=scale, progress=progress)


def airway_tree(points, faces=None, *, inlet=None, step=None, scale=1.0):
    """Branches of an airway tree with sections across each, as a dict.

    inlet: None for the largest opening, or a point (x, y, z) near the inlet
    opening (on a closed surface, which needs it, where the air enters);
    step: the distance between sections along each branch (default: a tenth
    of the branch's mean diameter); scale: multiplies the coordinates first. ``branches``: a list of dicts (id,
    parent, generation, length, start_distance, mean/smallest/largest area,
    smallest_at and smallest_centre, mean_hydraulic_diameter,
    angle_to_parent in degrees, outlet, centre_line); ``sections``: arrays
    (branch, arc_length, distance_from_inlet, area, perimeter,
    hydraulic_diameter, centroid, centre); ``inlet``, ``outlets``; ``notes``:
    the approximations taken; ``per_vertex_branch`` and ``per_vertex_area``.
    Raises lorandix.Error for a surface that is no tree (a loop, a closed
    surface without an inlet).
    """
    surface = _Surface("airway_tree", points, faces)
    return _lorandix.airway_tree(surface.points, surface.faces, inlet=_point_or_none(inlet),
                                 step=0.0 if step is None else float(step), scale=scale)


def _point_or_none(point):
    """A point (x, y, z) as three floats, or None; ValueError for anything else."""
    if point is None:
        return None
    try:
        coordinates = np.asarray(point, dtype=np.float64).ravel()
    except (TypeError, ValueError):
        coordinates = np.empty(0)
    if coordinates.shape != (3,):
        raise ValueError(f"inlet must be a point (x, y, z), not {point!r}")
    return tuple(coordinates.tolist())


def snapshot(points, faces=None, *, path, size=(800, 800), edges=False):
    """Render the surface off-screen to an image: .png, .jpg, .bmp or .eps.

    size: (width, height) in pixels, each 16 to 8192; edges: draw the edges
    over the surface. Needs an X display (run under ``xvfb-run -a`` on a
    machine without a screen); raises lorandix.Error when there is none or
    no file was written.
    """
    surface = _Surface("snapshot", points, faces)
    width, height = size
    _lorandix.snapshot(surface.points, surface.faces, str(path), (width, height), edges)


def batch(job, inputs, out_dir, *, workers=None, client=None, force=False, as_frame=False,
          progress=None, **options):
    """Run one job on many files and return the summary rows.

    job: "recon", "remesh", "simplify", "poisson", "convert", "info" or
    "airway", with the options of the single job by keyword (vertices=,
    quadric=, gradation=, subsampling=, force_manifold=, boundary_fixing=,
    relax=, min_edge=, depth=, slices=, method=, scale=) and format=".ply" for
    the surfaces written (required by convert; otherwise each input's own).
    inputs: a path or a list of them: mesh files, folders (their mesh files)
    or text files listing paths, one a line. Each output is named after its
    input in out_dir (info writes the report as .txt, airway the profile as
    .csv), and out_dir/summary.csv gets one row per input. An output newer
    than its input is kept (status "skipped") unless force=True.

    Without a client the inputs run on `workers` threads of this process (the
    machine's cores by default); progress=True shows a tqdm bar, a callable
    is called as progress(row, done, total). With a dask.distributed Client
    each input is one task on its cluster: the worker reads the input and
    writes the output on the file system both see, and returns its row.

    Returns a list of dicts (file, output, status, message, vertices, faces,
    closed, components, seconds and the job's figures), in the order of the
    inputs, or a pandas DataFrame with as_frame=True. A failed input is a row
    with status "failed" or "refused", not an exception; options outside
    their ranges raise ValueError.
    """
    if isinstance(inputs, (str, os.PathLike)):
        inputs = [inputs]
    inputs = [os.fspath(path) for path in inputs]
    out_dir = os.fspath(out_dir)
    if client is None:
        rows = _lorandix.batch(job, inputs, out_dir, 0 if workers is None else int(workers),
                               bool(force), options, progress)
    else:
        rows = _batch_on_cluster(client, job, inputs, out_dir, bool(force), options)
    if as_frame:
        import pandas

        return pandas.DataFrame(rows)
    return rows


def _batch_task(job, item, force, options):
    """One input of a batch, run where a cluster's scheduler puts it."""
    input_path, output, problem = item
    return _lorandix.batch_item(job, input_path, output, problem, force, options)


def _batch_on_cluster(client, job, inputs, out_dir, force, options):
    items, order = _lorandix.batch_plan(job, inputs, out_dir, options)
    os.makedirs(out_dir, exist_ok=True)
    # The largest inputs first (the highest priority), so that the workers end together.
    futures = {k: client.submit(_batch_task, job, items[k], force, options, pure=False,
                                priority=len(order) - rank)
               for rank, k in enumerate(order)}
    rows = client.gather([futures[k] for k in range(len(items))])
    _lorandix.write_batch_summary(job, rows, os.path.join(out_dir, "summary.csv"))
    return rows
