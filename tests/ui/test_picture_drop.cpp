// Pictures dropped on the editor through its event path: a screen on the map
// replaces the charset and the map and sizes the map; more distinct cells
// than glyphs ask first; a sheet on the overview replaces the charset; a bad
// picture is one message box and nothing changed; anything else is as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>

#include "convert/formats.h"
#include "core/char_view.h"
#include "core/charset_picture.h"
#include "core/coloured_import.h"
#include "core/picture_import.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/editor_data.h"
#include "tests/support/fake_platform.h"
#include "tests/support/picture_files.h"
#include "ui/commands.h"
#include "ui/editor.h"

namespace tilvero {
namespace {

class PictureDrop : public ::testing::Test {
protected:
    PictureDrop()
    {
        editor.startUp({}, dir.path());
        for (int i = 0; i < kCharsetBytes; ++i)
            state().charset[i] = static_cast<std::uint8_t>(i * 37 + 11);
        for (int i = 0; i < kMapCells; ++i)
            state().characterMap[i] = i % 251;
        editor.handleEvent(EditorEvent::menu(CmdMapSize40x24));
        platform.messages.clear();
    }
    EditorState& state() { return editor.state(); }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = dir.file(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // columns x rows cells, each one of `kinds` random glyphs (random cells
    // of their own past 256), in the given colours, one pixel a glyph pixel.
    RgbImage screen(int columns, int rows, int kinds, unsigned seed, GlyphColours colours = {})
    {
        std::mt19937 rng(seed);
        for (auto& b : glyphs)
            b = static_cast<std::uint8_t>(rng());
        codes.assign(static_cast<std::size_t>(columns) * rows, 0);
        for (auto& c : codes)
            c = static_cast<std::uint8_t>(rng() % std::min(kinds, 256));
        RgbImage image = drawMapPicture(glyphs, codes, columns, rows, false, colours, 1);
        if (kinds > 256)
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, rng() % 2 ? colours.bit1 : colours.bit0);
        return image;
    }
    void drop(int gadget, const std::string& path) { editor.handleEvent(EditorEvent::drop(gadget, path)); }

