// Undo and redo through the editor's event path: every command and input
// that changes glyphs or map cells is one step, undo gives back the exact
// bytes before it (the whole map capacity, and the colours a built-in charset
// brought) and the pictures that show them, redo the bytes after it; strokes
// are one step; what is not data stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <memory>
#include <random>

#include "convert/formats.h"
#include "core/charset_picture.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/editor_data.h"
#include "tests/support/fake_platform.h"
#include "ui/commands.h"
#include "ui/editor.h"

namespace tilvero {
namespace {

using testing::FakePlatform;

using Data = testing::EditorData;

// The sizes are compared first, so `std::equal` never runs past the end of `b`. The pixel count is
// worked out as `std::size_t`, and both pictures are read as one unbroken run from `data()`.
bool samePixels(const RgbImage& a, const RgbImage& b)
{
    return a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.data(), a.data() + std::size_t(a.width()) * a.height(), b.data());
}

// The map canvas as the window shows it: its active area only (what lies
// beyond is hidden by the canvas's size).
bool sameShownMap(const RgbImage& a, const RgbImage& b, const EditorState& s)
{
    // The state passed in decides how much is compared, so it must be the one whose map size
    // applies to both pictures. At 40 x 24 cells of 16 pixels that is the top left 640 x 384
    // pixels.
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    // The clamp to the canvas's own size keeps the rows and columns inside both pictures, even
    // where the map would need a larger canvas.
    for (int y = 0; y < std::min(16 * s.mapHeight, a.height()); ++y)
        if (!std::equal(a.row(y), a.row(y) + std::min(16 * s.mapWidth, a.width()), b.row(y)))
            return false;
    return true;
}

// The fixture keeps the editor behind pointers so that a test can start afresh halfway, with an
// empty history. Input goes through `handleEvent`, as the window's would, except for the range
// controls and the bytes that setups write straight into the state.
class UndoTest : public ::testing::Test {
protected:
    UndoTest() { restart(); }

    // A new editor, started, with distinct glyphs everywhere and marked
    // cells outside the 40 x 24 active area, so that any byte put back wrong
    // shows; its pictures drawn from that data.
    void restart()
    {
        // The old editor works on the old platform, so it has to go first; replacing the platform
        // while that editor lives would leave it with a dangling reference. The new pair is built
        // the other way round.
        editorPtr.reset();
        platformPtr = std::make_unique<FakePlatform>();
        editorPtr = std::make_unique<Editor>(*platformPtr);
        editor().startUp({}, dir.path());
        // These bytes go straight into the state and not through an event, so the history stays
        // empty. Glyph 0 begins 11, 48, 85; as 37 is odd, 256 bytes in a row take every value
        // once.
        for (int i = 0; i < kCharsetBytes; ++i)
            state().charset[i] = static_cast<std::uint8_t>(i * 37 + 11);
        // Cells inside the active area keep what start-up put there, which is x + 32. Outside it
        // the first cell of column 40 gets 3 * 40 = 120, so a step that restores just the visible
        // part is caught.
        for (int x = 0; x < kMapColumns; ++x)
            for (int y = 0; y < kMapRows; ++y)
                if (x >= 40 || y >= 24)
                    mapCell(state(), x, y) = (3 * x + 5 * y) % 256;
        // The writes above bypass the editor's own drawing. Without these two calls the pictures
        // saved before an action would show the start-up data, and the comparison after undo would
        // fail.
        editor().refreshCharset();
        editor().redrawMap();
    }

