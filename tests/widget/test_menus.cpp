// The menu bar and the popups as built from the command table: texts, order,
// separators, check marks, greyed items, shortcuts and the rotation icons;
// the shortcuts' window; popups; and menu or window creation that fails.
#include <QActionGroup>
#include <QClipboard>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <algorithm>
#include <cstring>

#include "tests/widget/widget_fixture.h"
#include "ui/commands.h"
#include "ui/qt/rotation_icons.h"
#include "ui/qt/text.h"

namespace tilvero::testing {
namespace {

// One line per entry: "path/text", a shortcut after a tab, [x] or [ ] for a
// check mark, (grey) for a disabled item, "---" for a separator.
void describe(const QMenu* menu, const QString& path, std::vector<std::string>& out)
{
    // Depth first, in menu order. A submenu gets no line of its own, it only lengthens the path of
    // its items: "File/" and "Save" give "File/Save/". A submenu without items, or one greyed as a
    // whole, therefore leaves no trace in the listing.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out.push_back((path + "---").toStdString());
        } else if (a->menu()) {
            describe(a->menu(), path + a->text() + "/", out);
        } else {
            QString line = path + a->text();
            if (!a->shortcut().isEmpty())
                line += "\t" + a->shortcut().toString(QKeySequence::NativeText);
            // The suffixes have a fixed order, shortcut, mark, then (grey), and the expected lines
            // must be written in the same one.
            if (a->isCheckable())
                line += a->isChecked() ? " [x]" : " [ ]";
            if (!a->isEnabled())
                line += " (grey)";
            out.push_back(line.toStdString());
        }
    }
}

std::vector<std::string> describeBar(const QMenuBar* bar)
{
    std::vector<std::string> out;
    // Each title must have a menu, as describe goes straight through its actions. The title's own
    // line in brackets keeps a menu's start visible in the flat list.
    for (QAction* title : bar->actions()) {
        out.push_back("[" + title->text().toStdString() + "]");
        describe(title->menu(), title->text() + "/", out);
    }
    return out;
}

