#ifndef LORANDIX_AIRWAYMESH_H
#define LORANDIX_AIRWAYMESH_H

// The surface the airway jobs measure. The measures walk a half-edge triangle
// mesh, which the library keeps to itself: a host makes one from poly-data or
// reads one with readAirwayJob, hands it to the jobs, and looks at a measured
// surface as poly-data. Installed for hosts.

#include "lorandix_export.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <memory>

namespace lorandix
{
class AirwayMesh
{
public:
  /** An empty surface. */
  LORANDIX_EXPORT AirwayMesh();
  /**
   * The points and triangles of the poly-data, in its order; a face that
   * would make the surface complex (a third face on an edge, a corner named
   * twice or missing) is left out.
   */
  LORANDIX_EXPORT explicit AirwayMesh(vtkPolyData* polyData);
  LORANDIX_EXPORT AirwayMesh(const AirwayMesh& other);
  LORANDIX_EXPORT AirwayMesh& operator=(const AirwayMesh& other);
  /** A surface moved from may only be assigned to or destroyed. */
  LORANDIX_EXPORT AirwayMesh(AirwayMesh&& other) noexcept;
  LORANDIX_EXPORT AirwayMesh& operator=(AirwayMesh&& other) noexcept;
  LORANDIX_EXPORT ~AirwayMesh();

  LORANDIX_EXPORT vtkIdType GetNumberOfPoints() const;
  LORANDIX_EXPORT vtkIdType GetNumberOfFaces() const;

  /** The points and triangles as poly-data, in the surface's order. */
  LORANDIX_EXPORT vtkSmartPointer<vtkPolyData> ToPolyData() const;

  /** The mesh the measures walk; defined for the library in AirwayMeshData.h. */
  struct Data;
  Data& GetData() { return *this->Surface; }
  const Data& GetData() const { return *this->Surface; }

private:
  std::unique_ptr<Data> Surface;
};
}

#endif
