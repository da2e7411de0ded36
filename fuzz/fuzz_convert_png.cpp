// The PNG reader (libpng) on any bytes, and the glyph sheet in what
// it decodes: see fuzzPictureReader.
#include "fuzz/convert_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tilvero::fuzzing::fuzzPictureReader(tilvero::convert::ImageType::Png, data, size);
    return 0;
}
