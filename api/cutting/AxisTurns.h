#ifndef LORANDIX_AXISTURNS_H
#define LORANDIX_AXISTURNS_H

#include "Tessarq.h"

#include <string>

namespace lorandix
{
// The cut functions orient their curve around +Y. A surface seen from another
// axis is turned by quarter or half turns, which move coordinates without
// rounding, so that axis points along +Y, cut, and turned back.

/** True for "+x", "-x", "+y", "-y", "+z" and "-z". */
bool isAxisName(const std::string& axis);

/** Turns points and normals rigidly so that the named axis points along +Y. */
void turnAxisToPlusY(Tessarq& record, const std::string& axis);

/** Undoes turnAxisToPlusY with the same axis. */
void turnPlusYToAxis(Tessarq& record, const std::string& axis);
}

#endif
