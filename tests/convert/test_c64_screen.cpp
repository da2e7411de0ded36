// The C64 screen program, run: its machine code in cc65's sim65 from the
// address its BASIC line names, the memory it leaves compared with the
// screen it was made from, written in process and by the real binary; and
// its bytes against the same listing assembled by 64tass. A missing tool
// fails its test.
#include <algorithm>
#include <optional>
#include <random>
#include <utility>
#include <string>

#include "convert/c64_screen.h"
#include "convert/formats.h"
#include "convert/screen_formats.h"
#include "files/presets.h"
#include "tests/convert/convert_support.h"

namespace tilvero::testing {
namespace {

using convert::ConvertError;

std::string source(const char* name) { return shellQuote(std::string(TILVERO_SOURCE_DIR) + "/tests/convert/" + name); }

Screen randomScreen(unsigned seed, bool multicolour)
{
    std::mt19937 random(seed);
    Screen s;
    s.columns = 40;
    s.rows = 25;
    s.model = CellColourModel::C64;
    s.charset = randomCharset(seed);
    for (int i = 0; i < 1000; ++i) {
        s.codes.push_back(static_cast<std::uint8_t>(random()));
        s.colours.push_back(static_cast<std::uint8_t>(random()));  // bits 4..7 too: colour RAM drops them
    }
    s.c64Border = static_cast<std::uint8_t>(random());
    for (auto& c : s.c64Shared)
        c = static_cast<std::uint8_t>(random());
    s.c64Multicolour = multicolour;
    return s;
}

Bytes colourRam(const Bytes& colours)
{
    Bytes out;
    for (std::uint8_t colour : colours)
        out.push_back(colour & 15);
    return out;
}

// What c64_screen_run.c writes out: the memory while the screen is shown,
// then what the program gave back to BASIC.
struct Shown {
    Bytes screenRam, colourRam, charset;
    std::uint8_t d016 = 0, d018 = 0, d020 = 0;
    std::array<std::uint8_t, 3> shared{};  // $D021, $D022, $D023
    std::uint8_t keysWaiting = 0;
    Bytes vicBack;  // $D016, $D018, $D020, $D021 after the key
    int getinCalls = 0, printed = 0;
};

class C64ScreenProgram : public ScratchTest {
protected:
    Bytes write(const Screen& screen) const
    {
        const convert::ScreenFormat* format = convert::screenFormatNamed("c64prg");
        EXPECT_NE(format, nullptr);
        return format ? format->write(screen, {}) : Bytes{};
    }

    // The address "10 SYS<digits>" calls, from the program's own BASIC line.
    static int sysAddress(const Bytes& prg)
    {
        EXPECT_GE(prg.size(), 14u);
        if (prg.size() < 14)
            return 0;
        EXPECT_EQ(prg[0] | prg[1] << 8, 0x0801) << "load address";
        EXPECT_EQ(prg[4] | prg[5] << 8, 10) << "line number";
        EXPECT_EQ(prg[6], 0x9E) << "SYS token";
        std::size_t at = 7;
        int address = 0;
        while (at < prg.size() && prg[at] >= '0' && prg[at] <= '9')
            address = address * 10 + (prg[at++] - '0');
        EXPECT_EQ(prg[at], 0) << "line end";
        const int lineEnd = 0x0801 + static_cast<int>(at) - 1;  // file offset 2 is $0801
        EXPECT_EQ(prg[2] | prg[3] << 8, lineEnd) << "next line's address";
        EXPECT_EQ(prg[at + 1] | prg[at + 2] << 8, 0) << "program's end";
        return address;
    }

