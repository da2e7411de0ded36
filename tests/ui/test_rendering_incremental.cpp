// The renderer redraws only what changed: after any sequence of edits,
// feedback and refused drawings its pictures equal those of a renderer that
// redraws everything every time, and the parts it reports to the toolkit
// cover every pixel that changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "core/map_block.h"
#include "tests/support/fake_platform.h"
#include "ui/rendering.h"

namespace tilvero {
namespace {

using testing::FakePlatform;

constexpr int kGadgets[] = {OverviewCanvasGadget, EditorCanvasGadget, MapCanvasGadget};

struct Snapshot {
    void take(const Renderer& r)
    {
        overviewCanvas = r.overviewCanvas;
        editor = r.editorCanvas;
        map = r.mapCanvas;
    }
    RgbImage overviewCanvas, editor, map;
};

const RgbImage& canvasOf(const Snapshot& s, int gadget)
{
    return gadget == OverviewCanvasGadget ? s.overviewCanvas : gadget == EditorCanvasGadget ? s.editor : s.map;
}
const RgbImage& canvasOf(const Renderer& r, int gadget)
{
    return gadget == OverviewCanvasGadget ? r.overviewCanvas
           : gadget == EditorCanvasGadget ? r.editorCanvas
                                          : r.mapCanvas;
}

// The first pixel of the w x h area at (x, y) where the two pictures differ.
std::optional<std::pair<int, int>> firstDifference(const RgbImage& a, const RgbImage& b, int x, int y, int w, int h)
{
    for (int row = y; row < y + h; ++row) {
        if (std::memcmp(a.row(row) + x, b.row(row) + x, std::size_t(w) * 4) == 0)
            continue;
        for (int column = x; column < x + w; ++column)
            if (a.row(row)[column] != b.row(row)[column])
                return std::pair{column, row};
    }
    return std::nullopt;
}

::testing::AssertionResult samePicture(const RgbImage& actual, const RgbImage& expected, int x, int y, int w, int h)
{
    if (const auto at = firstDifference(actual, expected, x, y, w, h))
        return ::testing::AssertionFailure() << "differs at " << at->first << "," << at->second;
    return ::testing::AssertionSuccess();
}

bool covered(const std::vector<FakePlatform::CanvasUpdate>& log, int gadget, int x, int y)
{
    for (const auto& update : log) {
        if (update.gadget != gadget)
            continue;
        if (update.whole)
            return true;
        for (const CanvasRect& r : update.parts)
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
                return true;
    }
    return false;
}

// Every pixel of a canvas that differs from its previous picture lies in a
// reported part; every reported part is a non-empty piece of the picture.
void expectChangesReported(const std::vector<FakePlatform::CanvasUpdate>& log, const Snapshot& before,
                           const Renderer& r)
{
    for (const auto& update : log)
        for (const CanvasRect& part : update.parts) {
            const RgbImage& image = canvasOf(r, update.gadget);
            EXPECT_TRUE(part.w > 0 && part.h > 0 && part.x >= 0 && part.y >= 0 && part.x + part.w <= image.width() &&
                        part.y + part.h <= image.height())
                << "gadget " << update.gadget << " part " << part.x << "," << part.y << " " << part.w << "x" << part.h;
        }
    for (int gadget : kGadgets) {
        const RgbImage& now = canvasOf(r, gadget);
        const RgbImage& old = canvasOf(before, gadget);
        if (now.width() != old.width() || now.height() != old.height()) {
            // A canvas made anew (a taller map for ANTIC 5) is shown whole.
            const bool whole = std::any_of(log.begin(), log.end(), [gadget](const auto& u) {
                return u.gadget == gadget && u.whole;
            });
            EXPECT_TRUE(whole) << "gadget " << gadget << " grew without a whole update";
            continue;
        }
        for (int y = 0; y < now.height(); ++y) {
            if (std::memcmp(now.row(y), old.row(y), std::size_t(now.width()) * 4) == 0)
                continue;
            for (int x = 0; x < now.width(); ++x)
                if (now.row(y)[x] != old.row(y)[x]) {
                    ASSERT_TRUE(covered(log, gadget, x, y)) << "gadget " << gadget << " pixel " << x << "," << y
                                                            << " changed unreported";
                }
        }
    }
}

class IncrementalRenderingTest : public ::testing::Test {
protected:
    IncrementalRenderingTest()
    {
        state.mapWindowAvailable = true;
        state.colorBit0 = {10, 20, 30};
        state.colorBit1 = {200, 100, 50};
        fillCharacterMapInitial(state);
        platform.logCanvasUpdates = true;
        renderer.prepareMapCanvas();
    }

