// The four-colour views against a slow, literal renderer written from their
// definitions: a pair of bits is one pixel two glyph pixels wide (00 colour
// 0, 01 colour 1, 10 colour 2, 11 colour 3, the Atari's COLPF3 for map codes
// 128..255, whose glyph is code & 127), ANTIC 5's map cells twice as high.
// The same pictures come from the renderer, the charset pictures the
// converter writes, and the renderer redrawing only what changed.
#include <gtest/gtest.h>

#include <random>

#include "core/cell_colours.h"
#include "core/char_view.h"
#include "core/charset_picture.h"
#include "core/text_codes.h"
#include "tests/support/cell_stores.h"
#include "tests/support/fake_platform.h"
#include "ui/rendering.h"

namespace tilvero {
namespace {

using testing::FakePlatform;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
// The reference lays this over every second pixel of the cursor's cell in the canvas picture, and
// leaves the overview picture without it.
constexpr Rgb kHighlight{0, 255, 127};
constexpr Rgb kRed{255, 0, 0};

// The first test pairs each entry with each, itself included, which makes 16 rounds per store
// setting. A view added here falls into the Atari branch of coloursOf unless it gets a branch of
// its own.
constexpr CharView kAllViews[] = {CharView::HiRes, CharView::C64Multicolour, CharView::Antic4, CharView::Antic5};

bool atari(CharView v) { return v == CharView::Antic4 || v == CharView::Antic5; }

// The colours of the state's view, taken from the palettes by hand.
struct Colours {
    // Index 0 to 3 is the pixel value read from the glyph; index 4 replaces 3 for high codes.
    // Hi-res sets two entries and the C64 view four, and the drawing code does not read the others
    // in those views.
    Rgb c[5];
};
Colours coloursOf(const EditorState& s)
{
    Colours out{};
    if (s.charView == CharView::HiRes) {
        out.c[0] = s.colorBit0;
        out.c[1] = s.colorBit1;
    } else if (s.charView == CharView::C64Multicolour) {
        for (int i = 0; i < 4; ++i)
            out.c[i] = machinePalette(Machine::C64)[s.c64Colours[i]];
    } else {
        for (int i = 0; i < 5; ++i)
            out.c[i] = machinePalette(Machine::Atari)[s.atariColours[i]];
    }
    return out;
}

// Draws as the definitions read, one primitive at a time.
struct Reference {
    // The glyph's pixels in a cell at (left, top), each glyph row `rowHeight`
    // high; `flip` is XORed into each row byte (0xFF: the cell inverted).
    static void glyph(RgbImage& image, const EditorState& s, int g, int left, int top, int rowHeight, bool highCode,
                      int flip = 0)
    {
        const Colours k = coloursOf(s);
        for (int y = 0; y < 8; ++y) {
            const int row = glyphRow(s, g, y) ^ flip;
            if (s.charView == CharView::HiRes) {
                for (int x = 0; x < 8; ++x)
                    if ((row >> (7 - x)) & 1)
                        image.fill(left + 2 * x, top + rowHeight * y, 2, rowHeight, k.c[1]);
                continue;
            }
            for (int p = 0; p < 4; ++p) {
                const int value = (row >> (6 - 2 * p)) & 3;
                const Rgb colour = value == 3 && highCode && atari(s.charView) ? k.c[4] : k.c[value];
                image.fill(left + 4 * p, top + rowHeight * y, 4, rowHeight, colour);
            }
        }
    }

    void render(const EditorState& s)
    {
        const Colours k = coloursOf(s);
        const bool four = s.charView != CharView::HiRes;
        overview.fill(0, 0, 256, 256, k.c[0]);
        for (int n = 0; n < 256; ++n)
            glyph(overview, s, n, 16 * (n % 16), 16 * (n / 16), 2, false);
        canvas.drawImage(overview, 0, 0);
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                if ((j + i) % 2 == 1)
                    canvas.setPixel(16 * s.cursorColumn + j, 16 * s.cursorRow + i, kHighlight);

        // 8 x 8 cells of 16 x 16, or 4 x 8 of 32 x 16; the grid every cell.
        const int w = four ? 32 : 16;
        editor.fill(0, 0, 128, 128, k.c[0]);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 128 / w; ++x) {
                const int row = glyphRow(s, s.currentChar, y);
                const int value = four ? (row >> (6 - 2 * x)) & 3 : (row >> (7 - x)) & 1;
                editor.fill(w * x, 16 * y, w - 1, 15, k.c[value]);
            }
        for (int t = 0; t < 8; ++t)
            for (int u = 0; u < 128; u += 2) {
                if (16 * t % w == 0) {
                    editor.setPixel(16 * t, u, kWhite);
                    editor.setPixel(16 * t, u + 1, kBlack);
                }
                editor.setPixel(u, 16 * t, kWhite);
                editor.setPixel(u + 1, 16 * t, kBlack);
            }

