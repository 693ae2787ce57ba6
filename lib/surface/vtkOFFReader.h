#ifndef LORANDIX_VTKOFFREADER_H
#define LORANDIX_VTKOFFREADER_H

/**
 * vtkOFFReader: reads a polygon surface from an OFF text file.
 *
 * The file is a sequence of tokens separated by white space (blanks, tabs,
 * line ends; line breaks carry no meaning). A '#' starts a comment that runs
 * to the end of its line. The tokens are:
 *   1. one word, skipped without checking (usually OFF);
 *   2. the number of vertices nV, the number of faces nF and one more whole
 *      number (the number of edges), which is ignored;
 *   3. nV vertex records of three coordinates, stored in single precision;
 *   4. nF face records: the vertex count n (at least 3, any size), then n
 *      vertex ids counted from 0; when InfoOnCells is on, four more numbers
 *      follow each face and are discarded.
 * Nothing after the last face is read. The output holds the vertices as
 * points (point i is vertex record i) and every face as one polygon cell.
 *
 * A file that cannot be opened (missing, a folder, not a regular file) gives
 * the message "The file <name>was not opened" on standard error and an empty
 * output. A file that breaks the layout above (missing, truncated or negative
 * counts and records, counts beyond 2^31 - 1, a face with fewer than three
 * vertices, a vertex id outside [0, nV), a token that is not a number, a
 * coordinate that is not finite in single precision) gives one message on
 * standard error naming the file and the first fault, and an empty output:
 * no point or cell of a broken file is passed on. The file is parsed by the
 * library's one OFF parser (MeshFileReaders.h, in its classic layout), which
 * sizes storage by the counts only as far as the file is long enough to hold
 * them, so a header claiming billions of vertices costs no memory. The
 * request reports success in every case; the reader's error code
 * (GetErrorCode) tells CannotOpenFileError or FileFormatError apart from
 * NoError.
 */

#include "lorandix_export.h"

#include <vtkAbstractPolyDataReader.h>

class LORANDIX_EXPORT vtkOFFReader : public vtkAbstractPolyDataReader
{
public:
  static vtkOFFReader* New();
  vtkTypeMacro(vtkOFFReader, vtkAbstractPolyDataReader);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /**
   * When nonzero, every face record carries four floating-point values after
   * its vertex ids, which are read and discarded. Default 0.
   */
  vtkSetMacro(InfoOnCells, int);
  vtkGetMacro(InfoOnCells, int);
  vtkBooleanMacro(InfoOnCells, int);
  void SetInfoOnCellsOn() { this->SetInfoOnCells(1); }
  void SetInfoOnCellsOff() { this->SetInfoOnCells(0); }

protected:
  vtkOFFReader();
  ~vtkOFFReader() override;

  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

  int InfoOnCells;

private:
  vtkOFFReader(const vtkOFFReader&) = delete;
  void operator=(const vtkOFFReader&) = delete;
};

#endif
