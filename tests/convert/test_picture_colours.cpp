// Pictures in a machine's colours through the real binary: a screen the
// converter draws from a map, its colours and a charset, imported back (to
// a map with its charset and colours beside it, or to a screen file) and
// drawn again, pixel for pixel, in every machine's colours; the same
// picture as PIL writes it; the XBin made of it as ansilove draws it; a
// cell the machine cannot show refused in one line; the fit's error what
// the picture drawn again shows; the command line's mistakes.
#include <random>

#include "convert/conversion.h"
#include "core/cell_colours.h"
#include "tests/convert/convert_support.h"
#include "tests/convert/pc_screen_support.h"

namespace tilvero::testing {
namespace {

namespace fs = std::filesystem;

struct Machine {
    std::string name;
    std::string options;  // whose colours, and how the C64 shows them
    int columns, rows;
    CellColourModel model;
};

const std::string kC64Shared = "'#444444,#588D43,#433900,#000000'";  // $D021 11, $D022 5, $D023 9
const Machine kMachines[] = {
    {"c64", "--machine c64", 40, 25, CellColourModel::C64},
    {"c64 on dark grey", "--machine c64 --colors '#444444'", 40, 25, CellColourModel::C64},
    {"c64 multicolour", "--machine c64 --mode c64mc --colors " + kC64Shared, 40, 25, CellColourModel::C64},
    {"zx", "--machine zx", 32, 24, CellColourModel::Spectrum},
    {"cga", "--machine cga", 80, 25, CellColourModel::Pc},
    {"cp866", "--machine cp866", 40, 25, CellColourModel::Pc},
};

class PictureColours : public ScratchTest {
protected:
    // A map of `kinds` random glyphs in random colours, its charset and
    // colours as s.map, s.fnt, s.col.
    void writeScreen(const Machine& m, int kinds, unsigned seed)
    {
        std::mt19937 rng(seed);
        writeFileBytes(file("s.fnt"), toBytes(randomCharset(seed)));
        Bytes codes, colours;
        for (int i = 0; i < m.columns * m.rows; ++i) {
            codes.push_back(static_cast<std::uint8_t>(rng() % kinds));
            colours.push_back(static_cast<std::uint8_t>(rng()));
        }
        writeFileBytes(file("s.map"), codes);
        writeFileBytes(file("s.col"), colours);
    }
    static std::string size(const Machine& m) { return std::to_string(m.columns) + "x" + std::to_string(m.rows); }
    // NAME.map, NAME.fnt and NAME.col drawn as the machine shows them, at scale 1.
    void draw(const Machine& m, const std::string& name, const std::string& out)
    {
        convertOk(name + ".map --size " + size(m) + " --font " + name + ".fnt --cell-colours " + name + ".col " +
                  m.options + " --scale 1 " + out);
    }
    RgbImage picture(const std::string& name) const { return convert::decodeImage(readFileBytes(file(name)), convert::ImageType::Png); }
    std::uint64_t pixelsWrong(const std::string& a, const std::string& b) const
    {
        const RgbImage x = picture(a), y = picture(b);
        EXPECT_EQ(x.width(), y.width());
        EXPECT_EQ(x.height(), y.height());
        std::uint64_t wrong = 0;
        for (int i = 0; i < std::min(x.width() * x.height(), y.width() * y.height()); ++i)
            wrong += x.data()[i] != y.data()[i];
        return wrong;
    }
};

TEST_F(PictureColours, AScreenDrawnAndImportedIsTheSamePictureInEveryMachinesColours)
{
    for (const Machine& m : kMachines) {
        SCOPED_TRACE(m.name);
        writeScreen(m, 60, 3);
        draw(m, "s", "s.png");
        // At twice the pixels too, the scale found from the picture.
        convertOk("s.map --size " + size(m) + " --font s.fnt --cell-colours s.col " + m.options + " --scale 2 s2.png");
        for (const std::string in : {"s.png", "s2.png"}) {
            convertOk(in + " out.map --charset out.fnt --cell-colours out.col " + m.options);
            draw(m, "out", "out.png");
            EXPECT_EQ(pixelsWrong("out.png", "s.png"), 0u) << in;
        }
    }
}

TEST_F(PictureColours, APictureToAScreenFileIsTheScreenItsMapMakes)
{
    // The Spectrum's SCREEN$ and tape, read back and drawn.
    const Machine& zx = kMachines[3];
    writeScreen(zx, 60, 4);
    draw(zx, "s", "s.png");
    for (const std::string out : {"out.scr", "out.tap"}) {
        convertOk("s.png " + out);
        convertOk(out + " --scale 1 back.png");
        EXPECT_EQ(pixelsWrong("back.png", "s.png"), 0u) << out;
    }
    // The C64's screen program: the same bytes as the one made from the
    // imported map, with the shared colours the picture gives.
    for (const Machine& m : {kMachines[0], kMachines[1], kMachines[2]}) {
        SCOPED_TRACE(m.name);
        writeScreen(m, 60, 5);
        draw(m, "s", "s.png");
        convertOk("s.png out.prg " + m.options);
        convertOk("s.png i.map --charset i.fnt --cell-colours i.col " + m.options);
        convertOk("i.map --size 40x25 --font i.fnt --cell-colours i.col " + m.options + " i.prg");
        EXPECT_EQ(readFileBytes(file("out.prg")), readFileBytes(file("i.prg")));
    }
    // Without --machine a picture to .prg is a charset, as ever.
    convertOk("--preset c64 sheet.png");
    convertOk("sheet.png sheet.prg");
    EXPECT_EQ(readFileBytes(file("sheet.prg")).size(), 2u + 2048u);
}

TEST_F(PictureColours, APictureAsPilWritesItIsReadAsTheConvertersOwn)
{
    const Machine& cga = kMachines[4];
    writeScreen(cga, 40, 6);
    draw(cga, "s", "s.png");
    // PIL's RGB PNG, its paletted GIF and its BMP: the same map and colours.
    const RgbImage image = picture("s.png");
    Bytes rgb;
    for (int i = 0; i < image.width() * image.height(); ++i) {
        const Rgb c = unpackRgb(image.data()[i]);
        rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
    writeFileBytes(file("s.rgb"), rgb);
    convertOk("s.png ref.map --charset ref.fnt --cell-colours ref.col --machine cga");
    for (const std::string name : {"pil.png", "pil.gif", "pil.bmp"}) {
        tool("/usr/bin/python3 -c \"from PIL import Image; Image.frombytes('RGB', (640, 200), open('s.rgb', 'rb').read())" +
             std::string(name == "pil.gif" ? ".quantize(16)" : "") + ".save('" + name + "')\"");
        convertOk(name + " out.map --charset out.fnt --cell-colours out.col --machine cga");
        EXPECT_EQ(readFileBytes(file("out.map")), readFileBytes(file("ref.map"))) << name;
        EXPECT_EQ(readFileBytes(file("out.col")), readFileBytes(file("ref.col"))) << name;
        EXPECT_EQ(readFileBytes(file("out.fnt")), readFileBytes(file("ref.fnt"))) << name;
    }
}

TEST_F(PictureColours, ACellTheMachineCannotShowIsOneLineExitOneAndNothingWritten)
{
    const Machine& zx = kMachines[3];
    writeScreen(zx, 60, 7);
    draw(zx, "s", "s.png");
    RgbImage image = picture("s.png");
    // Cell (3,2) black and white halves with a red pixel; a pixel far from every colour.
    image.fill(24, 16, 4, 8, {0, 0, 0});
    image.fill(28, 16, 4, 8, {255, 255, 255});
    image.setPixel(25, 19, {0xD7, 0, 0});
    writeFileBytes(file("third.png"), convert::encodePng(image));
    RgbImage far = picture("s.png");
    far.setPixel(100, 50, {0x80, 0x80, 0x00});
    writeFileBytes(file("far.png"), convert::encodePng(far));
    struct Case {
        std::string arguments, message;
    };
    const Case cases[] = {
        {"third.png out.scr",
         "third.png: cell (3,2) has #000000, #D70000 and #FFFFFF: a ZX Spectrum cell shows two, its ink and its paper "
         "(--fit gives it the colours of least error)"},
        {"far.png out.map --charset out.fnt --machine zx",
         "far.png: pixel (100,50) is #808000, farther than 80 from every colour of the ZX Spectrum (the nearest, "
         "#D7D700, is 123.0 away) (--palette-tolerance N takes colours up to N away)"},
        {"s.png out.map --charset out.fnt --machine zx --palette-tolerance 0 --cell-colours out.col",
         ""},  // exact colours: taken
        {"s.png out.scr --palette-tolerance 0", ""},
        {"s2.png out.scr", "s2.png: picture is 33x24 cells, a scr file holds 32x24"},
    };
    RgbImage wide(264, 192, {0, 0, 0});
    for (int y = 0; y < 192; ++y)
        for (int x = (y & 1); x < 264; x += 2)
            wide.setPixel(x, y, {255, 255, 255});
    writeFileBytes(file("s2.png"), convert::encodePng(wide));
    for (const Case& c : cases) {
        const RunResult r = convert(c.arguments);
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << c.arguments << "\n" << r.err;
        } else {
            EXPECT_EQ(r.status, 1) << c.arguments;
            EXPECT_EQ(r.err, c.message + "\n") << c.arguments;
            for (const char* name : {"out.scr", "out.map", "out.fnt", "out.col"})
                EXPECT_FALSE(fs::exists(file(name))) << c.arguments << ": " << name;
        }
        for (const char* name : {"out.scr", "out.map", "out.fnt", "out.col"})
            fs::remove(file(name));
    }
    // The fit takes the third colour, and its error is what the map shows wrong.
    const RunResult fitted = convert("third.png out.map --charset out.fnt --cell-colours out.col --machine zx --fit --verbose");
    ASSERT_EQ(fitted.status, 0) << fitted.err;
    draw(zx, "out", "out.png");
    const std::uint64_t wrong = pixelsWrong("out.png", "third.png");
    EXPECT_GT(wrong, 0u);
    EXPECT_NE(fitted.err.find(", error " + std::to_string(wrong) + " pixels,"), std::string::npos) << fitted.err;
    EXPECT_NE(fitted.err.find(", 1 cells given the colours of least error"), std::string::npos) << fitted.err;
}

TEST_F(PictureColours, TheFitAndTheMatchShowWhatTheyReport)
{
    for (const Machine& m : kMachines) {
        SCOPED_TRACE(m.name);
        // 256 glyphs and 300 pixels moved: more distinct cells than glyphs.
        writeScreen(m, 256, 8);
        draw(m, "s", "s.png");
        RgbImage image = picture("s.png");
        std::mt19937 rng(8);
        for (int k = 0; k < 300; ++k)
            image.setPixel(static_cast<int>(rng() % image.width()), static_cast<int>(rng() % image.height()),
                           unpackRgb(image.data()[rng() % (image.width() * image.height())]));
        writeFileBytes(file("noisy.png"), convert::encodePng(image));
        for (const std::string how : {"--fit", "--fit --glyphs 64", "--match s.fnt"}) {
            const RunResult r =
                convert("noisy.png out.map --charset out.fnt --cell-colours out.col --verbose " + how + " " + m.options);
            ASSERT_EQ(r.status, 0) << how << "\n" << r.err;
            draw(m, "out", "out.png");
            const std::uint64_t wrong = pixelsWrong("out.png", "noisy.png");
            EXPECT_NE(r.err.find(", error " + std::to_string(wrong) + " pixels,"), std::string::npos) << how << ": " << r.err;
        }
    }
}

TEST_F(PictureColours, CommandLineMistakesExitWithTwoAndWriteNothing)
{
    writeFileBytes(file("s.png"), convert::encodePng(RgbImage(320, 200, {0, 0, 0})));
    struct Case {
        std::string arguments, message;
    };
    const Case cases[] = {
        {"s.png out.map --charset out.fnt --machine zx --palette-tolerance 443",
         "--palette-tolerance takes a number from 0 to 442, not '443'"},
        {"s.png out.map --charset out.fnt --palette-tolerance 10",
         "--palette-tolerance goes with a picture in a machine's colours (--machine, or a screen file out)"},
        {"s.png out.png --machine zx",
         "--cell-colours, --machine and --sauce go with a map or a screen file in or out"},
        {"s.png out.map --charset out.fnt --machine atari", "the Atari XL keeps no colour a cell: --machine takes cga, c64, cp866, zx"},
        {"s.png out.map --machine zx", "the glyphs made of the cells of 's.png' need a file of their own: --charset FILE, or --match FONT"},
        {"s.png out.map --charset out.fnt --machine zx --font s.fnt",
         "a picture brings its cells' pixels: --font draws a map or a screen of codes alone (--match FONT matches cells)"},
        {"s.png out.map --charset out.fnt --machine zx --threshold",
         "--threshold makes a picture two colours: a screen has its cells' colours"},
        {"s.png out.map --charset out.fnt --machine zx --colors '#000000'",
         "--colors names the C64's shared colours; a screen's other colours are its cells'"},
        {"s.png out.map --charset out.fnt --machine c64 --colors '#000000,#FFFFFF'",
         "--colors names the C64's $D021 alone in hi-res, as one colour #RRGGBB, or $D021, $D022 and $D023 with --mode "
         "c64mc, not '#000000,#FFFFFF'"},
        {"s.png out.map --charset out.fnt --machine c64 --colors '#123456'", "--colors: #123456 is none of the C64's 16 colours"},
        {"s.png out.map --charset out.fnt --colors '#000000'", "--colors takes two colours BG,FG as #RRGGBB, not '#000000'"},
        {"s.png out.map --charset out.fnt --machine zx --size 32x24", "a picture has its own size: --size goes with a map"},
        {"s.png out.scr --machine cga", "--machine cga has the PC's colours, but 'out.scr' holds the ZX Spectrum's"},
    };
    for (const Case& c : cases) {
        const RunResult r = convert(c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments << "\n" << r.err;
        EXPECT_EQ(r.err, "tilvero-convert: " + c.message + "\nTry 'tilvero-convert --help' for more information.\n")
            << c.arguments;
        for (const char* name : {"out.png", "out.scr", "out.map", "out.fnt"})
            EXPECT_FALSE(fs::exists(file(name))) << c.arguments << ": " << name;
    }
    // One colour names the C64's $D021 in hi-res: a black picture is then every cell empty on black.
    convertOk("s.png out.map --charset out.fnt --cell-colours out.col --machine c64 --colors '#000000'");
    EXPECT_EQ(readFileBytes(file("out.map")), Bytes(1000, 0));
}

// The XBin a PC picture makes, drawn by ansilove with the file's own font
// and palette, is that picture (the import writes no blink, which ansilove
// would draw as a bright background).
class PictureColoursAnsilove : public AnsiloveScratch {};

TEST_F(PictureColoursAnsilove, TheXBinOfAPictureIsDrawnByAnsiloveAsThePicture)
{
    const Screen screen = randomPcScreen(28, 80, 25, false, false);
    writeFileBytes(file("s.fnt"), toBytes(screen.charset));
    // 60 of the glyphs, that the picture's cells fit 256.
    Bytes codes = screen.codes;
    for (auto& c : codes)
        c = static_cast<std::uint8_t>(c % 60);
    writeFileBytes(file("s.map"), codes);
    writeFileBytes(file("s.col"), screen.colours);
    convertOk("s.map --size 80x25 --font s.fnt --cell-colours s.col --machine cga --scale 1 s.png");
    convertOk("s.png s.xb");
    EXPECT_EQ(difference(ansilove("s.xb", ""), convert::decodePng(readFileBytes(file("s.png")))), "");
}

}  // namespace
}  // namespace tilvero::testing
