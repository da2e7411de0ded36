// What the converter writes, read by the programs that use it: the C
// compiler, ca65/ld65, 64tass, xa65, dasm, ACME, pasmo, z80asm, GNU as for
// the Z80, bdftopcf, FontForge, kbd's psfxtable, ImageMagick; and the
// console fonts Debian ships, read against a reading of their own. A missing
// tool fails its test.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include "convert/conversion.h"
#include "files/presets.h"
#include "tests/convert/convert_support.h"

namespace tilvero::testing {
namespace {

// The path is quoted because the result is pasted into command lines that a shell runs.
std::string script(const char* name) { return shellQuote(std::string(TILVERO_SOURCE_DIR) + "/tests/convert/" + name); }

// The fixture gives each test the same two inputs in its scratch folder, font.fnt and screen.map,
// and keeps their bytes in memory. Tests compare what comes back from a tool with these members,
// so a test that changes them or rewrites the files must keep both in step.
class ConvertTools : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        font = randomCharset(1234);
        writeFileBytes(file("font.fnt"), toBytes(font));
        // The cast wraps the value at 256: cell 36 is 255 and cell 37 is 262 - 256 = 6. As 7 is
        // odd, any 256 cells in a row hold every byte value once, so the map has all values three
        // times.
        for (std::size_t i = 0; i < cells.size(); ++i)
            cells[i] = static_cast<std::uint8_t>(i * 7 + 3);
        writeFileBytes(file("screen.map"), cells);
    }
    // The raw bytes of the glyphs first .. first + count - 1.
    Bytes glyphs(int first, int count) const { return Bytes(font.begin() + 8 * first, font.begin() + 8 * (first + count)); }

    CharsetBuffer font;
    // 768 cells, which must agree with the --size 32x24 that the tests pass with screen.map.
    Bytes cells = Bytes(32 * 24);
};

TEST_F(ConvertTools, CSourceCompiledAndRunGivesTheSameBytes)
{
    // source is the file the converter writes and main.c includes; name is the array expected in
    // it.
    struct Case {
        std::string arguments, source, name;
        Bytes expected;
    };
    // The second case takes a part of the font, bytes 256 to 1023, and a file name with a hyphen,
    // which C does not allow in a name, so the array is my_part. The third names its array with
    // --name.
    const Case cases[] = {
        {"font.fnt font.h", "font.h", "font", glyphs(0, 256)},
        {"font.fnt my-part.h --first 32 --glyphs 96", "my-part.h", "my_part", glyphs(32, 96)},
        {"screen.map --size 32x24 screen.c --name scr", "screen.c", "scr", cells},
    };
    for (const Case& c : cases) {
        convertOk(c.arguments);
        const std::string& name = c.name;
        // The array is included rather than linked, so sizeof sees its full length and an array
        // too long or too short shows up in out.bin. The program returns 0 only when every byte
        // was written.
        writeFileText(file("main.c"), "#include <stdio.h>\n#include \"" + c.source + "\"\n"
                                      "int main(void) { return fwrite(" + name + ", 1, sizeof " + name +
                                      ", stdout) != sizeof " + name + "; }\n");
        // With -Werror a mere warning about the generated source stops the build.
        tool("cc -std=c99 -Wall -Wextra -pedantic -Werror -o main main.c");
        tool("./main > out.bin");
        EXPECT_EQ(readFileBytes(file("out.bin")), c.expected) << c.arguments;
    }
}

