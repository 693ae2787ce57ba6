/*
 * Reads an OFF file for the toolkit's pipeline. RequestData loads the whole file into memory,
 * hands it to the shared OFF parser in its classic layout, and converts the parsed mesh to the
 * output poly data. Failures are reported through printError and the error code, while the request
 * still returns 1.
 */
#include "vtkOFFReader.h"

#include "MeshFileReaders.h"
#include "Messages.h"

#include <vtkCellArray.h>
#include <vtkErrorCode.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <string>

vtkObjectFactoryNewMacro(vtkOFFReader);

vtkOFFReader::vtkOFFReader()
  : InfoOnCells(0)
{
  // A source reader: it takes no pipeline input.
  this->SetNumberOfInputPorts(0);
}

vtkOFFReader::~vtkOFFReader() = default;

void vtkOFFReader::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "InfoOnCells: " << this->InfoOnCells << "\n";
}

int vtkOFFReader::RequestData(vtkInformation* vtkNotUsed(request),
  vtkInformationVector** vtkNotUsed(inputVector), vtkInformationVector* outputVector)
{
  vtkPolyData* output = vtkPolyData::GetData(outputVector);
  // This clears data left from an earlier update before anything new is set.
  output->Initialize();
  this->SetErrorCode(vtkErrorCode::NoError);
  vtkNew<vtkPoints> points;
  points->SetDataTypeToFloat();
  vtkNew<vtkCellArray> polys;
  // Whatever happens, the output has its (maybe empty) points and polygons.
  output->SetPoints(points);
  output->SetPolys(polys);

  // A null FileName becomes empty and is reported as an unopened file.
  const std::string name = this->FileName ? this->FileName : "";
  std::string bytes;
  std::string problem;
  if (name.empty() || !lorandix::readFileBytes(name, bytes, problem))
  {
    lorandix::printError("The file " + name + "was not opened\n");
    this->SetErrorCode(vtkErrorCode::CannotOpenFileError);
    // Returning 1 keeps the pipeline running; GetErrorCode tells the failure apart.
    return 1;
  }
  lorandix::OffReading reading;
  reading.layout = lorandix::OffLayout::Classic;
  // Each face record then has four extra values, which the parser skips.
  reading.valuesAfterEachFace = this->InfoOnCells != 0;
  lorandix::PolygonMesh mesh;
  if (!lorandix::parseOffAs(bytes, reading, mesh, problem))
  {
    // No point or cell of a broken file is passed on.
    lorandix::printError("The file " + name + " is not a valid OFF file: " + problem + "\n");
    this->SetErrorCode(vtkErrorCode::FileFormatError);
    return 1;
  }
  // This replaces the empty points and polygons set above.
  output->ShallowCopy(lorandix::polygonMeshToPolyData(mesh));
  return 1;
}