    fuzzing::TempDir dir;
    testing::FakePlatform platform;
    Editor editor{platform};
    CharsetBuffer glyphs{};
    std::vector<std::uint8_t> codes;
};

TEST_F(PictureDrop, AScreenOnTheMapBecomesTheCharsetAndTheMapAtTheSizeThatHoldsIt)
{
    struct Case {
        int columns, rows, mapWidth, mapHeight;
    };
    // Exactly a map size, or the smallest that holds it.
    for (const Case c : {Case{40, 25, 40, 25}, Case{33, 20, 40, 24}, Case{64, 26, 64, 30}, Case{1, 1, 32, 24},
                         Case{41, 24, 64, 30}, Case{80, 31, 80, 50}}) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        // Drawn in the editor's colours: white set pixels stay set even where they are the more.
        const RgbImage picture = screen(c.columns, c.rows, 120, c.columns + c.rows, {{0, 0, 0}, {255, 255, 255}});
        const std::size_t stepsBefore = editor.history().undoSteps();
        drop(MapCanvasGadget, write("screen.png", convert::encodePng(picture)));
        EXPECT_TRUE(platform.messages.empty());
        EXPECT_EQ(state().mapWidth, c.mapWidth);
        EXPECT_EQ(state().mapHeight, c.mapHeight);
        EXPECT_EQ(editor.history().undoSteps(), stepsBefore + 1);

        const PictureImport im = importExact(cutCells(twoColourPicture(picture, {TwoColourRule::Kind::Named,
                                                                                  {0, 0, 0}, {255, 255, 255}}),
                                                      1),
                                             0, 256);
        // These pictures have no empty cell: the one glyph past theirs is
        // kept empty for the cells around a smaller picture.
        EXPECT_TRUE(std::equal(im.charset.begin(), im.charset.begin() + 8 * im.glyphs, state().charset.begin()));
        EXPECT_TRUE(std::all_of(state().charset.begin() + 8 * im.glyphs, state().charset.end(),
                                [](std::uint8_t b) { return b == 0; }));
        std::vector<std::uint8_t> shownCodes;
        for (int y = 0; y < c.mapHeight; ++y)
            for (int x = 0; x < c.mapWidth; ++x) {
                const bool inside = x < c.columns && y < c.rows;
                ASSERT_EQ(mapCell(state(), x, y), inside ? im.codes[y * c.columns + x] : im.glyphs) << x << "," << y;
                shownCodes.push_back(static_cast<std::uint8_t>(mapCell(state(), x, y)));
            }
        // The map window shows the picture, each pixel a 2 x 2 square, and
        // around it the clear colour, grid over both.
        const RgbImage shown = drawMapPicture(state().charset, shownCodes, c.mapWidth, c.mapHeight, true,
                                              {state().colorBit0, state().colorBit1}, 2);
        const RgbImage& canvas = editor.renderer().mapCanvas;
        for (int y = 0; y < shown.height(); ++y)
            ASSERT_TRUE(std::equal(shown.row(y), shown.row(y) + shown.width(), canvas.row(y))) << "row " << y;
        for (int y = 0; y < 8 * c.mapHeight; ++y)
            for (int x = 8 * c.columns; x < 8 * c.mapWidth; x += 8)
                ASSERT_EQ(shown.pixel(2 * x + 1, 2 * y), state().colorBit0) << "beside the picture at " << x << "," << y;
    }
}

TEST_F(PictureDrop, CellsAroundASmallerPictureShowAnEmptyGlyph)
{
    const GlyphColours editorColours{state().colorBit0, state().colorBit1};
    // A picture with an empty cell of its own: its code is the one around it.
    RgbImage withEmpty = screen(20, 10, 30, 7, editorColours);
    withEmpty.fill(16, 8, 8, 8, editorColours.bit0);  // cell (2,1) empty, after 20 + 2 cells of glyphs
    drop(MapCanvasGadget, write("empty.png", convert::encodePng(withEmpty)));
    ASSERT_TRUE(platform.messages.empty());
    const int emptyCode = mapCell(state(), 2, 1);
    EXPECT_TRUE(std::all_of(state().charset.begin() + 8 * emptyCode, state().charset.begin() + 8 * emptyCode + 8,
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(mapCell(state(), 20, 0), emptyCode);
    EXPECT_EQ(mapCell(state(), 31, 23), emptyCode);

    // 256 distinct cells, none empty, on a map larger than the picture:
    // only 255 fit beside the empty glyph, and the question says so.
    screen(1, 1, 1, 8);  // 256 random glyphs, each with a set pixel (a row 0 would be a 1 in 2^64)
    std::vector<std::uint8_t> every(256);
    std::iota(every.begin(), every.end(), 0);
    const RgbImage full = drawMapPicture(glyphs, every, 32, 8, false, editorColours, 1);
    const std::string path = write("full.png", convert::encodePng(full));
    platform.yesNoAnswers.push_back(true);
    drop(MapCanvasGadget, path);
    ASSERT_EQ(platform.questions.size(), 1u);
    EXPECT_EQ(platform.questions[0].text, "The picture has 256 distinct cells, more than the 255 glyphs beside an "
                                          "empty one around it. Merge the nearest to fit it into 255?");
    std::vector<bool> used(256, false);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            used[mapCell(state(), x, y)] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), true), 255);
    const int around = mapCell(state(), 0, 8);
    EXPECT_FALSE(used[around]);
    EXPECT_TRUE(std::all_of(state().charset.begin() + 8 * around, state().charset.begin() + 8 * around + 8,
                            [](std::uint8_t b) { return b == 0; }));
    // The same picture exactly the map's size needs no empty glyph: all 256 exact, no question.
    platform.questions.clear();
    every.resize(32 * 24);
    std::fill(every.begin() + 256, every.end(), 7);
    drop(MapCanvasGadget, write("exact.png", convert::encodePng(drawMapPicture(glyphs, every, 32, 24, false,
                                                                                editorColours, 1))));
    EXPECT_TRUE(platform.questions.empty());
    EXPECT_EQ(state().mapWidth, 32);
    EXPECT_EQ(state().mapHeight, 24);
    EXPECT_EQ(state().charset, glyphs);
}