// The whole bar is compared as one list, so an item added, moved, renamed or greyed anywhere at
// start-up needs its line changed here.
TEST_F(WidgetTest, MenuBarHasEveryItemInOrderWithItsStartState)
{
    start();
    const std::vector<std::string> expected = {
        "[File]",
        "File/Open...\tCtrl+O",
        "File/Save/ZX 96 chars(768bytes)",
        "File/Save/Atari 128 chars(1024bytes)",
        "File/Save/IBM 256 chars(2048bytes)",
        "File/Save/---",
        "File/Save/Character_map",
        "File/Save/Characters image",
        "File/Save/Cell colours",  // added after the items above
        "File/Quit",
        "[Char]",
        "Char/Map/ZX 32x24",
        "Char/Map/Atari 40x24",
        "Char/Map/C64 40x25",
        "Char/Map/PC 80x50",
        "Char/Map/USSR 64x30",
        "Char/Map/---",
        "Char/Map/Fill map with current char",
        "Char/Map/Grid on map [x]",
        "Char/Charset/IBM PC CGA",
        "Char/Charset/IBM PC 866",
        "Char/Charset/---",
        "Char/Charset/ZX Spectrum",
        "Char/Charset/ZX80",
        "Char/Charset/Jupiter Ace",
        "Char/Charset/---",
        "Char/Charset/C64 CAPS",
        "Char/Charset/Atari XL",
        "Char/Charset/Microsha(USSR)",
        "Char/Charset/---",
        "Char/Charset/Hex numbers",
        "Char/---",
        "Char/Copy",
        "Char/Paste (grey)",
        "Char/---",
        "Char/Drag mode:swap [x]",
        "Char/Drag mode:copy [ ]",
        "Char/---",
        "Char/rotate clockwise",
        "Char/rotate anticlockwise",
        "Char/---",
        "Char/Color for bit=0...",
        "Char/Color for bit=1...",
        "Char/---",
        "Char/Erase all charset",
        "Char/Clear character",
        "Char/Invert\tCtrl+I",
        "Char/Flip char left-right",
        "Char/Flip char up-down",
        "Char/---",
        "Char/Set begin range",
        "Char/Set end range",
        "Char/Copy data range to current",
        "Char/---",
        "Char/Char shift left",
        "Char/Char shift right",
        "Char/Char shift up",
        "Char/Char shift down",
        "Char/---",
        "Char/Compact/Remove duplicate glyphs",
        "Char/Compact/Remove unused glyphs",
        "Char/Compact/Sort by use",
        "Char/Compact/---",
        "Char/Compact/Keep 0\u201363 [ ]",
        // The block commands, a submenu after the items above; their keys
        // are the map window's.
        "Char/---",
        "Char/Block/Copy block\tCtrl+C (grey)",
        "Char/Block/Cut block\tCtrl+X (grey)",
        "Char/Block/Paste block\tCtrl+V (grey)",
        "Char/Block/Transparent [ ]",
        "Char/Block/---",
        "Char/Block/Fill with current char (grey)",
        "Char/Block/Flip left-right (grey)",
        "Char/Block/Flip up-down (grey)",
        "Char/Block/Turn clockwise (grey)",
        "Char/Block/Turn anticlockwise (grey)",
        "Char/Block/---",
        "Char/Block/Select none (grey)",
        // The view menu, a title of its own after the two above.
        "[View]",
        "View/Hi-res [x]",
        "View/C64 multicolour [ ]",
        "View/Atari ANTIC 4 [ ]",
        "View/Atari ANTIC 5 (double height) [ ]",
        "View/---",
        "View/Colours\u2026 (grey)",
        "View/---",
        "View/Pen 1\t1 [x]",
        "View/Pen 2\t2 [ ]",
        "View/Pen 3\t3 [ ]",
        "View/---",
        "View/Machine/IBM PC CGA [x]",
        "View/Machine/IBM PC 866 [ ]",
        "View/Machine/ZX Spectrum [ ]",
        "View/Machine/ZX80 [ ]",
        "View/Machine/Jupiter Ace [ ]",
        "View/Machine/C64 CAPS [ ]",
        "View/Machine/Atari XL [ ]",
        "View/Machine/Microsha(USSR) [ ]",
        "View/---",
        "View/Cell colours [ ]",
        "View/Pen colour\u2026",
        "View/---",
        "View/Paint codes [x]",
        "View/Paint colours [ ]",
        "View/Paint codes and colours [ ]",
    };
    const QMenuBar* bar = platform->mainWindow()->menuBar();
    EXPECT_EQ(bar->objectName(), "MainMenu");
    EXPECT_EQ(describeBar(bar), expected);

    // The popups have no title, so their paths start empty and the lines are the bare texts.
    // Neither has a mark, a shortcut or a greyed item at the start.
    std::vector<std::string> range, mapEdit;
    describe(platform->popup(RangePopupNumber), "", range);
    describe(platform->popup(MapEditPopupNumber), "", mapEdit);
    EXPECT_EQ(range, (std::vector<std::string>{"Set begin range", "Set end range", "Copy data range to current"}));
    EXPECT_EQ(mapEdit, (std::vector<std::string>{"Insert char", "Delete char", "---", "Insert line", "Delete line",
                                                 "---", "Insert column", "Delete column"}));

    // Every item is keyed by its command id.
    for (int id = 0; id < commandCount(); ++id) {
        if (id >= CmdMapInsertChar && id < CmdViewHiRes)
            continue;  // the map popup's own commands, and the keys alone
        QAction* a = platform->mainMenuAction(id);
        // An assertion, since the next line reads the action's text. It also means that a new id
        // outside the skipped range needs an item in the bar.
        ASSERT_NE(a, nullptr) << id;
        EXPECT_EQ(a->text(), eightBitToQString(commandText(id))) << id;
    }
}

