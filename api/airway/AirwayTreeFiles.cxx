#include "AirwayTreeFiles.h"

#include "Messages.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkXMLPolyDataWriter.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

namespace lorandix
{
namespace
{
// Writes through a file beside the target that is renamed once complete, so
// that a failed write leaves no half file behind.
bool writeWhole(const std::string& fileName, const std::function<bool(const std::string&)>& write)
{
  const std::string partial = fileName + ".partial";
  std::error_code ignored;
  if (!write(partial) || !std::filesystem::exists(partial, ignored))
  {
    std::filesystem::remove(partial, ignored);
    printError("cannot write '" + fileName + "'\n");
    return false;
  }
  std::error_code error;
  std::filesystem::rename(partial, fileName, error);
  if (error)
  {
    std::filesystem::remove(partial, ignored);
    printError("cannot write '" + fileName + "': " + error.message() + "\n");
    return false;
  }
  return true;
}

bool writeCsv(const std::string& fileName, const std::function<void(std::ostream&)>& rows)
{
  return writeWhole(fileName, [&](const std::string& path) {
    std::ofstream table(path);
    table.precision(9);
    rows(table);
    table.close();
    return !table.fail();
  });
}

int sectionCount(const AirwayTreeResult& tree, int branch)
{
  int count = 0;
  for (const AirwayTreeSection& section : tree.sections)
  {
    count += section.branch == branch ? 1 : 0;
  }
  return count;
}

// The section of the branch whose centre lies nearest the point; null for none.
const AirwayTreeSection* nearestSection(const AirwayTreeResult& tree, int branch,
  const std::array<double, 3>& point)
{
  const AirwayTreeSection* nearest = nullptr;
  double best = std::numeric_limits<double>::max();
  for (const AirwayTreeSection& section : tree.sections)
  {
    double d = 0.0;
    for (int a = 0; a < 3; ++a)
    {
      d += (section.centre[a] - point[a]) * (section.centre[a] - point[a]);
    }
    if (section.branch == branch && d < best)
    {
      best = d;
      nearest = &section;
    }
  }
  return nearest;
}
}

bool writeBranchTable(const std::string& fileName, const AirwayTreeResult& tree)
{
  return writeCsv(fileName, [&](std::ostream& table) {
    table << "branch,parent,generation,length,start_distance,mean_area,smallest_area,"
             "largest_area,smallest_at,smallest_x,smallest_y,smallest_z,"
             "mean_hydraulic_diameter,angle_to_parent,outlet,sections\n";
    for (const AirwayTreeBranch& b : tree.branches)
    {
      table << b.id << "," << b.parent << "," << b.generation << "," << b.length << ","
            << b.startDistance << "," << b.meanArea << "," << b.smallestArea << ","
            << b.largestArea << "," << b.smallestAt << "," << b.smallestCentre[0] << ","
            << b.smallestCentre[1] << "," << b.smallestCentre[2] << ","
            << b.meanHydraulicDiameter << "," << b.angleToParent << "," << b.outlet << ","
            << sectionCount(tree, b.id) << "\n";
    }
  });
}

bool writeSectionTable(const std::string& fileName, const AirwayTreeResult& tree)
{
  return writeCsv(fileName, [&](std::ostream& table) {
    table << "branch,arc_length,distance_from_inlet,area,perimeter,hydraulic_diameter,"
             "centroid_x,centroid_y,centroid_z,centre_x,centre_y,centre_z,closed\n";
    for (const AirwayTreeSection& s : tree.sections)
    {
      table << s.branch << "," << s.arcLength << "," << s.distanceFromInlet << "," << s.area
            << "," << s.perimeter << "," << s.hydraulicDiameter << "," << s.centroid[0] << ","
            << s.centroid[1] << "," << s.centroid[2] << "," << s.centre[0] << "," << s.centre[1]
            << "," << s.centre[2] << "," << (s.closed ? 1 : 0) << "\n";
    }
  });
}

bool writeCentreLines(const std::string& fileName, const AirwayTreeResult& tree)
{
  vtkNew<vtkPoints> points;
  vtkNew<vtkCellArray> lines;
  vtkNew<vtkIntArray> branchIds;
  branchIds->SetName("branch");
  vtkNew<vtkDoubleArray> areas;
  areas->SetName("area");
  vtkNew<vtkDoubleArray> diameters;
  diameters->SetName("hydraulic_diameter");
  for (const AirwayTreeBranch& branch : tree.branches)
  {
    lines->InsertNextCell(static_cast<vtkIdType>(branch.centreLine.size()));
    for (const std::array<double, 3>& p : branch.centreLine)
    {
      lines->InsertCellPoint(points->InsertNextPoint(p.data()));
      const AirwayTreeSection* section = nearestSection(tree, branch.id, p);
      branchIds->InsertNextValue(branch.id);
      areas->InsertNextValue(section ? section->area : 0.0);
      diameters->InsertNextValue(section ? section->hydraulicDiameter : 0.0);
    }
  }
  vtkNew<vtkPolyData> polyData;
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  polyData->GetPointData()->AddArray(branchIds);
  polyData->GetPointData()->AddArray(areas);
  polyData->GetPointData()->AddArray(diameters);
  polyData->GetPointData()->SetActiveScalars("area");
  return writeWhole(fileName, [&](const std::string& path) {
    vtkNew<vtkXMLPolyDataWriter> writer;
    writer->SetFileName(path.c_str());
    writer->SetInputData(polyData);
    writer->SetDataModeToBinary();
    return writer->Write() == 1;
  });
}
}
