#ifndef LORANDIX_VTKOFFWRITER_H
#define LORANDIX_VTKOFFWRITER_H

/**
 * vtkOFFWriter: writes poly data as an OFF text file.
 *
 * The file holds the line "OFF"; the line "points cells edges", the edges
 * being counted on a vtkSurface built from the input (each undirected edge
 * between consecutive vertices of a polygon once); one line "x y z" per point
 * with six decimals; and one line per cell, in id order, with its vertex count
 * and vertex ids, every number followed by one blank. Numbers are written in
 * the classic locale, whatever the process locale. The input is not changed.
 *
 * Without a file name the writer reports "Please specify FileName to write",
 * and for a file it cannot create "Couldn't open file: <name>", through the
 * toolkit's error macro; it then writes nothing. The file is always written,
 * whatever WriteToOutputString says.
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