        const int h = s.charView == CharView::Antic5 ? 32 : 16;
        const Rgb ink = four ? k.c[3] : k.c[1];
        map.fill(0, 0, 16 * s.mapWidth, h * s.mapHeight, k.c[0]);
        for (int y = 0; y < s.mapHeight; ++y)
            for (int x = 0; x < s.mapWidth; ++x) {
                const int code = mapCell(s, x, y);
                glyph(map, s, atari(s.charView) ? code & 127 : code, 16 * x, h * y, h / 8, code >= 128);
            }
        // The grid of the cell at (x, y) in its ink and colour 0.
        const auto grid = [&](int x, int y, Rgb dot, Rgb paper) {
            for (int u = 0; u < 16; u += 2) {
                map.setPixel(16 * x + u, h * y, dot);
                map.setPixel(16 * x + u + 1, h * y, paper);
            }
            for (int u = 0; u < h; u += 2) {
                map.setPixel(16 * x, h * y + u, paper);
                map.setPixel(16 * x, h * y + u + 1, dot);
            }
        };
        if (s.mapGridVisible)
            for (int y = 0; y < s.mapHeight; ++y)
                for (int x = 0; x < s.mapWidth; ++x)
                    grid(x, y, ink, k.c[0]);
        plainMap = map;
        // The text cursor, while shown: its cell drawn again from the
        // inverted bytes, the grid's ink and colour 0 swapped.
        const int cx = s.textCursorColumn, cy = s.textCursorRow;
        if (s.textCursorShown && cx >= 0 && cx < s.mapWidth && cy >= 0 && cy < s.mapHeight) {
            const int code = mapCell(s, cx, cy);
            map.fill(16 * cx, h * cy, 16, h, k.c[0]);
            glyph(map, s, atari(s.charView) ? code & 127 : code, 16 * cx, h * cy, h / 8, code >= 128, 0xFF);
            if (s.mapGridVisible)
                grid(cx, cy, k.c[0], ink);
        }
    }
    // The map with the text cursor, and without it, as pictures of the map show it.
    RgbImage overview{256, 256}, canvas{256, 256}, editor{128, 128}, map{1280, 1600}, plainMap;
};

::testing::AssertionResult samePicture(const RgbImage& actual, const RgbImage& expected, int w, int h)
{
    // A larger picture is accepted, and what lies outside w x h is not compared. The caller must
    // pass an expected picture of at least that size.
    if (actual.width() < w || actual.height() < h)
        return ::testing::AssertionFailure() << "picture is " << actual.width() << "x" << actual.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!(actual.pixel(x, y) == expected.pixel(x, y)))
                return ::testing::AssertionFailure() << "differs at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// Random glyphs, codes and colours from the machine's palette, as a slot may take them.
void randomise(EditorState& s, std::mt19937& random)
{
    for (auto& b : s.charset)
        b = static_cast<std::uint8_t>(random());
    for (auto& cell : s.characterMap)
        cell = static_cast<std::int32_t>(random() % 256);
    s.colorBit0 = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), 1};
    s.colorBit1 = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), 2};
    for (Machine machine : {Machine::C64, Machine::Atari}) {
        const auto colours = machineColours(s, machine);
        for (int slot = 0; slot < static_cast<int>(colours.size()); ++slot)
            do
                colours[slot] = static_cast<std::uint8_t>(random() % machinePalette(machine).size());
            while (!slotTakesEntry(machine, slot, colours[slot]));
    }
    s.cursorColumn = static_cast<int>(random() % 16);
    s.cursorRow = static_cast<int>(random() % 16);
    s.currentChar = static_cast<std::uint8_t>(16 * s.cursorRow + s.cursorColumn);
    s.textCursorShown = random() % 4 != 0;
    s.textCursorColumn = static_cast<int>(random() % 32);
    s.textCursorRow = static_cast<int>(random() % 24);
}

