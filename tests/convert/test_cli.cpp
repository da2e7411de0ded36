// The real tilvero-convert binary: exit codes and messages, files left
// behind or not, standard input and output, the input never overwritten, and
// what it links.
#include <sys/stat.h>

#include "convert/conversion.h"
#include "files/charset_bmp.h"
#include "files/presets.h"
#include "tests/convert/convert_support.h"
#include <algorithm>
#include <cctype>
#include <cstring>

namespace tilvero::testing {
namespace {

// Runs the converter through a shell on files in a scratch directory and checks the exit status,
// the exact text on both output streams and what is left on disk. SetUp writes a font there that
// serves most tests as input and keeps the same bytes in memory as the expected value. Status 2
// stands for a mistake in the command line and 1 for input or output that failed. Tests that call
// expectNothingWritten must give their own fixtures names that begin with "in", because any other
// name but font.fnt counts as a leftover.
class ConvertCli : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        font = randomCharset(42);
        writeFileBytes(file("font.fnt"), toBytes(font));
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    // No file of the name, nor a temporary one beside it.
    void expectNothingWritten(const std::string& what) const
    {
        // The walk does not go into subdirectories, so a test that aims output at one has to look
        // inside it itself.
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "font.fnt" || name.starts_with("in")) << what << ": left " << name;
        }
    }
    // What font.fnt held at the start. Comparing the file with it shows an overwritten input,
    // which a check of names alone would let pass.
    CharsetBuffer font;
};

// Text as one line, every run of white space one space: help and manual
// pages break their lines where they like.
std::string oneLine(const std::string& text)
{
    // A space is added only after a character that is not one, so leading white space vanishes and
    // a trailing run leaves a single space: "  a\n   b " becomes "a b ". The cast is needed
    // because isspace is undefined for negative char values.
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    return out;
}