    // The accessors follow the pointers at each call, so they are right after `restart()`. A
    // reference obtained through them earlier is not: it dangles once the editor is replaced.
    Editor& editor() { return *editorPtr; }
    FakePlatform& platform() { return *platformPtr; }
    EditorState& state() { return editor().state(); }
    Data data() { return testing::dataOf(state()); }
    // The count of steps that can still be undone, so it falls by one with an undo and rises again
    // with the redo.
    std::size_t steps() { return editor().history().undoSteps(); }
    void send(const EditorEvent& e) { editor().handleEvent(e); }
    void menu(int command) { send(EditorEvent::menu(command)); }
    void control(int gadget, int type, int x = 0, int y = 0, int buttons = 0, int key = 0)
    {
        send(EditorEvent::control(gadget, type, x, y, buttons, key));
    }
    // A stroke over cells of a canvas (pixel editor 1, map 2), 16 pixels a cell.
    void stroke(int gadget, bool left, std::vector<std::pair<int, int>> cells)
    {
        // The press lands on the first cell, the moves visit every cell including the first again,
        // and the release comes at the last with no button down. The 8 added aims at the middle of
        // a cell: {1, 0} becomes (24, 8). The list must not be empty, since its first and last
        // entries are read unconditionally.
        const int bit = left ? LeftButtonBit : RightButtonBit;
        control(gadget, left ? EvLeftDown : EvRightDown, 16 * cells[0].first + 8, 16 * cells[0].second + 8, bit);
        for (auto [x, y] : cells)
            control(gadget, EvPointerMove, 16 * x + 8, 16 * y + 8, bit);
        control(gadget, left ? EvLeftUp : EvRightUp, 16 * cells.back().first + 8, 16 * cells.back().second + 8, 0);
    }
    std::string file(const std::string& name, std::size_t size, int seed)
    {
        // Seed 1 gives the bytes 1, 14, 27 and so on. The pattern repeats after 251 bytes, a
        // prime, so it never falls into step with the 8 bytes of a glyph. A name used again
        // overwrites the earlier file.
        const std::string path = dir.file(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (std::size_t i = 0; i < size; ++i)
            out.put(static_cast<char>((seed + 13 * i) % 251));
        // The stream closes as the function returns, which writes out what it still buffers, so
        // the caller can hand the path to the editor at once.
        return path;
    }
    // The data changed from `before` in exactly one step, which undo takes
    // back and redo makes again.
    void expectOneStepFrom(const Data& before)
    {
        // Meant for a history that was empty before the change, because it expects a total of
        // exactly one step. A failed `ASSERT_FALSE` leaves this helper only; the calling test goes
        // on.
        const Data after = data();
        ASSERT_FALSE(after == before);
        EXPECT_EQ(steps(), 1u);
        menu(CmdUndo);
        EXPECT_TRUE(data() == before);
        menu(CmdRedo);
        EXPECT_TRUE(data() == after);
    }
    // The bytes go out in binary mode, so no line-end translation can alter an encoded picture on
    // its way to the disk.
    static void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A screen of columns x rows cells, each one of `kinds` random glyphs,
    // one pixel a glyph pixel.
    std::string picture(const std::string& name, int columns, int rows, int kinds, unsigned seed)
    {
        // A fixed seed gives `std::mt19937` the same sequence on every run and platform, so a
        // failing picture can be reproduced.
        std::mt19937 rng(seed);
        CharsetBuffer glyphs{};
        for (auto& b : glyphs)
            b = static_cast<std::uint8_t>(rng());
        // Beyond 256 kinds the cells are random glyphs of their own.
        std::vector<std::uint8_t> codes(static_cast<std::size_t>(columns) * rows);
        // With 4000 kinds the cast folds the numbers back into 0..255. That does no harm, because
        // the noise below then replaces every pixel drawn from these codes.
        for (auto& c : codes)
            c = static_cast<std::uint8_t>(rng() % kinds);
        // At scale 1 a cell is 8 x 8 pixels, so 40 x 25 cells make a picture of 320 x 200 and 80 x
        // 50 cells one of 640 x 400.
        RgbImage image = drawMapPicture(glyphs, codes, columns, rows, false, {}, 1);
        if (kinds > 256)
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, rng() % 2 ? Rgb{255, 255, 255} : Rgb{});
        const std::string path = dir.file(name);
        // The ending of the name picks the encoder, and anything other than a lower-case ".png" is
        // written as BMP.
        writeBytes(path, convert::encodeImage(image, name.ends_with(".png") ? convert::ImageType::Png
                                                                              : convert::ImageType::Bmp));
        return path;
    }
    // Sends the finished click alone, without the press and release around it. Cell (3, 2) becomes
    // the point (51, 35); the insert and delete cases use it to choose their place before the
    // snapshot is taken.
    void rightClickMapCell(int column, int row) { control(MapCanvasGadget, EvRightClick, 16 * column + 3, 16 * row + 3); }
    void range(int begin, int end)
    {
        // The range is switched on before its ends are set. The ends may come in either order: the
        // case for 10..200 passes 200 as the beginning on purpose.
        editor().controlValueChanged(RangeCheckBoxGadget, 1);
        editor().controlValueChanged(RangeBeginTrackBarGadget, begin);
        editor().controlValueChanged(RangeEndTrackBarGadget, end);
    }

