#ifndef LORANDIX_SURFACEFILES_H
#define LORANDIX_SURFACEFILES_H

#include "vtkSurface.h"

#include <string>

namespace lorandix
{
/** True when the name ends in the extension (given with its dot, in lower case), in any case. */
bool hasExtension(const std::string& fileName, const std::string& extension);

/** True for names of the formats the library reads (MeshFormats.h), any case. */
bool isReadableSurfaceName(const std::string& fileName);

/** True for names of the formats the library writes (MeshFormats.h), any case. */
bool isWritableSurfaceName(const std::string& fileName);

/**
 * Loads the file into the fresh surface through the mesh-file layer
 * (MeshFiles.h): polygons triangulated, point normals kept. A file of points
 * gives a surface without faces. Returns false, with a message on standard
 * error, for an unknown extension or a file that cannot be read.
 */
bool readSurfaceFile(const std::string& fileName, vtkSurface* surface);

/**
 * Saves the surface by the extension of the name, through the format table
 * (MeshFormats.h). The file is complete or absent: returns false, with one
 * line naming the file and the cause, when the extension is unknown or the
 * file could not be written whole; an earlier file of that name is then left
 * as it was.
 */
bool writeSurfaceFile(const std::string& fileName, vtkSurface* surface);
}

#endif