TEST_F(ConvertTools, AssemblerOutputsAssembleToTheSameBytes)
{
    // One memory area and one segment, CODE, where ca65 puts its output unless told otherwise.
    // ld65 then writes the bare bytes with no header, so out.bin can be compared directly.
    writeFileText(file("none.cfg"), "MEMORY { RAM: start = $3000, size = $10000, file = %O; }\n"
                                    "SEGMENTS { CODE: load = RAM, type = ro; }\n");
    struct Case {
        std::string arguments;
        std::string build;
        Bytes expected;
    };
    // ACME gets a small top.a that sets the program counter before it reads the output, and -f
    // plain leaves out the load address. The single quotes keep the shell from expanding $3000.
    // Only the .a files are given --to asm; for .s and .asm the command leaves the format to the
    // converter.
    const Case cases[] = {
        {"font.fnt font.s --asm ca65", "ca65 font.s -o font.o && ld65 -C none.cfg -o out.bin font.o", glyphs(0, 256)},
        {"screen.map --size 32x24 font.s --asm ca65", "ca65 font.s -o font.o && ld65 -C none.cfg -o out.bin font.o",
         cells},
        {"font.fnt font.a --to asm --asm acme --first 128 --glyphs 128",
         "printf '*=$3000\\n!source \"font.a\"\\n' > top.a && acme -f plain -o out.bin top.a", glyphs(128, 128)},
        {"screen.map --size 32x24 font.a --to asm --asm acme",
         "printf '*=$3000\\n!source \"font.a\"\\n' > top.a && acme -f plain -o out.bin top.a", cells},
        {"font.fnt font.asm --asm z80 --glyphs 96", "pasmo font.asm out.bin", glyphs(0, 96)},
        {"font.fnt font.asm --asm z80", "z80asm -o out.bin font.asm", glyphs(0, 256)},
        {"screen.map --size 32x24 font.asm --asm z80", "pasmo font.asm out.bin", cells},
    };
    for (const Case& c : cases) {
        convertOk(c.arguments);
        const std::string messages = tool(c.build);
        // A build that succeeds but prints a message fails here too.
        EXPECT_EQ(messages, "") << c.build;
        EXPECT_EQ(readFileBytes(file("out.bin")), c.expected) << c.arguments;
        // Several cases expect the same bytes, so a leftover out.bin could let a later case pass
        // without its tool having written anything.
        std::filesystem::remove(file("out.bin"));
    }
}

