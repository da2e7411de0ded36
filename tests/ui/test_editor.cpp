// The editor's own event path: start-up order, the main loop's Escape test and
// routing, the command table and the control input, through a scripted toolkit.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <filesystem>
#include <fstream>

#include "tests/support/fake_platform.h"
#include "ui/commands.h"
#include "ui/editor.h"

namespace tilvero {
namespace {

using testing::FakePlatform;
using testing::Message;

// Drives a whole editor against the fake toolkit: events go in through send and control, and tests
// read the results from the editor's state and from what the fake recorded. Each test gets its own
// pair, so nothing carries over between tests.
class EditorTest : public ::testing::Test {
protected:
    // Starts the editor, then forgets the calls and message boxes of start-up so that a test sees
    // only its own. Other records, such as menu marks, titles and canvas update counts, are kept,
    // so tests that count updates take a baseline first.
    void start(std::vector<std::string> args = {})
    {
        editor.startUp(args, "/work/dir");
        platform.calls.clear();
        platform.messages.clear();
    }
    void send(const EditorEvent& e) { editor.handleEvent(e); }
    // The buttons argument is the mask of buttons held during the event, which decides what a
    // pointer move does; key matters for key events alone.
    void control(int gadget, int type, int x = 0, int y = 0, int buttons = 0, int key = 0)
    {
        send(EditorEvent::control(gadget, type, x, y, buttons, key));
    }
    EditorState& state() { return editor.state(); }

