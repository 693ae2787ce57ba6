/*
 * Holds the single table of mesh formats and answers every question about formats by scanning it:
 * lookup by extension or by enum, whether a name is readable or writable, and the lists of
 * extensions for help texts and messages. The table is a function-local static, built on the first
 * call and returned by reference, so the row pointers handed out stay valid for the program's
 * life. Lookups return the first matching row in table order.
 */
#include "MeshFormats.h"

#include "MeshFileReaders.h"
#include "MeshFileWriters.h"

#include <algorithm>
#include <cctype>

namespace lorandix
{
// The reader is null where the format is not read, as for Inventor and SMF.
const std::vector<MeshFormatRow>& meshFormats()
{
  using P = StoredPrecision;
  // format, name, extensions, reader, writer, normals, colours, values, points
  // only, precision
  static const std::vector<MeshFormatRow> rows = {
    { MeshFormat::Stl, "STL", { ".stl" }, parseStl, writeStl, false, false, false, false,
      P::Float },
    { MeshFormat::Obj, "Wavefront OBJ", { ".obj" }, parseObj, writeObj, true, false, false, true,
      P::AsPoints },
    { MeshFormat::Ply, "PLY", { ".ply" }, parsePly, writePly, true, true, true, true, P::Float },
    { MeshFormat::Off, "OFF", { ".off" }, parseOff, writeOff, true, true, false, true,
      P::AsPoints },
    { MeshFormat::LegacyVtk, "legacy VTK", { ".vtk" }, parseLegacyVtk, writeLegacyVtk, true, true,
      true, true, P::AsPoints },
    { MeshFormat::XmlVtk, "XML poly-data", { ".vtp" }, parseXmlPolyData, writeXmlPolyData, true,
      true, true, true, P::AsPoints },
    { MeshFormat::Inventor, "Open Inventor", { ".iv" }, nullptr, writeInventor, false, false,
      false, false, P::AsPoints },
    { MeshFormat::Smf, "SMF", { ".smf" }, nullptr, writeSmf, false, false, false, false,
      P::AsPoints },
  };
  return rows;
}

namespace
{
template <class Keep>
std::vector<std::string> extensionsOf(Keep keep)
{
  std::vector<std::string> extensions;
  for (const MeshFormatRow& row : meshFormats())
  {
    if (keep(row))
    {
      // Extensions come out in table order, and each row's in its own order.
      extensions.insert(extensions.end(), row.extensions.begin(), row.extensions.end());
    }
  }
  return extensions;
}

std::vector<std::string> readable()
{
  return extensionsOf([](const MeshFormatRow& row) { return row.read != nullptr; });
}

std::vector<std::string> writable()
{
  return extensionsOf([](const MeshFormatRow& row) { return row.write != nullptr; });
}

std::string joined(const std::vector<std::string>& words, const std::string& separator)
{
  std::string text;
  for (const std::string& word : words)
  {
    // The separator goes only between words: .stl and .obj joined with a space give ".stl .obj".
    text += (text.empty() ? "" : separator) + word;
  }
  return text;
}

std::string inWords(const std::vector<std::string>& extensions)
{
  std::string text = "a ";
  for (std::size_t i = 0; i < extensions.size(); ++i)
  {
    // Commas go between the extensions and "or" before the last: .stl, .obj, .ply give "a .stl,
    // .obj or .ply file", and one extension gives "a .stl file".
    text += (i == 0 ? "" : i + 1 == extensions.size() ? " or " : ", ") + extensions[i];
  }
  return text + " file";
}
}

std::string lowerCaseExtension(const std::string& fileName)
{
  const std::string::size_type dot = fileName.find_last_of('.');
  const std::string::size_type slash = fileName.find_last_of('/');
  // A dot before the last slash belongs to a directory: "old.v2/mesh" has no extension, while
  // "Mesh.PLY" gives ".ply".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
  {
    return std::string();
  }
  std::string extension = fileName.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
    [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

const MeshFormatRow* meshFormatRowOfName(const std::string& fileName)
{
  const std::string extension = lowerCaseExtension(fileName);
  for (const MeshFormatRow& row : meshFormats())
  {
    // An empty extension matches no row, since every listed extension starts with a dot.
    if (std::find(row.extensions.begin(), row.extensions.end(), extension) != row.extensions.end())
    {
      return &row;
    }
  }
  return nullptr;
}

const MeshFormatRow* meshFormatRow(MeshFormat format)
{
  for (const MeshFormatRow& row : meshFormats())
  {
    // No row has Unknown, so Unknown gives null.
    if (row.format == format)
    {
      return &row;
    }
  }
  return nullptr;
}

MeshFormat meshFormatOfName(const std::string& fileName)
{
  const MeshFormatRow* row = meshFormatRowOfName(fileName);
  return row ? row->format : MeshFormat::Unknown;
}

bool isReadableMeshName(const std::string& fileName)
{
  const MeshFormatRow* row = meshFormatRowOfName(fileName);
  return row && row->read;
}

bool isWritableMeshName(const std::string& fileName)
{
  const MeshFormatRow* row = meshFormatRowOfName(fileName);
  return row && row->write;
}

std::string readableExtensions(const std::string& separator)
{
  return joined(readable(), separator);
}

std::string writableExtensions(const std::string& separator)
{
  return joined(writable(), separator);
}

std::string readableFilesInWords()
{
  return inWords(readable());
}

std::string writableFilesInWords()
{
  return inWords(writable());
}
}