    // Members are destroyed in reverse order, so the editor goes before the platform it works on,
    // and the directory with the dropped files goes last. Keep this order when adding members.
    fuzzing::TempDir dir;
    std::unique_ptr<FakePlatform> platformPtr;
    std::unique_ptr<Editor> editorPtr;
};

TEST_F(UndoTest, EveryChangeOfGlyphsOrCellsIsOneStepUndoneAndRedoneExactly)
{
    // `setup` runs before the snapshot and `action` after it, so only `action` has to be a single
    // step; whatever steps a setup makes are part of the starting count.
    struct Case {
        std::string what;
        std::function<void()> setup, action;
    };
    // The command is captured by value because the lambda outlives this call. Capturing `this`
    // instead of the editor keeps the actions valid although every case builds a new editor.
    auto menuCase = [&](const char* what, int command) { return Case{what, [] {}, [this, command] { menu(command); }}; };
    std::vector<Case> cases = {
        menuCase("Invert", CmdInvert),
        menuCase("Flip left-right", CmdFlipLeftRight),
        menuCase("Flip up-down", CmdFlipUpDown),
        menuCase("Clear character", CmdClearChar),
        menuCase("Shift left", CmdShiftLeft),
        menuCase("Shift right", CmdShiftRight),
        menuCase("Shift up", CmdShiftUp),
        menuCase("Shift down", CmdShiftDown),
        menuCase("rotate clockwise", CmdRotateClockwise),
        menuCase("rotate anticlockwise", CmdRotateAnticlockwise),
        {"Invert over the range 0..255", [this] { range(0, 255); }, [this] { menu(CmdInvert); }},
        {"rotate over the range 10..200", [this] { range(200, 10); }, [this] { menu(CmdRotateClockwise); }},
        {"shift left button", [] {}, [this] { control(ShiftLeftButtonGadget, 0); }},
        {"shift right button", [] {}, [this] { control(ShiftRightButtonGadget, 0); }},
        {"shift up button", [] {}, [this] { control(ShiftUpButtonGadget, 0); }},
        {"shift down button on a range", [this] { range(3, 9); }, [this] { control(ShiftDownButtonGadget, 0); }},
        {"paint stroke", [] {}, [this] { stroke(EditorCanvasGadget, true, {{0, 0}, {1, 1}, {2, 1}, {7, 7}}); }},
        {"erase stroke", [] {}, [this] { stroke(EditorCanvasGadget, false, {{4, 0}, {6, 0}, {7, 0}, {7, 1}}); }},
        {"Insert key", [] {}, [this] { control(OverviewCanvasGadget, EvKeyUp, 0, 0, 0, VkInsert); }},
        {"Delete key", [] {}, [this] { control(OverviewCanvasGadget, EvKeyUp, 0, 0, 0, VkDelete); }},
        {"drag swap", [] {},
         [this] {
             // With 16 glyphs a row and 16 pixels a glyph, the drag goes from glyph 1 to column 9
             // of row 4, which is glyph 4 * 16 + 9 = 73. The click that follows the release is
             // part of the action, so it must not add a second step.
             control(OverviewCanvasGadget, EvLeftDown, 16 + 8, 8, LeftButtonBit);
             control(OverviewCanvasGadget, EvPointerMove, 50, 40, LeftButtonBit);
             control(OverviewCanvasGadget, EvLeftUp, 16 * 9 + 8, 16 * 4 + 8);
             control(OverviewCanvasGadget, EvLeftClick, 16 * 9 + 8, 16 * 4 + 8);
         }},
        {"drag copy", [this] { menu(CmdDragCopy); },
         [this] {
             // From glyph 0 to the last one, 15 * 16 + 15 = 255.
             control(OverviewCanvasGadget, EvLeftDown, 8, 8, LeftButtonBit);
             control(OverviewCanvasGadget, EvLeftUp, 16 * 15 + 8, 16 * 15 + 8);
         }},
        {"Paste", [this] { platform().clipboardFake.blocks[state().glyphClipboardFormatId] = {1, 2, 3, 4, 5, 6, 7, 8}; },
         [this] { menu(CmdPaste); }},
        {"Copy data range to current", [this] { range(65, 90); }, [this] { menu(CmdCopyRangeToCurrent); }},
        menuCase("Erase all charset", CmdEraseAll),
        menuCase("IBM PC CGA", CmdCharsetIbmCga),
        menuCase("IBM PC 866", CmdCharsetIbm866),
        menuCase("ZX Spectrum", CmdCharsetZxSpectrum),
        menuCase("ZX80", CmdCharsetZx80),
        menuCase("Jupiter Ace", CmdCharsetJupiterAce),
        menuCase("C64 CAPS", CmdCharsetC64),
        menuCase("Atari XL", CmdCharsetAtariXl),
        menuCase("Microsha(USSR)", CmdCharsetMicrosha),
        menuCase("Hex numbers", CmdHexNumbers),
        {"font by Open", [this] { platform().fileChoices.push_back({file("a.fnt", 2048, 1), 0}); },
         [this] { menu(CmdOpen); }},
        {"768-byte font by Open, placed at 32", [this] {
             // 768 bytes are 96 glyphs of 8 bytes, so placed at 32 they fill 32 to 127. The file
             // and the answer are queued beforehand because both are asked for while the action
             // runs.
             platform().fileChoices.push_back({file("zx.fnt", 768, 2), 0});
             platform().yesNoAnswers.push_back(true);
         }, [this] { menu(CmdOpen); }},
        {"768-byte font by Open, placed at the cursor", [this] {
             platform().fileChoices.push_back({file("zx.fnt", 768, 3), 0});
             platform().yesNoAnswers.push_back(false);
         }, [this] { menu(CmdOpen); }},
        {"font dropped", [] {}, [this] { send(EditorEvent::drop(OverviewCanvasGadget, file("b.fnt", 1000, 4))); }},
        {"768-byte font dropped, placed at 32", [this] { platform().yesNoAnswers.push_back(true); },
         [this] { send(EditorEvent::drop(OverviewCanvasGadget, file("zx.fnt", 768, 5))); }},
        {"map by Open", [this] { platform().fileChoices.push_back({file("a.map", 960, 6), 1}); }, [this] { menu(CmdOpen); }},
        {"map dropped", [] {}, [this] { send(EditorEvent::drop(MapCanvasGadget, file("b.map", 500, 7))); }},
        // The map window shown at 40 x 24 first: the step takes it back there.
        {"picture dropped on the map, the map resized", [this] { menu(CmdMapSize40x24); },
         [this] { send(EditorEvent::drop(MapCanvasGadget, picture("screen.png", 40, 25, 200, 8))); }},
        {"picture fitted to 256 glyphs", [this] {
             // A map size other than the picture's 80 x 50 cells makes the step carry a resize as
             // well. The queued yes accepts the merging of glyphs that so many different cells
             // need.
             menu(CmdMapSize32x24);
             platform().yesNoAnswers.push_back(true);
         },
         [this] { send(EditorEvent::drop(MapCanvasGadget, picture("big.bmp", 80, 50, 4000, 9))); }},
        {"sheet dropped on the overview", [] {},
         [this] {
             // The sheet's glyphs follow another pattern than the fixture's, beginning 3, 94, 185
             // where those begin 11, 48, 85, so loading it is sure to change the charset.
             const std::string path = dir.file("sheet.png");
             CharsetBuffer sheet{};
             for (int i = 0; i < kCharsetBytes; ++i)
                 sheet[i] = static_cast<std::uint8_t>(i * 91 + 3);
             writeBytes(path, convert::encodeSheetPng(sheet, {}, 1));
             send(EditorEvent::drop(OverviewCanvasGadget, path));
         }},
        {"Fill map", [this] { state().currentChar = 1; }, [this] { menu(CmdFillMap); }},
        {"Fill of the 80 x 50 map", [this] { menu(CmdMapSize80x50); }, [this] { menu(CmdFillMap); }},
        {"map stroke", [] {}, [this] { stroke(MapCanvasGadget, true, {{0, 0}, {1, 0}, {5, 7}, {39, 23}}); }},
        {"Insert char", [this] { rightClickMapCell(3, 2); }, [this] { menu(CmdMapInsertChar); }},
        {"Delete char", [this] { rightClickMapCell(0, 23); }, [this] { menu(CmdMapDeleteChar); }},
        {"Insert line", [this] { rightClickMapCell(5, 4); }, [this] { menu(CmdMapInsertLine); }},
        {"Delete line", [this] { rightClickMapCell(5, 0); }, [this] { menu(CmdMapDeleteLine); }},
        {"Insert column", [this] { rightClickMapCell(39, 1); }, [this] { menu(CmdMapInsertColumn); }},
        {"Delete column", [this] { rightClickMapCell(2, 20); }, [this] { menu(CmdMapDeleteColumn); }},
        {"Remove duplicate glyphs",
         [this] {
             // Copies bytes 520 to 527 over 1600 to 1607, which makes glyph 200 equal to glyph 65
             // and so gives the command a duplicate to remove.
             std::copy_n(&state().charset[8 * 65], 8, &state().charset[8 * 200]);
             editor().refreshCharset();
         },
         [this] { menu(CmdRemoveDuplicateGlyphs); }},
        menuCase("Remove unused glyphs", CmdRemoveUnusedGlyphs),
        {"Sort by use, keeping 0-63",
         [this] {
             // Code 250 in a visible cell puts a glyph far above the kept 0-63 into use, so that
             // the sort has one to move and a cell to renumber with it.
             menu(CmdKeepTextGlyphs);
             mapCell(state(), 0, 0) = 250;
             editor().redrawMap();
         },
         [this] { menu(CmdSortGlyphsByUse); }},
    };
    // The cell edits reach outside the active area: insert line writes row
    // 24, insert char and insert column column 40.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own editor, so neither data nor queued answers left by the one before
        // can reach it.
        restart();
        c.setup();
        const std::size_t stepsBefore = steps();
        const Data before = data();
        // The reference stays good for the whole case, as the next restart comes only with the
        // next case. The pictures are copied, since the canvases themselves are redrawn by the
        // action.
        const Renderer& r = editor().renderer();
        const RgbImage overviewBefore = r.overviewImage(), mapBefore = r.mapCanvas, editorBefore = r.editorCanvas;
        const int currentBefore = state().currentChar;
        const std::pair<int, int> sizeBefore{state().mapWidth, state().mapHeight};

        c.action();
        const Data after = data();
        // Without this check an action that did nothing would pass the undo comparison. As an
        // `ASSERT` in the test body it also ends the test, so the cases after it do not run.
        ASSERT_FALSE(after == before) << "the case changes nothing";
        EXPECT_EQ(steps(), stepsBefore + 1);
        EXPECT_EQ(editor().history().redoSteps(), 0u);
        const RgbImage overviewAfter = r.overviewImage(), mapAfter = r.mapCanvas, editorAfter = r.editorCanvas;
        const std::pair<int, int> sizeAfter{state().mapWidth, state().mapHeight};

        menu(CmdUndo);
        EXPECT_TRUE(data() == before) << "undo";
        EXPECT_EQ(std::make_pair(state().mapWidth, state().mapHeight), sizeBefore);
        EXPECT_EQ(steps(), stepsBefore);
        // The pictures show the data put back, pixel for pixel, in the
        // colours put back.
        EXPECT_TRUE(samePixels(r.overviewImage(), overviewBefore));
        EXPECT_TRUE(sameShownMap(r.mapCanvas, mapBefore, state()));
        // Undo does not put the current glyph back, and the pixel editor shows the current glyph.
        // Its picture can be compared only if the action left the same glyph selected.
        if (state().currentChar == currentBefore) {
            EXPECT_TRUE(samePixels(r.editorCanvas, editorBefore));
        }

        menu(CmdRedo);
        EXPECT_TRUE(data() == after) << "redo";
        EXPECT_EQ(std::make_pair(state().mapWidth, state().mapHeight), sizeAfter);
        EXPECT_EQ(steps(), stepsBefore + 1);
        EXPECT_TRUE(samePixels(r.overviewImage(), overviewAfter));
        EXPECT_TRUE(sameShownMap(r.mapCanvas, mapAfter, state()));
        EXPECT_TRUE(samePixels(r.editorCanvas, editorAfter));
        EXPECT_TRUE(platform().messages.empty() || c.what.find("Range") != std::string::npos);
    }
}