    // Must stay declared before the editor, which is built on a reference to it: members are
    // constructed in this order and destroyed in reverse.
    FakePlatform platform;
    Editor editor{platform};
};

// The map's picture exists only once the map is shown: edits while it was
// never shown draw nothing, and the first show draws the whole current map,
// as a renderer drawing the same state from scratch does.
TEST_F(EditorTest, MapPictureIsMadeWhenTheMapIsFirstShown)
{
    start();
    // A reference, not a copy, so the same name shows the empty picture now and the drawn one
    // after the map is shown.
    const RgbImage& map = editor.renderer().mapCanvas;
    EXPECT_EQ(map.width() * map.height(), 0);
    control(EditorCanvasGadget, EvLeftDown, 3, 3);  // glyph 0 gets a pixel
    state().currentChar = 0;
    send(EditorEvent::menu(CmdFillMap));
    // The grid is on at start, so this command turns it off; the pixel test at the end relies on
    // that.
    send(EditorEvent::menu(CmdGridOnMap));
    EXPECT_EQ(map.width() * map.height(), 0);
    EXPECT_FALSE(platform.canvasUpdates.count(MapCanvasGadget)) << "a map update was reported while hidden";

    send(EditorEvent::menu(CmdMapSize40x25));
    // The picture is larger than the chosen map: 1280 x 800 holds 80 x 50 cells of 16 pixels,
    // while 40 x 25 cells fill only 640 x 400.
    ASSERT_EQ(map.width(), 1280);
    ASSERT_EQ(map.height(), 800);
    // The second renderer reads the same state but reports to a toolkit of its own, so its drawing
    // leaves the records of the tested one alone.
    FakePlatform other;
    Renderer reference(state(), other);
    reference.prepareMapCanvas();
    reference.redrawMap();
    int differing = 0;
    // Only the active 640 x 400 pixels are compared, not the rest of the canvas.
    for (int y = 0; y < 16 * 25; ++y)
        for (int x = 0; x < 16 * 40; ++x)
            differing += map.pixel(x, y) != reference.mapCanvas.pixel(x, y);
    EXPECT_EQ(differing, 0);
    // The map was filled with glyph 0, whose top left pixel was set by the press at (3, 3), so the
    // very first map pixel has the set-bit colour.
    EXPECT_EQ(map.pixel(0, 0), state().colorBit1);  // the glyph's pixel, no grid
}

TEST_F(EditorTest, StartUpRunsItsStepsInOrder)
{
    // Called directly because start() would clear the list of calls that is compared here. The
    // whole list must match, so a missing, extra or moved step fails.
    editor.startUp({}, "/work/dir");
    const std::vector<std::string> expected = {
        "openMainWindow", "createControls:Range", "createControls:Editing", "createMenu:0", "createMenu:2",
        "createMenu:3", "enableOverviewDrop", "openMapWindow", "focusOverview"};
    EXPECT_EQ(platform.calls, expected);
    EXPECT_TRUE(editor.running());
    EXPECT_TRUE(state().mapWindowAvailable);
    EXPECT_EQ(platform.titles[MainWindowNumber], "tilvero v2 0.9g");
    // The directory was given without a final slash; start-up adds one, and the map's file path is
    // built on it.
    EXPECT_EQ(state().lastDirectory, "/work/dir/");
    EXPECT_EQ(state().mapFilePath, "/work/dir/charmap.map");
    // In the start map the tested cells hold their column plus 32, here 39 + 32 = 71. The map
    // input test counts on the same values.
    EXPECT_EQ(mapCell(state(), 39, 23), 71);
    EXPECT_EQ(state().bitReverseTable[0x01], 0x80u);
    EXPECT_NE(state().glyphClipboardFormatId, 0u);
    // Menu states at start.
    EXPECT_TRUE(platform.menuChecked[CmdGridOnMap]);
    EXPECT_TRUE(platform.menuChecked[CmdDragSwap]);
    // at() throws if start-up never set this item's state, where [] would quietly insert false and
    // pass.
    EXPECT_FALSE(platform.menuEnabled.at(CmdPaste));
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(EditorTest, MainWindowFailureEndsAtOnceWithoutMessage)
{
    // Has to be set before start-up, which opens the window as its first step and stops there when
    // that fails.
    platform.mainWindowOpens = false;
    editor.startUp({}, "/");
    EXPECT_FALSE(editor.running());
    EXPECT_TRUE(platform.quitCalled);
    EXPECT_EQ(platform.calls, std::vector<std::string>{"openMainWindow"});
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(EditorTest, MenuAndMapWindowFailuresAreReportedAndStartUpGoesOn)
{
    // The failing numbers are those in the createMenu calls: 0 for the main menu, 2 and 3 for the
    // popups. The last case fails everything at once and so also fixes the order of the boxes.
    struct Case {
        std::set<int> failing;
        bool mapOpens;
        std::vector<Message> boxes;
    };
    const Case cases[] = {
        {{0}, true, {{"tilvo", "create menu error!"}}},
        {{2}, true, {{"tilvo", "create menu #2 error!"}}},
        {{3}, true, {{"tilvo", "create menu #3 error!"}}},
        {{0, 2, 3}, false,
         {{"tilvo", "create menu error!"}, {"tilvo", "create menu #2 error!"}, {"tilvo", "create menu #3 error!"},
          {"Tilvero", "Character Map not available"}}},
    };
    for (const Case& c : cases) {
        // A fresh toolkit and editor for each case, since message boxes and menu marks would
        // otherwise pile up from one case to the next.
        FakePlatform p;
        p.failingMenus = c.failing;
        p.mapWindowOpens = c.mapOpens;
        Editor e(p);
        e.startUp({}, "/");
        EXPECT_EQ(p.messages, c.boxes);
        EXPECT_TRUE(e.running());
        // Focus is the last step of start-up, so seeing it last shows that no failure cut the
        // sequence short.
        EXPECT_EQ(p.calls.back(), "focusOverview");
        EXPECT_EQ(e.state().mapWindowAvailable, c.mapOpens);
        // Without the main menu no item state is touched.
        EXPECT_EQ(p.menuChecked.count(CmdGridOnMap), c.failing.count(0) ? 0u : 1u);
    }
}

TEST_F(EditorTest, EscapeHeldEndsTheLoopBeforeTheEventIsHandled)
{
    start();
    const std::uint8_t before = glyphRow(state(), 0, 0);
    platform.escape = true;
    // A left press at (0, 0) would set the top left pixel of glyph 0, so an unchanged row shows
    // that Escape was tested before the event was routed.
    EXPECT_FALSE(editor.handleEvent(EditorEvent::control(EditorCanvasGadget, EvLeftDown, 0, 0, LeftButtonBit)));
    EXPECT_TRUE(platform.quitCalled);
    EXPECT_EQ(glyphRow(state(), 0, 0), before);
    // Nothing is handled after the end.
    platform.escape = false;
    // Escape is released again, so the false result comes from the loop having ended and not from
    // the key.
    EXPECT_FALSE(editor.handleEvent(EditorEvent::menu(CmdInvert)));
    EXPECT_EQ(glyphRow(state(), 0, 0), before);
}

TEST_F(EditorTest, CloseRequestsAndQuit)
{
    start();
    // Closing the map window only hides it; closing the main window ends the editor.
    send(EditorEvent::close(MapWindowNumber));
    EXPECT_TRUE(editor.running());
    EXPECT_FALSE(platform.mapWindowShown);
    send(EditorEvent::close(MainWindowNumber));
    EXPECT_FALSE(editor.running());
    EXPECT_TRUE(platform.quitCalled);

    // The first editor has ended and handles nothing more, so the Quit command needs a new one.
    FakePlatform p2;
    Editor e2(p2);
    e2.startUp({}, "/");
    e2.handleEvent(EditorEvent::menu(CmdQuit));
    EXPECT_FALSE(e2.running());
    EXPECT_TRUE(p2.quitCalled);
}

TEST_F(EditorTest, EveryMenuCommandClearsAtariScreenCodesFirst)
{
    start();
    send(EditorEvent::menu(CmdCharsetAtariXl));
    // The flag is cleared before the command runs, not after; otherwise the value this command
    // sets would be lost at once.
    EXPECT_EQ(state().atariScreenCodes, 1);
    send(EditorEvent::menu(CmdDragCopy));
    EXPECT_EQ(state().atariScreenCodes, 0);
    state().atariScreenCodes = 1;
    send(EditorEvent::menu(999));  // not in the table: does nothing but still a menu event
    EXPECT_EQ(state().atariScreenCodes, 0);
    // A control event does not clear it.
    state().atariScreenCodes = 1;
    control(ShiftLeftButtonGadget, 0);
    EXPECT_EQ(state().atariScreenCodes, 1);
}

TEST_F(EditorTest, UnknownCommandChangesNothing)
{
    start();
    // A real copy: state() returns a reference, which would compare equal to itself whatever the
    // commands did.
    const EditorState before = state();
    // commandCount() is the first id past the table, as ids run from 0 to one below it.
    for (int id : {-1, commandCount(), 100}) {
        send(EditorEvent::menu(id));
    }
    EXPECT_EQ(state().charset, before.charset);
    EXPECT_EQ(state().characterMap, before.characterMap);
    EXPECT_EQ(state().currentChar, before.currentChar);
    EXPECT_TRUE(editor.running());
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(EditorTest, PasteAndTheCharMenuFollowTheClipboard)
{
    start();
    EXPECT_FALSE(platform.menuEnabled[CmdPaste]);
    // The clipboard is looked at when a menu is about to open. With nothing copied yet, the item
    // has to stay greyed.
    editor.onMenuAboutToShow();
    EXPECT_FALSE(platform.menuEnabled[CmdPaste]);
    state().currentChar = 3;
    glyphRow(state(), 3, 0) = 0xAA;
    send(EditorEvent::menu(CmdCopy));
    editor.onMenuAboutToShow();
    EXPECT_TRUE(platform.menuEnabled[CmdPaste]);
    // Pasting into another glyph than the copied one means its 0xAA can only have come through the
    // clipboard.
    state().currentChar = 4;
    send(EditorEvent::menu(CmdPaste));
    EXPECT_EQ(glyphRow(state(), 4, 0), 0xAA);
}

TEST_F(EditorTest, PasteStaysGreyedWithoutAClipboardFormat)
{
    // Set before start(), because the clipboard format is registered during start-up.
    platform.clipboardFake.registrationFails = true;
    start();
    // The clipboard does hold eight bytes, a glyph's worth, but under a number this editor never
    // obtained, so Paste must not offer them.
    platform.clipboardFake.blocks[1] = std::vector<std::uint8_t>(8, 1);
    editor.onMenuAboutToShow();
    EXPECT_FALSE(platform.menuEnabled.at(CmdPaste));
}

TEST_F(EditorTest, ColourCommandsUseTheChooserAndCancelChangesNothing)
{
    start();
    // Start-up has already drawn the overview, so later counts are compared with this baseline and
    // not with zero.
    const int updates = platform.canvasUpdates[OverviewCanvasGadget];
    // No answer is queued for the chooser, which the fake treats as a cancel. The answers pushed
    // below are used up one per command.
    send(EditorEvent::menu(CmdColorBit1));  // cancelled
    EXPECT_EQ(state().colorBit1, (Rgb{255, 255, 255}));
    EXPECT_EQ(platform.canvasUpdates[OverviewCanvasGadget], updates);
    platform.colourAnswers.push_back(Rgb{255, 0, 0});
    send(EditorEvent::menu(CmdColorBit1));
    EXPECT_EQ(state().colorBit1, (Rgb{255, 0, 0}));
    platform.colourAnswers.push_back(Rgb{1, 2, 3});
    send(EditorEvent::menu(CmdColorBit0));
    EXPECT_EQ(state().colorBit0, (Rgb{1, 2, 3}));
    EXPECT_GT(platform.canvasUpdates[OverviewCanvasGadget], updates);
}

TEST_F(EditorTest, OverviewDragStateMachine)
{
    start();
    glyphRow(state(), 17, 0) = 0x81;
    // Press on glyph 17, press again elsewhere (the source stays), release on glyph 2.
    control(OverviewCanvasGadget, EvLeftDown, 16 + 3, 16 + 3, LeftButtonBit);
    // Glyphs are 16 pixels wide and 16 stand in a row: (19, 19) is column 1, row 1, so 16 + 1 =
    // 17.
    EXPECT_TRUE(state().dragInProgress);
    EXPECT_EQ(state().dragSource, 17);
    // This point lies on glyph 6 * 16 + 6 = 102, which would become the source if a second press
    // restarted the drag.
    control(OverviewCanvasGadget, EvLeftDown, 100, 100, LeftButtonBit);
    EXPECT_EQ(state().dragSource, 17);
    // The release at (37, 5) is column 2, row 0. Swapping is the drag mode at start, so glyph 2
    // gets 0x81 and glyph 17 its former empty row.
    control(OverviewCanvasGadget, EvLeftUp, 2 * 16 + 5, 5);
    EXPECT_FALSE(state().dragInProgress);
    EXPECT_EQ(glyphRow(state(), 2, 0), 0x81);  // swapped
    EXPECT_EQ(glyphRow(state(), 17, 0), 0x00);
    // A release while idle does nothing.
    control(OverviewCanvasGadget, EvLeftUp, 17 * 16, 0);
    EXPECT_EQ(glyphRow(state(), 2, 0), 0x81);
    // A press far outside the canvas makes a source that never drops.
    control(OverviewCanvasGadget, EvLeftDown, 2147483647, 2147483647, LeftButtonBit);
    EXPECT_TRUE(state().dragInProgress);
    // Released over glyph 0, a valid target: the drag ends, yet neither it nor glyph 2 may change.
    control(OverviewCanvasGadget, EvLeftUp, 5, 5);
    EXPECT_EQ(glyphRow(state(), 0, 0), 0x00);
    EXPECT_EQ(glyphRow(state(), 2, 0), 0x81);
}

TEST_F(EditorTest, OverviewClicksKeysAndPopup)
{
    start();
    control(OverviewCanvasGadget, EvLeftClick, 5 * 16 + 1, 2 * 16 + 15);
    // x 81 gives column 5 and y 47 row 2, hence 2 * 16 + 5 = 37.
    EXPECT_EQ(state().currentChar, 37);
    // The click bounds include the border: x 256..259 selects column 0 of the row.
    control(OverviewCanvasGadget, EvLeftClick, 258, 3 * 16);
    // 258 / 16 is 16, one past the last column. It counts as column 0 of the same row, giving 48
    // and not 64, the first glyph of the next row.
    EXPECT_EQ(state().currentChar, 48);
    EXPECT_EQ(state().cursorColumn, 0);
    // Arrow keys act on release only and wrap within the row / column.
    struct Key {
        int from, key, to;
    };
    // One wrap for each edge: left from 16 stays in row 1 and ends at 31, and up from 5 stays in
    // column 5 and ends at 15 * 16 + 5 = 245.
    for (const Key k : {Key{16, VkLeft, 31}, Key{5, VkUp, 245}, Key{255, VkRight, 240}, Key{250, VkDown, 10}}) {
        // The cursor's column and row are stored beside the glyph number, so all three are set to
        // agree before the key is sent.
        state().currentChar = std::uint8_t(k.from);
        state().cursorColumn = k.from % 16;
        state().cursorRow = k.from / 16;
        control(OverviewCanvasGadget, EvKeyDown, 0, 0, 0, k.key);
        EXPECT_EQ(state().currentChar, k.from);
        control(OverviewCanvasGadget, EvKeyUp, 0, 0, 0, k.key);
        EXPECT_EQ(state().currentChar, k.to) << k.from << " key " << k.key;
    }
    // Right click selects, then opens the range popup.
    control(OverviewCanvasGadget, EvRightClick, 16 * 4, 16);
    EXPECT_EQ(state().currentChar, 20);
    EXPECT_EQ(platform.popups, std::vector<int>{RangePopupNumber});
    // Insert and Delete keys on release.
    glyphRow(state(), 20, 0) = 0x55;
    // Insert moves glyph 20 on to 21 and leaves 20 empty; the Delete below pulls it back.
    control(OverviewCanvasGadget, EvKeyUp, 0, 0, 0, VkInsert);
    EXPECT_EQ(glyphRow(state(), 21, 0), 0x55);
    EXPECT_EQ(glyphRow(state(), 20, 0), 0x00);
    control(OverviewCanvasGadget, EvKeyUp, 0, 0, 0, VkDelete);
    EXPECT_EQ(glyphRow(state(), 20, 0), 0x55);
}

TEST_F(EditorTest, RightClickWithoutPopupStillSelects)
{
    platform.failingMenus = {2, 3};
    start();
    control(OverviewCanvasGadget, EvRightClick, 16 * 4, 16);
    EXPECT_EQ(state().currentChar, 20);
    EXPECT_TRUE(platform.popups.empty());
    control(MapCanvasGadget, EvRightClick, 40, 40);
    // With no popup to pick a command from, no cell may stay remembered, or a later map edit
    // command would act on it.
    EXPECT_EQ(state().mapPopupColumn, -1);
    EXPECT_EQ(state().mapPopupRow, -1);
}

TEST_F(EditorTest, PaintingOnTheEditorCanvas)
{
    start();
    state().currentChar = 9;
    struct Stroke {
        int type, x, y, buttons;
        std::uint8_t row2;  // row 2 of glyph 9 afterwards
    };
    // Each stroke works on the row the previous one left. A column stands for the bit 0x80 >>
    // column: column 3 sets 0x10, column 0 adds 0x80 to make 0x90, and the right button then
    // clears 0x10, leaving 0x80.
    const Stroke strokes[] = {
        {EvLeftDown, 3 * 16 + 2, 2 * 16 + 2, LeftButtonBit, 0x10},
        {EvPointerMove, 0 * 16, 2 * 16, LeftButtonBit, 0x90},
        {EvPointerMove, -15, 2 * 16, LeftButtonBit, 0x90},      // truncates into column 0
        {EvPointerMove, -16, 2 * 16, LeftButtonBit, 0x90},      // column -1: nothing
        {EvPointerMove, 128, 2 * 16, LeftButtonBit, 0x90},      // column 8: nothing
        {EvPointerMove, 7 * 16, 2 * 16, 0, 0x90},               // no button: nothing
        {EvRightDown, 3 * 16, 2 * 16, RightButtonBit, 0x80},
        {EvPointerMove, 7 * 16, 2 * 16, LeftButtonBit | RightButtonBit, 0x81},  // both held paints
        {EvPointerMove, 7 * 16, 2 * 16, RightButtonBit, 0x80},
        {EvLeftUp, 5 * 16, 2 * 16, 0, 0x80},
    };
    for (const Stroke& s : strokes) {
        control(EditorCanvasGadget, s.type, s.x, s.y, s.buttons);
        EXPECT_EQ(glyphRow(state(), 9, 2), s.row2) << "type " << s.type << " x " << s.x;
    }
}

TEST_F(EditorTest, MapInput)
{
    start();
    state().currentChar = 200;
    control(MapCanvasGadget, EvLeftDown, 3 * 16 + 1, 2 * 16 + 1, LeftButtonBit);
    EXPECT_EQ(mapCell(state(), 3, 2), 200);
    control(MapCanvasGadget, EvPointerMove, 4 * 16, 2 * 16, LeftButtonBit);
    EXPECT_EQ(mapCell(state(), 4, 2), 200);
    // Beyond the visible 40 x 24 map nothing is placed.
    control(MapCanvasGadget, EvPointerMove, 40 * 16, 2 * 16, LeftButtonBit);
    // Cell (40, 2) exists in the map's buffer though it is not visible, and keeps its start value
    // 40 + 32 = 72.
    EXPECT_EQ(mapCell(state(), 40, 2), 72);
    control(MapCanvasGadget, EvPointerMove, 5 * 16, 24 * 16, LeftButtonBit);
    // Row 24 is the first below the visible rows 0 to 23; the cell keeps 5 + 32 = 37.
    EXPECT_EQ(mapCell(state(), 5, 24), 37);
    // A plain move shows the hover title.
    control(MapCanvasGadget, EvPointerMove, 3 * 16, 2 * 16, 0);
    // The title gives column, row, then the code in decimal and in hex: 200 is C8.
    EXPECT_EQ(platform.titles[MapWindowNumber], "Character map (3,2):200[C8]");
    // Right click remembers the cell and opens the popup; its command uses it once.
    control(MapCanvasGadget, EvRightClick, 3 * 16 + 4, 5 * 16 + 4);
    EXPECT_EQ(state().mapPopupColumn, 3);
    EXPECT_EQ(state().mapPopupRow, 5);
    EXPECT_EQ(platform.popups, std::vector<int>{MapEditPopupNumber});
    send(EditorEvent::menu(CmdMapInsertChar));
    EXPECT_EQ(mapCell(state(), 3, 5), 0);
    EXPECT_EQ(state().mapPopupColumn, -1);
    // The remembered cell was used up by the first insert, so this one does nothing. Had it run at
    // the same place, cell (4, 5) would now hold the inserted 0 instead of the 35 pushed there
    // from column 3.
    send(EditorEvent::menu(CmdMapInsertChar));
    EXPECT_EQ(mapCell(state(), 3, 5), 0);
    EXPECT_EQ(mapCell(state(), 4, 5), 35);
}

TEST_F(EditorTest, TrackBarsMirrorTheControlsAndRewriteBothLabels)
{
    start();
    // The new value arrives here; the control event after it is what rewrites the labels.
    editor.controlValueChanged(RangeBeginTrackBarGadget, 65);
    control(RangeBeginTrackBarGadget, 0);
    EXPECT_EQ(platform.texts[RangeBeginLabelGadget], "BeginRange:65:A");
    // Only the other bar moved, but this label is written as well. Code 65 is shown with its
    // character, while 0 and 5 appear as numbers alone.
    EXPECT_EQ(platform.texts[RangeEndLabelGadget], "End range:0");
    editor.controlValueChanged(RangeEndTrackBarGadget, 5);
    control(RangeEndTrackBarGadget, 0);
    EXPECT_EQ(platform.texts[RangeEndLabelGadget], "End range:5");
    editor.controlValueChanged(RangeCheckBoxGadget, 1);
    EXPECT_TRUE(state().rangeEnabled);
    // The shift buttons obey the range 5..65.
    glyphRow(state(), 5, 0) = 0x01;
    glyphRow(state(), 65, 0) = 0x01;
    // The range was set backwards, from 65 to 5, and is still obeyed with both ends included: each
    // 0x01 moves one bit left to 0x02.
    control(ShiftLeftButtonGadget, 0);
    EXPECT_EQ(glyphRow(state(), 5, 0), 0x02);
    EXPECT_EQ(glyphRow(state(), 65, 0), 0x02);
    // Events of the data field, the check box and the labels are ignored.
    const CharsetBuffer before = state().charset;
    for (int g : {DataFieldGadget, RangeCheckBoxGadget, RangeBeginLabelGadget, RangeEndLabelGadget})
        control(g, EvLeftClick);
    EXPECT_EQ(state().charset, before);
}

TEST_F(EditorTest, FontNamedOnTheCommandLineIsLoadedBeforeTheFirstDrawing)
{
    const auto dir = std::filesystem::temp_directory_path() / "tilvero-editor-test";
    std::filesystem::create_directories(dir);
    const auto font = dir / "one.fnt";
    {
        // The inner block closes the stream, so all the bytes are in the file before the editor
        // reads it.
        std::ofstream out(font, std::ios::binary);
        for (int i = 0; i < 16; ++i)
            out.put(char(0xF0));
    }
    editor.startUp({font.string()}, dir.string());
    // Sixteen bytes make two glyphs of eight rows; row 7 of glyph 1 is the last byte, so the whole
    // file was read.
    EXPECT_EQ(glyphRow(state(), 1, 7), 0xF0);
    EXPECT_EQ(state().lastDirectory, dir.string() + "/");

    FakePlatform p2;
    Editor two(p2);
    // With two names on the command line no font is loaded, and glyph 0 stays empty.
    two.startUp({font.string(), font.string()}, dir.string());
    EXPECT_EQ(glyphRow(two.state(), 0, 0), 0x00);
    std::filesystem::remove_all(dir);
}

TEST_F(EditorTest, DropsGoToTheirLoaders)
{
    start();
    // Several dropped files come as one string with a line break between the paths; the overview's
    // loader reports them together in a single box.
    send(EditorEvent::drop(OverviewCanvasGadget, "/no/such/a.fnt\n/no/such/b.fnt"));
    EXPECT_EQ(platform.messages, (std::vector<Message>{{"No file", "/no/such/a.fnt\n/no/such/b.fnt"}}));
    platform.messages.clear();
    // The same kind of event on the map canvas reaches another loader, told apart by its own title
    // and text.
    send(EditorEvent::drop(MapCanvasGadget, "/no/such/c.map"));
    EXPECT_EQ(platform.messages, (std::vector<Message>{{"Open File", "unable to open:/no/such/c.map"}}));
    platform.messages.clear();
    // Only the two canvases take files.
    for (int gadget : {1, 3, 4, 5, 12, -1, 99})
        send(EditorEvent::drop(gadget, "/no/such/c.map"));
    EXPECT_TRUE(platform.messages.empty());
}

}  // namespace
}  // namespace tilvero