    EditorState state;
    FakePlatform platform;
    Renderer renderer{state, platform};
};

// Runs one seeded sequence of random changes through two renderers over the
// same state: `renderer` redraws incrementally, `full` forgets everything
// before each operation and so redraws whole, as with no caching at all.
// With changeViews the view and its colours change among the other steps;
// with cellColours also the cells' colour bytes, their showing and the
// machine that reads them.
// With blocks, a selection and a floating block come and go, move, grow
// and are stamped among the other steps.
void runRandomSequence(unsigned seed, int steps, bool changeViews = false, bool cellColours = false,
                       bool blocks = false)
{
    EditorState state;
    state.mapWindowAvailable = true;
    fillCharacterMapInitial(state);
    std::mt19937 random(seed);
    int mapHoverColumn = 3, mapHoverRow = 2;
    for (auto& b : state.charset)
        b = static_cast<std::uint8_t>(random() % 3 == 0 ? random() : 0);
    FakePlatform platform, fullPlatform;
    platform.logCanvasUpdates = true;
    Renderer renderer(state, platform), full(state, fullPlatform);
    renderer.prepareMapCanvas();
    full.prepareMapCanvas();

    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto coordinate = [&](int span) {
        switch (pick(12)) {
        case 0: return INT_MIN;
        case 1: return INT_MAX;
        case 2: return -pick(40);
        default: return pick(span + 20);
        }
    };
    const auto both = [&](auto operation) {
        operation(renderer);
        full.invalidate();
        operation(full);
    };
    const auto refresh = [&] { both([](Renderer& r) { r.refreshCharset(); }); };
    const auto redrawMap = [&] { both([](Renderer& r) { r.redrawMap(); }); };
    const std::pair<int, int> sizes[] = {{32, 24}, {40, 24}, {40, 25}, {80, 50}, {64, 30}, {1, 1}, {0, 0}};

    // The pointer often moves only a little, within one cell or into the next.
    int px = 40, py = 40;
    const auto pointer = [&] {
        if (pick(3) == 0) {
            px = coordinate(256);
            py = coordinate(256);
        } else if (px > -1000 && px < 1000 && py > -1000 && py < 1000) {
            px += pick(9) - 4;
            py += pick(9) - 4;
        }
    };
    // A change of the state that no drawing follows: the next drawing, a
    // hover for instance, must still show exactly what a full one would.
    const auto silentChange = [&] {
        switch (pick(cellColours ? 6 : 5)) {
        case 0: glyphRow(state, pick(256), pick(8)) ^= static_cast<std::uint8_t>(1 << pick(8)); break;
        case 1:  // the hovered cell, so a hover right after meets it
            mapCell(state, std::max(0, mapHoverColumn) % kMapColumns, std::max(0, mapHoverRow) % kMapRows) = pick(256);
            break;
        case 2: state.colorBit1.b = static_cast<std::uint8_t>(random()); break;
        case 3: state.mapGridVisible = !state.mapGridVisible; break;
        case 4:
            if (cellColours) {
                cellColour(state, std::max(0, mapHoverColumn) % kMapColumns, std::max(0, mapHoverRow) % kMapRows) =
                    static_cast<std::uint8_t>(random());
                break;
            }
            [[fallthrough]];
        default: state.textCursorShown = !state.textCursorShown; break;
        }
    };

    refresh();
    Snapshot before;
    for (int step = 0; step < steps; ++step) {
        before.take(renderer);
        platform.canvasUpdateLog.clear();
        std::set<Surface> refused;
        if (pick(12) == 0)
            for (Surface s :
                 {Surface::OverviewImage, Surface::OverviewCanvas, Surface::EditorCanvas, Surface::MapCanvas})
                if (pick(2))
                    refused.insert(s);
        platform.failingSurfaces = fullPlatform.failingSurfaces = refused;

        const bool silent = pick(6) == 0;
        if (silent)
            silentChange();
        const int kind = blocks ? pick(20) : pick(cellColours ? 17 : changeViews ? 16 : 15);
        std::string what;
        switch (kind) {
        case 17:  // the selection: another rectangle, partly past the active map, or none
        case 18: {
            if (pick(5) == 0) {
                state.mapSelection = {};
            } else {
                const int c0 = pick(kMapColumns), r0 = pick(kMapRows);
                state.mapSelection = {c0, r0, 1 + pick(pick(3) ? 6 : 60), 1 + pick(pick(3) ? 4 : 40)};
            }
            if (kind == 18 && pick(2)) {
                // A block floats, moves a cell or far, is stamped, made
                // transparent or cancelled; often while the map is hovered.
                switch (pick(5)) {
                case 0: {
                    MapBlock b;
                    b.columns = 1 + pick(pick(4) ? 8 : 80);
                    b.rows = 1 + pick(pick(4) ? 5 : 50);
                    for (int i = 0; i < b.columns * b.rows; ++i) {
                        b.codes.push_back(static_cast<std::uint8_t>(pick(3) ? 32 : pick(256)));
                        b.colours.push_back(static_cast<std::uint8_t>(random()));
                    }
                    if (pick(4) == 0)
                        b.colours.clear();
                    state.floatingBlock = std::move(b);
                    break;
                }
                case 1: state.stampTransparent = !state.stampTransparent; break;
                case 2: stampBlock(state, state.floatingBlock, state.floatingColumn, state.floatingRow,
                                   state.stampTransparent); break;
                case 3: state.floatingBlock = {}; break;
                default: break;
                }
                state.floatingColumn = pick(3) ? state.floatingColumn + pick(3) - 1 : pick(90) - 5;
                state.floatingRow = pick(3) ? state.floatingRow + pick(3) - 1 : pick(60) - 5;
            }
            what = "block";
            if (pick(2))
                both([&](Renderer& r) { r.showMapHover(mapHoverColumn, mapHoverRow); });
            else
                redrawMap();
            break;
        }
        case 0:
        case 1: {  // a pixel of the current glyph, as painting does
            glyphRow(state, state.currentChar, pick(8)) ^= static_cast<std::uint8_t>(0x80 >> pick(8));
            what = "pixel";
            refresh();
            break;
        }
        case 2: {  // a whole-glyph operation written straight into the buffer
            const int g = pick(256), op = pick(4);
            for (int r = 0; r < 8; ++r) {
                std::uint8_t& row = glyphRow(state, g, r);
                switch (op) {
                case 0: row = static_cast<std::uint8_t>(~row); break;  // invert
                case 1: row = 0; break;                                // clear
                case 2: row = glyphRow(state, pick(256), r); break;    // copy
                default: row = static_cast<std::uint8_t>(random()); break;
                }
            }
            what = "glyph op";
            refresh();
            break;
        }
        case 3: {  // several glyphs at once, as a range operation or a load
            const int first = pick(256), count = 1 + pick(40);
            for (int g = first; g < std::min(256, first + count); ++g)
                glyphRow(state, g, pick(8)) = static_cast<std::uint8_t>(random());
            what = "glyph range";
            refresh();
            break;
        }
        case 4: {  // map cells, inside and beyond the active area, some with codes above 255
            for (int n = 1 + pick(6); n > 0; --n)
                mapCell(state, pick(kMapColumns), pick(kMapRows)) = pick(8) == 0 ? 256 + pick(1000) : pick(256);
            what = "map cells";
            redrawMap();
            break;
        }
        case 5: {
            const auto [w, h] = sizes[pick(std::size(sizes))];
            state.mapWidth = w;
            state.mapHeight = h;
            what = "map size";
            redrawMap();
            break;
        }
        case 6: {  // a colour, sometimes the one it already was
            Rgb& colour = pick(2) ? state.colorBit0 : state.colorBit1;
            if (pick(3))
                colour = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), 0};
            what = "colour";
            refresh();
            redrawMap();
            break;
        }
        case 7:
            state.mapGridVisible = !state.mapGridVisible;
            what = "grid";
            redrawMap();
            break;
        case 8: {
            pointer();
            what = "overview hover";
            both([&](Renderer& r) { r.showOverviewHover(px, py); });
            break;
        }
        case 9: {
            pointer();
            if (pick(3) == 0)
                state.dragSource = pick(10) == 0 ? coordinate(300) : pick(256);
            what = "drag preview";
            both([&](Renderer& r) { r.showDragPreview(px, py); });
            break;
        }
        case 10: {  // the map hover, often on the cell it was on
            if (pick(2)) {
                mapHoverColumn = pick(3) ? pick(std::max(1, state.mapWidth)) : coordinate(90);
                mapHoverRow = pick(3) ? pick(std::max(1, state.mapHeight)) : coordinate(60);
            }
            what = "map hover";
            both([&](Renderer& r) { r.showMapHover(mapHoverColumn, mapHoverRow); });
            break;
        }
        case 11: {  // the cursor: moved on the incremental one, the other follows with (0, 0)
            const int dx = pick(3) - 1, dy = pick(3) - 1;
            what = "cursor";
            renderer.moveCursor(dx, dy);
            full.invalidate();
            full.moveCursor(0, 0);
            break;
        }
        case 12:  // the current glyph changes without a cursor move
            state.currentChar = static_cast<std::uint8_t>(pick(256));
            what = "current glyph";
            refresh();
            break;
        case 13:  // the text cursor, shown or hidden, sometimes gone or beyond the active area
            if (pick(3)) {
                state.textCursorColumn = pick(5) ? pick(std::max(1, state.mapWidth)) : pick(2) ? -1 : 79;
                state.textCursorRow =
                    state.textCursorColumn < 0 ? -1 : pick(5) ? pick(std::max(1, state.mapHeight)) : 49;
            }
            state.textCursorShown = pick(3) != 0;
            if (blocks && !state.mapSelection.empty() && pick(2)) {  // on the selection's frame
                state.textCursorColumn = state.mapSelection.column + (pick(2) ? 0 : state.mapSelection.columns - 1);
                state.textCursorRow = state.mapSelection.row + pick(state.mapSelection.rows);
            }
            what = "text cursor";
            redrawMap();
            break;
        case 14:
            if (changeViews) {
                state.charView = charViews()[pick(4)].view;
                for (Machine machine : {Machine::C64, Machine::Atari})
                    if (pick(2)) {
                        const auto colours = machineColours(state, machine);
                        colours[pick(static_cast<int>(colours.size()))] = static_cast<std::uint8_t>(2 * pick(8));
                    }
                what = std::string("view ") + std::string(charViewInfo(state.charView).name);
                renderer.prepareMapCanvas();
                full.prepareMapCanvas();
                refresh();
                break;
            }
            [[fallthrough]];
        case 15:
            if (cellColours) {
                switch (pick(4)) {
                case 0: state.cellColoursShown = !state.cellColoursShown; break;
                case 1: state.textMachine = pick(8); break;
                case 2: state.c64Colours[pick(3)] = static_cast<std::uint8_t>(pick(16)); break;
                default: break;
                }
                // A few cells, or a run of them along a row, often of one byte.
                const std::uint8_t colour = static_cast<std::uint8_t>(random());
                for (int n = pick(4) ? pick(4) : pick(90); n > 0; --n)
                    cellColour(state, pick(kMapColumns), pick(kMapRows)) = pick(3) ? colour : static_cast<std::uint8_t>(random());
                what = "cell colours";
                redrawMap();
                break;
            }
            [[fallthrough]];
        default:
            what = "nothing changed";
            refresh();
            break;
        }
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " step " << step << ": " << what
                                          << (silent ? " after an undrawn change" : "")
                                          << (refused.empty() ? "" : " with refused drawing"));
        EXPECT_TRUE(samePicture(renderer.overviewImage(), full.overviewImage(), 0, 0, 256, 256)) << "overview image";
        EXPECT_TRUE(samePicture(renderer.overviewCanvas, full.overviewCanvas, 0, 0, 256, 256)) << "overview canvas";
        EXPECT_TRUE(samePicture(renderer.editorCanvas, full.editorCanvas, 0, 0, 128, 128)) << "editor canvas";
        EXPECT_TRUE(samePicture(renderer.mapCanvas, full.mapCanvas, 0, 0, renderer.mapCanvas.width(),
                                renderer.mapCanvas.height()))
            << "map canvas";
        expectChangesReported(platform.canvasUpdateLog, before, renderer);
        EXPECT_EQ(platform.messages, fullPlatform.messages);
        EXPECT_EQ(platform.texts, fullPlatform.texts);
        EXPECT_EQ(platform.titles, fullPlatform.titles);
        if (::testing::Test::HasFailure())
            return;

