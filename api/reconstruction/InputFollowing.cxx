/*
 * Measures how much of a model's area a closed surface leaves far from it. Each model triangle is
 * cut into pieces about the tolerance across, and each piece's centre is tested against the
 * surface through a cell locator. measureFollowing sets the tolerance from the model's diagonal
 * and judges the share; describeNotFollowed words a failure.
 */
#include "InputFollowing.h"

#include "TriangleCuts.h"

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <iomanip>
#include <sstream>

namespace lorandix
{
namespace
{
// A closed surface follows the model it was built from when at most
// MostAreaFar of the model's area lies farther than FarShareOfDiagonal of its
// bounding-box diagonal from it.
constexpr double FarShareOfDiagonal = 0.02;
constexpr double MostAreaFar = 0.05;
}

double areaFartherThan(vtkPolyData* surface, vtkPolyData* other, double distance)
{
  // With nothing to measure against, all the area counts as far, so the check fails.
  if (other->GetNumberOfCells() == 0)
  {
    return 1;
  }
  vtkNew<vtkStaticCellLocator> locator;
  locator->SetDataSet(other);
  locator->BuildLocator();
  double far = 0, total = 0;
  forEachTriangle(surface,
    [&](const vtkIdType*, const double corner[3][3], double area)
    {
      const int cuts = cutsOfSide(area, distance);
      forEachCentreOfCuts(corner, cuts,
        [&](const double centre[3])
        {
          double closest[3], squared;
          vtkIdType cell;
          int subId;
          locator->FindClosestPoint(centre, closest, cell, subId, squared);
          // Each centre stands for area/(cuts*cuts) of its triangle; for example, area 4 with cuts
          // 2 gives four pieces of 1. Squared distances are compared, so no root is taken.
          far += squared > distance * distance ? area / (cuts * cuts) : 0;
        });
      total += area;
    });
  return total > 0 ? far / total : 0;
}

InputFollowing measureFollowing(vtkPolyData* input, vtkPolyData* result)
{
  InputFollowing following;
  // A model whose diagonal is 100 gets a tolerance of 2.
  following.distance = FarShareOfDiagonal * input->GetLength();
  following.farShare = areaFartherThan(input, result, following.distance);
  following.follows = following.farShare <= MostAreaFar;
  return following;
}

std::string describeNotFollowed(
  const InputFollowing& following, const std::string& input, const std::string& result)
{
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << 100 * following.farShare << " % of the area of "
       << input << " lies farther than " << std::setprecision(3) << following.distance
       << " (" << std::setprecision(0) << 100 * FarShareOfDiagonal << " % of its diagonal) from "
       << result
       << ": it has parts a closed surface does not follow (inside the outer surface, apart "
          "from the largest piece, or thinner than the finest cells)";
  return text.str();
}
}