TEST_F(PictureDrop, ABlankTemplateTakesTheScaleOfAMapSize)
{
    // 320 x 200 of one colour is 40 x 25 cells, not 8 x 5 at scale 5.
    drop(MapCanvasGadget, write("blank.bmp", convert::encodeImage(RgbImage(320, 200, {0, 0, 0}), convert::ImageType::Bmp)));
    ASSERT_TRUE(platform.messages.empty());
    EXPECT_EQ(state().mapWidth, 40);
    EXPECT_EQ(state().mapHeight, 25);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(mapCell(state(), x, y), 0);
    EXPECT_TRUE(std::all_of(state().charset.begin(), state().charset.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(PictureDrop, MoreDistinctCellsThanGlyphsAskWhetherToFit)
{
    const std::string path = write("big.bmp", convert::encodeImage(screen(80, 50, 4000, 3), convert::ImageType::Bmp));
    const testing::EditorData before = testing::dataOf(state());
    platform.yesNoAnswers.push_back(false);
    drop(MapCanvasGadget, path);
    ASSERT_EQ(platform.questions.size(), 1u);
    EXPECT_EQ(platform.questions[0].title, "Picture");
    EXPECT_EQ(platform.questions[0].text,
              "The picture has 4000 distinct cells, more than 256 glyphs. Merge the nearest to fit it into 256?");
    EXPECT_TRUE(testing::dataOf(state()) == before);
    EXPECT_EQ(state().mapWidth, 40);
    EXPECT_EQ(editor.history().undoSteps(), 0u);

    platform.yesNoAnswers.push_back(true);
    drop(MapCanvasGadget, path);
    EXPECT_EQ(state().mapWidth, 80);
    EXPECT_EQ(state().mapHeight, 50);
    std::vector<bool> used(256, false);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 80; ++x)
            used[mapCell(state(), x, y)] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), true), 256);
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(PictureDrop, ASheetOnTheOverviewBecomesTheCharset)
{
    CharsetBuffer sheet{};
    for (int i = 0; i < kCharsetBytes; ++i)
        sheet[i] = static_cast<std::uint8_t>(i * 53 + 7);
    const CharacterMap map = state().characterMap;
    const Rgb bit0 = state().colorBit0;
    drop(OverviewCanvasGadget, write("sheet.png", convert::encodeSheetPng(sheet, {{0, 0, 0}, {255, 255, 255}}, 2)));
    EXPECT_EQ(state().charset, sheet);
    EXPECT_EQ(state().characterMap, map);
    EXPECT_EQ(state().colorBit0, bit0);
    EXPECT_EQ(editor.history().undoSteps(), 1u);
    // The same sheet dropped on the map is a screen of 16 x 16 cells.
    drop(MapCanvasGadget, dir.file("sheet.png"));
    EXPECT_EQ(state().mapWidth, 32);
    EXPECT_EQ(editor.history().undoSteps(), 2u);
}

TEST_F(PictureDrop, ABadPictureIsOneMessageBoxAndNothingChanged)
{
    // A machine that keeps no colour a cell: a third colour is refused.
    editor.handleEvent(EditorEvent::menu(CmdMachineAtariXl));
    const std::vector<std::uint8_t> good = convert::encodePng(screen(2, 1, 2, 1));
    std::vector<std::uint8_t> huge = good;
    huge[17] = huge[21] = 0x01;  // 65536 + width, 65536 + height
    RgbImage three = screen(2, 1, 2, 2);
    three.setPixel(0, 0, {9, 9, 9});
    const struct {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string says;
    } cases[] = {
        {"seven.png", convert::encodePng(RgbImage(7, 8)), "picture is 7x8 pixels, not a whole number of 8x8 cells"},
        {"huge.png", huge, "picture is 65552x65544 pixels, more than the 2048x2048 read"},
        {"cells.png", convert::encodePng(screen(81, 51, 2, 4)), "picture is 81x51 cells"},
        {"three.png", convert::encodePng(three), "picture has 3 colours, not two"},
        {"truncated.png", std::vector<std::uint8_t>(good.begin(), good.begin() + 60), "bad PNG file"},
        {"text.bmp", {'h', 'e', 'l', 'l', 'o'}, "not a BMP file"},
        {"sheet.png", convert::encodePng(screen(3, 3, 2, 5)), "picture is 24x24 pixels, a glyph sheet is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.bytes);
        const testing::EditorData before = testing::dataOf(state());
        platform.messages.clear();
        drop(c.name == "sheet.png" ? OverviewCanvasGadget : MapCanvasGadget, path);
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].title, "Picture");
        EXPECT_TRUE(platform.messages[0].text.starts_with(c.says)) << platform.messages[0].text;
        EXPECT_TRUE(platform.messages[0].text.ends_with(": " + path)) << platform.messages[0].text;
        EXPECT_TRUE(testing::dataOf(state()) == before);
        EXPECT_EQ(state().mapWidth, 40);
        EXPECT_EQ(state().mapHeight, 24);
        EXPECT_EQ(editor.history().undoSteps(), 0u);
    }
}