TEST_F(UndoTest, AStrokeOfAThousandMovesIsOneStep)
{
    // Both canvases get the same pointer path, 128 pixels wide and high: all 8 x 8 pixels of the
    // glyph in one, the top left 8 x 8 cells in the other. Code 200 differs from the start-up
    // cells there, which hold 32 to 39.
    for (int gadget : {EditorCanvasGadget, MapCanvasGadget}) {
        SCOPED_TRACE(gadget);
        restart();
        state().currentChar = 200;
        const Data before = data();
        control(gadget, EvLeftDown, 3, 3, LeftButtonBit);
        for (int i = 0; i < 1000; ++i) {
            // A zigzag that paints and, with the right button, erases.
            const int buttons = (i / 100) % 2 ? RightButtonBit : LeftButtonBit;
            // The buttons change every 100 moves, left for 0 to 99 and right for 100 to 199, but
            // one is always down. A move without any would end the stroke early.
            control(gadget, EvPointerMove, (i * 7) % 128, (i * 13) % 128, buttons);
        }
        EXPECT_EQ(steps(), 0u) << "recorded before the stroke ended";
        control(gadget, EvLeftUp, 5, 5, 0);
        expectOneStepFrom(before);
    }
}

TEST_F(UndoTest, AStrokeThatChangesNothingRecordsNone)
{
    // The top bit of a glyph row is its leftmost pixel. It is set directly in the state, so this
    // preparation is no step itself.
    glyphRow(state(), 0, 2) |= 0x80;  // pixel (0, 2) already set
    stroke(EditorCanvasGadget, true, {{0, 2}, {0, 2}});
    // Outside the pixel editor, and outside the visible map.
    control(EditorCanvasGadget, EvLeftDown, -40, 300, LeftButtonBit);
    // The pixel editor is 8 * 16 = 128 pixels wide, so x = 200 lies outside it. In the map,
    // columns 45 and 60 lie beyond the 40 active ones; those cells exist in the map's capacity and
    // would show a stray write.
    control(EditorCanvasGadget, EvPointerMove, 200, 5, LeftButtonBit);
    control(EditorCanvasGadget, EvLeftUp, 200, 5, 0);
    control(MapCanvasGadget, EvLeftDown, 16 * 45, 8, LeftButtonBit);
    control(MapCanvasGadget, EvPointerMove, 16 * 60, 16 * 30, LeftButtonBit);
    control(MapCanvasGadget, EvLeftUp, 16 * 60, 16 * 30, 0);
    // Placing the code a cell already holds.
    state().currentChar = static_cast<std::uint8_t>(mapCell(state(), 2, 2));
    stroke(MapCanvasGadget, true, {{2, 2}});
    EXPECT_EQ(steps(), 0u);
}