        // A successful refresh leaves pictures that follow from the state
        // alone: the same as a brand-new renderer draws (the map within its
        // active area; beyond it a map keeps what earlier sizes left).
        if (refused.empty() && kind != 8 && kind != 9 && kind != 10 && kind != 4 && kind != 5 && kind != 7 &&
            kind != 13 && !(cellColours && kind == 15) && !(blocks && kind >= 17)) {
            FakePlatform freshPlatform;
            Renderer fresh(state, freshPlatform);
            fresh.prepareMapCanvas();
            fresh.refreshCharset();
            const int w = std::clamp(state.mapWidth, 0, 80), h = std::clamp(state.mapHeight, 0, 50);
            const int cellHeight = renderer.mapCellHeight();
            EXPECT_TRUE(samePicture(renderer.overviewImage(), fresh.overviewImage(), 0, 0, 256, 256)) << "fresh image";
            EXPECT_TRUE(samePicture(renderer.overviewCanvas, fresh.overviewCanvas, 0, 0, 256, 256)) << "fresh overview";
            EXPECT_TRUE(samePicture(renderer.editorCanvas, fresh.editorCanvas, 0, 0, 128, 128)) << "fresh editor";
            EXPECT_TRUE(samePicture(renderer.mapCanvas, fresh.mapCanvas, 0, 0, 16 * w, cellHeight * h)) << "fresh map";
        }
    }
}