TEST_F(PictureDrop, PicturesAsPaintProgramsSaveThemAreReadAsThePngOfTheSameScreen)
{
    // A 20 x 10 screen on the editor's clear colour, its first pixel clear;
    // the charset and map its plain PNG gives are what every form must give.
    const GlyphColours editorColours{state().colorBit0, state().colorBit1};
    RgbImage picture = screen(20, 10, 40, 21, editorColours);
    picture.setPixel(0, 0, editorColours.bit0);
    const auto stateAfter = [&](const std::string& name, const std::vector<std::uint8_t>& bytes, int gadget) {
        platform.messages.clear();
        drop(gadget, write(name, bytes));
        EXPECT_TRUE(platform.messages.empty()) << name << ": " << platform.messages.front().text;
        return testing::dataOf(state());
    };
    const testing::EditorData reference = stateAfter("screen.png", convert::encodePng(picture), MapCanvasGadget);

    // Indices of black and white: the picture's own colours.
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            indices.push_back(picture.pixel(x, y) == editorColours.bit1);
    const std::vector<Rgb> palette = {editorColours.bit0, editorColours.bit1};
    EXPECT_TRUE(stateAfter("screen.gif", testing::gifFile(160, 80, palette, {{0, 0, 160, 80, indices, true}}),
                           MapCanvasGadget) == reference);
    EXPECT_TRUE(stateAfter("screen.bmp", testing::bmpOfRuns(160, 80, 8, palette, testing::rle8Runs(indices, 160, 80)),
                           MapCanvasGadget) == reference);
    // Transparent ground, GIF and PNG: clear whatever the ink's colour,
    // here the editor's clear colour itself.
    const std::vector<Rgb> inkOnly = {{99, 99, 99}, editorColours.bit0};
    EXPECT_TRUE(stateAfter("ground.gif", testing::gifFile(160, 80, inkOnly, {{0, 0, 160, 80, indices, false, 0}}),
                           MapCanvasGadget) == reference);
    RgbImage ink(160, 80, {99, 99, 99});
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (indices[i])
            ink.setPixel(static_cast<int>(i % 160), static_cast<int>(i / 160), editorColours.bit0);
    const std::vector<std::uint8_t> ground = testing::withTransparency(convert::encodePng(ink), {0});
    EXPECT_TRUE(stateAfter("ground.png", ground, MapCanvasGadget) == reference);

    // A sheet as a GIF on the overview.
    CharsetBuffer sheet{};
    for (int i = 0; i < kCharsetBytes; ++i)
        sheet[i] = static_cast<std::uint8_t>(i * 29 + 3);
    const RgbImage sheetPicture = drawCharsetSheet(sheet, editorColours, 1);
    std::vector<std::uint8_t> sheetIndices;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            sheetIndices.push_back(sheetPicture.pixel(x, y) == editorColours.bit1);
    stateAfter("sheet.gif", testing::gifFile(128, 128, palette, {{0, 0, 128, 128, sheetIndices}}), OverviewCanvasGadget);
    EXPECT_EQ(state().charset, sheet);
    // On a transparent ground, in the editor's clear colour: still ink.
    state().charset = {};
    stateAfter("ground-sheet.gif", testing::gifFile(128, 128, inkOnly, {{0, 0, 128, 128, sheetIndices, false, 0}}),
               OverviewCanvasGadget);
    EXPECT_EQ(state().charset, sheet);
}

TEST_F(PictureDrop, AJpegOrAPartlyTransparentPictureIsOneMessageBoxAndNothingChanged)
{
    const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    // A palette entry of alpha 40, the first pixel's.
    RgbImage picture = screen(2, 1, 2, 3);
    picture.setPixel(0, 0, {1, 1, 1});
    const std::vector<std::uint8_t> part = testing::withTransparency(convert::encodePng(picture), {40});
    const std::string lossy = "a JPEG picture: JPEG is lossy, its pixels are not the ones drawn (save the picture as "
                              "PNG, GIF or BMP): ";
    const struct {
        std::string name;
        std::vector<std::uint8_t> bytes;
        int gadget;
        std::string says;
    } cases[] = {
        {"photo.jpg", jpeg, MapCanvasGadget, lossy},
        {"photo.jpeg", jpeg, OverviewCanvasGadget, lossy},
        {"renamed.png", jpeg, MapCanvasGadget, lossy},
        {"renamed.gif", jpeg, OverviewCanvasGadget, lossy},
        {"part.png", part, MapCanvasGadget, "pixel (0,0) is partly transparent (alpha 40 of 255)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.bytes);
        const testing::EditorData before = testing::dataOf(state());
        platform.messages.clear();
        drop(c.gadget, path);
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].title, "Picture");
        EXPECT_EQ(platform.messages[0].text.substr(0, c.says.size()), c.says);
        EXPECT_TRUE(platform.messages[0].text.ends_with(": " + path)) << platform.messages[0].text;
        EXPECT_TRUE(testing::dataOf(state()) == before);
        EXPECT_EQ(editor.history().undoSteps(), 0u);
    }
}

TEST_F(PictureDrop, OtherDropsAreLoadedAsBefore)
{
    // A missing picture, two pictures at once and a map file are loads as
    // ever: their messages are the loaders' own.
    const std::string a = dir.file("a.png"), b = write("b.png", convert::encodePng(screen(1, 1, 1, 1)));
    drop(MapCanvasGadget, a);
    drop(MapCanvasGadget, a + "\n" + b);
    drop(OverviewCanvasGadget, a);
    ASSERT_EQ(platform.messages.size(), 3u);
    EXPECT_EQ(platform.messages[0].title, "Open File");
    EXPECT_EQ(platform.messages[0].text, "unable to open:" + a);
    EXPECT_EQ(platform.messages[1].text, "unable to open:" + a + "\n" + b);
    EXPECT_EQ(platform.messages[2].title, "No file");
    // A picture dropped on the pixel editor does nothing.
    const testing::EditorData before = testing::dataOf(state());
    drop(EditorCanvasGadget, b);
    EXPECT_TRUE(testing::dataOf(state()) == before);
    // A file of picture bytes with another name is a map.
    write("screen.map", std::vector<std::uint8_t>{'B', 'M', 1, 2});
    drop(MapCanvasGadget, dir.file("screen.map"));
    EXPECT_EQ(mapCell(state(), 0, 0), 'B');
    EXPECT_EQ(mapCell(state(), 3, 0), 2);
}