TEST_F(ConvertCli, HelpAndVersionGoToStandardOutput)
{
    RunResult r = convert("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("Usage: tilvero-convert [OPTION]... INPUT OUTPUT\n")) << r.out;
    // Each preset needs an entry of its own: the line break and two spaces before the name and the
    // space after it keep a mention in running text, or a longer name with the same beginning,
    // from passing.
    for (const CharsetPreset& p : charsetPresets())
        EXPECT_NE(r.out.find("\n  " + std::string(p.name) + " "), std::string::npos) << p.name;
    EXPECT_NE(r.out.find("\n  hex "), std::string::npos);
    EXPECT_NE(r.out.find("tilvero-convert --preset c64 c64.s --asm ca65"), std::string::npos);

    // The default of --glyphs is the rest of the charset from --first on, not 256.
    EXPECT_NE(r.out.find("96, 128 or 256 glyphs\n                          (to the end of the charset)\n"),
              std::string::npos);
    EXPECT_EQ(r.out.find("glyphs (256)"), std::string::npos);
    // cp866 names the built-in set, not the code page it departs from.
    EXPECT_NE(oneLine(r.out).find("--codes MACHINE text to map and back: the machine's character codes, by the names "
                                  "of the presets (cp866 follows the built-in IBM PC 866 set, whose 240-253 differ "
                                  "from code page 866)"),
              std::string::npos)
        << r.out;

    r = convert("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "tilvero-convert (tilvero) 0.9\n");

    // Text that cannot be written is an error, as in GNU tools.
    for (const char* option : {"--help", "--version"}) {
        // Every write to /dev/full fails with "no space". Text this short may sit in a buffer
        // until the stream is flushed, so the error is seen only if the result of that last flush
        // is checked too.
        r = sh(converter() + " " + option + " >/dev/full");
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, "tilvero-convert: write error: No space left on device\n") << option;
    }
}

TEST_F(ConvertCli, UsageErrorsExitWithTwoAndPointToHelp)
{
    // The arguments as the shell gets them, then the message without the program's name. '$10000'
    // is quoted because the shell would otherwise expand $1. With --first 161 and 96 glyphs the
    // last one would be 161 + 96 - 1 = 256, one past the end. No in.h or in.map is ever made here,
    // so those cases also show that the command line is judged before the input is opened: a
    // missing file would give status 1.
    const std::pair<std::string, std::string> cases[] = {
        {"", "missing INPUT and OUTPUT"},
        {"font.fnt", "missing OUTPUT"},
        {"font.fnt a.fnt b.fnt", "extra operand 'b.fnt'"},
        {"--preset c64", "missing OUTPUT"},
        {"--preset c65 out.fnt", "no built-in charset named 'c65' (see --help)"},
        {"--bogus font.fnt out.fnt", "unrecognized option '--bogus'"},
        {"font.fnt out.fnt --glyphs", "option '--glyphs' requires an argument"},
        {"font.fnt out.fnt --glyphs 100", "--glyphs takes 96, 128 or 256, not '100'"},
        {"font.fnt out.fnt --first 161 --glyphs 96", "--first 161 with --glyphs 96 goes past glyph 255"},
        {"font.fnt out.fnt --at 256", "--at takes a number from 0 to 255, not '256'"},
        {"font.fnt out.xyz", "cannot tell the format of 'out.xyz' from its name: use --to FORMAT"},
        {"font.fnt -", "cannot tell the format of '-' from its name: use --to FORMAT"},
        {"- out.fnt", "cannot tell the format of '-' from its name: use --from FORMAT"},
        {"font.fnt out.s", "assembler output needs --asm ca65, acme or z80"},
        {"font.fnt out.s --asm tasm", "--asm takes ca65, acme or z80, not 'tasm'"},
        {"font.fnt out.map", "a charset cannot be written as a map"},
        {"font.fnt out.h --name 8bit", "--name takes a C identifier, not '8bit'"},
        {"font.fnt out.png --colors red,blue", "--colors takes two colours BG,FG as #RRGGBB, not 'red,blue'"},
        {"font.fnt out.png --scale 17", "--scale takes a number from 1 to 16, not '17'"},
        {"font.fnt out.prg --load-address '$10000'", "--load-address takes an address from 0 to $FFFF, not '$10000'"},
        {"font.fnt out.fnt --to txt", "--to takes raw, prg, psf, bdf, png, bmp, c, asm, map or text, or a screen (" + screenFormatNames(false) + "), not 'txt'"},
        {"in.h out.fnt", "C and assembler sources cannot be read, only written"},
        {"in.map out.psf", "a map converts to a map, C, assembler or a picture, not psf"},
        {"in.map out.png", "a map picture needs the charset to draw it with: --font FILE"},
        {"in.map out.map --size 81x25", "--size takes WxH up to 80x50, such as 40x25, not '81x25'"},
        {"font.fnt font.fnt", "'font.fnt' is also an input file (--force replaces it)"},
        {"font.fnt out.h --mode c64mc", "--mode goes with a picture: neither the input nor the output is a PNG, BMP or GIF file"},
        {"--preset c64 out.fnt --mode hires", "--mode goes with a picture: neither the input nor the output is a PNG, BMP or GIF file"},
        {"in.map out.s --asm ca65 --mode antic5", "--mode goes with a picture: neither the input nor the output is a PNG, BMP or GIF file"},
        {"font.fnt out.gif", "GIF pictures are read, not written: write a .png or .bmp picture"},
        {"font.fnt out.fnt --from gif --to jpeg", "JPEG is lossy and is not written: write a .png or .bmp picture"},
        {"font.fnt out.fnt --from txt", "--from takes raw, prg, psf, bdf, png, bmp, gif, map or text, or a screen (" + screenFormatNames(true) + "), not 'txt'"},
    };
    for (const auto& [arguments, message] : cases) {
        const RunResult r = convert(arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        // Compared whole, so a second complaint or a stray warning fails the case as well as a
        // wrong message.
        EXPECT_EQ(r.err, std::string("tilvero-convert: ") + message +
                             "\nTry 'tilvero-convert --help' for more information.\n")
            << arguments;
        EXPECT_EQ(r.out, "");
        // Nothing is cleaned up between cases: the first one reported is the one that left the
        // file, and later reports may only repeat it.
        expectNothingWritten(arguments);
    }
    // One case names font.fnt as both input and output, and expectNothingWritten accepts that name
    // whatever the file holds.
    EXPECT_EQ(readFileBytes(file("font.fnt")), toBytes(font));
}

TEST_F(ConvertCli, BadInputIsOneLineNamingTheFileAndLeavesNoOutput)
{
    writeFileBytes(file("in-empty.fnt"), {});
    // Two bytes are just the load address, $3000 with the low byte first, so no glyph data is
    // left.
    writeFileBytes(file("in-short.prg"), {0x00, 0x30});
    writeFileBytes(file("in-bomb.psf.gz"), psfBomb());
    // Taken from the system's console fonts. Where that file is not installed copy_file throws and
    // the test fails rather than being skipped.
    std::filesystem::copy_file("/usr/share/consolefonts/Lat15-VGA16.psf.gz", file("in-16.psf.gz"));
    // The font ends right after its glyph count, so the expected message can only come from the
    // number claimed, not from glyphs read.
    std::string manyGlyphs = "STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 0\nCHARS 1000000\n";
    writeFileText(file("in-many.bdf"), manyGlyphs);
    // A PNG header claiming 100000 x 100000 pixels, its IHDR intact.
    writeFileBytes(file("in-huge.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                         0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 2, 0, 0, 0, 0x5E, 0x1B, 0x6A, 0x5B});
    // 1000 bytes are exactly 40x25. The cases below therefore meet a map that is too long for
    // 32x24 (768) and for the default 40x24 (960), and one that is too short for 40x26 (1040).
    writeFileBytes(file("in-big.map"), Bytes(1000, 65));
    // The right length for 80x50, so the size check passes and the limit on the picture is what
    // refuses it: 80 * 8 * 9 = 5760 by 50 * 8 * 9 = 3600 is over 20 million pixels.
    writeFileBytes(file("in-80x50.map"), Bytes(4000, 65));
    std::filesystem::create_directory(file("in-dir.fnt"));
    // Nobody ever writes to this FIFO. A plain open for reading would wait for a writer for ever,
    // so the file's type has to be found out without such an open.
    ASSERT_EQ(::mkfifo(file("in-fifo.fnt").c_str(), 0600), 0);

    // These messages begin with the file at fault, not with the program's name, and for the map
    // drawn with a bad font that is the font. Input redirected by the shell has no name and is
    // called "standard input". /dev/zero never ends, so that case finishes only because reading
    // stops at the limit.
    const std::pair<std::string, std::string> cases[] = {
        {"in-missing.fnt out.h", "in-missing.fnt: no such file"},
        {"in-dir.fnt out.h", "in-dir.fnt: is a directory"},
        {"in-fifo.fnt out.h", "in-fifo.fnt: not a regular file"},
        {"in-empty.fnt out.h", "in-empty.fnt: empty file"},
        {"in-short.prg out.h", "in-short.prg: PRG file holds no bytes after its load address"},
        {"in-bomb.psf.gz out.h", "in-bomb.psf.gz: larger than an 8x8 PSF font can be (64 KiB)"},
        {"in-16.psf.gz out.h", "in-16.psf.gz: glyphs are 8x16, only 8x8 can be converted"},
        {"in-many.bdf out.h", "in-many.bdf: 1000000 glyphs, more than the 65536 a BDF font may have here"},
        {"in-huge.png out.h",
         "in-huge.png: picture is 100000x100000 pixels, a glyph sheet is 128x128 times a scale of 1 to 16"},
        {"font.fnt out.png --from png", "font.fnt: not a PNG file"},
        {"in-big.map out.h --size 32x24", "in-big.map: 1000 bytes, not the 768 cells of a 32x24 map (--size WxH)"},
        {"in-big.map out.h", "in-big.map: 1000 bytes, not the 960 cells of a 40x24 map (--size WxH)"},
        {"in-big.map out.h --size 40x26", "in-big.map: 1000 bytes, not the 1040 cells of a 40x26 map (--size WxH)"},
        {"--from map - out.h --size 40x25 < /dev/zero",
         "standard input: more than 65536 bytes, not the 1000 cells of a 40x25 map (--size WxH)"},
        {"in-big.map out.png --size 40x25 --font in-16.psf.gz",
         "in-16.psf.gz: glyphs are 8x16, only 8x8 can be converted"},
        {"font.fnt no-such-dir/out.h", "no-such-dir/out.h: No such file or directory"},
        {"in-80x50.map out.png --size 80x50 --font font.fnt --scale 9",
         "out.png: a 80x50 map at scale 9 is 5760x3600 pixels, more than 16 million: choose a smaller --scale"},
        {"font.fnt out.psf --unicode-table in-missing.txt", "in-missing.txt: no such file"},
        {"- out.h --from psf < in-16.psf.gz", "standard input: glyphs are 8x16, only 8x8 can be converted"},
    };
    for (const auto& [arguments, message] : cases) {
        const RunResult r = convert(arguments);
        EXPECT_EQ(r.status, 1) << arguments;
        // The whole of standard error: no pointer to --help follows, as it does after a usage
        // error.
        EXPECT_EQ(r.err, message + "\n") << arguments;
        EXPECT_EQ(r.out, "");
        expectNothingWritten(arguments);
    }
}

TEST_F(ConvertCli, FailedConversionLeavesTheOldOutputAsItWas)
{
    // This name lies outside what expectNothingWritten allows, so the test compares the old file's
    // text instead.
    writeFileText(file("old.h"), "keep me\n");
    writeFileBytes(file("in-empty.fnt"), {});
    EXPECT_EQ(convert("in-empty.fnt old.h").status, 1);
    EXPECT_EQ(readFileText(file("old.h")), "keep me\n");
    const RunResult full = sh(converter() + " font.fnt --to c - >/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "standard output: No space left on device\n");
}

TEST_F(ConvertCli, WriteErrorsSayWhyInTheSystemsWords)
{
    std::filesystem::create_directory(file("in-dir.h"));
    std::filesystem::create_directory(file("in-locked"));
    // The case run as uid 65534 must be able to enter this directory and read the font. Otherwise
    // its "Permission denied" could come from the input instead of from the locked folder.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(file("font.fnt").c_str(), 0644), 0);
    // Mode 0555 lets the folder be listed and entered, but no file can be created in it, neither
    // the output nor a temporary one.
    ASSERT_EQ(::chmod(file("in-locked").c_str(), 0555), 0);
    // As root the folder's permissions stop nobody: the converter then runs as an ordinary user.
    const std::string unprivileged = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    // Whole commands rather than arguments, since one of them needs a prefix before the converter.
    // The message repeats the path as it was given: /dev/stdout keeps that name and does not
    // become "standard output".
    const std::pair<std::string, std::string> cases[] = {
        {converter() + " font.fnt no-such-dir/out.h", "no-such-dir/out.h: No such file or directory"},
        {converter() + " font.fnt in-dir.h", "in-dir.h: Is a directory"},
        {unprivileged + converter() + " font.fnt in-locked/out.h", "in-locked/out.h: Permission denied"},
        {converter() + " font.fnt --to c /dev/full", "/dev/full: No space left on device"},
        {converter() + " font.fnt --to c /dev/stdout >/dev/full", "/dev/stdout: No space left on device"},
    };
    for (const auto& [command, message] : cases) {
        const RunResult r = sh(command);
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.err, message + "\n") << command;
        expectNothingWritten(command);
    }
    // expectNothingWritten sees only the folder's own name, so its contents are checked here.
    EXPECT_TRUE(std::filesystem::is_empty(file("in-locked")));
}

// A file system of the converter's own, too full for the font: run in a
// mount namespace (as an ordinary user, a user namespace's) where the system allows one.
TEST_F(ConvertCli, FullDiskSaysSoAndKeepsTheOldOutput)
{
    // The mount point has to exist before the new file system is put on it.
    std::filesystem::create_directory(file("disk"));
    // The mount exists only inside the namespace, so the files on it must be listed by the same
    // inner shell. old.h is written first, then dd fills the remaining space until it fails, its
    // complaint discarded. The commands are joined by semicolons so that the later ones run after
    // a failure; only a failed mount stops the script, with 99 to tell it from the converter's own
    // statuses. The single quotes leave $? to the inner shell.
    const RunResult r = sh("unshare --mount --map-root-user sh -c '"
                           "mount -t tmpfs -o size=64k tilvero-test disk || exit 99; "
                           "echo keep me > disk/old.h; "
                           "dd if=/dev/zero of=disk/filler bs=4k 2>/dev/null; " +
                           converter() + " font.fnt disk/old.h; echo \"status $?\"; " + converter() +
                           " font.fnt disk/new.h; echo \"status $?\"; cat disk/old.h; ls -A disk'");
    // If unshare itself is refused, the inner shell never starts and nothing is printed. Once the
    // mount has worked, the status lines make the output non-empty.
    if (r.status == 99 || r.out.empty())
        GTEST_SKIP() << "no tmpfs of our own: " << r.err;
    EXPECT_EQ(r.err, "disk/old.h: No space left on device\ndisk/new.h: No space left on device\n");
    // ls -A lists names that begin with a dot too, so a temporary file left by either attempt
    // would show up here, as would a partial new.h.
    EXPECT_EQ(r.out, "status 1\nstatus 1\nkeep me\nfiller\nold.h\n");
}

TEST_F(ConvertCli, DescriptorsAndDevicesAreWrittenAsStreamsAsTheShellOpenedThem)
{
    // The text written to "-" is the reference for every case below.
    const std::string source = convert("font.fnt --to c -").out;
    ASSERT_NE(source.find(" charset[]"), std::string::npos) << "a stream takes the label standard output gets";
    ASSERT_EQ(::symlink("/dev/stdout", file("out-link.h").c_str()), 0);
    struct Case {
        std::string command, log;
    };
    const std::string c = converter() + " font.fnt ";
    // With >> the earlier lines must survive; in the last case the shell itself empties the log,
    // so only the new text remains. On Linux, opening /dev/stdout anew on a regular file starts at
    // offset 0 without the append flag, so a converter that did just that would write over the
    // earlier lines. The link carries the ending .h and needs no --to.
    const Case cases[] = {
        {c + "--to c /dev/stdout >> build.log", "earlier lines\n" + source},
        {c + "--to c /dev/fd/1 >> build.log", "earlier lines\n" + source},
        {c + "--to c /proc/self/fd/1 >> build.log", "earlier lines\n" + source},
        {c + "--to c /dev/stderr 2>> build.log", "earlier lines\n" + source},
        {c + "--to c /dev/fd/7 7>> build.log", "earlier lines\n" + source},
        {c + "out-link.h >> build.log", "earlier lines\n" + source},
        {c + "--to c /dev/stdout > build.log", source},
    };
    for (const Case& k : cases) {
        // Written again for each case, so that no case builds on the output of the one before.
        writeFileText(file("build.log"), "earlier lines\n");
        struct stat before {};
        ::stat(file("build.log").c_str(), &before);
        const RunResult r = sh(k.command);
        EXPECT_EQ(r.status, 0) << k.command << ": " << r.err;
        const std::string log = readFileText(file("build.log"));
        // Compared inside EXPECT_TRUE so that a failure prints the length and the first 100
        // characters, not two whole listings.
        EXPECT_TRUE(log == k.log) << k.command << " left " << log.size() << " bytes: " << log.substr(0, 100);
        struct stat after {};
        ::stat(file("build.log").c_str(), &after);
        // Writing into a file keeps its inode number, while a temporary file renamed over it
        // brings a new one. The shell's descriptor would then still point to the old file.
        EXPECT_EQ(after.st_ino, before.st_ino) << k.command << ": the log was replaced";
    }
    EXPECT_TRUE(std::filesystem::is_symlink(file("out-link.h")));

    // A FIFO is written, not replaced.
    ASSERT_EQ(::mkfifo(file("pipe.fnt").c_str(), 0600), 0);
    // Opening a FIFO waits for the other end, so the reader runs in the background and both sides
    // have a time limit. The converter's status is saved before wait, which would replace it with
    // its own.
    const RunResult fifo = sh("timeout 20 cat pipe.fnt > got.fnt & timeout 20 " + c + "pipe.fnt; status=$?; wait; exit $status");
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_EQ(readFileBytes(file("got.fnt")), toBytes(font));
    EXPECT_TRUE(std::filesystem::is_fifo(file("pipe.fnt")));
}

TEST_F(ConvertCli, InputIsReplacedOnlyWithForce)
{
    ::link(file("font.fnt").c_str(), file("in-link.fnt").c_str());
    // A hard link shares no part of the name that could be compared, so the converter has to
    // recognise the file itself.
    const RunResult r = convert("font.fnt in-link.fnt");
    EXPECT_EQ(r.status, 2) << "another name of the same file";
    convertOk("font.fnt font.fnt --force --first 128 --glyphs 128");
    // Glyph 128 starts at byte 128 * 8 = 1024. Finding the upper half intact shows that the input
    // was read before its file was replaced.
    EXPECT_EQ(readFileBytes(file("font.fnt")), Bytes(font.begin() + 1024, font.end()));
}

TEST_F(ConvertCli, StandardInputAndOutputCarryTheSameBytesAsFiles)
{
    convertOk("font.fnt file.h");
    const RunResult piped = sh("cat font.fnt | " + converter() + " --from raw - --to c -");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    // Without a file name the label is the generic one.
    std::string fileText = readFileText(file("file.h"));
    // A file's label comes from its name, here file.h. The 7 is the length of " file[]" with its
    // leading space; the rest of the two texts must agree byte for byte.
    fileText.replace(fileText.find(" file[]"), 7, " charset[]");
    EXPECT_EQ(piped.out, fileText);

    const RunResult raw = sh(converter() + " --preset zx --to raw - | " + converter() + " --from raw - out.psf.gz");
    // The status of a pipeline is that of its last command, so a failure of the first converter
    // shows only through what the second makes of its input.
    ASSERT_EQ(raw.status, 0) << raw.err;
    convertOk("out.psf.gz back.fnt");
    CharsetBuffer zx{};
    writeCharsetPreset(zx, *charsetPresetNamed("zx"));
    EXPECT_EQ(readFileBytes(file("back.fnt")), toBytes(zx));
}

TEST_F(ConvertCli, MapsConvertToSourcesAndPicturesDrawnWithTheFont)
{
    // The step of 5 has no factor in common with 256, so any 256 cells in a row hold every code
    // once, and a wrong row length or glyph order changes the picture.
    Bytes cells(40 * 25);
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = static_cast<std::uint8_t>(i * 5);
    writeFileBytes(file("screen.map"), cells);
    convertOk("screen.map --size 40x25 copy.map");
    EXPECT_EQ(readFileBytes(file("copy.map")), cells);
    convertOk("screen.map --size 40x25 screen.h");
    const std::string c = readFileText(file("screen.h"));
    // Rows are counted from 0, so the last of 25 is row 24, and the array has to close right after
    // it.
    EXPECT_NE(c.find("/* row 24 */\n};"), std::string::npos) << c;

    for (const bool grid : {false, true}) {
        convertOk("screen.map --size 40x25 --font font.fnt screen.bmp --colors '#2E2C9B,#706DEB'" +
                  std::string(grid ? " --grid" : ""));
        // No --scale was given, so the 2 here pins the default for map pictures. The colours are
        // the same two in decimal: #2E2C9B is 46, 44, 155 and #706DEB is 112, 109, 235.
        const RgbImage expected =
            drawMapPicture(font, cells, 40, 25, grid, {{46, 44, 155}, {112, 109, 235}}, 2);
        EXPECT_TRUE(readFileBytes(file("screen.bmp")) == encodeBmp(expected)) << "grid " << grid;
    }
    // A shorter map is refused, not padded; a scale 1 PNG reads back as what was drawn.
    writeFileBytes(file("short.map"), Bytes(cells.begin(), cells.begin() + 100));
    const RunResult shorter = convert("short.map --size 40x25 --font font.fnt --scale 1 short.png");
    EXPECT_EQ(shorter.status, 1);
    EXPECT_EQ(shorter.err, "short.map: 100 bytes, not the 1000 cells of a 40x25 map (--size WxH)\n");
    EXPECT_FALSE(std::filesystem::exists(file("short.png")));
    convertOk("screen.map --size 40x25 --font font.fnt --scale 1 screen-1.png");
    const Bytes png = readFileBytes(file("screen-1.png"));
    const RgbImage decoded = convert::decodePng(png);
    const RgbImage expected = drawMapPicture(font, cells, 40, 25, false, {}, 1);
    // These have to be assertions that stop the test: the comparison below reads 320 * 200
    // elements from both pictures without checking their sizes.
    ASSERT_EQ(decoded.width(), 320);
    ASSERT_EQ(decoded.height(), 200);
    EXPECT_TRUE(std::equal(decoded.data(), decoded.data() + 320 * 200, expected.data()));
}

TEST_F(ConvertCli, LinksNoDisplayLibrary)
{
    // ldd also names libraries pulled in by other libraries, so an indirect dependency on a
    // display library is caught too.
    const RunResult r = sh("ldd " + converter());
    ASSERT_EQ(r.status, 0) << r.err;
    // A library that must be there shows that the listing is a real one; on an empty listing every
    // check below would pass.
    EXPECT_NE(r.out.find("libpng"), std::string::npos) << r.out;
    for (const char* library : {"libQt6Gui", "libQt6Widgets", "libX11", "libxcb", "libGL", "libEGL", "libOpenGL",
                                "libxkbcommon", "libfontconfig"})
        EXPECT_EQ(r.out.find(library), std::string::npos) << library << "\n" << r.out;
}

TEST_F(ConvertCli, ManPageListsTheFormatsFromAndToTake)
{
    // The wide page keeps each list of formats on one line, and col -b removes the backspaces used
    // for bold and underlined text, which would break the searches.
    const RunResult page = sh("MANWIDTH=200 man -l " +
                              shellQuote(std::string(TILVERO_SOURCE_DIR) + "/convert/tilvero-convert.1") + " | col -b");
    ASSERT_EQ(page.status, 0) << page.err;
    for (const auto& [option, entry] : {std::pair{"from", "Read INPUT as FORMAT: "}, std::pair{"to", "Write OUTPUT as FORMAT: "}}) {
        // What the converter says it takes.
        const RunResult r = convert(std::string("font.fnt out.fnt --") + option + " none");
        const std::string takes = std::string("--") + option + " takes ";
        ASSERT_NE(r.err.find(takes), std::string::npos) << r.err;
        const std::size_t from = r.err.find(takes) + takes.size();
        // "none" is no format, so the refusal recites the accepted ones: the text between "takes "
        // and ", not 'none'" is the list the manual must repeat word for word.
        const std::string said = r.err.substr(from, r.err.find(", not 'none'") - from);
        // What the manual lists, on the entry's one line.
        const std::size_t at = page.out.find(entry);
        ASSERT_NE(at, std::string::npos) << entry;
        const std::size_t begin = at + std::string(entry).size();
        const std::string listed = page.out.substr(begin, page.out.find(".\n", begin) - begin);
        EXPECT_EQ(listed, said) << "--" << option;
    }
}

TEST_F(ConvertCli, ManPageRendersWithoutWarnings)
{
    const std::string page = shellQuote(std::string(TILVERO_SOURCE_DIR) + "/convert/tilvero-convert.1");
    // The order of the redirections matters: standard error first goes where standard output
    // pointed, and only then is the page itself thrown away. What is captured is the warnings
    // alone.
    const RunResult r = sh("MANWIDTH=80 man --warnings -l " + page + " 2>&1 >/dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    const RunResult text = sh("MANWIDTH=80 man -l " + page + " | col -b");
    for (const char* option : {"--from", "--to", "--preset", "--at", "--glyphs", "--first", "--load-address", "--psf",
                               "--unicode-table", "--colors", "--scale", "--name", "--asm", "--size", "--font",
                               "--grid", "--force", "--help", "--version", "--compact", "--keep", "--sort-by-use"})
        EXPECT_NE(text.out.find(option), std::string::npos) << option;
    // At 80 columns this sentence may be broken over lines and indented, so it is searched for in
    // the text with its white space folded.
    EXPECT_NE(oneLine(text.out).find("set, which is code page 866 but for 240 to 253"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace tilvero::testing
