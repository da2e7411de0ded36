// The drawing primitives clip to the picture, however far off they reach.
#include <gtest/gtest.h>

#include <climits>

#include "core/rgb_image.h"

namespace tilvero {
namespace {

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlack{0, 0, 0};

// Counts through pixel() over the picture's own coordinates, so a write that strayed past one edge
// and landed in another row would show as an extra pixel.
int countColour(const RgbImage& img, Rgb c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == c;
    return n;
}

TEST(RgbImage, PrimitivesClipToThePicture)
{
    struct Case {
        const char* what;
        void (*draw)(RgbImage&);
        int redPixels;
    };
    // Expected counts are what is left after clipping: the 4 x 4 fill at (-2,-2) keeps columns and
    // rows 0 and 1, so 4 pixels. A whole 16 x 16 outline is 4 * 16 - 4 = 60. Moved to (8,8) only
    // its top and left edges stay inside, 8 + 8 - 1 = 15.
    const Case cases[] = {
        {"fill inside", [](RgbImage& i) { i.fill(1, 1, 2, 3, kRed); }, 6},
        {"fill across the corner", [](RgbImage& i) { i.fill(-2, -2, 4, 4, kRed); }, 4},
        {"fill far away", [](RgbImage& i) { i.fill(INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX, kRed); }, 0},
        {"fill from far left", [](RgbImage& i) { i.fill(INT_MIN, 0, INT_MAX, 1, kRed); }, 0},
        {"outline 16x16 at the origin", [](RgbImage& i) { i.outline(0, 0, 16, 16, kRed); }, 60},
        {"outline half off", [](RgbImage& i) { i.outline(8, 8, 16, 16, kRed); }, 15},
        {"outline far away", [](RgbImage& i) { i.outline(INT_MAX - 3, INT_MAX - 3, 16, 16, kRed); }, 0},
        {"outline from far negative", [](RgbImage& i) { i.outline(INT_MIN, INT_MIN, 16, 16, kRed); }, 0},
        {"set pixel outside", [](RgbImage& i) { i.setPixel(16, 0, kRed); i.setPixel(-1, 3, kRed); }, 0},
        {"set pixel inside", [](RgbImage& i) { i.setPixel(15, 15, kRed); }, 1},
    };
    for (const Case& c : cases) {
        RgbImage img(16, 16);
        c.draw(img);
        EXPECT_EQ(countColour(img, kRed), c.redPixels) << c.what;
        // A new picture is black, so red and black together must make 16 * 16 = 256; a pixel of
        // any other colour would lower the sum.
        EXPECT_EQ(countColour(img, kRed) + countColour(img, kBlack), 256) << c.what;
    }
}

TEST(RgbImage, DrawAndCopyRectangles)
{
    RgbImage src(4, 4);
    src.setPixel(0, 0, kRed);
    src.setPixel(3, 3, Rgb{0, 0, 255});
    RgbImage dst(8, 8, Rgb{1, 1, 1});
    dst.drawImage(src, 6, 6);  // only its top-left 2 x 2 lands
    EXPECT_EQ(dst.pixel(6, 6), kRed);
    // The source's black pixel replaces the (1,1,1) background, so black is copied like any other
    // colour.
    EXPECT_EQ(dst.pixel(7, 7), kBlack);
    EXPECT_EQ(dst.pixel(5, 5), (Rgb{1, 1, 1}));
    // INT_MAX plus the source's width does not fit in an int, so clipping cannot rest on that
    // plain sum.
    dst.drawImage(src, INT_MAX, INT_MIN);
    dst.drawImage(src, -3, -3);  // its bottom-right pixel lands at (0, 0)
    EXPECT_EQ(dst.pixel(0, 0), (Rgb{0, 0, 255}));

    const RgbImage part = src.copyRect(3, 3, 2, 2);
    EXPECT_EQ(part.width(), 2);
    EXPECT_EQ(part.pixel(0, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(part.pixel(1, 1), kBlack);  // outside the source comes out black
    const RgbImage far = src.copyRect(INT_MAX - 1, INT_MAX - 1, 16, 16);
    // The copy keeps the requested 16 x 16 size even when no part of it overlaps the source.
    EXPECT_EQ(countColour(far, kBlack), 256);
    EXPECT_EQ(countColour(src.copyRect(INT_MIN, INT_MIN, 16, 16), kBlack), 256);
}

}  // namespace
}  // namespace tilvero