// Checks the header field by field, then the pixels, then the two pictures against each other, all
// on the stored bytes and without the decoder.
TEST(RotationIcons, StoredPicturesAreComplete32BitBmpFiles)
{
    for (const auto* bmp : {&kRotateClockwiseBmp, &kRotateAnticlockwiseBmp}) {
        const auto& b = *bmp;
        // BMP numbers are little-endian. The top byte is widened to unsigned before its shift,
        // because an alpha of 0xFF shifted by 24 does not fit a signed int.
        auto u32 = [&](int at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24; };
        auto u16 = [&](int at) { return b[at] | b[at + 1] << 8; };
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        // 54 bytes of headers (14 for the file, 40 for the picture) and 16 * 16 pixels of 4 bytes:
        // 54 + 1024 = 1078.
        EXPECT_EQ(u32(2), 1078u);
        EXPECT_EQ(u32(6), 0u);
        EXPECT_EQ(u32(10), 54u);
        EXPECT_EQ(u32(14), 40u);
        EXPECT_EQ(u32(18), 16u);
        // A positive height means that the rows are stored from the bottom up.
        EXPECT_EQ(u32(22), 16u);
        EXPECT_EQ(u16(26), 1);
        EXPECT_EQ(u16(28), 32);
        EXPECT_EQ(u32(30), 0u);
        EXPECT_EQ(u32(34), 1024u);
        for (int at : {38, 42, 46, 50})
            EXPECT_EQ(u32(at), 0u);
        // Each pixel is either fully transparent or opaque black, with no half-transparent edges;
        // the mirror check below can then compare whole pixels of 4 bytes.
        for (int p = 54; p < 1078; p += 4) {
            const std::uint32_t px = u32(p);
            EXPECT_TRUE(px == 0u || px == 0xFF000000u) << p;
        }
    }
    // The anticlockwise picture is the clockwise one mirrored.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(std::memcmp(&kRotateClockwiseBmp[54 + 64 * y + 4 * x],
                                  &kRotateAnticlockwiseBmp[54 + 64 * y + 4 * (15 - x)], 4),
                      0);
}

// Pixels off the picture's axes of symmetry tell a right decode from a flipped or mirrored one.
TEST(RotationIcons, DecoderKeepsAlphaAndRowOrder)
{
    // The apex expected in row 3 lies in stored row 15 - 3 = 12, so a decoder that forgets to turn
    // the rows over fails at the next checks.
    const QImage cw = decodeBmp32(kRotateClockwiseBmp);
    ASSERT_EQ(cw.size(), QSize(16, 16));
    // The A's apex (row 3 from the top) and the arrowhead's tip at the lower left.
    EXPECT_EQ(cw.pixel(7, 3), qRgba(0, 0, 0, 255));
    EXPECT_EQ(cw.pixel(2, 12), qRgba(0, 0, 0, 255));
    // The arrowhead is on the left only: (13, 12) is the mirror image of (2, 12) and must stay
    // empty.
    EXPECT_EQ(qAlpha(cw.pixel(13, 12)), 0);
    for (QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
        EXPECT_EQ(qAlpha(cw.pixel(corner)), 0);

    // A top-down file (negative height) decodes to the same picture.
    auto topDown = kRotateClockwiseBmp;
    // The height is the 4-byte field at offset 22. Only the copy is changed, as auto copies the
    // stored array.
    const std::int32_t minus16 = -16;
    std::memcpy(&topDown[22], &minus16, 4);
    // Row 0 of the copy takes stored row 15, row 15 takes row 0. With the negative height both
    // changes cancel out, and either one alone would turn the picture upside down.
    for (int y = 0; y < 16; ++y)
        std::memcpy(&topDown[54 + 64 * y], &kRotateClockwiseBmp[54 + 64 * (15 - y)], 64);
    EXPECT_EQ(decodeBmp32(topDown), cw);

    // What is not a small 32-bit uncompressed BMP gives no picture.
    auto bad = kRotateClockwiseBmp;
    // 24 bits per pixel in a header that is otherwise unchanged, so the refusal can only come from
    // the depth.
    bad[28] = 24;
    EXPECT_TRUE(decodeBmp32(bad).isNull());
    // 100 bytes hold the full 54 bytes of headers but just 46 of the 1024 bytes of pixels; the
    // decoder must compare the length before it reads the rows.
    EXPECT_TRUE(decodeBmp32(std::span(kRotateClockwiseBmp).first(100)).isNull());
    EXPECT_TRUE(decodeBmp32({}).isNull());
}

// Follows the pictures into the menu: the action of each rotation must show its own picture, not
// the other's.
TEST_F(WidgetTest, RotateItemsCarryTheirTransparentIcons)
{
    start();
    // The apex is at x = 7 clockwise and, mirrored, at 15 - 7 = 8 anticlockwise, so swapped icons
    // are noticed.
    const std::pair<int, int> apex[] = {{CmdRotateClockwise, 7}, {CmdRotateAnticlockwise, 8}};
    for (const auto& [command, x] : apex) {
        QAction* a = platform->mainMenuAction(command);
        ASSERT_FALSE(a->icon().isNull());
        // A pixmap's image may come in another format; ARGB32 has plain alpha that compares with
        // qRgba. The size is asserted next because the pixel positions hold for 16 x 16 only.
        const QImage shown = a->icon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), QSize(16, 16));
        for (QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
            EXPECT_EQ(qAlpha(shown.pixel(corner)), 0) << command;
        EXPECT_EQ(shown.pixel(x, 3), qRgba(0, 0, 0, 255)) << command;
    }
}

