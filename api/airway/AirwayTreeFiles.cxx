/*
 * Writes a measured airway tree out as two CSV tables (branches and sections) and a binary XML
 * poly-data file of the branch centre lines. Every write goes through writeWhole, so each file
 * either holds all its rows or is left unwritten. The centre-line file is built first as VTK
 * arrays and serialised to a string. Only then are its bytes handed to writeWhole, so a failing
 * toolkit writer is reported before any file is touched.
 */
#include "AirwayTreeFiles.h"

#include "Messages.h"
#include "OutputFile.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkXMLPolyDataWriter.h>

#include <functional>
#include <limits>

namespace lorandix
{
namespace
{
// Writes through an OutputFile: complete or absent, with one line naming the
// file and the cause when it cannot be written.
bool writeWhole(const std::string& fileName, const std::function<void(std::ostream&)>& write)
{
  OutputFile output(fileName);
  write(output.Stream());
  return output.Finish();
}

bool writeCsv(const std::string& fileName, const std::function<void(std::ostream&)>& rows)
{
  return writeWhole(fileName, [&](std::ostream& table) {
    // Nine significant digits are used for every number in both tables.
    table.precision(9);
    rows(table);
  });
}

// A linear scan over all sections, so the branch table costs branches times sections; a branch
// with no sections gets 0.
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
  // Starting at the largest double lets the first section of the branch win. The strict comparison
  // below keeps the earliest of equally near sections.
  double best = std::numeric_limits<double>::max();
  for (const AirwayTreeSection& section : tree.sections)
  {
    double d = 0.0;
    for (int a = 0; a < 3; ++a)
    {
      d += (section.centre[a] - point[a]) * (section.centre[a] - point[a]);
    }
    // The distance is computed for every section but counted only for those of the asked-for
    // branch. A branch with no sections leaves the result null.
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
    // The cell's size is declared first, and then exactly that many point ids are appended in the
    // loop below.
    lines->InsertNextCell(static_cast<vtkIdType>(branch.centreLine.size()));
    for (const std::array<double, 3>& p : branch.centreLine)
    {
      // Points and the three data arrays grow together, one entry per centre-line point, so tuple
      // k of each array belongs to point k.
      lines->InsertCellPoint(points->InsertNextPoint(p.data()));
      const AirwayTreeSection* section = nearestSection(tree, branch.id, p);
      branchIds->InsertNextValue(branch.id);
      // Branches without sections get 0 area and 0 diameter rather than a missing value.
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
  // Makes area the scalar field shown by default.
  polyData->GetPointData()->SetActiveScalars("area");
  // The toolkit's writer writes into memory; the bytes go through the OutputFile.
  vtkNew<vtkXMLPolyDataWriter> writer;
  writer->SetInputData(polyData);
  writer->SetDataModeToBinary();
  writer->WriteToOutputStringOn();
  // The writer returns 1 on success; on failure nothing is written to disk.
  if (writer->Write() != 1)
  {
    printError("cannot write " + fileName + ": the toolkit's writer failed\n");
    return false;
  }
  return writeWhole(fileName, [&](std::ostream& out) { out << writer->GetOutputString(); });
}
}
