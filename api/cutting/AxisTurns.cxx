/*
 * Gives each of six axis names a fixed integer rotation matrix that carries that axis onto +Y. A
 * single static table serves both isAxisName and the turns, so they accept the same six names. The
 * inverse is the transpose, since each matrix is orthogonal with entries 0 and ±1. Points and
 * normals are rotated alike, in place, and at throws std::out_of_range for any other name.
 */
#include "AxisTurns.h"

#include <map>

namespace lorandix
{
namespace
{
// Rows of the rotation matrix; entries are 0, 1 or -1.
typedef std::array<std::array<int, 3>, 3> Turn;

const std::map<std::string, Turn>& turnsToPlusY()
{
  // For example, "+x" sends (1, 0, 0) to (0, 1, 0), and "-z" sends (0, 0, -1) to (0, 1, 0).
  static const std::map<std::string, Turn> turns = {
    { "+x", Turn{ { { 0, -1, 0 }, { 1, 0, 0 }, { 0, 0, 1 } } } },
    { "-x", Turn{ { { 0, 1, 0 }, { -1, 0, 0 }, { 0, 0, 1 } } } },
    { "+y", Turn{ { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } } },
    { "-y", Turn{ { { -1, 0, 0 }, { 0, -1, 0 }, { 0, 0, 1 } } } },
    { "+z", Turn{ { { 1, 0, 0 }, { 0, 0, 1 }, { 0, -1, 0 } } } },
    { "-z", Turn{ { { 1, 0, 0 }, { 0, 0, -1 }, { 0, 1, 0 } } } },
  };
  return turns;
}

Turn transposed(const Turn& turn)
{
  Turn t;
  for (int r = 0; r < 3; ++r)
  {
    for (int c = 0; c < 3; ++c)
    {
      t[r][c] = turn[c][r];
    }
  }
  return t;
}

void apply(const Turn& turn, std::vector<std::array<float, 3>>& vectors)
{
  for (std::array<float, 3>& v : vectors)
  {
    // The old vector is kept because v is overwritten row by row; without it, row 1 would read the
    // new x.
    const std::array<float, 3> old = v;
    for (int r = 0; r < 3; ++r)
    {
      v[r] = turn[r][0] * old[0] + turn[r][1] * old[1] + turn[r][2] * old[2];
    }
  }
}

void applyToRecord(const Turn& turn, Tessarq& record)
{
  apply(turn, record.points);
  apply(turn, record.normals);
}
}

bool isAxisName(const std::string& axis)
{
  return turnsToPlusY().count(axis) == 1;
}

void turnAxisToPlusY(Tessarq& record, const std::string& axis)
{
  applyToRecord(turnsToPlusY().at(axis), record);
}

void turnPlusYToAxis(Tessarq& record, const std::string& axis)
{
  // For these rotations the transpose is the inverse, so the same axis undoes turnAxisToPlusY
  // exactly.
  applyToRecord(transposed(turnsToPlusY().at(axis)), record);
}
}
