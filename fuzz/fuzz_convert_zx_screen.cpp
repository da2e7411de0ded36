// The ZX Spectrum's screen readers on any bytes: byte 0 bit 0 chooses the
// tape reader over SCREEN$, the rest is the file. A screen read must be
// 32 x 24 cells with a colour each; where its cells fit 256 glyphs it is
// written again as the same display file, and a tape written of it reads
// back the same cells, colours and charset.
#include "convert/zx_screen.h"
#include "fuzz/convert_fuzz.h"

using namespace tilvero;
using namespace tilvero::convert;
using tilvero::fuzzing::convertFault;
using tilvero::fuzzing::readsOrRefuses;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool tape = data[0] & 1;
    const ByteSpan file(data + 1, size - 1);
    ScreenRead read;
    if (!readsOrRefuses([&] { read = tape ? readTap(file) : readScr(file); }))
        return 0;
    if (!read.cells || read.cells->columns != kZxColumns || read.cells->rows != kZxRows ||
        read.cells->cells.size() != 768 || read.screen.colours.size() != 768 ||
        read.screen.model != CellColourModel::Spectrum)
        convertFault("a screen read is not 32x24 cells with a colour each");
    PictureImport im;
    try {
        im = importExact(*read.cells, 0, kGlyphCount);
    } catch (const TooManyCells&) {
        return 0;
    }
    Screen screen = read.screen;
    screen.charset = im.charset;
    screen.codes = im.codes;
    const Bytes display = writeScr(screen, {});
    if (!tape && !std::equal(display.begin(), display.end(), file.begin(), file.end()))
        convertFault("a SCREEN$ read does not write back as the same bytes");
    const ScreenRead again = readTap(writeTap(screen, {"fuzz"}));
    if (again.cells->cells != read.cells->cells || again.screen.colours != read.screen.colours ||
        !again.hasCharset || again.screen.charset != screen.charset)
        convertFault("a tape written does not read back as its screen");
    return 0;
}
