// tilvero-convert --compact through the real binary: a worked example byte
// for byte with its --verbose line; random charsets and maps whose pictures,
// drawn by the converter before and after and compared by ImageMagick, are
// the same, with no duplicate or unused glyph left; the mistakes in the
// command line and the bad input it refuses.
#include <algorithm>
#include <random>
#include <set>

#include "tests/convert/convert_support.h"

namespace tilvero::testing {
namespace {

using Glyph = std::array<std::uint8_t, 8>;

// Returns glyph g as a value of its own, which can be compared with == and kept in a std::set. A
// glyph is eight bytes, so glyph 3 starts at byte 24; the font must hold at least 8 * (g + 1)
// bytes.
Glyph glyphAt(const Bytes& font, int g)
{
    Glyph out{};
    std::copy_n(font.begin() + 8 * g, 8, out.begin());
    return out;
}

// Adds to the scratch fixture a picture comparison made by a program other than the converter, so
// the code that drew two pictures is not the code that declares them equal.
class Compact : public ScratchTest {
protected:
    // ImageMagick's compare: the number of pixels that differ.
    std::string differingPixels(const std::string& a, const std::string& b) const
    {
        // The command name depends on the installation: magick where the shell finds it, otherwise
        // the separately named im6 program. The check runs again on every call and prints nothing.
        const std::string compare =
            std::system("command -v magick >/dev/null 2>&1") == 0 ? "magick compare" : "compare-im6.q16";
        // The metric is printed on standard error, hence the 2>&1, and null: discards the
        // difference image. The result is text, so a caller expecting "0" also fails when compare
        // prints an error message instead of a count.
        return sh(compare + " -metric AE " + a + " " + b + " null: 2>&1").out;
    }
};

// 0 empty, 1 A, 2 B, 3 A again, 4 C, 5 B again, the rest empty; the map
// 3 5 4 4 1 5 4 shows A, B, C in that order.
TEST_F(Compact, AWorkedExampleByteForByte)
{
    Bytes font(2048, 0);
    const Glyph a = {0x18, 0x24, 0x42, 0x7E, 0x42, 0x42, 0x42, 0}, b = {0x7C, 0x42, 0x7C, 0x42, 0x42, 0x42, 0x7C, 0},
                c = {0x3C, 0x42, 0x40, 0x40, 0x40, 0x42, 0x3C, 0};
    // Index 0 is a null pointer standing for the empty glyph, which the zeroed font already holds.
    // The loop below therefore has to start at 1, since it dereferences each pointer it reaches.
    const Glyph* glyphs[] = {nullptr, &a, &b, &a, &c, &b};
    for (int g = 1; g < 6; ++g)
        std::copy(glyphs[g]->begin(), glyphs[g]->end(), font.begin() + 8 * g);
    writeFileBytes(file("in.fnt"), font);
    writeFileBytes(file("in.map"), {3, 5, 4, 4, 1, 5, 4});

    // One run of the same input under different options, with everything it must produce: the map,
    // the font and the whole of standard error.
    struct Case {
        std::string options;
        Bytes map;
        std::vector<const Glyph*> glyphs;  // from code 0; the rest empty
        std::string verbose;
    };
    const Glyph empty{};
    // The 252 duplicates are the 250 empty glyphs from 6 to 255, the second A and the second B.
    // That leaves empty, A, B and C, of which the map does not show empty. By use, C has three
    // cells and comes first; A and B have two each, and the tie falls to A, seen first. With 0-1
    // kept, the empty glyph stays at 0, so nothing counts as unused and only B and C are packed,
    // from 2.
    const Case cases[] = {
        {"", {0, 1, 2, 2, 0, 1, 2}, {&a, &b, &c},
         "in.fnt: 7x1 cells, 252 duplicate and 1 unused glyphs removed, 3 glyphs packed from code 0\n"},
        {" --sort-by-use", {1, 2, 0, 0, 1, 2, 0}, {&c, &a, &b},
         "in.fnt: 7x1 cells, 252 duplicate and 1 unused glyphs removed, 3 glyphs packed from code 0\n"},
        // 0 and 1 stay: the second A and the empty glyphs take their codes.
        {" --keep 0-1", {1, 2, 3, 3, 1, 2, 3}, {&empty, &a, &b, &c},
         "in.fnt: 7x1 cells, 252 duplicate and 0 unused glyphs removed, 2 glyphs packed from code 2, 0-1 kept in "
         "place\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.options);
        // Each round writes over the out.fnt and out.map of the round before. The status is
        // asserted first, so that a failed run is not judged by files an earlier round left
        // behind.
        const RunResult r = convert("--compact in.fnt in.map out.fnt out.map --size 7x1 --verbose" + k.options);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, k.verbose);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readFileBytes(file("out.map")), k.map);
        // Starting from 2048 zero bytes makes the comparison cover the tail too: whatever lies
        // past the packed glyphs must have been cleared, and the file must keep its full size.
        Bytes want(2048, 0);
        for (std::size_t g = 0; g < k.glyphs.size(); ++g)
            std::copy(k.glyphs[g]->begin(), k.glyphs[g]->end(), want.begin() + 8 * g);
        EXPECT_EQ(readFileBytes(file("out.fnt")), want);
    }
    // Silent without --verbose; C and assembler outputs take their labels from their names.
    convertOk("--compact in.fnt in.map out.h out.s --asm ca65 --size 7x1");
    EXPECT_NE(readFileText(file("out.h")).find("static const unsigned char out[]"), std::string::npos);
    EXPECT_NE(readFileText(file("out.s")).find("out:"), std::string::npos) << readFileText(file("out.s"));
}

// Random charsets of repeating glyphs and maps of a few codes, in hi-res
// and in ANTIC 4 (bit 7 COLPF3): the converter's own pictures of the map
// before and after are the same to ImageMagick, and what it wrote keeps no
// duplicate and no unused glyph outside the kept range, in order of first use.
TEST_F(Compact, ThePictureStaysAndNoDuplicateOrUnusedGlyphIsLeft)
{
    // One random font and map, compacted and drawn. reach is the number of glyphs a map byte can
    // select, 256 or 128, and must be a power of two because a mask is made from it. The kept
    // range includes both ends; 0 to -1 is empty, so no special case is needed for runs without
    // --keep.
    struct Case {
        std::string options, mode;  // the mode the pictures are drawn in as well
        int reach;
        int keepFirst, keepLast;
    };
    const Case cases[] = {
        {"", "", 256, 0, -1},
        {" --keep 0-63", "", 256, 0, 63},
        {" --sort-by-use --keep 32-95", "", 256, 32, 95},
        {"", " --mode antic4", 128, 0, -1},
        {" --keep 0-63 --sort-by-use", " --mode antic5", 128, 0, 63},
    };
    // A fixed starting seed, raised before each case, gives every case its own data and the same
    // data on each run, so a failure can be repeated.
    unsigned seed = 5;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.options + k.mode);
        std::mt19937 rng(++seed);
        // Twelve patterns spread over 256 codes guarantee many duplicates for the converter to
        // merge.
        std::vector<Glyph> pool(12);
        for (auto& glyph : pool)
            for (auto& byte : glyph)
                byte = static_cast<std::uint8_t>(rng());
        Bytes font(2048), map(80 * 50);
        for (int g = 0; g < 256; ++g) {
            const Glyph& glyph = pool[rng() % pool.size()];
            std::copy(glyph.begin(), glyph.end(), font.begin() + 8 * g);
        }
        // Every seventh glyph gets a changed first row. The value is 1 to 255, never 0, so the XOR
        // always alters the byte; such glyphs differ from their pool pattern in one row, which
        // catches a comparison that looks at less than the whole glyph.
        for (int g = 0; g < 256; g += 7)
            font[8 * g] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        // At most 40 codes fill the 4000 cells, so most of the font is unused and has to be
        // cleared. The codes cover the full byte, so in the 128-glyph modes bit 7 occurs both set
        // and clear.
        std::vector<std::uint8_t> shown(40);
        for (auto& code : shown)
            code = static_cast<std::uint8_t>(rng());
        for (auto& code : map)
            code = shown[rng() % shown.size()];
        writeFileBytes(file("in.fnt"), font);
        writeFileBytes(file("in.map"), map);

