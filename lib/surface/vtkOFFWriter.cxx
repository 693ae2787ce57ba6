/*
 * Writes the input poly data as OFF. The name is checked first, then an OutputFile is opened and
 * writeOff streams into it. Commit decides whether the file replaces the target, and any failure
 * it reports sets OutOfDiskSpaceError.
 */
#include "vtkOFFWriter.h"

#include "MeshFileWriters.h"
#include "OutputFile.h"

#include <vtkErrorCode.h>
#include <vtkObjectFactory.h>
#include <vtkPolyData.h>

#include <string>

vtkStandardNewMacro(vtkOFFWriter);

vtkOFFWriter::vtkOFFWriter() = default;

vtkOFFWriter::~vtkOFFWriter() = default;

void vtkOFFWriter::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

void vtkOFFWriter::WriteData()
{
  vtkPolyData* input = this->GetInput();
  if (!input)
  {
    // Without input nothing is written and the error code is not touched.
    return;
  }
  if (!this->FileName)
  {
    vtkErrorMacro("Please specify FileName to write");
    this->SetErrorCode(vtkErrorCode::NoFileNameError);
    return;
  }
  lorandix::OutputFile file(this->FileName);
  if (!file.IsOpen())
  {
    vtkErrorMacro("Couldn't open file: " << this->FileName);
    this->SetErrorCode(vtkErrorCode::CannotOpenFileError);
    return;
  }
  std::string problem;
  if (!lorandix::writeOff(input, file.Stream(), problem))
  {
    // The writeOff problem is handed to the file, so its failure message is the one reported by
    // Commit below.
    file.Fail(problem);
  }
  if (!file.Commit())
  {
    vtkErrorMacro(<< file.FailureMessage());
    this->SetErrorCode(vtkErrorCode::OutOfDiskSpaceError);
  }
}
