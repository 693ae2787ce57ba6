#ifndef LORANDIX_VTKSURFACEBASE_H
#define LORANDIX_VTKSURFACEBASE_H

/**
 * vtkSurfaceBase: an editable polygon surface with an explicit edge table.
 *
 * The surface is a vtkPolyData holding polygons only. Beside the polygons it
 * keeps a table of edges, each listing its two end vertices and the faces
 * around it (two inline slots, then a list only for non-manifold edges), and
 * for every vertex the ring of its incident edges, so that every local query
 * costs O(valence). Vertices, edges and faces can be added and deleted;
 * deleting only flags an element inactive, and its id is handed out again
 * first-in first-out (a face id only to a polygon with the same number of
 * vertices, so its slot in the cell array is refilled in place). While
 * orientation is on, every new polygon is turned to agree with its already
 * oriented neighbours.
 *
 * Ids are vtkIdType; -1 means none. Queries and edits take valid, active ids
 * and do not check them.
 */

#include "lorandix_export.h"

#include <vtkBitArray.h>
#include <vtkIdList.h>
#include <vtkIdListCollection.h>
#include <vtkPolyData.h>

#include <cstdint>
#include <map>
#include <queue>
#include <vector>

class LORANDIX_EXPORT vtkSurfaceBase : public vtkPolyData
{
public:
  static vtkSurfaceBase* New();
  vtkTypeMacro(vtkSurfaceBase, vtkPolyData);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /** A new, empty surface of the same class. */
  vtkSurfaceBase* MakeObject() { return this->NewInstance(); }

  // Construction and bulk set-up.

  /**
   * Empties the surface and prepares storage for about nV vertices, nP
   * polygons and nE edges.
   */
  void Init(int numberOfVertices, int numberOfPolygons, int numberOfEdges);

  /** Init with the counts of another surface (points, cells, edge records). */
  void Init(vtkSurfaceBase* model);

  /**
   * Builds the surface from a shallow copy of the input: vertex, line and
   * strip cells are dropped, cells with fewer than two vertices or equal first
   * vertex ids become deleted (reusable) faces, and with orientation on the
   * faces are made consistent by CheckNormals. Cells naming a point the input
   * does not have are treated as deleted faces, with one message.
   */
  void CreateFromPolyData(vtkPolyData* input);

  /** Trims the per-element storage to the current counts; renumbers nothing. */
  virtual void SQueeze();

  // Counting and state.

  /** Number of edge records, deleted ones included. */
  int GetNumberOfEdges();

  int IsVertexActive(const vtkIdType& v);
  int IsFaceActive(const vtkIdType& f);
  int IsEdgeActive(const vtkIdType& e);

  /** When nonzero, a vertex whose ring becomes empty is freed. Default 0. */
  void SetCleanVertices(int clean);
  int GetCleanVerticesState();

  /** When nonzero, an edge that loses its last face is deleted. Default 1. */
  void SetCleanEdges(int clean);
  int GetCleanEdgesState();

  /** Consistent orientation of new polygons (default on). */
  void SetOrientationOn();
  void SetOrientationOff();

  /** Number of edges in the vertex's ring. */
  int GetValence(const vtkIdType& v);

  /** Number of faces of the edge (2 + list size for a non-manifold edge). */
  int GetEdgeNumberOfAdjacentFaces(const vtkIdType& e);

  // Element access.

  void GetPointCoordinates(vtkIdType v, double* x);
  void SetPointCoordinates(const vtkIdType& v, double* x);
  void GetEdgeVertices(const vtkIdType& e, vtkIdType& v1, vtkIdType& v2);
  void GetEdgeFaces(const vtkIdType& e, vtkIdType& f1, vtkIdType& f2);

  /** Face1, Face2, then the non-manifold faces from the last to the first. */
  void GetEdgeFaces(vtkIdType e, vtkIdList* faces);

  /** The first three vertices of the face. */
  void GetFaceVertices(const vtkIdType& f, vtkIdType& v1, vtkIdType& v2, vtkIdType& v3);

  /** Vertex count and a pointer into the cell array, valid until the next edit. */
  void GetFaceVertices(const vtkIdType& f, vtkIdType& numberOfVertices, vtkIdType*& vertices);