        const std::string& mode = k.mode;
        convertOk("--compact in.fnt in.map out.fnt out.map --size 80x50" + k.options + mode);
        // The first picture comes from the untouched input and the second from the compacted pair,
        // with the same size, scale and mode, so a differing pixel can only come from the
        // compaction or the drawing of its result.
        convertOk("in.map --size 80x50 --font in.fnt before.png --scale 1" + mode);
        convertOk("out.map --size 80x50 --font out.fnt after.png --scale 1" + mode);
        EXPECT_EQ(differingPixels("before.png", "after.png"), "0");

        const Bytes outFont = readFileBytes(file("out.fnt")), outMap = readFileBytes(file("out.map"));
        // glyphAt reads up to byte 2047 below, so a font of the wrong size has to end the test
        // here.
        ASSERT_EQ(outFont.size(), 2048u);
        // With a reach of 128 the mask is 0x7F: a cell of 0x85 shows glyph 5 and keeps bit 7 as
        // colour. With 256 it is 0xFF and the check of the remaining bits compares 0 with 0.
        const int mask = k.reach - 1;
        // Packed codes in the order the output map first shows them. Codes in the kept range are
        // left out, because they stay where they were and say nothing about packing.
        std::vector<int> firstSeen;
        std::set<int> shownGlyphs;
        for (std::size_t i = 0; i < outMap.size(); ++i) {
            const int g = outMap[i] & mask;
            EXPECT_EQ(outMap[i] & ~mask, map[i] & ~mask) << "bit 7 of cell " << i;
            shownGlyphs.insert(g);
            if ((g < k.keepFirst || g > k.keepLast) && std::find(firstSeen.begin(), firstSeen.end(), g) == firstSeen.end())
                firstSeen.push_back(g);
        }
        // Kept glyphs go in first and may repeat one another, so the result of insert is ignored
        // for them. A packed glyph must then be new to the set, which catches one that repeats a
        // kept glyph as well as one that repeats another packed glyph.
        std::set<Glyph> distinct;
        for (int g = 0; g < k.reach; ++g) {
            const bool kept = g >= k.keepFirst && g <= k.keepLast;
            if (kept) {
                EXPECT_EQ(glyphAt(outFont, g), glyphAt(font, g)) << g;
                distinct.insert(glyphAt(outFont, g));
            }
        }
        for (int g = 0; g < k.reach; ++g) {
            if (g >= k.keepFirst && g <= k.keepLast)
                continue;
            if (shownGlyphs.count(g))
                EXPECT_TRUE(distinct.insert(glyphAt(outFont, g)).second) << "glyph " << g << " repeats another";
            else
                EXPECT_EQ(glyphAt(outFont, g), Glyph{}) << "unused glyph " << g << " left";
        }
        // In the 128-glyph modes the upper half of the font cannot be shown by the map and must
        // come through byte for byte. With a reach of 256 the loop does not run.
        for (int g = k.reach; g < 256; ++g)
            EXPECT_EQ(glyphAt(outFont, g), glyphAt(font, g)) << "beyond the mode's glyphs " << g;
        // Packed from the lowest free code, in order of first use (or by use).
        std::vector<int> free;
        // The codes open to packing, lowest first. With 32-95 kept they are 0 to 31 and then 96 to
        // 255, so packing has to step over the kept range.
        for (int g = 0; g < k.reach; ++g)
            if (g < k.keepFirst || g > k.keepLast)
                free.push_back(g);
        // Sorted, the codes in use must be the first entries of free, without gaps. They are
        // distinct and come from the same range, so free is at least as long as std::equal needs.
        std::vector<int> packed = firstSeen;
        std::sort(packed.begin(), packed.end());
        EXPECT_TRUE(std::equal(packed.begin(), packed.end(), free.begin())) << "not packed from the first free code";
        // Under --sort-by-use the order follows the counts, so the order of first use is checked
        // only without it.
        if (k.options.find("--sort-by-use") == std::string::npos) {
            EXPECT_TRUE(std::equal(firstSeen.begin(), firstSeen.end(), free.begin())) << "not in order of first use";
        }
    }
}

