// The GIF reader (giflib) on any bytes, and the glyph sheet in what it
// decodes: see fuzzPictureReader.
#include "fuzz/convert_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tilvero::fuzzing::fuzzPictureReader(tilvero::convert::ImageType::Gif, data, size);
    return 0;
}