// Names taken from file names that are keywords, registers, conditions or
// mnemonics where the source is read: each gets a '_' and the tools take it.
TEST_F(ConvertTools, LabelsFromFileNamesThatTheToolsReserveAreMadeValid)
{
    writeFileText(file("none.cfg"), "MEMORY { RAM: start = $3000, size = $10000, file = %O; }\n"
                                    "SEGMENTS { CODE: load = RAM, type = ro; }\n");
    // output is the file name the label is made from, label what it must become, and build the
    // command, in which NAME stands for output.
    struct Case {
        std::string output, options, label, build;
    };
    // This command has no NAME in it: it compiles main.c, which the loop writes anew for each case
    // with the right include.
    const std::string cc = "cc -std=c99 -Wall -Wextra -pedantic -Werror -o main main.c && ./main > out.bin";
    const std::string ca65 = "ca65 NAME -o out.o && ld65 -C none.cfg -o out.bin out.o";
    const std::string acme = "printf '*=$3000\\n!source \"NAME\"\\n' > top.a && acme -f plain -o out.bin top.a";
    // binutils-z80 names its tools for its target (z80-unknown-coff- on Debian 12).
    const std::string gnuAs = "as=$(ls /usr/bin/z80-*-as | head -n 1) && \"$as\" -o out.o NAME && "
                              "\"${as%as}objcopy\" -O binary out.o out.bin";
    // Upper case is covered as well as lower: RTS and DE get the '_' and keep their case. The dasm
    // wrapper indents its lines because dasm takes a word in the first column as a label, and it
    // drops standard output because the loop expects a build to print nothing.
    const Case cases[] = {
        {"char.h", "", "char_", cc},       {"int.h", "", "int_", cc},
        {"static.h", "", "static_", cc},   {"main.h", "", "main_", cc},
        {"a.s", "--asm ca65", "a_", ca65}, {"x.s", "--asm ca65", "x_", ca65},
        {"y.s", "--asm ca65", "y_", ca65}, {"lda.s", "--asm ca65", "lda_", ca65},
        {"RTS.a", "--to asm --asm acme", "RTS_", acme},
        // Other 6502 assemblers read the ca65 dialect as it is.
        {"a.s", "--asm ca65", "a_", "64tass --quiet --nostart -o out.bin NAME"},
        {"x.s", "--asm ca65", "x_", "xa -o out.bin NAME"},
        {"y.s", "--asm ca65", "y_",
         "printf '        processor 6502\\n        org $3000\\n        include \"NAME\"\\n' > top.s && "
         "dasm top.s -f3 -oout.bin >/dev/null"},
        {"a.asm", "--asm z80", "a_", "pasmo NAME out.bin"},
        {"hl.asm", "--asm z80", "hl_", "pasmo NAME out.bin"},
        {"DE.asm", "--asm z80", "DE_", "pasmo NAME out.bin"},
        {"z.asm", "--asm z80", "z_", "pasmo NAME out.bin"},
        {"nop.asm", "--asm z80", "nop_", "pasmo NAME out.bin"},
        {"hl.asm", "--asm z80", "hl_", "z80asm -o out.bin NAME"},
        {"a.asm", "--asm z80", "a_", gnuAs},
        {"hl.asm", "--asm z80", "hl_", gnuAs},
        {"de.asm", "--asm z80", "de_", gnuAs},
        {"z.asm", "--asm z80", "z_", gnuAs},
    };
    for (const Case& c : cases) {
        convertOk("font.fnt " + c.output + " --glyphs 96 " + c.options);
        const std::string text = readFileText(file(c.output));
        // In a header the label must stand right before "[] = {"; elsewhere it must start a line.
        // As the '_' is part of the text searched for, a plain "a" at the start of a line does not
        // match "a_".
        EXPECT_NE(text.find(c.output.ends_with(".h") ? " " + c.label + "[] = {\n" : "\n" + c.label), std::string::npos)
            << c.output << "\n" << text.substr(0, 200);
        // main.c is written for the assembler cases too, whose builds do not read it. For main.h
        // the '_' is what keeps the array from clashing with the function main.
        writeFileText(file("main.c"), "#include <stdio.h>\n#include \"" + c.output + "\"\n"
                                      "int main(void) { return fwrite(" + c.label + ", 1, sizeof " + c.label +
                                      ", stdout) != sizeof " + c.label + "; }\n");
        std::string build = c.build;
        // Only the first NAME is replaced, so a new build command may use it once.
        if (const auto at = build.find("NAME"); at != std::string::npos)
            build.replace(at, 4, c.output);
        EXPECT_EQ(tool(build), "") << c.output << ": " << build;
        EXPECT_EQ(readFileBytes(file("out.bin")), glyphs(0, 96)) << c.output << ": " << build;
        std::filesystem::remove(file("out.bin"));
    }
}