// In ANTIC 4 and 5 a map code of 128..255 shows glyph code - 128 with
// COLPF3: a screen drawn so, codes 0..255, dropped in that view, shows again
// as it was drawn.
TEST_F(PictureDrop, AScreenInAnAnticViewShowsAgainAsItWasDrawn)
{
    for (const CommandId view : {CmdViewAntic4, CmdViewAntic5}) {
        SCOPED_TRACE(static_cast<int>(view));
        editor.handleEvent(EditorEvent::menu(view));
        screen(40, 24, 256, 17);
        const ViewColours colours = viewColours(state());
        const RgbImage picture = drawMapPictureInView(glyphs, codes, 40, 24, false, colours, 1);
        drop(MapCanvasGadget, write("antic.png", convert::encodePng(picture)));
        EXPECT_TRUE(platform.messages.empty());
        EXPECT_TRUE(platform.questions.empty());
        const RgbImage shown = drawMapPictureInView(glyphs, codes, 40, 24, true, colours, 2);
        const RgbImage& canvas = editor.renderer().mapCanvas;
        ASSERT_GE(canvas.height(), shown.height());
        ASSERT_GE(canvas.width(), shown.width());
        for (int y = 0; y < shown.height(); ++y)
            ASSERT_TRUE(std::equal(shown.row(y), shown.row(y) + shown.width(), canvas.row(y))) << "row " << y;
        EXPECT_GT(std::count_if(state().characterMap.begin(), state().characterMap.end(), [](int c) { return c >= 128; }),
                  0);
    }
}

