// For the test suites and benchmarks of a build tree only: they do not
// stand beside the programs, so the build's IFO helper is named to them in
// the environment (DvdIfoHelper.h), which the programs they start inherit.
// A helper named there already is kept.
#include <cstdlib>

namespace {

const bool g_named = [] { return setenv("FRAMVESTA_DVDIFO_HELPER", FRAMVESTA_DVDIFO_BUILT, 0) == 0; }();

}  // namespace