TEST_F(ConvertTools, NamesGivenThatTheTargetReservesAreAUsageError)
{
    // Unlike a label taken from a file name, a name given with --name is not changed but refused.
    // Both cases count, as X and Z show, and the message repeats the name as it was typed.
    // Keywords of C++ such as class are refused for a header too.
    const std::pair<std::string, std::string> refused[] = {
        {"font.fnt out.h --name int", "--name 'int' is a keyword of C or C++ (or main): choose another"},
        {"font.fnt out.h --name class", "--name 'class' is a keyword of C or C++ (or main): choose another"},
        {"font.fnt out.s --asm ca65 --name X",
         "--name 'X' is a register, condition, mnemonic or directive of ca65: choose another"},
        {"font.fnt out.s --asm acme --name lda",
         "--name 'lda' is a register, condition, mnemonic or directive of ACME: choose another"},
        {"font.fnt out.asm --asm z80 --name hl",
         "--name 'hl' is a register, condition, mnemonic or directive of the Z80 assemblers: choose another"},
        {"screen.map --size 32x24 out.asm --asm z80 --name Z",
         "--name 'Z' is a register, condition, mnemonic or directive of the Z80 assemblers: choose another"},
    };
    for (const auto& [arguments, message] : refused) {
        // convert rather than convertOk, since failure is the result wanted here: status 2 and the
        // hint about --help.
        const RunResult r = convert(arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_EQ(r.err, "tilvero-convert: " + message + "\nTry 'tilvero-convert --help' for more information.\n");
    }
    // A word reserved by one target is a name in another.
    convertOk("font.fnt int.s --asm ca65 --name int --glyphs 96");
    EXPECT_EQ(tool("ca65 int.s -o int.o"), "");
    convertOk("font.fnt a.h --name a --glyphs 96");
    EXPECT_EQ(tool("cc -std=c99 -pedantic -Werror -fsyntax-only a.h"), "");
    convertOk("font.fnt int.bdf --name int");
    EXPECT_EQ(tool("bdftopcf -o int.pcf int.bdf"), "");
}

TEST_F(ConvertTools, BdfCompilesWithoutWarningAndFontForgeReadsTheSameBitmaps)
{
    convertOk("font.fnt font.bdf");
    const RunResult pcf = sh("bdftopcf -o font.pcf font.bdf");
    EXPECT_EQ(pcf.status, 0);
    EXPECT_EQ(pcf.out + pcf.err, "");
    // 256 glyphs of 8 rows take 2048 bytes even at one byte a row, so a smaller file could not
    // hold them all.
    EXPECT_GT(std::filesystem::file_size(file("font.pcf")), 2048u);

    // The script prints a code and the glyph's rows in hexadecimal for each glyph, and leaves
    // ff-8.bdf in the folder for the last step of this test.
    const RunResult ff = sh("/usr/bin/python3 " + script("fontforge_bdf.py") + " font.bdf . 2>/dev/null");
    ASSERT_EQ(ff.status, 0) << ff.err;
    std::istringstream lines(ff.out);
    CharsetBuffer seen{};
    int count = 0;
    for (std::string code, hex; lines >> code >> hex; ++count) {
        const int n = std::stoi(code);
        // This must come before the loop below, which uses n as an index into seen and reads 16
        // digits from hex.
        ASSERT_TRUE(n >= 0 && n < 256 && hex.size() == 16) << code << " " << hex;
        // Two digits make one row: row 2 of glyph 65 comes from digits 4 and 5 and goes to byte 8
        // * 65 + 2 = 522.
        for (int r = 0; r < 8; ++r)
            seen[8 * n + r] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * r, 2), nullptr, 16));
    }
    // seen starts as zeros, so a missing glyph that happens to be blank would not show in the
    // comparison of the bytes; the count shows it.
    EXPECT_EQ(count, 256);
    EXPECT_EQ(seen, font);

    // And what FontForge wrote converts back too.
    std::filesystem::rename(file("ff-8.bdf"), file("ff.bdf"));
    convertOk("ff.bdf back.fnt");
    EXPECT_EQ(readFileBytes(file("back.fnt")), toBytes(font));
}