// ANTIC shows 128 glyphs: a screen of 200 distinct cells asks to fit into
// 128, and the error the fit leaves is what the map shows wrong.
TEST_F(PictureDrop, MoreThan128CellsInAnAnticViewAskToFitInto128)
{
    editor.handleEvent(EditorEvent::menu(CmdViewAntic4));
    ViewColours fourColours = viewColours(state());
    fourColours.view = CharView::C64Multicolour;  // every code its own glyph: 200 of them
    std::mt19937 rng(4);
    for (auto& b : glyphs)
        b = static_cast<std::uint8_t>(rng());
    codes.assign(40 * 24, 0);
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<std::uint8_t>(i < 200 ? i : rng() % 200);
    const RgbImage picture = drawMapPictureInView(glyphs, codes, 40, 24, false, fourColours, 1);
    const std::string path = write("many.png", convert::encodePng(picture));
    platform.yesNoAnswers.push_back(true);
    drop(MapCanvasGadget, path);
    ASSERT_EQ(platform.questions.size(), 1u);
    EXPECT_EQ(platform.questions[0].text,
              "The picture has 200 distinct cells, more than 128 glyphs. Merge the nearest to fit it into 128?");
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(std::all_of(state().charset.begin() + 1024, state().charset.end(), [](std::uint8_t b) { return b == 0; }));
    std::vector<std::uint8_t> map(40 * 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            map[static_cast<std::size_t>(y) * 40 + x] = static_cast<std::uint8_t>(mapCell(state(), x, y));
    const RgbImage shown = drawMapPictureInView(state().charset, map, 40, 24, false, viewColours(state()), 1);
    std::uint64_t wrong = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            wrong += shown.row(y)[x] != picture.row(y)[x];
    const CellGrid grid = cutViewCells(fourColourPicture(picture, viewColours(state())), 0, CharView::Antic4);
    EXPECT_EQ(wrong / 2, importFitted(grid, 0, 128).error);
}

// A view whose colours repeat cannot have a picture read in them: one
// message box names the two, and nothing changes. A sheet reads colours
// 0..3 only.
TEST_F(PictureDrop, APictureInAViewWhoseColoursRepeatIsRefused)
{
    struct Case {
        CommandId view;
        int slot, sameAs;
        bool sheetRead;
        std::string says;
    };
    const Case cases[] = {
        {CmdViewC64Multicolour, 2, 1, false, "colours 01 ($D022) and 10 ($D023) are both #FFFFFF"},
        {CmdViewAntic4, 4, 3, true, "colours 11 COLPF2 and 11 of codes 128-255 COLPF3 are both "},
        {CmdViewAntic5, 3, 0, false, "colours 00 COLBK and 11 COLPF2 are both #040404"},  // the Atari's black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        editor.handleEvent(EditorEvent::menu(c.view));
        const EditorState start = state();
        const Machine machine = charViewInfo(state().charView).machine;
        std::span<std::uint8_t> slots = machineColours(state(), machine);
        slots[c.slot] = slots[c.sameAs];
        const ViewColours colours = viewColours(state());
        screen(8, 4, 30, 2);
        const std::string screenPath = write("s.png", convert::encodePng(drawMapPictureInView(glyphs, codes, 8, 4, false, colours, 1)));
        const std::string sheetPath = write("sheet.png", convert::encodePng(drawCharsetSheetInView(glyphs, colours, 1)));
        for (const bool sheet : {false, true}) {
            const testing::EditorData before = testing::dataOf(state());
            platform.messages.clear();
            drop(sheet ? OverviewCanvasGadget : MapCanvasGadget, sheet ? sheetPath : screenPath);
            if (sheet && c.sheetRead) {
                EXPECT_TRUE(platform.messages.empty());
                EXPECT_EQ(state().charset, glyphs);
                continue;
            }
            ASSERT_EQ(platform.messages.size(), 1u) << (sheet ? "sheet" : "screen");
            EXPECT_EQ(platform.messages[0].title, "Picture");
            EXPECT_TRUE(platform.messages[0].text.starts_with(c.says)) << platform.messages[0].text;
            EXPECT_TRUE(platform.messages[0].text.ends_with(", so a picture in them cannot be read: " +
                                                            (sheet ? sheetPath : screenPath)))
                << platform.messages[0].text;
            EXPECT_TRUE(testing::dataOf(state()) == before);
        }
        std::copy(start.c64Colours.begin(), start.c64Colours.end(), state().c64Colours.begin());
        std::copy(start.atariColours.begin(), start.atariColours.end(), state().atariColours.begin());
    }
}

// ---- Pictures in colour -------------------------------------------------------

// The machines that keep a colour a cell, in the views that show it.
struct ColourMachine {
    CommandId machine, view;
    CellColourModel model;
    CharView charView;
    const char* name;
};
constexpr ColourMachine kColourMachines[] = {
    {CmdMachineC64, CmdViewHiRes, CellColourModel::C64, CharView::HiRes, "c64"},
    {CmdMachineC64, CmdViewC64Multicolour, CellColourModel::C64, CharView::C64Multicolour, "c64 multicolour"},
    {CmdMachineZxSpectrum, CmdViewHiRes, CellColourModel::Spectrum, CharView::HiRes, "zx"},
    {CmdMachineIbmCga, CmdViewHiRes, CellColourModel::Pc, CharView::HiRes, "cga"},
    {CmdMachineIbm866, CmdViewHiRes, CellColourModel::Pc, CharView::HiRes, "cp866"},
};

class ColouredPictureDrop : public PictureDrop {
protected:
    void choose(const ColourMachine& m)
    {
        editor.handleEvent(EditorEvent::menu(m.machine));
        editor.handleEvent(EditorEvent::menu(m.view));
    }
    // A screen of random codes among the first `kinds` of a random charset,
    // random colour bytes and three different shared colours.
    RgbImage colouredScreen(const ColourMachine& m, int columns, int rows, int kinds, unsigned seed)
    {
        std::mt19937 rng(seed);
        for (auto& b : glyphs)
            b = static_cast<std::uint8_t>(rng());
        codes.assign(static_cast<std::size_t>(columns) * rows, 0);
        colours.assign(codes.size(), 0);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            codes[i] = static_cast<std::uint8_t>(rng() % kinds);
            colours[i] = static_cast<std::uint8_t>(rng());
        }
        shared = {static_cast<std::uint8_t>(rng() % 16), 0, 0};
        do
            shared[1] = static_cast<std::uint8_t>(rng() % 16);
        while (shared[1] == shared[0]);
        do
            shared[2] = static_cast<std::uint8_t>(rng() % 16);
        while (shared[2] == shared[0] || shared[2] == shared[1]);
        return drawColouredMapPicture(glyphs, codes, colours, columns, rows, false, m.model, m.charView, shared, 1);
    }
    // The map's active area as the machine shows it, at scale 1.
    RgbImage shownMap(const ColourMachine& m)
    {
        std::vector<std::uint8_t> mapCodes, mapColours;
        for (int y = 0; y < state().mapHeight; ++y)
            for (int x = 0; x < state().mapWidth; ++x) {
                mapCodes.push_back(static_cast<std::uint8_t>(mapCell(state(), x, y)));
                mapColours.push_back(cellColour(state(), x, y));
            }
        return drawColouredMapPicture(state().charset, mapCodes, mapColours, state().mapWidth, state().mapHeight, false,
                                      m.model, m.charView, state().c64Colours, 1);
    }
    std::vector<std::uint8_t> colours;
    std::array<std::uint8_t, 3> shared{};
};

