#ifndef LORANDIX_TESSARQ_H
#define LORANDIX_TESSARQ_H

#include <array>
#include <cstdint>
#include <vector>

/**
 * Plain triangle-mesh record exchanged with the host.
 *
 * The index of an entry of `points` is the vertex index. `normals` is either
 * empty or holds exactly one normal per point, at the same index. Each entry
 * of `faces` holds three zero-based indices into `points`, in the triangle's
 * orientation order. Coordinates are in the host's unit; nothing scales them.
 *
 * The host creates, owns and destroys records; the library only reads them or
 * overwrites them entirely through a reference.
 */
class Tessarq
{
public:
  std::vector<std::array<float, 3>> points;
  std::vector<std::array<float, 3>> normals;
  std::vector<std::array<std::int32_t, 3>> faces;
};

#endif
