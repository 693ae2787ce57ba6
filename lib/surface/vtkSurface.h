#ifndef LORANDIX_VTKSURFACE_H
#define LORANDIX_VTKSURFACE_H

/**
 * vtkSurface: the surface every algorithm of the library takes and returns.
 *
 * It adds geometry to the topology of vtkSurfaceBase: edge lengths, face and
 * vertex areas and normals, connected components, sharp vertices, rescaling
 * and quantization, edge splitting and subdivision, and statistics. Per-element
 * arrays are computed on first request and cached; edits do not refresh them,
 * so the caller deletes a stale cache with the matching Delete operation.
 */

#include "vtkSurfaceBase.h"

#include <vtkDoubleArray.h>
#include <vtkIdListCollection.h>
#include <vtkIntArray.h>

#include <sstream>

class LORANDIX_EXPORT vtkSurface : public vtkSurfaceBase
{
public:
  static vtkSurface* New();
  vtkTypeMacro(vtkSurface, vtkSurfaceBase);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /** A new, empty surface of the same class. */
  vtkSurface* MakeObject() { return this->NewInstance(); }

  // Geometry of single elements.

  double GetEdgeLength(vtkIdType e);
  double GetDistanceBetweenVertices(vtkIdType a, vtkIdType b);

  /** Unit normal of the face's first three vertices (right-hand rule). */
  void GetTriangleNormal(vtkIdType f, double* normal);

  /**
   * Area-weighted mean of the unit normals of the faces around v, with the
   * sign reversed: on outward-facing faces it points inwards.
   */
  void GetVertexNormal(vtkIdType v, double* normal);

  /** Area of the face, summed over its fan triangles. */
  double GetFaceArea(vtkIdType f);

  /** Sum of the areas of the faces around v, each divided by its vertex count. */
  double GetVertexArea(vtkIdType v);

  /** Area and area-weighted centroid of a face ((0, 0, 0) for a zero area). */
  void GetCellMassProperties(vtkIdType f, double& area, double* centroid);

  double GetBoundingBoxDiagonalLength();

  /** 1 for a sharp vertex; ComputeSharpVertices must have run. */
  int IsSharpVertex(vtkIdType v);

  // Cached per-element arrays, for every id (deleted elements included).
  // They are owned by the surface and not refreshed by edits.

  vtkDoubleArray* GetEdgeLengths();
  vtkDoubleArray* GetTrianglesAreas();
  vtkDoubleArray* GetTrianglesNormals();
  vtkDoubleArray* GetVerticesAreas();

  /** One vertex id list per connected component, in breadth-first order. */
  vtkIdListCollection* GetConnectedComponents();

  /**
   * Marks vertices on a boundary or on an edge whose faces' normals differ by
   * more than `threshold` (the sine of the angle); installed as point scalars.
   */
  void ComputeSharpVertices(double threshold);

  void DeleteSharpVertices();
  void DeleteVerticesAreas();
  void DeleteEdgeLengths();
  void DeleteTrianglesAreas();
  void DeleteTrianglesNormals();
  void DeleteConnectedComponents();

  // Whole-surface operations.

  /** Turns the surface over when its signed volume is negative. */
  void EnsureOutwardsNormals();

  /** Moves every vertex by a repeatable random amount up to amplitude x diagonal. */
  void AddNoise(double amplitude);

  /** Fits the surface into [-0.5, 0.5] along its longest side. */
  void RescaleCoordinates();

  /** Integer coordinates from 0 to 2^bits - 1 along the longest extent. */
  void QuantizeCoordinates(int bits);
  void QuantizeCoordinates(double factor, double x, double y, double z);
  void QuantizeCoordinatesLike(vtkSurface* model);
  void UnQuantizeCoordinates();
  void GetScalingFactors(double& factor, double& x, double& y, double& z);
  void SetScalingFactors(double factor, double x, double y, double z);
  void SetScalingFactors(vtkSurface* model);

  /** Halves edges longer than ratio x mean edge length until none is left. */
  void SplitLongEdges(double ratio);

  /**
   * New surface with every active triangle split in four at its edge
   * midpoints; the parents of each midpoint go to the two arrays when given.
   */
  vtkSurface* Subdivide(vtkIntArray* parent1 = nullptr, vtkIntArray* parent2 = nullptr);

  /** The same subdivision applied to this surface. */
  void SubdivideInPlace(vtkIntArray* parent1 = nullptr, vtkIntArray* parent2 = nullptr);

  /** New compact copy without unused vertices and deleted faces. */
  vtkSurface* CleanMemory();

  /** New surface holding the largest connected component. */
  vtkSurface* GetBiggestConnectedComponent();

  /** New surface holding the n largest connected components. */
  vtkSurface* GetBiggestConnectedComponents(int n);

