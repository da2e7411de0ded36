// The charset picture written as a 24-bit BMP file.
#include "tests/files/test_file_ops_fixture.h"

#include "core/rgb_image.h"

namespace tilvero::testing {
namespace {

// Reads a little-endian number by starting at its last byte, so the byte at offset at is shifted
// in last and ends up lowest. The file size bytes 36 00 03 00 become 0x30036, that is 196662.
std::uint32_t field(const Bytes& b, std::size_t at, int size)
{
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | b.at(at + i);
    return v;
}

// Every pixel different: red is the column, green the row.
RgbImage distinctPicture()
{
    // Red and green alone tell any two pixels apart because both coordinates fit in a byte. Blue
    // mixes them and is cut to eight bits: x 1, y 100 gives 1 ^ 300 = 301, stored as 45.
    RgbImage image(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            image.setPixel(x, y, Rgb{std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ (y * 3))});
    return image;
}

TEST_F(FileOpsTest, CharsetImageIsAByteExactBottomUpBmp)
{
    // The chosen name has no extension, yet the test reads set.bmp, so the save has to append it.
    chooseFile(file("set"));
    const RgbImage picture = distinctPicture();

    saveCharsetImage(state, host, picture);

    ASSERT_EQ(host.saveRequests.size(), 1u);
    EXPECT_EQ(host.saveRequests[0].title, "Please choose file to save");
    EXPECT_EQ(host.saveRequests[0].defaultPath, dir);
    EXPECT_EQ(host.saveRequests[0].patterns, ".bmp");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(state.lastDirectory, dir);

    const Bytes bmp = readBytes(file("set.bmp"));
    // 54 header bytes plus 256 * 256 * 3 pixel bytes. A wrong size ends the test here, before the
    // pixel loop indexes the data without bounds checks.
    ASSERT_EQ(bmp.size(), 196662u);
    struct Field {
        std::size_t at;
        int size;
        std::uint32_t value;
        const char* name;
    };
    for (const Field f : {Field{0, 1, 0x42, "B"}, Field{1, 1, 0x4D, "M"}, Field{2, 4, 196662, "file size"},
                          Field{6, 2, 0, "reserved 1"}, Field{8, 2, 0, "reserved 2"}, Field{10, 4, 54, "data offset"},
                          Field{14, 4, 40, "info size"}, Field{18, 4, 256, "width"}, Field{22, 4, 256, "height"},
                          Field{26, 2, 1, "planes"}, Field{28, 2, 24, "bits"}, Field{30, 4, 0, "compression"},
                          Field{34, 4, 196608, "image size"}, Field{38, 4, 0, "x resolution"},
                          Field{42, 4, 0, "y resolution"}, Field{46, 4, 0, "colours used"},
                          Field{50, 4, 0, "colours important"}})
        EXPECT_EQ(field(bmp, f.at, f.size), f.value) << f.name;

    for (int fileRow = 0; fileRow < 256; ++fileRow) {
        const int y = 255 - fileRow;
        for (int x = 0; x < 256; ++x) {
            // A row takes 3 * 256 = 768 bytes, already a multiple of four, so BMP needs no
            // padding. File row 1, x 2 starts at 54 + 768 + 6 = 828 and holds pixel (2, 254).
            const std::size_t at = 54 + 768 * fileRow + 3 * x;
            const Rgb c = picture.pixel(x, y);
            ASSERT_EQ((Bytes{bmp[at], bmp[at + 1], bmp[at + 2]}), (Bytes{c.b, c.g, c.r})) << x << "," << y;
        }
    }
}

TEST_F(FileOpsTest, CharsetImageNameKeepsACapitalExtension)
{
    // Two answers are queued, one for each save below. A.BMP already ends in the extension despite
    // its case, while b.fnt gets .bmp added behind its own.
    chooseFile(file("A.BMP"));
    chooseFile(file("b.fnt"));
    saveCharsetImage(state, host, distinctPicture());
    saveCharsetImage(state, host, distinctPicture());
    EXPECT_EQ(listing(), (std::set<std::string>{"A.BMP", "b.fnt.bmp"}));
}

TEST_F(FileOpsTest, CancelledImageSaveChangesNothing)
{
    // No file is chosen in this test, which stands for a cancelled requester. The request is still
    // counted, but the directory must keep this value.
    state.lastDirectory = "/before/";
    saveCharsetImage(state, host, distinctPicture());
    EXPECT_EQ(host.saveRequests.size(), 1u);
    EXPECT_EQ(state.lastDirectory, "/before/");
    EXPECT_TRUE(listing().empty());
}

}  // namespace
}  // namespace tilvero::testing