TEST_F(UndoTest, AStrokeEndsAtAMoveWithoutButtonsAndBeforeAnyOtherEvent)
{
    const Data start = data();
    // The release was lost: a movement without a button ends the stroke.
    control(EditorCanvasGadget, EvLeftDown, 8, 8, LeftButtonBit);
    control(EditorCanvasGadget, EvPointerMove, 8 + 16, 8, LeftButtonBit);
    const Data afterFirst = data();
    control(EditorCanvasGadget, EvPointerMove, 100, 100, 0);
    EXPECT_EQ(steps(), 1u);
    // A command while the button is still held ends the stroke first and is
    // a step of its own; so is a stroke on the other canvas.
    control(EditorCanvasGadget, EvLeftDown, 8, 40, LeftButtonBit);
    // This press has already painted pixel (0, 2), yet its step is recorded only when the command
    // arrives. That makes two steps from one event, the stroke and then the inversion, hence the 3
    // below.
    const Data afterSecond = data();
    menu(CmdInvert);
    const Data afterInvert = data();
    EXPECT_EQ(steps(), 3u);
    // The loop relies on the row having a clear pixel. Row 5 began as 5 * 37 + 11 = 196, or
    // 11000100, and is 00111011 after the inversion, so it stops at 0 and the move aims at (8,
    // 88).
    int clear = 0;  // a pixel of row 5 that painting changes
    while (glyphRow(state(), 0, 5) & (0x80 >> clear))
        ++clear;
    // No new press comes first: a move with the button down begins a stroke again after the
    // command ended the last one. The press on the map closes it as step 4, and the map's own
    // stroke is step 5.
    control(EditorCanvasGadget, EvPointerMove, 16 * clear + 8, 16 * 5 + 8, LeftButtonBit);
    control(MapCanvasGadget, EvLeftDown, 8, 8, LeftButtonBit);
    control(MapCanvasGadget, EvLeftUp, 8, 8, 0);
    EXPECT_EQ(steps(), 5u);
    // Ctrl+Z with the button still held takes back the stroke under way.
    control(EditorCanvasGadget, EvLeftDown, 100, 8, LeftButtonBit);
    // The stroke under way becomes a sixth step and is taken back at once, which leaves 5. The
    // next two undos remove the map cell and the pixel of row 5, leaving the inverted glyph.
    menu(CmdUndo);
    EXPECT_EQ(steps(), 5u);
    menu(CmdUndo);
    menu(CmdUndo);
    EXPECT_TRUE(data() == afterInvert);
    menu(CmdUndo);
    EXPECT_TRUE(data() == afterSecond);
    menu(CmdUndo);
    EXPECT_TRUE(data() == afterFirst);
    menu(CmdUndo);
    EXPECT_TRUE(data() == start);
}

