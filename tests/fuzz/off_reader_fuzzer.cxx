// libFuzzer target for vtkOFFReader: every input is written to a scratch file
// and read twice, without and with the four values after each face. The
// reader must return, and its output must be either empty or a set of points
// and polygons whose vertex ids all name one of those points.

#include "vtkOFFReader.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
std::string scratchFile()
{
  const char* directory = std::getenv("TMPDIR");
  return std::string(directory && *directory ? directory : "/tmp") + "/off_reader_fuzz_" +
    std::to_string(static_cast<long>(getpid())) + ".off";
}

void checkOutput(vtkPolyData* output)
{
  const vtkIdType numberOfPoints = output->GetNumberOfPoints();
  if (output->GetNumberOfVerts() || output->GetNumberOfLines() || output->GetNumberOfStrips())
  {
    std::abort();
  }
  vtkCellArray* polys = output->GetPolys();
  if (!polys)
  {
    return;
  }
  vtkNew<vtkIdList> cell;
  for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c)
  {
    polys->GetCellAtId(c, cell);
    if (cell->GetNumberOfIds() < 3)
    {
      std::abort();
    }
    for (vtkIdType k = 0; k < cell->GetNumberOfIds(); ++k)
    {
      if (cell->GetId(k) < 0 || cell->GetId(k) >= numberOfPoints)
      {
        std::abort();
      }
    }
  }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const std::string name = scratchFile();
  {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (int infoOnCells = 0; infoOnCells < 2; ++infoOnCells)
  {
    vtkNew<vtkOFFReader> reader;
    reader->SetFileName(name.c_str());
    reader->SetInfoOnCells(infoOnCells);
    reader->Update();
    checkOutput(reader->GetOutput());
  }
  return 0;
}