TEST_F(ConvertTools, DebianConsoleFontsReadAsAnIndependentReadingGivesThem)
{
    int converted = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/consolefonts")) {
        const std::string path = entry.path().string();
        if (!path.ends_with("-VGA8.psf.gz"))
            continue;
        // The script prints the number of glyphs, their size and all their rows as one run of
        // hexadecimal digits.
        const RunResult reference = sh("/usr/bin/python3 " + script("psf_glyphs.py") + " " + shellQuote(path));
        ASSERT_EQ(reference.status, 0) << reference.err;
        std::istringstream in(reference.out);
        int count = 0;
        std::string size, hex;
        in >> count >> size >> hex;
        ASSERT_EQ(size, "8x8") << path;
        const RunResult r = convert(shellQuote(path) + " out.fnt");
        // A font with too many glyphs must be refused with its exact count, not cut to the first
        // 256. It does not add to converted.
        if (count > 256) {
            EXPECT_EQ(r.status, 1) << path;
            EXPECT_EQ(r.err, path + ": " + std::to_string(count) + " glyphs, only 256 can be converted\n");
            continue;
        }
        ASSERT_EQ(r.status, 0) << path << ": " << r.err;
        // A font of fewer than 256 glyphs must come out with zeros for the rest. The checks above,
        // 8x8 and at most 256 glyphs, keep the loop within these 2048 bytes.
        Bytes expected(2048, 0);
        for (std::size_t i = 0; 2 * i < hex.size(); ++i)
            expected[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
        EXPECT_EQ(readFileBytes(file("out.fnt")), expected) << path;
        ++converted;
    }
    // Without this the test would pass if no font matched the name or all of them were refused.
    EXPECT_GE(converted, 2);
    // Padded with zeros or followed by junk, as gzip -d takes them (the junk with a warning).
    const std::string lat15 = shellQuote("/usr/share/consolefonts/Lat15-VGA8.psf.gz");
    convertOk(lat15 + " plain.fnt");
    tool("gzip -dc " + lat15 + " > original.psf");
    for (const char* tail : {"head -c 1024 /dev/zero", "echo junk"}) {
        tool("(cat " + lat15 + "; " + tail + ") > padded.psf.gz");
        // Run with sh so that the status can be looked at: gzip ends with 2 when it only warns,
        // and the unpacked font is still whole.
        const RunResult gunzip = sh("gzip -dc padded.psf.gz > unpacked.psf");
        EXPECT_TRUE(gunzip.status == 0 || gunzip.status == 2) << tail << ": " << gunzip.err;  // 2: a warning
        EXPECT_EQ(readFileBytes(file("unpacked.psf")), readFileBytes(file("original.psf"))) << tail;
        convertOk("padded.psf.gz padded.fnt");
        EXPECT_EQ(readFileBytes(file("padded.fnt")), readFileBytes(file("plain.fnt"))) << tail;
    }
    // The two named in the README, by name.
    for (const char* name : {"Lat15-VGA8.psf.gz", "CyrSlav-VGA8.psf.gz"})
        convertOk(shellQuote(std::string("/usr/share/consolefonts/") + name) + " named.fnt");
    // The example of the README, the help and the manual runs as written,
    // from a folder of its own.
    const std::string readme = readFileText(std::string(TILVERO_SOURCE_DIR) + "/README.md");
    const std::string help = convert("--help").out;
    // The wide page keeps the example on one line, which the search for its end relies on, and col
    // -b removes the overstriking man uses for bold and underline.
    const std::string manual = sh("MANWIDTH=200 man -l " + shellQuote(std::string(TILVERO_SOURCE_DIR) +
                                                                       "/convert/tilvero-convert.1") + " | col -b").out;
    for (const auto& [where, text] : {std::pair{"README", readme}, std::pair{"--help", help}, std::pair{"manual", manual}}) {
        const std::size_t at = text.find("Lat15-VGA8.psf.gz");
        ASSERT_NE(at, std::string::npos) << where;
        // From the font's name the search goes back to the nearest "tilvero-convert " and forward
        // to the end of the line, which gives the whole command. The space keeps names such as
        // tilvero-convert.1 from matching.
        const std::size_t begin = text.rfind("tilvero-convert ", at), end = text.find('\n', at);
        ASSERT_NE(begin, std::string::npos) << where;
        const std::string example = text.substr(begin, end - begin);
        // Each of the three examples must write lat15.fnt itself; one left by the example before
        // would hide a failure.
        std::filesystem::remove(file("lat15.fnt"));
        // Only the program name at the start is replaced, by the converter under test; the
        // arguments run exactly as printed.
        const RunResult r = sh(converter() + example.substr(std::string("tilvero-convert").size()));
        EXPECT_EQ(r.status, 0) << where << ": " << example << "\n" << r.err;
        EXPECT_EQ(readFileBytes(file("lat15.fnt")), readFileBytes(file("plain.fnt"))) << where << ": " << example;
    }
}