    // sim65 runs the program's own bytes from screen.prg, loaded at $0801
    // and called at its SYS address; c64_screen_run.c says what stands in
    // for the KERNAL and what it writes out. The run is bounded by sim65's
    // cycle limit and a timeout.
    std::optional<Shown> run(const std::string& prgName) const
    {
        const Bytes prg = readFileBytes(file(prgName));
        const int sys = sysAddress(prg);
        if (sys <= 0x0801)
            return std::nullopt;
        // cl65 writes its intermediate files beside the source: a copy here.
        tool("cp " + source("c64_screen_run.c") + " " + source("c64_screen_run.cfg") + " . && cl65 -t sim6502 -C "
             "c64_screen_run.cfg -DSYS=" + std::to_string(sys) + " -DPROGRAM='\"" + prgName +
             "\"' -O -o run c64_screen_run.c");
        const RunResult r = sh("timeout 60 sim65 -x 20000000 run > memory.bin");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const Bytes memory = readFileBytes(file("memory.bin"));
        EXPECT_EQ(memory.size(), 1000u + 1000 + 2048 + 7 + 6);
        if (r.status != 0 || memory.size() != 1000u + 1000 + 2048 + 7 + 6)
            return std::nullopt;
        const auto block = [&](std::size_t at, std::size_t n) { return Bytes(memory.begin() + at, memory.begin() + at + n); };
        Shown s;
        s.screenRam = block(0, 1000);
        s.colourRam = block(1000, 1000);
        s.charset = block(2000, 2048);
        s.d016 = memory[4048];
        s.d018 = memory[4049];
        s.d020 = memory[4050];
        s.shared = {memory[4051], memory[4052], memory[4053]};
        s.keysWaiting = memory[4054];
        s.vicBack = block(4055, 4);
        s.getinCalls = memory[4059];
        s.printed = memory[4060];
        return s;
    }

    // The converter's screen path (a map with its colours to a screen file)
    // is built apart from this writer; until the binary has it, the
    // cases through the binary have nothing to run.
    bool converterWritesScreens() const { return convert("--help").out.find("c64prg") != std::string::npos; }

