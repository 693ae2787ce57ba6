// The files of vtkSurface: reading and writing through the format table, and
// the plain-text dumps of its connectivity.

#include "vtkSurface.h"

#include "MeshFileReaders.h"
#include "MeshFileWriters.h"
#include "Messages.h"
#include "OutputFile.h"

#include <vtkPolyData.h>

#include <sstream>
#include <string>

// The format row is chosen from the name. An unknown name, or a format that cannot be read,
// returns silently. A read or parse failure prints an error. In both cases the surface is left
// unchanged.
void vtkSurface::CreateFromFile(const char* fileName)
{
  const std::string name = fileName ? fileName : "";
  const lorandix::MeshFormatRow* row = lorandix::meshFormatRowOfName(name);
  if (!row || !row->read)
  {
    return;
  }
  std::string bytes;
  lorandix::PolygonMesh mesh;
  std::string problem;
  if (!lorandix::readFileBytes(name, bytes, problem) ||
    !lorandix::parseMesh(row->format, bytes, mesh, problem))
  {
    lorandix::printError("cannot read " + name + ": " + problem + "\n");
    return;
  }
  this->CreateFromPolyData(lorandix::polygonMeshToPolyData(mesh));
}

bool vtkSurface::WriteToFile(const char* fileName)
{
  return lorandix::writeSurfaceToFile(fileName ? fileName : "", this);
}

// Writes one line per cell: its first three vertex ids plus firstId, between prefix and suffix.
// With firstId 1 and prefix "f ", the face (0, 1, 2) becomes "f 1 2 3".
void vtkSurface::WriteConnectivity(
  std::ostream& out, vtkIdType firstId, const char* prefix, const char* suffix)
{
  for (vtkIdType f = 0; f < this->GetNumberOfCells(); ++f)
  {
    vtkIdType v[3];
    this->GetFaceVertices(f, v[0], v[1], v[2]);
    out << prefix << v[0] + firstId << " " << v[1] + firstId << " " << v[2] + firstId << suffix
        << "\n";
  }
}

bool vtkSurface::WriteInventor(const char* fileName)
{
  return lorandix::writeSurfaceToFile(fileName ? fileName : "", this, lorandix::MeshFormat::Inventor);
}

bool vtkSurface::WriteSMF(const char* fileName)
{
  return lorandix::writeSurfaceToFile(fileName ? fileName : "", this, lorandix::MeshFormat::Smf);
}

// Ids start at 0 and have no decoration. The result is whatever Finish reports.
bool vtkSurface::SaveConnectivity(const char* fileName)
{
  lorandix::OutputFile file(fileName ? fileName : "");
  this->WriteConnectivity(file.Stream(), 0, "", "");
  return file.Finish();
}

void vtkSurface::PrintConnectivity()
{
  std::ostringstream out;
  out << "Mesh faces (v1 v2 v3)\n";
  this->WriteConnectivity(out, 0, "", "");
  lorandix::printMessage(out.str());
}

void vtkSurface::PrintVerticesCoordinates()
{
  std::ostringstream out;
  out << "VerticesCoordinates:\n";
  for (vtkIdType v = 0; v < this->GetNumberOfPoints(); ++v)
  {
    double p[3];
    this->GetPointCoordinates(v, p);
    out << p[0] << " " << p[1] << " " << p[2] << "\n";
  }
  lorandix::printMessage(out.str());
}