TEST_F(UndoTest, UndoWithNothingToUndoIsQuiet)
{
    const Data before = data();
    // Counting canvas updates catches a needless redraw, which comparing the data alone would
    // miss.
    const auto updates = platform().canvasUpdates;
    menu(CmdUndo);
    menu(CmdRedo);
    EXPECT_TRUE(data() == before);
    EXPECT_EQ(platform().canvasUpdates, updates);
    EXPECT_TRUE(platform().messages.empty());
    // Past the last step, too.
    menu(CmdInvert);
    menu(CmdUndo);
    const auto afterUndo = platform().canvasUpdates;
    menu(CmdUndo);
    EXPECT_EQ(platform().canvasUpdates, afterUndo);
    EXPECT_TRUE(data() == before);
}

TEST_F(UndoTest, WhatIsNotGlyphsOrCellsIsNeitherRecordedNorPutBack)
{
    platform().colourAnswers.push_back(Rgb{10, 20, 30});
    menu(CmdColorBit0);
    menu(CmdMapSize80x50);
    menu(CmdGridOnMap);
    menu(CmdDragCopy);
    // The key moves the current glyph from 0 to 1, so the command after it sets the range's end to
    // 1, the value expected at the bottom.
    control(OverviewCanvasGadget, EvKeyUp, 0, 0, 0, VkRight);
    menu(CmdSetRangeEnd);
    menu(CmdCopy);
    menu(CmdOpen);  // cancelled
    EXPECT_EQ(steps(), 0u);

    menu(CmdInvert);
    // Down adds a row of 16, so the current glyph goes from 1 to 17. The undo must restore the
    // inverted glyph 1 without going back to it, and without returning the map to the 80 x 50 it
    // had at the inversion.
    control(OverviewCanvasGadget, EvKeyUp, 0, 0, 0, VkDown);
    menu(CmdMapSize32x24);
    menu(CmdGridOnMap);
    menu(CmdUndo);
    EXPECT_EQ(state().currentChar, 17);
    EXPECT_EQ(state().mapWidth, 32);
    EXPECT_EQ(state().mapGridVisible, 1);
    EXPECT_EQ(state().dragMode, DragMode::Copy);
    EXPECT_EQ(state().rangeEnd, 1);
    EXPECT_EQ(state().colorBit0, (Rgb{10, 20, 30}));
}