  /** Ring size and a pointer to the ring storage, valid until the next edit. */
  void GetVertexNeighbourEdges(const vtkIdType& v, vtkIdType& numberOfEdges, vtkIdType*& edges);
  void GetVertexNeighbourEdges(vtkIdType v, vtkIdList* edges);

  /** First edge of the ring, -1 for an empty ring. */
  vtkIdType GetFirstEdge(const vtkIdType& v);

  /** First ring edge with one face, else the first ring edge (-1 for an empty ring). */
  vtkIdType GetBoundaryEdge(const vtkIdType& v);

  // Adjacency queries.

  /** The edge joining a and b, or -1. */
  vtkIdType IsEdge(const vtkIdType& a, const vtkIdType& b);

  /** Among the first three vertices of f, the first that is neither a nor b. */
  vtkIdType GetThirdPoint(const vtkIdType& f, const vtkIdType& a, const vtkIdType& b);

  /** Crosses edge (a, b) out of face f into face f2, whose third point is t. */
  void Conquer(const vtkIdType& f, const vtkIdType& a, const vtkIdType& b, vtkIdType& f2,
    vtkIdType& t);

  /** The triangle with these three vertices, in any order, or -1. */
  vtkIdType IsFace(const vtkIdType& a, const vtkIdType& b, const vtkIdType& c);

  /** The edge shared by two faces, or -1. */
  vtkIdType IsEdgeBetweenFaces(const vtkIdType& f1, const vtkIdType& f2);

  void GetVertexNeighbourFaces(const vtkIdType& v, vtkIdList* faces);
  void GetVertexNeighbours(vtkIdType v, vtkIdList* vertices);
  void GetNeighbours(vtkIdList* input, vtkIdList* output);
  void GetFaceNeighbours(vtkIdType f, vtkIdList* faces);
  void GetFaceNeighbours(vtkIdType f, vtkIdListCollection* lists);

  /** True when the edge has exactly two faces. */
  bool IsEdgeManifold(const vtkIdType& e);

  /** True when the faces around v form one closed fan. */
  bool IsVertexManifold(const vtkIdType& v);

  /** Number of ring edges with at most one face, divided by two. */
  int GetNumberOfBoundaries(const vtkIdType& v);

  // Editing.

  vtkIdType AddVertex(double x, double y, double z);
  vtkIdType AddVertex(double* point);

  /** The edge joining a and b, created without faces when absent (-1 for a == b). */
  vtkIdType AddEdge(const vtkIdType& a, const vtkIdType& b);

  vtkIdType AddFace(const vtkIdType& a, const vtkIdType& b, const vtkIdType& c);

  /**
   * Adds triangles (three vertex ids each) with the ids, edges, rings and
   * orientation AddFace gives one at a time. A surface without faces or edges
   * whose new triangles meet at most two per edge, running opposite ways
   * along it, is built in one pass; anything else goes through AddFace.
   */
  void AddTriangles(const std::vector<vtkIdType>& corners);

  /**
   * Adds a polygon, reusing the id of a deleted polygon with as many vertices
   * when there is one. A vertex id that is not a point of the surface ends
   * the process with exit code 1.
   */
  vtkIdType AddPolygon(int numberOfVertices, vtkIdType* vertices);

  /** Frees the vertex id; its edges and faces must be gone already. */
  void DeleteVertex(vtkIdType v);

  /** Deletes an edge without faces. */
  void DeleteEdge(vtkIdType e);

  /** Deletes a face, updating (and with CleanEdges deleting) its edges. */
  void DeleteFace(vtkIdType f);

  /** Reverses face 0 and re-propagates: the group of face 0 turns over. */
  void SwitchOrientation();

  /** Makes each group of faces joined by manifold edges follow its lowest face id. */
  void CheckNormals();

  // Local edits.

  /** Flips the edge between two triangles: -1 when flipped, e for an edge with
   * fewer than two faces, the id of the blocking edge when the new diagonal exists. */
  vtkIdType FlipEdge(vtkIdType e);

  /**
   * Flips e, flipping blocking edges first: -1 when e was flipped, otherwise
   * the edge that could not be flipped (fewer than two faces, or a cycle of
   * blocking edges); blocking edges flipped before stay flipped.
   */
  vtkIdType FlipEdgeSure(vtkIdType e);