TEST(ViewRendering, EveryViewMatchesTheLiteralReference)
{
    const std::pair<int, int> sizes[] = {{40, 25}, {80, 50}, {32, 24}, {64, 30}};
    std::mt19937 random(22);
    Reference reference;
    EditorState state;
    state.mapWindowAvailable = true;
    FakePlatform platform;
    Renderer renderer(state, platform);
    int round = 0;
    // Each view after each other one, so that nothing of the last view stays
    // behind; drawn with the widest stores and again with the baseline's.
    const CellStoresGuard restore;
    for (CellStores stores : {CellStores::Widest, CellStores::Baseline}) {
        setCellStores(stores);
        renderer.invalidate();
        for (CharView before : kAllViews)
            for (CharView view : kAllViews) {
                randomise(state, random);
                const auto [width, height] = sizes[round % 4];
                state.mapWidth = width;
                state.mapHeight = height;
                state.mapGridVisible = round % 3 != 0;
                state.charView = before;
                renderer.prepareMapCanvas();
                renderer.refreshCharset();
                state.charView = view;
                renderer.prepareMapCanvas();
                renderer.refreshCharset();
                reference.render(state);
                SCOPED_TRACE(::testing::Message() << "view " << charViewInfo(view).name << " after "
                                                  << charViewInfo(before).name << ", map " << width << "x" << height
                                                  << (stores == CellStores::Baseline ? ", baseline stores" : ""));
                EXPECT_TRUE(samePicture(renderer.overviewImage(), reference.overview, 256, 256)) << "overview image";
                EXPECT_TRUE(samePicture(renderer.overviewCanvas, reference.canvas, 256, 256)) << "overview canvas";
                EXPECT_TRUE(samePicture(renderer.editorCanvas, reference.editor, 128, 128)) << "editor";
                const int cellHeight = view == CharView::Antic5 ? 32 : 16;
                EXPECT_EQ(renderer.mapCellHeight(), cellHeight);
                EXPECT_TRUE(samePicture(renderer.mapCanvas, reference.map, 16 * width, cellHeight * height)) << "map";

                // The converter's pictures at scale 2 are the overview and the map.
                std::vector<std::uint8_t> codes;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        codes.push_back(static_cast<std::uint8_t>(mapCell(state, x, y)));
                const ViewColours colours = viewColours(state);
                const RgbImage sheet = drawCharsetSheetInView(state.charset, colours, 2);
                EXPECT_TRUE(samePicture(sheet, reference.overview, 256, 256)) << "sheet";
                const RgbImage mapPicture =
                    drawMapPictureInView(state.charset, codes, width, height, state.mapGridVisible != 0, colours, 2);
                EXPECT_EQ(mapPicture.height(), cellHeight * height);
                EXPECT_TRUE(samePicture(mapPicture, reference.plainMap, 16 * width, cellHeight * height))
                    << "map picture";
                if (::testing::Test::HasFailure())
                    return;
                ++round;
            }
    }
}

TEST(ViewRendering, FeedbackStaysVisibleInEveryView)
{
    for (CharView view : kAllViews) {
        SCOPED_TRACE(charViewInfo(view).name);
        EditorState state;
        state.mapWindowAvailable = true;
        state.charView = view;
        FakePlatform platform;
        Renderer renderer(state, platform);
        renderer.prepareMapCanvas();
        renderer.refreshCharset();
        // The height is read after the canvas was prepared for this view. Cell (3, 2) then starts
        // at x = 48 and covers y from 2 * h to 3 * h - 1, which is 64 to 95 when h is 32.
        const int h = renderer.mapCellHeight();
        // The hover outline frames the whole cell, however high.
        renderer.showMapHover(3, 2);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(renderer.mapCanvas.pixel(48 + i, 2 * h), kRed) << i;
            EXPECT_EQ(renderer.mapCanvas.pixel(48 + i, 3 * h - 1), kRed) << i;
        }
        for (int i = 0; i < h; ++i)
            EXPECT_EQ(renderer.mapCanvas.pixel(48, 2 * h + i), kRed) << i;
        // The cursor highlight, as in hi-res.
        EXPECT_EQ(renderer.overviewCanvas.pixel(1, 0), kHighlight);
    }
}

TEST(ViewRendering, TheTitleShowsThePenInAFourColourViewOnly)
{
    EditorState state;
    FakePlatform platform;
    Renderer renderer(state, platform);
    // The pen is set while the view is still the initial one, so the first title shows that a
    // chosen pen alone adds nothing.
    state.pen = 2;
    renderer.showTitle();
    EXPECT_EQ(platform.titles[MainWindowNumber], "tilvero v2 0.9g");  // before the first cursor move
    state.charView = CharView::C64Multicolour;
    renderer.showTitle();
    EXPECT_EQ(platform.titles[MainWindowNumber], "tilvero v2 0.9g pen 2");
    state.currentChar = 65;
    state.cursorColumn = 1;
    state.cursorRow = 4;
    // A step of zero leaves the cursor where it is but brings the character into the title: 16 * 4
    // + 1 = 65, hexadecimal 41, the letter A. Later titles keep it, as the last check shows.
    renderer.moveCursor(0, 0);
    EXPECT_EQ(platform.titles[MainWindowNumber], "tilvero v2 0.9g 65($41)'A' pen 2");
    state.charView = CharView::HiRes;
    renderer.showTitle();
    EXPECT_EQ(platform.titles[MainWindowNumber], "tilvero v2 0.9g 65($41)'A'");
}