TEST(IncrementalRendering, RandomChangesGiveTheFullRedrawsPicturesAndReportEveryChangedPixel)
{
    for (unsigned seed : {1u, 20240611u, 77u})
        runRandomSequence(seed, 250);
}

TEST(IncrementalRendering, RandomChangesOfViewGiveTheFullRedrawsPictures)
{
    for (unsigned seed : {22u, 4u})
        runRandomSequence(seed, 300, true);
}

TEST(IncrementalRendering, RandomChangesOfCellColoursGiveTheFullRedrawsPictures)
{
    for (unsigned seed : {28u, 9u})
        runRandomSequence(seed, 300, true, true);
}

TEST(IncrementalRendering, RandomSelectionsAndFloatingBlocksGiveTheFullRedrawsPictures)
{
    for (unsigned seed : {31u, 5u, 2024u})
        runRandomSequence(seed, 300, true, true, true);
}

TEST_F(IncrementalRenderingTest, OnePixelEditReportsOnlyTheCellsShowingTheGlyph)
{
    state.mapWidth = 80;
    state.mapHeight = 50;
    state.currentChar = 65;  // overview cell (1, 4); on the initial map, column 33
    state.cursorColumn = 1;
    state.cursorRow = 4;
    renderer.refreshCharset();
    platform.canvasUpdateLog.clear();
    glyphRow(state, 65, 3) ^= 0x10;
    renderer.refreshCharset();
    ASSERT_EQ(platform.canvasUpdateLog.size(), 3u);
    const auto& overview = platform.canvasUpdateLog[0];
    EXPECT_EQ(overview.gadget, OverviewCanvasGadget);
    EXPECT_FALSE(overview.whole);
    EXPECT_EQ(overview.parts, (std::vector<CanvasRect>{{16, 64, 16, 16}}));
    EXPECT_EQ(platform.canvasUpdateLog[1].gadget, EditorCanvasGadget);
    EXPECT_TRUE(platform.canvasUpdateLog[1].whole);
    const auto& map = platform.canvasUpdateLog[2];
    EXPECT_EQ(map.gadget, MapCanvasGadget);
    EXPECT_FALSE(map.whole);
    EXPECT_EQ(map.parts, (std::vector<CanvasRect>{{16 * 33, 0, 16, 800}}));  // the 50 cells as one column
}