  /** New surface with close points merged and components joined by faceless edges. */
  vtkSurface* CleanConnectivity(double tolerance);

  /** New poly-data with one line per edge record, sharing the points. */
  vtkPolyData* GetEdgesPolyData();

  /** New poly-data with one vertex cell per point, sharing the points. */
  vtkPolyData* GetVerticesPolyData();

  // Statistics.

  /** Minimum angle (degrees), mean minimum angle, minimum and mean quality,
   * and the percentage of angles below 30 degrees, over the active faces. */
  void ComputeTrianglesStatistics(double& angleMin, double& averageMinAngle, double& qMin,
    double& qAverage, double& p30);

  /** Writes the 100-bin histogram of triangle quality to a file. */
  void ComputeQualityHistogram(const char* fileName);

  /** Writes areas, qualities and minimum angles per face, and valences per vertex. */
  void WriteMeshStatisticsFile(const char* areasFile, const char* qualitiesFile,
    const char* anglesFile, const char* valencesFile);

  /** The figures of the property report. */
  struct MeshProperties
  {
    vtkIdType Polygons = 0;
    vtkIdType Points = 0;
    vtkIdType Edges = 0;
    double Bounds[6] = { 0, 0, 0, 0, 0, 0 };
    vtkIdType Triangles = 0;
    vtkIdType Quads = 0;
    vtkIdType OtherPolygons = 0;
    vtkIdType InactiveFaces = 0;
    /** Active edges with one face (boundary) or more than two. */
    vtkIdType NonManifoldEdges = 0;
    vtkIdType BoundaryEdges = 0;
    vtkIdType InactiveEdges = 0;
    vtkIdType ConnectedComponents = 0;
    double ValenceEntropy = 0.0;
    vtkIdType DisconnectedVertices = 0;
    vtkIdType ConnectedVertices = 0;
    /**
     * Percentage of the connected vertices whose valence is not 6; 0 when no
     * vertex is connected (points alone), and the report then leaves it out.
     */
    double IrregularVertexPercentage = 0.0;
    /** The triangle statistics below are measured only on all-triangle surfaces. */
    bool HasTriangleStatistics = false;
    double AngleMin = 0.0;
    double AverageMinAngle = 0.0;
    double QualityMin = 0.0;
    double QualityAverage = 0.0;
    double PercentageBelow30Degrees = 0.0;
  };

  /** Measures the figures of the property report. */
  MeshProperties ComputeMeshProperties();

  /** Appends the property report to the stream. */
  void GetMeshProperties(std::stringstream& report);

  /** Prints the property report on standard output. */
  void DisplayMeshProperties();

  // Files.

  /**
   * Loads a file into this fresh surface, the reader chosen from the format
   * table by the name's extension, case ignored (.stl .obj .ply .off .vtk
   * .vtp). A name of another extension leaves the surface unchanged; a file
   * that cannot be read leaves it unchanged after a message.
   */
  void CreateFromFile(const char* fileName);

  /**
   * Saves the surface in the format of the name's extension (any format the
   * library writes). The file is complete or absent: false, after a message
   * naming the file and the cause, when it could not be written whole.
   */
  bool WriteToFile(const char* fileName);

  /** Open Inventor text: the points and an indexed face set; complete or absent. */
  bool WriteInventor(const char* fileName);

  /** SMF text: "v x y z" per point and "f p q r" per face, counted from 1; complete or absent. */
  bool WriteSMF(const char* fileName);

  /** The first three vertex ids of every face, one face per line; complete or absent. */
  bool SaveConnectivity(const char* fileName);

  void PrintConnectivity();
  void PrintVerticesCoordinates();

protected:
  vtkSurface();
  ~vtkSurface() override;

private:
  vtkSurface(const vtkSurface&) = delete;
  void operator=(const vtkSurface&) = delete;

  vtkSurface* CopyVertices(const std::vector<vtkIdType>& vertices);
  void WriteConnectivity(std::ostream& out, vtkIdType firstId, const char* prefix,
    const char* suffix);
  void QuantizeWithCurrentFactors();
  void DeleteCaches();
  void SplitFaceAtMidpoints(vtkIdType f, const std::vector<vtkIdType>& midpoints);
  void TriangleQualityAndMinimumAngle(vtkIdType f, double& quality, double& minimumAngle);

  vtkIntArray* SharpVertices;
  vtkDoubleArray* VerticesAreas;
  vtkDoubleArray* TrianglesAreas;
  vtkDoubleArray* TrianglesNormals;
  vtkDoubleArray* EdgeLengths;
  double QuantizationOrigin[3];
  double ScaleFactor;
  vtkIdListCollection* ConnectedComponents;
};

#endif