TEST_F(ConvertTools, PsfxtableAcceptsThePsfAndItsTableAndGivesTheGlyphsBack)
{
    std::string table;
    // Each glyph gets one code point of its own, and glyph 65 three, to cover rows with several:
    // its line is 0x41, a tab, then U+2541 U+0041 U+0391. That is 26 characters with the newline,
    // within the 40 of the buffer.
    for (int g = 0; g < 256; ++g) {
        char line[40];
        std::snprintf(line, sizeof line, "0x%02x\tU+%04x%s\n", g, 0x2500 + g, g == 65 ? " U+0041 U+0391" : "");
        table += line;
    }
    writeFileText(file("table.txt"), table);
    const convert::UnicodeTable given = convert::parseUnicodeTable(table);

    for (const char* version : {"1", "2"}) {
        convertOk(std::string("font.fnt ours.psf --unicode-table table.txt --psf ") + version);
        // psfxtable reads our font and its table, then writes the font again and the table as
        // text, so both parts of the file are checked by a program other than the converter.
        tool("psfxtable -i ours.psf -o copy.psf -ot extracted.txt");
        const convert::UnicodeTable extracted = convert::parseUnicodeTable(readFileText(file("extracted.txt")));
        for (int g = 0; g < 256; ++g) {
            std::vector<char32_t> a = given[g], b = extracted[g];
            // Sorted copies are compared because the order of the code points of one glyph does
            // not matter here, only which they are.
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b) << "glyph " << g << " version " << version;
        }
        convertOk("copy.psf back.fnt");
        EXPECT_EQ(readFileBytes(file("back.fnt")), toBytes(font)) << version;

        // A font written without a table takes one from psfxtable.
        convertOk(std::string("font.fnt plain.psf --psf ") + version);
        // Here the table comes from psfxtable, so the converter has to read a font and table it
        // did not put together itself.
        tool("psfxtable -i plain.psf -it table.txt -o tabled.psf");
        convertOk("tabled.psf back2.fnt");
        EXPECT_EQ(readFileBytes(file("back2.fnt")), toBytes(font)) << version;
    }
}