TEST_F(UndoTest, EventsHandledInsideAnotherBelongToItsStep)
{
    // While the ZX question of a dropped 768-byte font is open, a shift
    // button and a paint stroke arrive; all of it is the drop's one step.
    const Data before = data();
    const std::string font = file("zx.fnt", 768, 9);
    platform().yesNoAnswers.push_back(true);
    // The hook runs while the drop's own `handleEvent` is still waiting for the answer, so the
    // events it sends are nested in that call. The complete stroke among them must not close a
    // step of its own.
    platform().whileAsking = [this] {
        platform().whileAsking = nullptr;
        control(ShiftLeftButtonGadget, 0);
        stroke(EditorCanvasGadget, true, {{0, 0}, {3, 3}});
    };
    send(EditorEvent::drop(OverviewCanvasGadget, font));
    // The hook runs only if the question is asked. Without this check the drop alone would satisfy
    // the one-step test and the nested events would go untested.
    ASSERT_EQ(platform().questions.size(), 1u);
    expectOneStepFrom(before);
}

TEST_F(UndoTest, ABuiltInCharsetsStepTakesItsColoursBack)
{
    // A colour the user picked is no step, but the charset loaded after it
    // records it as what its own colours replaced.
    platform().colourAnswers.push_back(Rgb{10, 20, 30});
    menu(CmdColorBit0);
    // The snapshot holds the picked colour, so the comparison after the second undo covers it
    // along with the glyphs.
    const Data before = data();
    menu(CmdCharsetC64);
    const Data c64 = data();
    // If the charset's colours happened to equal the earlier ones, the undo would prove nothing
    // about them, so the test stops here.
    ASSERT_NE(c64.colorBit0, before.colorBit0);
    ASSERT_NE(c64.colorBit1, before.colorBit1);
    menu(CmdHexNumbers);
    const Data hex = data();
    EXPECT_EQ(steps(), 2u);
    menu(CmdUndo);
    EXPECT_TRUE(data() == c64);
    menu(CmdUndo);
    EXPECT_TRUE(data() == before);
    EXPECT_EQ(state().colorBit0, (Rgb{10, 20, 30}));
    menu(CmdRedo);
    menu(CmdRedo);
    EXPECT_TRUE(data() == hex);
}

