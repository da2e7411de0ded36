// The PC's screens through the real tilvero-convert: a map, its charset and
// its cell colours to XBin, BIN and ANSI, each drawn by ansilove and
// compared with the converter's own picture of the same map; each read back
// to the same map, charset and colours; SAUCE records as ansilove reads
// them; hostile screen files refused in one line with nothing written.
#include <filesystem>

#include "files/presets.h"
#include "tests/convert/pc_screen_support.h"

namespace tilvero::testing {
namespace {

class ConvertCliPcScreens : public AnsiloveScratch {
protected:
    void SetUp() override
    {
        AnsiloveScratch::SetUp();
        screen = randomPcScreen(500, 80, 25, true);
        writeFileBytes(file("f.fnt"), toBytes(screen.charset));
        writeFileBytes(file("screen.map"), screen.codes);
        writeFileBytes(file("screen.col"), screen.colours);
    }

    // The converter's picture of the map in the PC's colours, drawn with `font`.
    RgbImage converterPicture(const std::string& font)
    {
        convertOk("screen.map --size 80x25 --font " + font + " --cell-colours screen.col --machine cga --scale 1 picture.png");
        const RgbImage picture = convert::decodePng(readFileBytes(file("picture.png")));
        std::filesystem::remove(file("picture.png"));
        return picture;
    }

    // Only the files the test wrote, and no temporary one.
    void expectOnly(const std::vector<std::string>& names, const std::string& what) const
    {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << what << ": left " << name;
        }
    }

