// The BDF reader on any text, and what it read written as BDF and read again.
#include "fuzz/convert_fuzz.h"

using namespace tilvero::convert;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tilvero::fuzzing::fuzzFontReader(data, size, readBdf, [](const tilvero::CharsetBuffer& glyphs) {
        const std::string text = writeBdf(glyphs, "fuzz");
        return Bytes(text.begin(), text.end());
    });
    return 0;
}