// The same two keys are pressed in both windows; the main window must turn them into commands and
// the map window must not.
TEST_F(WidgetTest, ShortcutsActInTheMainWindowOnly)
{
    start();
    events.clear();
    // This sink records and passes nothing on, so the commands sent here are not carried out by
    // the editor.
    platform->eventSink = [this](const EditorEvent& e) { events.push_back(e); };  // no dialogs
    MainWindow* main = platform->mainWindow();
    main->activateWindow();
    // Qt matches a window's shortcuts only while that window is active, so without this wait a
    // missing command would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QTest::keyClick(widget("OverviewCanvas"), Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(widget("OverviewCanvas"), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(menuCommands(), (std::vector<int>{CmdInvert, CmdOpen}));

    events.clear();
    platform->showMapWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform->mapWindow()));
    // One key goes to the canvas and one to the window itself, so neither place may lead to the
    // main window's shortcuts.
    QTest::keyClick(widget("MapCanvas"), Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(platform->mapWindow(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(menuCommands().empty());
}

// Here the commands do reach the editor: a popup item and its twin in the bar are triggered in
// turn and the range slider shows the effect.
TEST_F(WidgetTest, PopupItemsAndMenuItemsSendTheSameCommand)
{
    start();
    editor->state().currentChar = 42;
    auto find = [](QMenu* menu, const char* text) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    };
    find(platform->popup(RangePopupNumber), "Set begin range")->trigger();
    EXPECT_EQ(widget<QSlider>("RangeBeginTrackBar")->value(), 42);
    // A new value before the second trigger; with 42 again, a menu item that did nothing would
    // pass the slider check.
    editor->state().currentChar = 43;
    platform->mainMenuAction(CmdSetRangeBegin)->trigger();
    EXPECT_EQ(menuCommands(), (std::vector<int>{CmdSetRangeBegin, CmdSetRangeBegin}));
    EXPECT_EQ(widget<QSlider>("RangeBeginTrackBar")->value(), 43);
    EXPECT_EQ(editor->state().rangeBegin, 43);

    // A checkable item toggles itself; the editor then sets both marks.
    platform->mainMenuAction(CmdDragCopy)->trigger();
    EXPECT_TRUE(platform->mainMenuAction(CmdDragCopy)->isChecked());
    EXPECT_FALSE(platform->mainMenuAction(CmdDragSwap)->isChecked());
    platform->mainMenuAction(CmdDragSwap)->trigger();
    platform->mainMenuAction(CmdDragSwap)->trigger();  // choosing the checked one keeps it checked
    EXPECT_TRUE(platform->mainMenuAction(CmdDragSwap)->isChecked());
    EXPECT_FALSE(platform->mainMenuAction(CmdDragCopy)->isChecked());
}

// The mark's shape follows from the action group, so the groups are checked here instead of the
// drawn menu.
TEST_F(WidgetTest, DragModeItemsAreOneExclusivePairAndTheGridKeepsItsCheckBox)
{
    start();
    QAction* swap = platform->mainMenuAction(CmdDragSwap);
    QAction* copy = platform->mainMenuAction(CmdDragCopy);
    QAction* grid = platform->mainMenuAction(CmdGridOnMap);
    // QMenu draws a radio mark for a checkable action of an exclusive group.
    ASSERT_NE(swap->actionGroup(), nullptr);
    EXPECT_EQ(copy->actionGroup(), swap->actionGroup());
    EXPECT_TRUE(swap->actionGroup()->isExclusive());
    // Just the two drag items: a third member would lose its mark whenever a drag mode is chosen.
    EXPECT_EQ(swap->actionGroup()->actions().size(), 2);
    EXPECT_EQ(swap->actionGroup()->checkedAction(), swap);
    EXPECT_EQ(grid->actionGroup(), nullptr);
    EXPECT_TRUE(grid->isCheckable());
    // No other item of the bar carries a mark.
    for (int id = 0; id < CmdMapInsertChar; ++id) {
        QAction* a = platform->mainMenuAction(id);
        ASSERT_NE(a, nullptr) << id;
        EXPECT_EQ(a->isCheckable(), id == CmdDragSwap || id == CmdDragCopy || id == CmdGridOnMap) << id;
    }

    // Sent straight to the editor, with no item clicked, so the marks can move only if the editor
    // sets them.
    editor->handleEvent(EditorEvent::menu(CmdDragCopy));
    EXPECT_EQ(swap->actionGroup()->checkedAction(), copy);
    EXPECT_FALSE(swap->isChecked());
    editor->handleEvent(EditorEvent::menu(CmdDragSwap));
    EXPECT_EQ(swap->actionGroup()->checkedAction(), swap);
    EXPECT_FALSE(copy->isChecked());
}

TEST_F(WidgetTest, UndoAndRedoKeysActInBothWindowsWithoutAMenuItem)
{
    start();
    events.clear();
    platform->eventSink = [this](const EditorEvent& e) { events.push_back(e); };
    MainWindow* main = platform->mainWindow();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QTest::keyClick(widget("OverviewCanvas"), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(widget("OverviewCanvas"), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(widget("OverviewCanvas"), Qt::Key_Y, Qt::ControlModifier);
    // Both Ctrl+Shift+Z and Ctrl+Y redo, hence two redo commands after the one undo.
    EXPECT_EQ(menuCommands(), (std::vector<int>{CmdUndo, CmdRedo, CmdRedo}));

    events.clear();
    platform->showMapWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform->mapWindow()));
    QTest::keyClick(widget("MapCanvas"), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(widget("MapCanvas"), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(platform->mapWindow(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(menuCommands(), (std::vector<int>{CmdUndo, CmdRedo, CmdRedo}));

    // They reach neither menu nor popup.
    for (QMenu* menu : {platform->popup(RangePopupNumber), platform->popup(MapEditPopupNumber)})
        for (QAction* a : menu->actions())
            EXPECT_TRUE(a->isSeparator() || (a->data().toInt() != CmdUndo && a->data().toInt() != CmdRedo));
    // The lookup by id knows only the bar's items, so null here means the keys have no entry
    // there.
    EXPECT_EQ(platform->mainMenuAction(CmdUndo), nullptr);
    EXPECT_EQ(platform->mainMenuAction(CmdRedo), nullptr);
}

TEST_F(WidgetTest, PopupOpensOnePixelAboveAndLeftOfThePointer)
{
    start();
    QCursor::setPos(300, 200);
    platform->showPopup(RangePopupNumber);
    QMenu* popup = platform->popup(RangePopupNumber);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    // Compared with the pointer as read back, since a platform may not put it exactly where asked;
    // at (300, 200) the popup opens at (299, 199).
    EXPECT_EQ(popup->pos(), QCursor::pos() - QPoint(1, 1));
    // An open popup must not take the activation from the main window, and closing it without a
    // choice sends no command.
    EXPECT_TRUE(platform->mainWindow()->isActiveWindow());
    popup->close();
    EXPECT_TRUE(menuCommands().empty());
}

// The item is brought up to date when its menu opens and at no other time, so each change of the
// clipboard is followed by an opening.
TEST_F(WidgetTest, PasteFollowsTheClipboardWhenTheCharMenuOpens)
{
    start();
    QAction* paste = platform->mainMenuAction(CmdPaste);
    QMenu* charMenu = nullptr;
    QMenu* fileMenu = nullptr;
    // The conditional picks which pointer to assign. Every title but "Char" goes to fileMenu and
    // the last one stays, so with File, Char and View it ends as the View menu; the test only
    // needs a menu other than Char.
    for (QAction* title : platform->mainWindow()->menuBar()->actions())
        (title->text() == "Char" ? charMenu : fileMenu) = title->menu();
    ASSERT_TRUE(charMenu && fileMenu);

    ClipboardPort& clip = platform->clipboard();
    const std::uint32_t id = editor->state().glyphClipboardFormatId;
    // The glyph format must have been registered at the start; its id is what the data below is
    // stored under.
    ASSERT_NE(id, 0u);
    clip.setData(id, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_FALSE(paste->isEnabled());  // greyed until the menu opens
    // Opening another menu must leave Paste as it was, although the clipboard now holds a glyph.
    fileMenu->popup({10, 10});
    fileMenu->close();
    EXPECT_FALSE(paste->isEnabled());
    charMenu->popup({10, 10});
    charMenu->close();
    EXPECT_TRUE(paste->isEnabled());

    // Emptying the clipboard changes nothing by itself; the next opening of the menu greys the
    // item again.
    QGuiApplication::clipboard()->clear();
    charMenu->popup({10, 10});
    charMenu->close();
    EXPECT_FALSE(paste->isEnabled());
}

// Each case makes some creations fail, starts anew and checks both the messages and that exactly
// the failed parts are absent.
TEST_F(WidgetTest, FailingMenusAndMapWindowAreReportedAndStartUpGoesOn)
{
    struct Case {
        std::set<int> menus;
        bool mapFails;
        std::vector<Box> boxes;
    };
    // Number 0 is the menu bar, 2 the range popup and 3 the map popup. The last case fails
    // everything at once and fixes the order of the messages: menus in rising order, then the map
    // window.
    const Case cases[] = {
        {{0}, false, {{"tilvo", "create menu error!"}}},
        {{2}, false, {{"tilvo", "create menu #2 error!"}}},
        {{3}, false, {{"tilvo", "create menu #3 error!"}}},
        {{}, true, {{"Tilvero", "Character Map not available"}}},
        {{0, 2, 3}, true,
         {{"tilvo", "create menu error!"}, {"tilvo", "create menu #2 error!"}, {"tilvo", "create menu #3 error!"},
          {"Tilvero", "Character Map not available"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boxes.front().text.toStdString());
        // Called by hand to end the previous start. The fixture calls it once more after the test,
        // so it must bear being called before any start and repeatedly.
        TearDown();
        // Emptied after the tear-down, so that nothing an earlier case reported counts for this
        // one.
        boxes.clear();
        QtPlatformOptions options;
        options.failingMenus = c.menus;
        options.mapWindowFails = c.mapFails;
        start(options);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_TRUE(editor->running());
        MainWindow* main = platform->mainWindow();
        // Comparing two truth values checks both ways: the part is missing when its creation
        // failed, and present when it did not.
        EXPECT_EQ(main->menuWidget() == nullptr, c.menus.count(0) == 1);
        EXPECT_EQ(main->actions().isEmpty(), c.menus.count(0) == 1);  // no shortcuts either
        EXPECT_EQ(platform->mainMenuAction(CmdInvert) == nullptr, c.menus.count(0) == 1);
        EXPECT_EQ(platform->popup(RangePopupNumber) == nullptr, c.menus.count(2) == 1);
        EXPECT_EQ(platform->popup(MapEditPopupNumber) == nullptr, c.menus.count(3) == 1);
        EXPECT_EQ(platform->mapWindow() == nullptr, c.mapFails);
        // The editor must know that there is no map window, and drawing on its canvas must be
        // refused rather than tried.
        EXPECT_EQ(editor->state().mapWindowAvailable, !c.mapFails);
        EXPECT_EQ(platform->beginDrawing(Surface::MapCanvas), !c.mapFails);
        // Without a menu bar the client area keeps its place at the top.
        EXPECT_EQ(main->clientArea()->geometry().size(), QSize(640, 480));
    }
}

// One failing surface must not stop the others: the editor canvas refuses while the overview, its
// image and the map canvas still begin.
TEST_F(WidgetTest, FailingSurfacesRefuseToBeginDrawing)
{
    QtPlatformOptions options;
    options.failingSurfaces = {Surface::EditorCanvas};
    start(options);
    EXPECT_FALSE(platform->beginDrawing(Surface::EditorCanvas));
    EXPECT_TRUE(platform->beginDrawing(Surface::OverviewCanvas));
    EXPECT_TRUE(platform->beginDrawing(Surface::OverviewImage));
    EXPECT_TRUE(platform->beginDrawing(Surface::MapCanvas));
    // Searched for among all the boxes, so the check depends neither on its place nor on how many
    // times it was reported.
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), Box{"tilvo", "draw character error!"}), boxes.end());
}

}  // namespace
}  // namespace tilvero::testing