// With "Cell colours" shown the map is the machine's picture of its codes
// and colour bytes (the converter's, itself proven pixel by pixel against
// the definitions), in the views where the machine's colours show; in the
// others, and with the colours hidden, the view's own. The text cursor's
// cell is its look with every pixel's value inverted and the grid's dots
// swapped.
TEST(ViewRendering, CellColoursShowAsTheMachinesPicture)
{
    std::mt19937 random(28);
    EditorState state;
    state.mapWindowAvailable = true;
    FakePlatform platform;
    Renderer renderer(state, platform);
    const CellStoresGuard restore;
    for (CellStores stores : {CellStores::Widest, CellStores::Baseline}) {
        setCellStores(stores);
        for (const char* machine : {"zx", "cga", "c64", "atari"})
            for (CharView view : kAllViews)
                for (bool shown : {true, false}) {
                    randomise(state, random);
                    state.textMachine = textCodesIndex(machine);
                    state.charView = view;
                    state.cellColoursShown = shown;
                    state.mapWidth = 40;
                    state.mapHeight = 25;
                    state.mapGridVisible = random() % 3 != 0;
                    for (auto& c : state.cellColours)
                        c = static_cast<std::uint8_t>(random());
                    for (auto& c : state.c64Colours)
                        c = static_cast<std::uint8_t>(random() % 16);
                    state.textCursorShown = random() % 2 != 0;
                    renderer.prepareMapCanvas();
                    renderer.refreshCharset();
                    const CellColourModel model = cellColourModel(state);
                    const bool coloured = shown && cellColoursShowIn(model, view);
                    SCOPED_TRACE(::testing::Message() << machine << " view " << charViewInfo(view).name
                                                      << (shown ? " colours shown" : "") << (state.textCursorShown ? " cursor" : ""));
                    std::vector<std::uint8_t> codes, colours;
                    for (int y = 0; y < 25; ++y)
                        for (int x = 0; x < 40; ++x) {
                            codes.push_back(static_cast<std::uint8_t>(mapCell(state, x, y)));
                            colours.push_back(cellColour(state, x, y));
                        }
                    const bool grid = state.mapGridVisible != 0;
                    RgbImage expected = coloured ? drawColouredMapPicture(state.charset, codes, colours, 40, 25, grid, model, view,
                                                                          std::span(state.c64Colours).first(3), 2)
                                                 : drawMapPictureInView(state.charset, codes, 40, 25, grid, viewColours(state), 2);
                    if (coloured && state.textCursorShown) {
                        const int cx = state.textCursorColumn, cy = state.textCursorRow;
                        const std::size_t at = static_cast<std::size_t>(cy) * 40 + cx;
                        const CellLook look = cellLook(model, view, colours[at], std::span(state.c64Colours).first(3));
                        const Rgb ink = look.colour[look.pairs ? 3 : 1];
                        for (int oy = 0; oy < 16; ++oy)
                            for (int ox = 0; ox < 16; ++ox) {
                                const unsigned row = ~glyphRow(state, codes[at], oy / 2) & 0xFFu;
                                const int gx = ox / 2;
                                const int value = look.pairs ? (row >> (6 - (gx & 6))) & 3 : (row >> (7 - gx)) & 1;
                                Rgb c = look.colour[value];
                                if (grid && oy == 0)
                                    c = ox % 2 == 0 && ox > 0 ? look.colour[0] : ink;
                                else if (grid && ox == 0)
                                    c = oy % 2 ? look.colour[0] : ink;
                                expected.setPixel(16 * cx + ox, 16 * cy + oy, c);
                            }
                    }
                    if (!coloured && state.textCursorShown)
                        continue;  // the views' own cursor is the literal reference's above
                    EXPECT_TRUE(samePicture(renderer.mapCanvas, expected, 640, expected.height())) << "map";
                    if (::testing::Test::HasFailure())
                        return;
                }
    }
}

}  // namespace
}  // namespace tilvero
