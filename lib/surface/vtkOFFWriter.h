#ifndef LORANDIX_VTKOFFWRITER_H
#define LORANDIX_VTKOFFWRITER_H

/**
 * vtkOFFWriter: writes poly data as an OFF text file.
 *
 * The file holds the line "OFF" ("NOFF" when the input has point normals,
 * which then follow each point's coordinates); the line "points cells
 * edges", the edges being each undirected edge between consecutive vertices
 * of a polygon once; one line "x y z" per point, with the digits that read
 * back the very coordinates of the input's precision; and one line per cell,
 * in id order, with its vertex count and vertex ids. Numbers are written in
 * the classic locale, whatever the process locale. The input is not changed.
 *
 * The file is complete or absent: it is written beside the target and
 * renamed over it only once every byte reached the disk, so a failed write
 * leaves an earlier file of that name as it was.
 *
 * Without a file name the writer reports "Please specify FileName to write",
 * and for a file it cannot create "Couldn't open file: <name>", through the
 * toolkit's error macro; it then writes nothing. A write that fails later
 * (no space left) reports "cannot write <name>: <cause>" and sets
 * OutOfDiskSpaceError. The file is always written, whatever
 * WriteToOutputString says.
 */

#include "lorandix_export.h"

#include <vtkPolyDataWriter.h>

class LORANDIX_EXPORT vtkOFFWriter : public vtkPolyDataWriter
{
public:
  static vtkOFFWriter* New();
  vtkTypeMacro(vtkOFFWriter, vtkPolyDataWriter);
  void PrintSelf(ostream& os, vtkIndent indent) override;

protected:
  vtkOFFWriter();
  ~vtkOFFWriter() override;

  void WriteData() override;

private:
  vtkOFFWriter(const vtkOFFWriter&) = delete;
  void operator=(const vtkOFFWriter&) = delete;
};

#endif
