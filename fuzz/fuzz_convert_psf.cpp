// The PSF reader on any bytes, plain or gzip-compressed (inflated through
// zlib up to the PSF limit), and what it read written as a .psf.gz and read again.
#include "fuzz/convert_fuzz.h"

using namespace tilvero::convert;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tilvero::fuzzing::fuzzFontReader(data, size, readPsf, [](const tilvero::CharsetBuffer& glyphs) {
        return gzipBytes(writePsf(glyphs, 1, nullptr));
    });
    return 0;
}
