#ifndef LORANDIX_MESHFILETEXT_H
#define LORANDIX_MESHFILETEXT_H

// What the readers of mesh files share: a cursor through the bytes of a whole
// file held in memory (lines, words, binary blocks; no step runs past the
// end), and the checked conversions of its words to numbers. Internal to the
// readers.

#include "MeshFileReaders.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace lorandix
{
namespace filetext
{
inline bool isBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

inline bool startsWith(std::string_view text, std::string_view prefix)
{
  return text.substr(0, prefix.size()) == prefix;
}

inline std::string quoted(std::string_view word)
{
  return "'" + std::string(word.substr(0, 40)) + "'";
}

// The digits of a number word: a leading '+' is allowed (the conversions take
// only '-'), but not "+-".
inline std::string_view withoutPlusSign(std::string_view word)
{
  if (word.size() > 1 && word[0] == '+' && word[1] != '-')
  {
    word.remove_prefix(1);
  }
  return word;
}

// Decimal or scientific notation, independent of the process's locale.
inline bool toDouble(std::string_view word, double& value)
{
  word = withoutPlusSign(word);
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error == std::errc() && end == word.data() + word.size() && !word.empty();
}

inline bool toInteger(std::string_view word, std::int64_t& value)
{
  word = withoutPlusSign(word);
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error == std::errc() && end == word.data() + word.size() && !word.empty();
}

// Reads through the bytes of a file: lines, blank-separated words, or raw
// binary blocks; every step stops at the end of the bytes.
class Cursor
{
public:
  explicit Cursor(std::string_view bytes, std::size_t position = 0)
    : Bytes(bytes)
    , Position(std::min(position, bytes.size()))
  {
  }

  bool atEnd() const { return this->Position >= this->Bytes.size(); }
  std::size_t remaining() const { return this->Bytes.size() - this->Position; }
  std::size_t lineNumber() const { return this->Line; }

  // The next line without its end-of-line characters.
  bool nextLine(std::string_view& line)
  {
    if (this->atEnd())
    {
      return false;
    }
    const std::size_t end = this->Bytes.find('\n', this->Position);
    const std::size_t stop = end == std::string_view::npos ? this->Bytes.size() : end;
    line = this->Bytes.substr(this->Position, stop - this->Position);
    while (!line.empty() && line.back() == '\r')
    {
      line.remove_suffix(1);
    }
    this->Position = end == std::string_view::npos ? this->Bytes.size() : end + 1;
    ++this->Line;
    return true;
  }

  // The next line that holds more than blanks and a comment after `comment`.
  bool nextContentLine(std::string_view& line, char comment)
  {
    while (this->nextLine(line))
    {
      line = line.substr(0, line.find(comment));
      if (std::any_of(line.begin(), line.end(), [](char c) { return !isBlank(c); }))
      {
        return true;
      }
    }
    return false;
  }

  // The next word, across lines.
  bool nextWord(std::string_view& word)
  {
    this->skipBlanks();
    const std::size_t begin = this->Position;
    while (!this->atEnd() && !isBlank(this->Bytes[this->Position]))
    {
      ++this->Position;
    }
    word = this->Bytes.substr(begin, this->Position - begin);
    return !word.empty();
  }

  // The next word, across lines, skipping comments from `comment` to the end
  // of their line; a comment also ends the word before it.
  bool nextToken(std::string_view& word, char comment)
  {
    for (;;)
    {
      this->skipBlanks();
      if (this->atEnd() || this->Bytes[this->Position] != comment)
      {
        break;
      }
      this->skipPast('\n');
    }
    const std::size_t begin = this->Position;
    while (!this->atEnd() && !isBlank(this->Bytes[this->Position]) &&
      this->Bytes[this->Position] != comment)
    {
      ++this->Position;
    }
    word = this->Bytes.substr(begin, this->Position - begin);
    return !word.empty();
  }

  // The rest of the current line, up to a comment from `comment`; the cursor
  // moves to the next line.
  std::string_view restOfLine(char comment)
  {
    const std::size_t begin = this->Position;
    this->skipPast('\n');
    const std::string_view rest = this->Bytes.substr(begin, this->Position - begin);
    return rest.substr(0, rest.find(comment));
  }

  // The next `size` bytes, or nullptr when fewer are left.
  const char* block(std::size_t size)
  {
    if (size > this->remaining())
    {
      return nullptr;
    }
    const char* data = this->Bytes.data() + this->Position;
    this->Position += size;
    return data;
  }

private:
  void skipBlanks()
  {
    while (!this->atEnd() && isBlank(this->Bytes[this->Position]))
    {
      this->Line += this->Bytes[this->Position] == '\n' ? 1 : 0;
      ++this->Position;
    }
  }

  // Moves just past the next `stop` character, or to the end.
  void skipPast(char stop)
  {
    const std::size_t found = this->Bytes.find(stop, this->Position);
    this->Position = found == std::string_view::npos ? this->Bytes.size() : found + 1;
    this->Line += found == std::string_view::npos || stop != '\n' ? 0 : 1;
  }

  std::string_view Bytes;
  std::size_t Position;
  std::size_t Line = 0;
};

// Splits a line into its blank-separated words.
inline std::vector<std::string_view> wordsOf(std::string_view line)
{
  std::vector<std::string_view> words;
  Cursor cursor(line);
  std::string_view word;
  while (cursor.nextWord(word))
  {
    words.push_back(word);
  }
  return words;
}

inline bool readPoint(const std::vector<std::string_view>& words, std::size_t first,
  std::array<double, 3>& point)
{
  if (words.size() < first + 3)
  {
    return false;
  }
  for (std::size_t k = 0; k < 3; ++k)
  {
    if (!toDouble(words[first + k], point[k]))
    {
      return false;
    }
  }
  return true;
}

inline constexpr bool hostIsBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// A number stored in `sizeof(T)` bytes of the given byte order.
template <typename T>
T loadNumber(const char* data, bool bigEndian)
{
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, data, sizeof(T));
  if (bigEndian != hostIsBigEndian)
  {
    std::reverse(bytes, bytes + sizeof(T));
  }
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// Reserves room for `count` items, never more than the bytes left could hold.
template <typename Vector>
void reserveAtMost(Vector& items, std::int64_t count, std::size_t bytesLeft, std::size_t bytesEach)
{
  const std::size_t affordable = bytesLeft / std::max<std::size_t>(bytesEach, 1);
  items.reserve(std::min(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), affordable));
}

}
}

#endif
