// The BIN reader on any bytes, with or without a SAUCE record and its width,
// and what it read written as BIN (80 columns, a narrower screen filled up
// with blank cells) and read again.
#include "convert/pc_screen.h"
#include "fuzz/convert_fuzz.h"

using namespace tilvero::convert;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tilvero::fuzzing::fuzzScreenReader(
        data, size, tilvero::CellColourModel::Pc, readPcBin,
        [](const tilvero::Screen& s) { return writePcBin(s, {}); },
        [](const tilvero::Screen& s) {
            tilvero::Screen wide = s;
            wide.columns = 80;
            wide.codes.assign(80u * static_cast<std::size_t>(s.rows), 0x20);
            wide.colours.assign(wide.codes.size(), 0x07);
            for (int y = 0; y < s.rows; ++y)
                for (int x = 0; x < s.columns; ++x) {
                    const auto from = static_cast<std::size_t>(y * s.columns + x), to = static_cast<std::size_t>(y * 80 + x);
                    wide.codes[to] = s.codes[from];
                    wide.colours[to] = s.colours[from];
                }
            return wide;
        });
    return 0;
}
