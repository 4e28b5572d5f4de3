// The picture options that extract and average share: --colours,
// --deinterlace, --square-pixels.
#pragma once

#include "extract/StillOptions.h"

namespace CLI {
class App;
}

void AddStillOptions(CLI::App* cmd, StillOptions& still);