  /** Splits the edge at its midpoint; returns the new vertex. */
  vtkIdType BisectEdge(vtkIdType e);

  /** Merges vertex `removed` into vertex `kept` (an edge collapse). */
  void MergeVertices(vtkIdType kept, vtkIdType removed);

  /** Replaces vertex u of face f by vertex w. */
  void ChangeFaceVertex(vtkIdType f, vtkIdType u, vtkIdType w);

  // Diagnostics.

  /** Prints each structural problem; true when one was found. */
  bool CheckStructure();

  /** Prints counts, faces and edges, then the structure check; with `exitOnProblem`
   * a problem ends the process with exit code 1. */
  void DisplayInternals(bool exitOnProblem);

  /** Entropy, in bits, of the histogram of faces per vertex. */
  double GetValenceEntropy();

  /** Writes the histogram of faces per vertex to a text file. */
  void GetValenceTab(char* fileName);

protected:
  vtkSurfaceBase();
  ~vtkSurfaceBase() override;

  /** Midpoint of the segment between vertices a and b. */
  void GetMidpoint(vtkIdType a, vtkIdType b, double* midpoint);

private:
  vtkSurfaceBase(const vtkSurfaceBase&) = delete;
  void operator=(const vtkSurfaceBase&) = delete;

  // Face and vertex ids are kept in 32 bits: face ids stay below 2^31 as
  // the free-face queues require, and so do vertex ids of any surface that
  // fits in memory. A record takes 32 bytes instead of 48, and a large
  // surface holds millions of them.
  struct Edge
  {
    std::int32_t Face1 = -1;
    std::int32_t Face2 = -1;
    std::int32_t Vertex1 = -1;
    std::int32_t Vertex2 = -1;
    vtkIdList* NonManifoldFaces = nullptr;
    unsigned char Active = 0;
  };

  vtkIdType AddEdge(const vtkIdType& a, const vtkIdType& b, const vtkIdType& face);
  void SetFace(const vtkIdType& f, const vtkIdType& a, const vtkIdType& b, const vtkIdType& c);
  void InsertEdgeInRing(const vtkIdType& e, const vtkIdType& v);
  void DeleteEdgeInRing(const vtkIdType& e, const vtkIdType& v);
  void InsertFaceInRing(const vtkIdType& f, const vtkIdType& e);
  void DeleteFaceInRing(const vtkIdType& f, const vtkIdType& e);
  void CleanEdge(const vtkIdType& e);
  void CleanVertex(const vtkIdType& v);
  void AllocateVerticesAttributes(vtkIdType n);
  void AllocatePolygonsAttributes(vtkIdType n);
  void ConquerOrientationFromFace(vtkIdType f);
  void ReverseFace(vtkIdType f);
  void ReplaceFaceInEdge(vtkIdType e, vtkIdType oldFace, vtkIdType newFace);
  void FreeVertex(vtkIdType v);
  vtkIdType NewEdgeRecord();
  bool BuildOrientedManifoldEdges(const std::vector<vtkIdType>& corners);
  void ReserveRings(const std::vector<vtkIdType>& corners);
  void StoreTriangles(const std::vector<vtkIdType>& corners);
  void MarkComponentOfFirstFaceOriented();

  // Face storage in the VTK 9 cell array: each face keeps its slot, is read
  // through a pointer into 64-bit connectivity and is rewritten in place.
  void UseEditablePolygons();
  vtkIdType AppendFaceSlot(int numberOfVertices, const vtkIdType* vertices);
  void RewriteFaceSlot(vtkIdType f, int numberOfVertices, const vtkIdType* vertices);
  void FaceSlot(vtkIdType f, vtkIdType& numberOfVertices, vtkIdType*& vertices);
  void PolygonsModified();

  unsigned char Orientation;
  std::vector<std::vector<vtkIdType>> VertexRings;
  vtkBitArray* ActiveVertices;
  std::vector<Edge> Edges;
  vtkBitArray* OrientedPolygons;
  vtkBitArray* ActivePolygons;
  unsigned char FirstPolygon;
  int CleanVertices;
  int CleanEdges;
  std::queue<vtkIdType> FreeVertices;
  std::map<int, std::queue<int>> FreePolygons;
  std::queue<int> FreeEdges;
};

#endif