TEST_F(Compact, MistakesInTheCommandLineAndBadInput)
{
    writeFileBytes(file("in.fnt"), Bytes(2048, 0x55));
    // 960 cells make a 40x24 map, which is why --size 40x25, with its 1000 cells, is refused.
    // Every cell shows code 1, which packs to code 0; writing 96 glyphs from 32 covers 32 to 127
    // and so misses it.
    writeFileBytes(file("in.map"), Bytes(960, 1));
    struct Case {
        std::string arguments;
        int status;
        std::string firstLine;
    };
    // Status 2 marks a mistake in the command line, status 1 input that cannot be used. The name
    // of the file at fault starts the message in the second kind, the program's name in the first.
    const Case cases[] = {
        {"--compact in.fnt in.map out.fnt", 2, "tilvero-convert: --compact takes four files: FONT MAP OUT.FONT OUT.map"},
        {"--keep 0-63 in.fnt out.fnt", 2, "tilvero-convert: --keep and --sort-by-use go with --compact"},
        {"--sort-by-use in.fnt out.fnt", 2, "tilvero-convert: --keep and --sort-by-use go with --compact"},
        {"--compact --keep 63-0 in.fnt in.map out.fnt out.map", 2,
         "tilvero-convert: --keep takes FIRST-LAST, codes from 0 to 255 such as 0-63, not '63-0'"},
        {"--compact --keep 0-256 in.fnt in.map out.fnt out.map", 2,
         "tilvero-convert: --keep takes FIRST-LAST, codes from 0 to 255 such as 0-63, not '0-256'"},
        {"--compact --keep 64 in.fnt in.map out.fnt out.map", 2,
         "tilvero-convert: --keep takes FIRST-LAST, codes from 0 to 255 such as 0-63, not '64'"},
        {"--compact --mode antic4 --keep 0-128 in.fnt in.map out.fnt out.map", 2,
         "tilvero-convert: --keep 0-128 goes past glyph 127, the last --mode antic4 shows"},
        {"--compact --from raw in.fnt in.map out.fnt out.map", 2,
         "tilvero-convert: --compact tells the formats from the four files' names: --from and --to do not go with it"},
        {"--compact in.fnt in.map - out.map", 2, "tilvero-convert: --compact reads and writes named files, not '-'"},
        {"--compact in.fnt in.txt out.fnt out.map", 2, "tilvero-convert: the map to compact is a .map file, not 'in.txt'"},
        {"--compact in.fnt in.map out.map out.map", 2, "tilvero-convert: cannot tell a charset format from the name 'out.map'"},
        {"--compact in.fnt in.map out.fnt out.png", 2,
         "tilvero-convert: the compacted map is written as .map, C or assembler, not 'out.png'"},
        {"--compact in.fnt in.map out.fnt in.map", 2, "tilvero-convert: 'in.map' is also an input file (--force replaces it)"},
        {"--compact in.fnt in.map out.gif out.map", 2,
         "tilvero-convert: GIF pictures are read, not written: write a .png or .bmp picture"},
        {"--compact --charset c.fnt in.fnt in.map out.fnt out.map", 2,
         "tilvero-convert: --compact takes a charset and its map: --preset, --charset, --match, --fit, --inverse, "
         "--threshold, --codes, --clip, --replace, --font, --grid, --unicode-table, --cell-colours, --machine and --sauce "
         "do not go with it"},
        {"--compact --machine c64 in.fnt in.map out.fnt out.map", 2,
         "tilvero-convert: --compact takes a charset and its map: --preset, --charset, --match, --fit, --inverse, "
         "--threshold, --codes, --clip, --replace, --font, --grid, --unicode-table, --cell-colours, --machine and --sauce "
         "do not go with it"},
        {"--compact in.fnt in.map out.fnt out.s", 2, "tilvero-convert: assembler output needs --asm ca65, acme or z80"},
        {"--compact --size 40x25 in.fnt in.map out.fnt out.map", 1,
         "in.map: 960 bytes, not the 1000 cells of a 40x25 map (--size WxH)"},
        {"--compact gone.fnt in.map out.fnt out.map", 1, "gone.fnt: no such file"},
        {"--compact in.fnt gone.map out.fnt out.map", 1, "gone.map: no such file"},
        // The map's two glyphs left are 0 and 1: 96 written from glyph 32 hold neither.
        {"--compact --glyphs 96 --first 32 in.fnt in.map out.fnt out.map", 1,
         "out.fnt: the map shows glyph 0, outside the 96 from glyph 32 written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult r = convert(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
        // The left side is true when the first line break is also the last character. Bad input
        // must therefore give exactly one line, and a mistake in the command line must be followed
        // by more text.
        EXPECT_EQ(r.err.find('\n') + 1 == r.err.size(), c.status == 1) << "one line for bad input: " << r.err;
        // A refusal must leave neither output behind. The cases share one directory, so a file
        // written by one of them would make the later ones fail here too.
        EXPECT_FALSE(std::filesystem::exists(file("out.fnt")) || std::filesystem::exists(file("out.map")));
    }
}

}  // namespace
}  // namespace tilvero::testing
