// The machines' palettes as the four-colour views use them.
#include <gtest/gtest.h>

#include <set>

#include "core/char_view.h"

namespace tilvero {
namespace {

// The computed Atari colours: hue 0 a grey scale from black to white, the
// odd values the same as the even ones below them, 128 colours in all, and
// the hues of the machine's start colours where the machine shows them.
TEST(MachinePalettes, AtariColoursFollowHueAndLuminance)
{
    const auto palette = machinePalette(Machine::Atari);
    ASSERT_EQ(palette.size(), 256u);
    EXPECT_EQ(palette[0x00], (Rgb{0, 0, 0}));
    EXPECT_EQ(palette[0x0E], (Rgb{255, 255, 255}));
    std::set<std::tuple<int, int, int>> distinct;
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(palette[v], palette[v & 0xFE]) << v;
        distinct.insert({palette[v].r, palette[v].g, palette[v].b});
        if (v < 16) {
            EXPECT_TRUE(palette[v].r == palette[v].g && palette[v].g == palette[v].b) << v;
        }
        if ((v & 0x0E) != 0) {
            EXPECT_GT(palette[v].r + palette[v].g + palette[v].b,
                      palette[v - 2].r + palette[v - 2].g + palette[v - 2].b) << v;
        }
    }
    EXPECT_EQ(distinct.size(), 128u);
    const Rgb orange = palette[0x28], green = palette[0xCA], blue = palette[0x94], red = palette[0x46];
    EXPECT_TRUE(orange.r > orange.g && orange.g > orange.b);
    EXPECT_TRUE(green.g > green.r && green.g > green.b);
    EXPECT_TRUE(blue.b > blue.r && blue.b > blue.g);
    EXPECT_TRUE(red.r > red.g && red.r > red.b);
}

TEST(MachinePalettes, StartColoursAreTheMachinesOwn)
{
    // The C64 after power-on: $D021 blue, $D022 white, $D023 red; pair 11 yellow.
    const ViewColours c64 = startColours(CharView::C64Multicolour);
    EXPECT_EQ(c64.colour[0], (Rgb{0x35, 0x28, 0x79}));
    EXPECT_EQ(c64.colour[1], (Rgb{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(c64.colour[2], (Rgb{0x68, 0x37, 0x2B}));
    EXPECT_EQ(c64.colour[3], (Rgb{0xB8, 0xC7, 0x6F}));
    // The Atari OS's COLOR4, COLOR0..COLOR3.
    const ViewColours antic = startColours(CharView::Antic4);
    const auto atari = machinePalette(Machine::Atari);
    const int registers[] = {0x00, 0x28, 0xCA, 0x94, 0x46};
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ(antic.colour[slot], atari[registers[slot]]) << slot;
    EXPECT_EQ(startColours(CharView::Antic5), (ViewColours{CharView::Antic5, antic.colour}));
}

}  // namespace
}  // namespace tilvero
