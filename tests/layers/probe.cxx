// Compiled with the include directories of one layer only: it compiles when
// the layer may use LORANDIX_PROBE_HEADER and fails when the header is not
// visible from there.
#include LORANDIX_PROBE_HEADER