// A picture of a machine's screen dropped on the map: its codes, colours
// (and the C64's shared colours) on the map, which shows it as drawn with
// "Cell colours" turned on, in one undo step that takes everything back.
TEST_F(ColouredPictureDrop, AScreenInColourBecomesCodesAndColoursInOneStep)
{
    for (const ColourMachine& m : kColourMachines) {
        SCOPED_TRACE(m.name);
        choose(m);
        state().cellColoursShown = false;
        const RgbImage picture = colouredScreen(m, 40, 25, 60, 11);
        const testing::EditorData before = testing::dataOf(state());
        const std::array<std::uint8_t, 4> c64Before = state().c64Colours;
        const std::size_t steps = editor.history().undoSteps();
        drop(MapCanvasGadget, write("colour.png", convert::encodePng(picture)));
        ASSERT_TRUE(platform.messages.empty()) << platform.messages.front().text;
        EXPECT_TRUE(platform.questions.empty());
        EXPECT_EQ(state().mapWidth, 40);
        EXPECT_EQ(state().mapHeight, 25);
        EXPECT_TRUE(state().cellColoursShown);
        EXPECT_TRUE(platform.menuChecked[CmdCellColours]);
        EXPECT_EQ(editor.history().undoSteps(), steps + 1);
        ASSERT_EQ(shownMap(m).width(), picture.width());
        EXPECT_EQ(std::memcmp(shownMap(m).data(), picture.data(), sizeof(std::uint32_t) * picture.width() * picture.height()), 0);
        // The map window shows it: each pixel a 2 x 2 square, the grid's dots in each cell's colours.
        std::vector<std::uint8_t> mapCodes, mapColours;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 40; ++x) {
                mapCodes.push_back(static_cast<std::uint8_t>(mapCell(state(), x, y)));
                mapColours.push_back(cellColour(state(), x, y));
            }
        const RgbImage window = drawColouredMapPicture(state().charset, mapCodes, mapColours, 40, 25, true, m.model,
                                                       m.charView, state().c64Colours, 2);
        const RgbImage& canvas = editor.renderer().mapCanvas;
        for (int y = 0; y < window.height(); ++y)
            ASSERT_TRUE(std::equal(window.row(y), window.row(y) + window.width(), canvas.row(y))) << "row " << y;

        const testing::EditorData after = testing::dataOf(state());
        const std::array<std::uint8_t, 4> c64After = state().c64Colours;
        editor.handleEvent(EditorEvent::menu(CmdUndo));
        EXPECT_TRUE(testing::dataOf(state()) == before);
        EXPECT_EQ(state().c64Colours, c64Before);
        // "Cell colours" is a way of looking, no data: it stays on.
        EXPECT_TRUE(state().cellColoursShown);
        EXPECT_EQ(state().mapWidth, 40);
        EXPECT_EQ(state().mapHeight, 24);
        editor.handleEvent(EditorEvent::menu(CmdRedo));
        EXPECT_TRUE(testing::dataOf(state()) == after);
        EXPECT_EQ(state().c64Colours, c64After);
        EXPECT_EQ(std::memcmp(shownMap(m).data(), picture.data(), sizeof(std::uint32_t) * picture.width() * picture.height()), 0);
        editor.handleEvent(EditorEvent::menu(CmdUndo));
    }
}

// Where the machine keeps colours, a picture of two colours is read as
// ever, and where it keeps none, or the view shows none, a picture of more
// is refused as ever.
TEST_F(ColouredPictureDrop, TwoColourPicturesAndMachinesWithoutColoursAreAsBefore)
{
    const RgbImage two = screen(20, 10, 30, 5, {{0, 0, 0}, {255, 255, 255}});
    const std::string twoPath = write("two.png", convert::encodePng(two));
    drop(MapCanvasGadget, twoPath);  // the IBM PC CGA, as at start
    const testing::EditorData reference = testing::dataOf(state());
    for (const ColourMachine& m : kColourMachines) {
        if (m.charView != CharView::HiRes)
            continue;
        SCOPED_TRACE(m.name);
        choose(m);
        state().characterMap.fill(7);
        state().cellColours.fill(0x35);
        state().cellColoursShown = false;
        drop(MapCanvasGadget, twoPath);
        EXPECT_TRUE(platform.messages.empty());
        testing::EditorData now = testing::dataOf(state());
        EXPECT_TRUE(now.charset == reference.charset && now.map == reference.map);
        EXPECT_TRUE(std::all_of(now.cellColours.begin(), now.cellColours.end(), [](std::uint8_t c) { return c == 0x35; }));
        EXPECT_FALSE(state().cellColoursShown);
    }
    const ColourMachine& spectrum = kColourMachines[2];
    const std::string colourPath = write("colour.png", convert::encodePng(colouredScreen(spectrum, 8, 4, 10, 3)));
    for (const CommandId machine : {CmdMachineAtariXl, CmdMachineZx80}) {
        editor.handleEvent(EditorEvent::menu(machine));
        editor.handleEvent(EditorEvent::menu(CmdViewHiRes));
        const testing::EditorData before = testing::dataOf(state());
        platform.messages.clear();
        drop(MapCanvasGadget, colourPath);
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_TRUE(platform.messages[0].text.starts_with("picture has ")) << platform.messages[0].text;
        EXPECT_TRUE(testing::dataOf(state()) == before);
    }
    // The Spectrum in ANTIC 4: the view shows no cell colours, the picture is one of its four.
    editor.handleEvent(EditorEvent::menu(CmdMachineZxSpectrum));
    editor.handleEvent(EditorEvent::menu(CmdViewAntic4));
    platform.messages.clear();
    drop(MapCanvasGadget, colourPath);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_TRUE(platform.messages[0].text.find(", none of the five colours") != std::string::npos)
        << platform.messages[0].text;
}

