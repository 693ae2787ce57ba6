#include "vtkOFFReader.h"

#include "Messages.h"

#include <vtkCellArray.h>
#include <vtkErrorCode.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <string>
#include <system_error>
#include <vector>

vtkObjectFactoryNewMacro(vtkOFFReader);

namespace
{
// Counts and vertex ids must stay below 2^31 (face ids pass through the
// toolkit's 32-bit cell-location table).
const long long largestCount = 2147483647LL;

// No number needs more characters than this; the limit stops an endless
// token (a device that never ends, a file of NUL bytes) from filling memory.
const std::size_t longestToken = 4096;

// Fewest bytes a vertex record ("0 0 0" and a separator) and a face record
// ("3 0 1 2" and a separator) can take: storage reserved ahead of the data is
// bounded by what a file of the given size can hold.
const std::uintmax_t smallestVertexRecord = 6;
const std::uintmax_t smallestFaceRecord = 8;

bool isBlank(int c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A token as it appears in a message: at most 40 characters, bytes that do
// not print shown as '?'.
std::string shown(const std::string& token)
{
  const std::size_t longest = 40;
  std::string text;
  for (std::size_t k = 0; k < token.size() && k < longest; ++k)
  {
    const unsigned char c = static_cast<unsigned char>(token[k]);
    text.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
  }
  if (token.size() > longest)
  {
    text += "...";
  }
  return "\"" + text + "\"";
}

// Start of the digits of a number token: a leading '+' is allowed (the
// parsers below take only '-'), but not "+-".
const char* numberStart(const std::string& token)
{
  const char* first = token.data();
  if (token.size() > 1 && first[0] == '+' && first[1] != '-')
  {
    ++first;
  }
  return first;
}

bool parseInteger(const std::string& token, long long& value)
{
  const char* last = token.data() + token.size();
  const auto result = std::from_chars(numberStart(token), last, value);
  return result.ec == std::errc() && result.ptr == last;
}

// Decimal or scientific notation, independent of the process locale.
bool parseReal(const std::string& token, double& value)
{
  const char* last = token.data() + token.size();
  const auto result = std::from_chars(numberStart(token), last, value);
  return result.ec == std::errc() && result.ptr == last;
}

// Splits the file into tokens separated by blanks, skipping '#' comments.
class TokenStream
{
public:
  enum Result
  {
    Token,
    End,
    TooLong
  };

  explicit TokenStream(std::istream& in)
    : Buffer(in.rdbuf())
  {
  }

  Result Next(std::string& token)
  {
    typedef std::char_traits<char> traits;
    token.clear();
    int c = this->Buffer->sbumpc();
    for (;;)
    {
      if (c == traits::eof())
      {
        return End;
      }
      if (c == '#')
      {
        c = this->SkipComment();
      }
      else if (isBlank(c))
      {
        c = this->Buffer->sbumpc();
      }
      else
      {
        break;
      }
    }
    while (c != traits::eof() && !isBlank(c) && c != '#')
    {
      if (token.size() == longestToken)
      {
        return TooLong;
      }
      token.push_back(static_cast<char>(c));
      c = this->Buffer->sbumpc();
    }
    if (c == '#')
    {
      this->SkipComment();
    }
    return Token;
  }

private:
  // Consumes the rest of a comment line; returns the character after it.
  int SkipComment()
  {
    typedef std::char_traits<char> traits;
    int c = this->Buffer->sbumpc();
    while (c != traits::eof() && c != '\n')
    {
      c = this->Buffer->sbumpc();
    }
    return c;
  }

  std::streambuf* Buffer;
};

// A description that does not depend on the position in the file.
auto fixed(const char* text)
{
  return [text]() { return std::string(text); };
}

// Reads the records of one OFF file into points and polygons, stopping at the
// first fault, which it describes in Fault.
class OFFParser
{
public:
  OFFParser(std::istream& in, std::uintmax_t fileSize)
    : Tokens(in)
    , FileSize(fileSize)
  {
  }

  bool Read(bool infoOnCells, vtkPoints* points, vtkCellArray* polys)
  {
    if (this->Tokens.Next(this->Token) != TokenStream::Token)
    {
      this->Fault = "it holds no header word";
      return false;
    }
    long long numberOfVertices = 0;
    long long numberOfFaces = 0;
    long long numberOfEdges = 0;
    if (!this->ReadCount(fixed("the number of vertices"), numberOfVertices) ||
      !this->ReadCount(fixed("the number of faces"), numberOfFaces) ||
      !this->ReadInteger(fixed("the number of edges"), numberOfEdges))
    {
      return false;
    }

    const auto reserve = [this](long long count, std::uintmax_t smallestRecord) {
      const std::uintmax_t fits = this->FileSize / smallestRecord;
      return static_cast<vtkIdType>(std::min(static_cast<std::uintmax_t>(count), fits));
    };
    points->SetDataTypeToFloat();
    points->Allocate(reserve(numberOfVertices, smallestVertexRecord));
    polys->AllocateEstimate(reserve(numberOfFaces, smallestFaceRecord), 3);

    for (long long v = 0; v < numberOfVertices; ++v)
    {
      float coordinates[3];
      for (int axis = 0; axis < 3; ++axis)
      {
        const auto what = [axis, v]() {
          return "coordinate " + std::to_string(axis) + " of vertex " + std::to_string(v);
        };
        if (!this->ReadCoordinate(what, coordinates[axis]))
        {
          return false;
        }
      }
      points->InsertNextPoint(coordinates);
    }

    std::vector<vtkIdType> ids;
    for (long long f = 0; f < numberOfFaces; ++f)
    {
      const auto face = [f]() { return "face " + std::to_string(f); };
      long long count = 0;
      if (!this->ReadInteger([&face]() { return "the vertex count of " + face(); }, count))
      {
        return false;
      }
      if (count < 3)
      {
        this->Fault =
          face() + " has " + std::to_string(count) + " vertices; a face needs at least 3";
        return false;
      }
      // The ids are stored as they are read: the count alone reserves nothing.
      ids.clear();
      for (long long k = 0; k < count; ++k)
      {
        long long id = 0;
        const auto what = [&face, k]() { return "vertex " + std::to_string(k) + " of " + face(); };
        if (!this->ReadInteger(what, id))
        {
          return false;
        }
        if (id < 0 || id >= numberOfVertices)
        {
          this->Fault = face() + " names vertex " + std::to_string(id) + ", but the file has " +
            std::to_string(numberOfVertices) + " vertices";
          return false;
        }
        ids.push_back(static_cast<vtkIdType>(id));
      }
      if (infoOnCells)
      {
        for (int k = 0; k < 4; ++k)
        {
          double ignored = 0.0;
          const auto what = [&face, k]() {
            return "value " + std::to_string(k) + " of the four after " + face();
          };
          if (!this->ReadReal(what, ignored))
          {
            return false;
          }
        }
      }
      polys->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
    }
    return true;
  }

  const std::string& GetFault() const { return this->Fault; }

private:
  // Each reader takes a callable that names the value read, called only to
  // word a fault, so that valid files build no description strings.
  template <typename Describe>
  bool ReadToken(const Describe& what)
  {
    switch (this->Tokens.Next(this->Token))
    {
      case TokenStream::Token:
        return true;
      case TokenStream::End:
        this->Fault = "it ends before " + what();
        return false;
      case TokenStream::TooLong:
        break;
    }
    this->Fault = what() + " is longer than " + std::to_string(longestToken) + " characters";
    return false;
  }

  template <typename Describe>
  bool ReadInteger(const Describe& what, long long& value)
  {
    if (!this->ReadToken(what))
    {
      return false;
    }
    if (!parseInteger(this->Token, value))
    {
      this->Fault = what() + " is not a whole number in range: " + shown(this->Token);
      return false;
    }
    return true;
  }

  template <typename Describe>
  bool ReadCount(const Describe& what, long long& value)
  {
    if (!this->ReadInteger(what, value))
    {
      return false;
    }
    if (value < 0 || value > largestCount)
    {
      this->Fault = what() + " is " + std::to_string(value) + ", outside 0 to " +
        std::to_string(largestCount);
      return false;
    }
    return true;
  }

  template <typename Describe>
  bool ReadReal(const Describe& what, double& value)
  {
    if (!this->ReadToken(what))
    {
      return false;
    }
    if (!parseReal(this->Token, value))
    {
      this->Fault = what() + " is not a number in range: " + shown(this->Token);
      return false;
    }
    return true;
  }

  template <typename Describe>
  bool ReadCoordinate(const Describe& what, float& value)
  {
    double real = 0.0;
    if (!this->ReadReal(what, real))
    {
      return false;
    }
    if (!std::isfinite(real) || std::fabs(real) > FLT_MAX)
    {
      this->Fault = what() + " is not a finite single-precision number: " + shown(this->Token);
      return false;
    }
    value = static_cast<float>(real);
    return true;
  }

  TokenStream Tokens;
  std::uintmax_t FileSize;
  std::string Token;
  std::string Fault;
};
}

vtkOFFReader::vtkOFFReader()
  : InfoOnCells(0)
{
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
  output->Initialize();
  this->SetErrorCode(vtkErrorCode::NoError);

  const std::string name = this->FileName ? this->FileName : "";
  vtkNew<vtkPoints> points;
  vtkNew<vtkCellArray> polys;

  // A directory opens like a file on some systems but holds no text.
  std::error_code status;
  std::ifstream file;
  if (!name.empty() && !std::filesystem::is_directory(name, status))
  {
    file.open(name);
  }
  if (!file.is_open())
  {
    lorandix::printError("The file " + name + "was not opened\n");
    this->SetErrorCode(vtkErrorCode::CannotOpenFileError);
    output->SetPoints(points);
    output->SetPolys(polys);
    return 1;
  }

  // An unknown size (a pipe, a device) only means nothing is reserved ahead.
  std::uintmax_t fileSize = std::filesystem::file_size(name, status);
  if (status)
  {
    fileSize = 0;
  }

  OFFParser parser(file, fileSize);
  if (parser.Read(this->InfoOnCells != 0, points, polys))
  {
    output->SetPoints(points);
    output->SetPolys(polys);
    return 1;
  }

  lorandix::printError(
    "The file " + name + " is not a valid OFF file: " + parser.GetFault() + "\n");
  this->SetErrorCode(vtkErrorCode::FileFormatError);
  vtkNew<vtkPoints> noPoints;
  vtkNew<vtkCellArray> noPolys;
  output->SetPoints(noPoints);
  output->SetPolys(noPolys);
  return 1;
}