    // What every screen program does apart from its data: the VIC-II's
    // screen at $0400 and charset at $3800, a key awaited with the keys
    // typed before forgotten, BASIC's registers back and its screen cleared.
    static void expectShownAndGivenBack(const Shown& s, bool multicolour)
    {
        EXPECT_EQ(s.d016 & 0x17, multicolour ? 0x10 : 0x00) << "$D016: multicolour, no fine scroll";
        EXPECT_EQ(s.d016 & 0x08, 0x08) << "$D016: 40 columns";
        EXPECT_EQ(s.d018 & 0xFE, 0x1E) << "$D018: screen at $0400, charset at $3800";
        EXPECT_EQ(s.keysWaiting, 0) << "keys typed before the screen are forgotten";
        EXPECT_EQ(s.vicBack, (Bytes{0xC8, 0x15, 0xFE, 0xF6})) << "$D016, $D018, $D020, $D021 as BASIC had them";
        EXPECT_EQ(s.getinCalls, 2) << "GETIN until a key";
        EXPECT_EQ(s.printed, 147) << "the screen cleared";
    }
};

TEST_F(C64ScreenProgram, Sim65LeavesTheScreenInMemoryAndGivesBasicItsOwnBack)
{
    struct Case {
        unsigned seed;
        bool multicolour;
    };
    for (const Case& c : {Case{1, false}, Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        const Screen screen = randomScreen(c.seed, c.multicolour);
        writeFileBytes(file("screen.prg"), write(screen));
        const std::optional<Shown> shown = run("screen.prg");
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->screenRam, screen.codes) << "$0400";
        EXPECT_EQ(shown->colourRam, colourRam(screen.colours)) << "$D800";
        EXPECT_EQ(shown->charset, toBytes(screen.charset)) << "$3800";
        EXPECT_EQ(shown->d020, screen.c64Border & 15) << "$D020";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(shown->shared[i], screen.c64Shared[i] & 15) << "$D02" << 1 + i;
        expectShownAndGivenBack(*shown, c.multicolour);
    }
}

// The real binary: a map, its colours and a charset (or the C64's own) to a
// program whose memory in sim65 is those files.
TEST_F(C64ScreenProgram, TheConvertersProgramShowsItsFiles)
{
    if (!converterWritesScreens())
        GTEST_SKIP() << "tilvero-convert has no screen path: --help names no c64prg";
    const Screen screen = randomScreen(5, false);
    writeFileBytes(file("font.fnt"), toBytes(screen.charset));
    writeFileBytes(file("screen.map"), screen.codes);
    writeFileBytes(file("screen.col"), screen.colours);
    CharsetBuffer builtIn{};
    writeCharsetPreset(builtIn, *charsetPresetNamed("c64"));
    const auto palette = [](int i) { return convert::colourText(cellPalette(CellColourModel::C64)[i]); };

    struct Case {
        std::string arguments;
        CharsetBuffer charset;
        bool multicolour;
        std::array<std::uint8_t, 3> shared;
    };
    const Case cases[] = {
        {"screen.map --size 40x25 --font font.fnt --cell-colours screen.col --machine c64 out.prg", screen.charset,
         false, {6, 1, 2}},
        {"screen.map --size 40x25 --font font.fnt --cell-colours screen.col OUT.PRG", screen.charset, false,
         {6, 1, 2}},
        {"screen.map --size 40x25 --cell-colours screen.col --machine c64 out.prg", builtIn, false, {6, 1, 2}},
        {"screen.map --size 40x25 --font font.fnt --cell-colours screen.col --mode c64mc --colors " +
             shellQuote(palette(11) + "," + palette(15) + "," + palette(9) + "," + palette(3)) + " out.prg",
         screen.charset, true, {11, 15, 9}},
        {"screen.map --size 40x25 --font font.fnt --cell-colours screen.col --to c64prg -", screen.charset, false,
         {6, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::filesystem::remove(file("out.prg"));
        std::filesystem::remove(file("OUT.PRG"));
        const bool toStdout = c.arguments.ends_with(" -");
        if (toStdout) {
            const RunResult r = convert(c.arguments + " > out.prg");
            ASSERT_EQ(r.status, 0) << r.err;
        } else {
            convertOk(c.arguments);
        }
        const std::string name = c.arguments.find("OUT.PRG") != std::string::npos ? "OUT.PRG" : "out.prg";
        const std::optional<Shown> shown = run(name);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->screenRam, screen.codes);
        EXPECT_EQ(shown->colourRam, colourRam(screen.colours));
        EXPECT_EQ(shown->charset, toBytes(c.charset));
        EXPECT_EQ(shown->d020, 14) << "light blue, as at power-on";
        EXPECT_EQ(shown->shared, c.shared);
        expectShownAndGivenBack(*shown, c.multicolour);
    }
}

// The example of the README and the manual runs as written.
TEST_F(C64ScreenProgram, TheDocumentedExampleShowsItsFiles)
{
    if (!converterWritesScreens())
        GTEST_SKIP() << "tilvero-convert has no screen path: --help names no c64prg";
    const Screen screen = randomScreen(9, false);
    writeFileBytes(file("c64.fnt"), toBytes(screen.charset));
    writeFileBytes(file("screen.map"), screen.codes);
    writeFileBytes(file("screen.col"), screen.colours);
    const std::string readme = readFileText(std::string(TILVERO_SOURCE_DIR) + "/README.md");
    const std::string manual = sh("MANWIDTH=200 man -l " + shellQuote(std::string(TILVERO_SOURCE_DIR) +
                                                                       "/convert/tilvero-convert.1") + " | col -b").out;
    for (const auto& [where, text] : {std::pair{"README", readme}, std::pair{"manual", manual}}) {
        const std::size_t at = text.find("--cell-colours screen.col screen.prg");
        ASSERT_NE(at, std::string::npos) << where;
        const std::size_t begin = text.rfind("tilvero-convert ", at), end = text.find('\n', at);
        const std::string example = text.substr(begin, end - begin);
        std::filesystem::remove(file("screen.prg"));
        const RunResult r = sh(converter() + example.substr(std::string("tilvero-convert").size()));
        ASSERT_EQ(r.status, 0) << where << ": " << example << "\n" << r.err;
        const std::optional<Shown> shown = run("screen.prg");
        ASSERT_TRUE(shown) << where;
        EXPECT_EQ(shown->screenRam, screen.codes) << where;
        EXPECT_EQ(shown->colourRam, colourRam(screen.colours)) << where;
        EXPECT_EQ(shown->charset, toBytes(screen.charset)) << where;
    }
}

// What cannot be shown is refused in one line, and no program is written.
TEST_F(C64ScreenProgram, TheConverterRefusesWhatTheProgramCannotShow)
{
    if (!converterWritesScreens())
        GTEST_SKIP() << "tilvero-convert has no screen path: --help names no c64prg";
    writeFileBytes(file("font.fnt"), toBytes(randomCharset(6)));
    writeFileBytes(file("wide.map"), Bytes(32 * 24, 1));
    writeFileBytes(file("wide.col"), Bytes(32 * 24, 1));
    writeFileBytes(file("screen.map"), Bytes(1000, 1));
    writeFileBytes(file("screen.col"), Bytes(1000, 1));
    writeFileBytes(file("short.map"), Bytes(999, 1));
    writeFileBytes(file("short.col"), Bytes(999, 1));
    struct Case {
        std::string arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"wide.map --size 32x24 --font font.fnt --cell-colours wide.col out.prg", 2, "32x24"},
        {"screen.map --size 40x25 --font font.fnt --cell-colours short.col out.prg", 1, "short.col: "},
        {"short.map --size 40x25 --font font.fnt --cell-colours screen.col out.prg", 1, "short.map: "},
        {"screen.map --size 40x25 --font font.fnt --cell-colours screen.col --machine zx out.prg", 2, "--machine zx"},
    };
    for (const Case& c : cases) {
        const RunResult r = convert(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
        // A mistake in the command line is followed by the line pointing to --help.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 2 ? 2 : 1) << r.err;
        EXPECT_EQ(r.err.ends_with("for more information.\n"), c.status == 2) << r.err;
        EXPECT_FALSE(std::filesystem::exists(file("out.prg"))) << c.arguments;
    }
}

// The listing assembled by 64tass, with the screen's data as files, is the
// converter's program byte for byte: the bytes are the instructions it says.
TEST_F(C64ScreenProgram, IsTheListingAsAnAssemblerMakesIt)
{
    for (const bool multicolour : {false, true}) {
        const Screen screen = randomScreen(multicolour ? 7 : 8, multicolour);
        writeFileBytes(file("charset.bin"), toBytes(screen.charset));
        writeFileBytes(file("codes.bin"), screen.codes);
        writeFileBytes(file("colours.bin"), colourRam(screen.colours));
        const auto define = [](const char* name, int value) { return std::string(" -D ") + name + "=" + std::to_string(value); };
        EXPECT_EQ(tool("64tass --quiet -I . -o listing.prg" + define("D016", multicolour ? 0x18 : 0x08) +
                       define("BORDER", screen.c64Border & 15) + define("BACKGROUND", screen.c64Shared[0] & 15) +
                       define("MC1", screen.c64Shared[1] & 15) + define("MC2", screen.c64Shared[2] & 15) + " " +
                       source("c64_screen.s")),
                  "");
        EXPECT_EQ(write(screen), readFileBytes(file("listing.prg"))) << (multicolour ? "multicolour" : "hi-res");
    }
}

TEST(C64ScreenFormat, IsTheC64sForPrgFilesAndRefusesAnotherSizeNamingIt)
{
    const convert::ScreenFormat* format = convert::screenFormatOfPath("TITLE.PRG");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->name, "c64prg");
    EXPECT_EQ(format->model, CellColourModel::C64);
    EXPECT_EQ(format->columns * 100 + format->rows, 4025);
    EXPECT_EQ(format->read, nullptr);

    struct Case {
        int columns, rows;
        const char* message;
    };
    for (const Case& c : {Case{32, 24, "not 32x24"}, Case{40, 24, "not 40x24"}, Case{80, 25, "not 80x25"}}) {
        Screen screen = randomScreen(4, false);
        screen.columns = c.columns;
        screen.rows = c.rows;
        screen.codes.resize(static_cast<std::size_t>(c.columns * c.rows));
        screen.colours.resize(screen.codes.size());
        try {
            convert::writeC64ScreenProgram(screen);
            ADD_FAILURE() << c.message;
        } catch (const ConvertError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("a C64 screen program shows 40x25 cells, ") + c.message);
        }
    }
}

}  // namespace
}  // namespace tilvero::testing
