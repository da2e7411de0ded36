// The ANSI reader on any bytes (escapes of any length and parameters, moves
// past every edge, endless lines, SAUCE records), and what it read written
// as ANSI with a SAUCE record of its width and read again.
#include "convert/pc_screen.h"
#include "fuzz/convert_fuzz.h"

using namespace tilvero::convert;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tilvero::fuzzing::fuzzScreenReader(
        data, size, tilvero::CellColourModel::Pc, readAnsi,
        [](const tilvero::Screen& s) {
            PcScreenWriting writing;
            writing.sauce.emplace();
            return writeAnsi(s, writing);
        },
        [](const tilvero::Screen& s) { return s; });
    return 0;
}
