#include "IsoSurface.inl"
#include "Octree.inl"

namespace poisson
{
// The reconstruction uses the quadratic B-spline basis only.
template class Octree<2>;
template class IsoSurfaceExtractor<2>;
}