TEST_F(ColouredPictureDrop, ABadPictureInColourIsOneMessageBoxAndNothingChanged)
{
    const ColourMachine& spectrum = kColourMachines[2];
    choose(spectrum);
    RgbImage third = colouredScreen(spectrum, 8, 4, 10, 4);
    // Cell (2,1) of black and white halves, one pixel normal red.
    third.fill(16, 8, 4, 8, {0, 0, 0});
    third.fill(20, 8, 4, 8, {255, 255, 255});
    third.setPixel(17, 9, {0xD7, 0, 0});
    RgbImage far = colouredScreen(spectrum, 8, 4, 10, 5);
    far.setPixel(30, 20, {0x80, 0x80, 0x00});
    const struct {
        std::string name;
        RgbImage picture;
        std::string says;
    } cases[] = {
        {"third.png", third, "cell (2,1) has #000000, #D70000 and #FFFFFF: a ZX Spectrum cell shows two"},
        {"far.png", far, "pixel (30,20) is #808000, farther than 80 from every colour of the ZX Spectrum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, convert::encodePng(c.picture));
        const testing::EditorData before = testing::dataOf(state());
        const std::size_t steps = editor.history().undoSteps();
        platform.messages.clear();
        state().cellColoursShown = false;
        drop(MapCanvasGadget, path);
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].title, "Picture");
        EXPECT_TRUE(platform.messages[0].text.starts_with(c.says)) << platform.messages[0].text;
        EXPECT_TRUE(platform.messages[0].text.ends_with(": " + path)) << platform.messages[0].text;
        EXPECT_TRUE(testing::dataOf(state()) == before);
        EXPECT_EQ(editor.history().undoSteps(), steps);
        EXPECT_FALSE(state().cellColoursShown);
    }
}

// Around a smaller picture the map shows its empty cell, in its colours;
// a picture of more distinct cells than glyphs asks and is fitted, each
// cell in its colours still.
TEST_F(ColouredPictureDrop, ASmallerPictureAndOneOfTooManyCells)
{
    const ColourMachine& pc = kColourMachines[3];
    choose(pc);
    RgbImage small = colouredScreen(pc, 20, 10, 30, 6);
    small.fill(24, 16, 8, 8, {0x00, 0xAA, 0xAA});  // cell (3,2) empty on cyan
    drop(MapCanvasGadget, write("small.png", convert::encodePng(small)));
    ASSERT_TRUE(platform.messages.empty()) << platform.messages.front().text;
    EXPECT_EQ(state().mapWidth, 32);
    const int empty = mapCell(state(), 3, 2);
    EXPECT_TRUE(std::all_of(&state().charset[8 * empty], &state().charset[8 * empty + 8], [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(cellColourParts(CellColourModel::Pc, cellColour(state(), 3, 2)).paper, 3);
    // The first empty cell, row by row, gives its colours.
    int first = 0;
    while (mapCell(state(), first % 20, first / 20) != empty)
        ++first;
    for (const auto& [x, y] : {std::pair{20, 0}, std::pair{31, 23}, std::pair{0, 10}}) {
        EXPECT_EQ(mapCell(state(), x, y), empty);
        EXPECT_EQ(cellColour(state(), x, y), cellColour(state(), first % 20, first / 20));
    }

    const RgbImage many = colouredScreen(pc, 80, 50, 256, 7);
    platform.yesNoAnswers.push_back(true);
    drop(MapCanvasGadget, write("many.png", convert::encodePng(many)));
    ASSERT_EQ(platform.questions.size(), 1u);
    EXPECT_TRUE(platform.questions[0].text.starts_with("The picture has ")) << platform.questions[0].text;
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(state().mapWidth, 80);
    const RgbImage shown = shownMap(pc);
    std::uint64_t wrong = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            wrong += shown.pixel(x, y) != many.pixel(x, y);
    CellColouring how;
    how.model = CellColourModel::Pc;
    const ColouredCells cells = colourCells(paletteIndexes(many, CellColourModel::Pc, 0), how);
    EXPECT_EQ(wrong, importColouredFitted(cells, 0, 256).picture.error);
    EXPECT_GT(wrong, 0u);
}

}  // namespace
}  // namespace tilvero