TEST_F(UndoTest, UndoIsACommandThatClearsTheAtariScreenCodes)
{
    // The flag is not part of what a step restores: redo brings the Atari glyphs back but leaves
    // it at 0, where it was 1 after the charset was first chosen.
    menu(CmdCharsetAtariXl);
    EXPECT_EQ(state().atariScreenCodes, 1);
    menu(CmdUndo);
    EXPECT_EQ(state().atariScreenCodes, 0);
    menu(CmdRedo);
    EXPECT_EQ(state().atariScreenCodes, 0);
}

TEST_F(UndoTest, ANewChangeAfterUndoDropsTheRedoSteps)
{
    // Two steps and one undo leave one step on each side. Only a command that records a step, here
    // the flip, may empty the redo side; the redo after it must then find nothing and leave the
    // data alone.
    menu(CmdInvert);
    menu(CmdShiftLeft);
    menu(CmdUndo);
    EXPECT_EQ(editor().history().redoSteps(), 1u);
    menu(CmdCopy);  // changes nothing: the redo step stays
    EXPECT_EQ(editor().history().redoSteps(), 1u);
    menu(CmdFlipUpDown);
    EXPECT_EQ(editor().history().redoSteps(), 0u);
    const Data now = data();
    menu(CmdRedo);
    EXPECT_TRUE(data() == now);
}

}  // namespace
}  // namespace tilvero
