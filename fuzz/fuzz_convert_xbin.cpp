// The XBin reader on any bytes (sizes, flags, palettes, fonts, compressed
// runs), and what it read written as XBin and read again.
#include "convert/pc_screen.h"
#include "fuzz/convert_fuzz.h"

using namespace tilvero::convert;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tilvero::fuzzing::fuzzScreenReader(
        data, size, tilvero::CellColourModel::Pc, readXBin,
        [](const tilvero::Screen& s) { return writeXBin(s, {}); }, [](const tilvero::Screen& s) { return s; });
    return 0;
}
