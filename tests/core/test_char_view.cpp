// The machines' palettes as the four-colour views use them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/char_view.h"

namespace tilvero {
namespace {

// The palette files as the emulators' models give them: one colour a line,
// its index, then RRGGBB (the C64's) or R G B (the Atari's).
std::vector<Rgb> paletteFile(const std::string& name)
{
    std::ifstream in(std::string(TILVERO_SOURCE_DIR) + "/data/palettes/" + name);
    EXPECT_TRUE(in) << name;
    std::vector<Rgb> colours;
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::size_t index = 0;
        std::string first;
        if (!(fields >> index >> first))
            continue;
        unsigned r = 0, g = 0, b = 0;
        if (first.size() == 6) {
            const unsigned long rgb = std::stoul(first, nullptr, 16);
            r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        } else {
            r = static_cast<unsigned>(std::stoul(first));
            EXPECT_TRUE(fields >> g >> b) << name << ": " << line;
        }
        EXPECT_EQ(index, colours.size()) << name << ": " << line;
        colours.push_back({static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)});
    }
    return colours;
}

// Each machine's table is its file, entry for entry; the Atari's text modes
// see the even entries, so a slot takes only those.
TEST(MachinePalettes, TablesAreThePaletteFiles)
{
    const struct {
        Machine machine;
        std::string file;
        std::size_t size;
    } palettes[] = {
        {Machine::C64, "c64-pepto-pal.txt", 16},
        {Machine::Atari, "atari-ntsc-atari800-default.txt", 256},
    };
    for (const auto& p : palettes) {
        const std::vector<Rgb> file = paletteFile(p.file);
        ASSERT_EQ(file.size(), p.size) << p.file;
        const auto table = machinePalette(p.machine);
        ASSERT_EQ(table.size(), p.size) << p.file;
        for (std::size_t i = 0; i < p.size; ++i)
            EXPECT_EQ(table[i], file[i]) << p.file << " entry " << i;
    }
    for (int entry = 0; entry < 256; ++entry)
        EXPECT_EQ(slotTakesEntry(Machine::Atari, 0, entry), entry % 2 == 0) << entry;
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