TEST_F(ConvertTools, ImageMagickReadsThePicturesAndWritesSheetsTheConverterReads)
{
    CharsetBuffer glyphsC64{};
    writeCharsetPreset(glyphsC64, *charsetPresetNamed("c64"));
    writeFileBytes(file("c64.fnt"), toBytes(glyphsC64));
    for (const char* ext : {"png", "bmp"}) {
        for (int scale : {1, 2}) {
            const std::string picture = std::string("sheet.") + ext;
            // The colours are those given to drawCharsetSheet below in decimal: 2E 2C 9B is 46,
            // 44, 155 and 70 6D EB is 112, 109, 235. They are quoted because an unquoted # would
            // start a shell comment.
            convertOk("c64.fnt " + picture + " --scale " + std::to_string(scale) + " --colors '#2E2C9B,#706DEB'");
            // The rgb: format has no header, just three bytes a pixel, row after row.
            tool("convert " + picture + " -depth 8 rgb:pixels.rgb");
            const Bytes rgb = readFileBytes(file("pixels.rgb"));
            const RgbImage expected = drawCharsetSheet(glyphsC64, {{46, 44, 155}, {112, 109, 235}}, scale);
            ASSERT_EQ(rgb.size(), 3u * expected.width() * expected.height()) << picture;
            // i runs on from row to row, so pixel (x, y) is read at 3 * (y * width + x). The size
            // check above keeps that within the file.
            for (int i = 0, y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x, i += 3)
                    ASSERT_EQ((Rgb{rgb[i], rgb[i + 1], rgb[i + 2]}), expected.pixel(x, y)) << picture << " " << x << "," << y;
        }
    }
    // Sheets in the PNG and BMP variants other programs write.
    convertOk("c64.fnt sheet.bmp");
    // Some of these change the colours, to greys or to fewer bits a channel, yet the same glyphs
    // must come back: the import cannot depend on the exact colours of the sheet.
    for (const char* variant : {"PNG24:v.png", "PNG8:v.png", "-interlace PNG PNG24:v.png", "-type Grayscale PNG:v.png",
                                "-type TrueColorAlpha PNG32:v.png", "PNG48:v.png", "-type Palette BMP3:v.bmp",
                                "-type TrueColorAlpha BMP:v.bmp",
                                "-define bmp:subtype=RGB565 BMP:v.bmp", "-define bmp:subtype=ARGB4444 BMP:v.bmp"}) {
        tool(std::string("convert sheet.bmp ") + variant);
        const std::string out = std::string(variant).ends_with(".png") ? "v.png" : "v.bmp";
        const RunResult r = convert(out + " back.fnt");
        ASSERT_EQ(r.status, 0) << variant << ": " << r.err;
        EXPECT_EQ(readFileBytes(file("back.fnt")), toBytes(glyphsC64)) << variant;
        // The next variant may write the same name, and must not be judged by this file.
        std::filesystem::remove(file(out));
    }
}