TEST_F(IncrementalRenderingTest, RepeatedDrawingsThatChangeNothingReportNothing)
{
    renderer.refreshCharset();
    renderer.showOverviewHover(40, 40);
    renderer.showMapHover(3, 2);
    platform.canvasUpdateLog.clear();
    platform.titles.clear();
    platform.texts.clear();

    renderer.showOverviewHover(47, 33);  // the same cell
    renderer.showMapHover(3, 2);
    renderer.redrawMap();  // takes the map outline away
    renderer.showMapHover(3, 2);
    EXPECT_EQ(platform.canvasUpdateLog.size(), 2u);  // the map's restored cell, then its outline again
    renderer.refreshCharset();                        // takes the hover outline away
    platform.canvasUpdateLog.clear();
    renderer.refreshCharset();
    EXPECT_TRUE(platform.canvasUpdateLog.empty());
    // Texts are written all the same: a typed DataField text is replaced.
    EXPECT_EQ(platform.texts[DataFieldGadget], "0,0,0,0,0,0,0,0");
    EXPECT_EQ(platform.titles[MapWindowNumber], "Character map (3,2):35[23]");
}

TEST_F(IncrementalRenderingTest, InvalidateAndRefusedDrawingsMakeTheNextDrawingWhole)
{
    renderer.refreshCharset();
    const auto wholeUpdates = [&] {
        std::vector<int> gadgets;
        for (const auto& update : platform.canvasUpdateLog)
            if (update.whole)
                gadgets.push_back(update.gadget);
        return gadgets;
    };
    platform.canvasUpdateLog.clear();
    renderer.invalidate();
    renderer.refreshCharset();
    EXPECT_EQ(wholeUpdates(), (std::vector<int>{OverviewCanvasGadget, EditorCanvasGadget, MapCanvasGadget}));

    platform.failingSurfaces = {Surface::OverviewCanvas, Surface::MapCanvas};
    renderer.refreshCharset();
    platform.failingSurfaces.clear();
    platform.canvasUpdateLog.clear();
    renderer.refreshCharset();
    EXPECT_EQ(wholeUpdates(), (std::vector<int>{OverviewCanvasGadget, MapCanvasGadget}));
}

}  // namespace
}  // namespace tilvero