    Screen screen;
};

TEST_F(ConvertCliPcScreens, EachScreenFileIsDrawnByAnsiloveAsTheConverterDrawsTheMap)
{
    convertOk("screen.map --size 80x25 --font f.fnt --cell-colours screen.col screen.xb");
    EXPECT_EQ(difference(ansilove("screen.xb", ""), asAnsiloveDrawsXBin(converterPicture("f.fnt"), screen)), "");

    // BIN and ANSI carry no font: the converter's picture is drawn with ansilove's.
    const CharsetBuffer font = ansiloveFont();
    writeFileBytes(file("ansilove.fnt"), toBytes(font));
    const RgbImage inAnsilovesFont = converterPicture("ansilove.fnt");
    convertOk("screen.map --size 80x25 --font f.fnt --cell-colours screen.col --to pcbin screen.bin");
    EXPECT_EQ(difference(ansilove("screen.bin", "-f 80x50 -c 80"), asAnsiloveDrawsBin(inAnsilovesFont, screen, font)), "");
    convertOk("screen.map --size 80x25 --font f.fnt --cell-colours screen.col --sauce screen.ans");
    EXPECT_EQ(difference(ansilove("screen.ans", "-f 80x50"), inAnsilovesFont), "");
}

TEST_F(ConvertCliPcScreens, EachScreenFileReadsBackToTheMapCharsetAndColours)
{
    CharsetBuffer cga{};
    writeCharsetPreset(cga, *charsetPresetNamed("cga"));
    struct Case {
        std::string file, to, from;
        bool ownFont;
    };
    for (const Case& c : {Case{"screen.xb", "", "", true}, Case{"screen.bin", "--to pcbin", "--from pcbin", false},
                          Case{"screen.ans", "", "", false}}) {
        for (const char* sauce : {"", "--sauce"}) {
            const std::string what = c.file + " " + sauce;
            convertOk("screen.map --size 80x25 --font f.fnt --cell-colours screen.col " + std::string(sauce) + " " +
                      c.to + " " + c.file);
            convertOk(c.from + " " + c.file + " back.map --charset back.fnt --cell-colours back.col");
            EXPECT_EQ(readFileBytes(file("back.map")), screen.codes) << what;
            EXPECT_EQ(readFileBytes(file("back.col")), screen.colours) << what;
            // A file without a font of its own comes with the CGA's charset.
            EXPECT_EQ(readFileBytes(file("back.fnt")), toBytes(c.ownFont ? screen.charset : cga)) << what;
        }
    }
}

TEST_F(ConvertCliPcScreens, SauceRecordsAreWhatAnsiloveReads)
{
    struct Case {
        const char* file;
        const char* options;
        std::vector<std::string> lines;  // of ansilove -s
    };
    // The title is --name, else the output's name.
    const Case cases[] = {
        {"title.xb", "--name Title", {"Title: Title ", "Datatype: 6", "Filetype: 0", "Tinfo1: 80", "Tinfo2: 25"}},
        {"title.bin", "--to pcbin", {"Title: title ", "Datatype: 5", "Filetype: 40", "Flags: 0b00000010"}},
        {"title.ans", "--name Title",
         {"Title: Title ", "Datatype: 1", "Filetype: 1", "Tinfo1: 80", "Tinfo2: 25", "Flags: 0b00000010"}},
    };
    for (const Case& c : cases) {
        convertOk("screen.map --size 80x25 --font f.fnt --cell-colours screen.col --sauce " + std::string(c.options) + " " +
                  c.file);
        const std::string shown = tool("ansilove -s " + std::string(c.file));
        for (const std::string& line : c.lines)
            EXPECT_NE(shown.find(line), std::string::npos) << c.file << ": no '" << line << "' in\n" << shown;
        EXPECT_NE(shown.find("Date: 2"), std::string::npos) << shown;
    }
}

TEST_F(ConvertCliPcScreens, HostileScreenFilesAreOneLineAndWriteNothing)
{
    XBinByHand runs;
    runs.columns = 10;
    runs.flags = 0x04;
    runs.same('a', 7, 4);
    runs.same('b', 7, 7);
    XBinByHand absurd;
    absurd.columns = absurd.rows = 65535;
    XBinByHand font16;
    font16.columns = 80;
    font16.rows = 25;
    font16.fontHeight = 16;
    font16.flags = 0x02;
    font16.font.assign(4096, 0);
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
    };
    const Case cases[] = {
        {"absurd.xb", absurd.bytes(), "absurd.xb: screen is 65535x65535 cells, a map holds at most 80x50"},
        {"font16.xb", font16.bytes(), "font16.xb: glyphs are 8x16, only 8x8 can be converted"},
        {"runs.xb", runs.bytes(), "runs.xb: XBin run of 7 cells at cell 4 runs past the last cell (10)"},
        {"odd.bin", Bytes(161, 0), "odd.bin: 161 bytes, not whole rows of 80 cells (160 bytes each)"},
        {"escape.ans", textBytes("\x1b[" + std::string(5000, '1')), "escape.ans: byte 0: an escape sequence longer than 64 bytes"},
        {"endless.ans", textBytes(std::string(5000, 'x')), "endless.ans: more than 50 rows: a character on row 51"},
    };
    for (const Case& c : cases) {
        writeFileBytes(file(c.name), c.bytes);
        const std::string from = std::string(c.name).ends_with(".bin") ? "--from pcbin " : "";
        const RunResult r = convert(from + c.name + " out.map --charset out.fnt --cell-colours out.col");
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.message + "\n") << c.name;
        const RunResult picture = convert(from + c.name + " out.png");
        EXPECT_EQ(picture.status, 1) << c.name;
        EXPECT_EQ(picture.err, c.message + "\n") << c.name;
        expectOnly({"f.fnt", "screen.map", "screen.col", c.name}, c.name);
        std::filesystem::remove(file(c.name));
    }

    // A code an ANSI file takes as a control: nothing written either.
    Bytes codes = screen.codes;
    codes[3 * 80 + 7] = 10;
    writeFileBytes(file("screen.map"), codes);
    const RunResult r = convert("screen.map --size 80x25 --font f.fnt --cell-colours screen.col screen.ans");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "screen.ans: cell (7,3) holds code 10, which an ANSI file takes as a control (a BIN or XBin file "
                     "keeps it)\n");
    expectOnly({"f.fnt", "screen.map", "screen.col"}, "screen.ans");
}

}  // namespace
}  // namespace tilvero::testing
