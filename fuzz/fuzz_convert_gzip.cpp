// gunzip on any bytes with a limit, as a .psf.gz is read: it stops at the
// limit and says so, or gives bytes, or refuses; and any bytes up to the
// limit come back from gzip. Byte 0 sets the limit (times 256 bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/convert_fuzz.h"

using namespace tilvero;
using namespace tilvero::convert;
using namespace tilvero::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t limit = std::size_t{data[0]} * 256;
    const ByteSpan file(data + 1, size - 1);
    bool overflow = false;
    Bytes out;
    if (readsOrRefuses([&] { out = gunzipBytes(file, limit, overflow); }) && out.size() > limit)
        convertFault("inflated past the limit: " + std::to_string(out.size()) + " of " + std::to_string(limit));
    if (overflow && out.size() != limit)
        convertFault("an overflow that did not fill the limit");

    if (file.size() <= kMaxPsfBytes) {
        bool again = false;
        const Bytes packed = gzipBytes(file);
        const Bytes round = gunzipBytes(packed, kMaxPsfBytes, again);
        if (again || round.size() != file.size() || !std::equal(round.begin(), round.end(), file.begin()))
            convertFault("gzip and gunzip do not give the bytes back");
    }
    return 0;
}