// The kinds of paletted and grey PNG ImageMagick writes, each checked to be
// the kind asked for: decoded to palette indices (as a picture import reads
// them), every pixel has the colour ImageMagick itself reads there, and the
// colour the RGB decoding gives.
TEST_F(ConvertTools, PalettedPngsDecodeToTheColoursImageMagickReads)
{
    // 24 x 16 pixels in four colours, as a PPM for ImageMagick to start from.
    const Rgb colours[] = {{0, 0, 170}, {255, 255, 85}, {170, 0, 0}, {0, 170, 0}};
    std::string ppm = "P6\n24 16\n255\n";
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            // The product x * y breaks up the regular blocks, so a row shifted or unpacked wrongly
            // is likely to show. At (4, 1) the index is (1 + 0 + 4) % 4 = 1, the yellow.
            const Rgb c = colours[(x / 3 + y / 2 + x * y) % 4];
            ppm += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
        }
    writeFileBytes(file("four.ppm"), Bytes(ppm.begin(), ppm.end()));
    struct Kind {
        std::string arguments;    // after "convert four.ppm"
        std::vector<int> depths;  // what IHDR may say: two colours are 1 bit in ImageMagick 6, 2 in 7
        int colourType;
        bool transparent = false;  // with a tRNS chunk
    };
    // Colour type 3 is a palette and 0 is grey. Depths below 8 pack several pixels into a byte,
    // and the interlaced kinds store them in passes, so the decoder has to undo both. The
    // transparent colour, AA0000, is the red of the four.
    const Kind kinds[] = {
        {"-define png:bit-depth=8 -define png:color-type=3 v.png", {8}, 3},
        {"-define png:bit-depth=4 -define png:color-type=3 v.png", {4}, 3},
        {"-colors 2 -define png:bit-depth=1 -define png:color-type=3 v.png", {1, 2}, 3},
        {"-interlace PNG -define png:bit-depth=4 -define png:color-type=3 v.png", {4}, 3},
        {"-colors 2 -interlace PNG -define png:bit-depth=1 -define png:color-type=3 v.png", {1, 2}, 3},
        {"-transparent '#AA0000' PNG8:v.png", {4, 8}, 3, true},
        {"-colorspace Gray -define png:bit-depth=8 -define png:color-type=0 v.png", {8}, 0},
        {"-colorspace Gray -define png:bit-depth=4 -define png:color-type=0 v.png", {4}, 0},
        {"-colorspace Gray -define png:bit-depth=2 -define png:color-type=0 v.png", {2}, 0},
        {"-colorspace Gray -threshold 50% -define png:bit-depth=1 -define png:color-type=0 v.png", {1}, 0},
    };
    for (const Kind& kind : kinds) {
        std::filesystem::remove(file("v.png"));
        tool("convert four.ppm " + kind.arguments + " 2>/dev/null");
        const Bytes png = readFileBytes(file("v.png"));
        // Bytes 24 and 25 are read next. The signature takes 8 bytes, the length and type of IHDR
        // 8, and width and height 8, which puts the bit depth at 24 and the colour type at 25.
        ASSERT_GT(png.size(), 26u) << kind.arguments;
        EXPECT_NE(std::find(kind.depths.begin(), kind.depths.end(), png[24]), kind.depths.end())
            << kind.arguments << ": " << int(png[24]) << " bits";
        ASSERT_EQ(png[25], kind.colourType) << kind.arguments;
        const char trns[] = "tRNS";
        // The end is trns + 4 to leave out the zero that closes the string, which is not part of a
        // chunk's type.
        EXPECT_EQ(std::search(png.begin(), png.end(), trns, trns + 4) != png.end(), kind.transparent) << kind.arguments;
        // With alpha: a pixel ImageMagick reads as fully transparent is the transparent pixel.
        tool("convert v.png -depth 8 rgba:pixels.rgba");
        const Bytes rgba = readFileBytes(file("pixels.rgba"));
        const auto paletted = convert::decodePalettedPng(png);
        ASSERT_TRUE(paletted) << kind.arguments;
        const RgbImage expanded = convert::decodePng(png);
        ASSERT_EQ(paletted->width, 24);
        ASSERT_EQ(paletted->height, 16);
        // The loop below reads four bytes for each of the 384 pixels, so the size has to be right
        // first.
        ASSERT_EQ(rgba.size(), 24u * 16 * 4) << kind.arguments;
        std::size_t transparent = 0;
        for (std::size_t i = 0; i < 24 * 16; ++i) {
            const std::uint32_t colour = paletted->colours[paletted->indices[i]];
            const std::uint8_t* p = &rgba[4 * i];
            // Partly transparent pixels would have no single expected colour below, which knows
            // only opaque and fully transparent.
            ASSERT_TRUE(p[3] == 0 || p[3] == 255) << kind.arguments << ", pixel " << i;
            transparent += p[3] == 0;
            // For a transparent pixel the red, green and blue of ImageMagick are ignored; the
            // palette must give kTransparentPixel itself.
            ASSERT_EQ(colour, p[3] ? packRgb({p[0], p[1], p[2]}) : kTransparentPixel) << kind.arguments << ", pixel " << i;
            ASSERT_EQ(colour, expanded.data()[i]) << kind.arguments << ", pixel " << i;
        }
        // This ties the tRNS chunk to its effect: the kind that has it must show at least one
        // transparent pixel, and the others none.
        EXPECT_EQ(transparent > 0, kind.transparent) << kind.arguments;
    }
    // Other PNGs are left to the RGB decoding.
    for (const char* other : {"PNG24:v.png", "PNG48:v.png", "-colorspace Gray PNG:v16.png"}) {
        tool(std::string("convert four.ppm -depth 16 ") + other);
        const std::string name = std::string(other).ends_with("v16.png") ? "v16.png" : "v.png";
        const Bytes png = readFileBytes(file(name));
        if (png.size() > 25 && png[24] <= 8 && (png[25] == 0 || png[25] == 3))
            continue;  // ImageMagick made it paletted after all: nothing to learn here
        // An empty result, not an error, is how decodePalettedPng turns down true colour and
        // 16-bit grey.
        EXPECT_FALSE(convert::decodePalettedPng(png)) << other;
    }
}

}  // namespace
}  // namespace tilvero::testing
