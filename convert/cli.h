// The command line of tilvero-convert: one call runs a whole conversion.
#pragma once

namespace tilvero::convert {

// 0 on success, 1 for bad input or a failed write, 2 for a usage error.
int runConverter(int argc, char** argv);

}  // namespace tilvero::convert
