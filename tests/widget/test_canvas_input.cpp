// Canvas input as Qt delivers it: clicks and their bounds, entering, the
// pointer held while a button is down, buttons bits, keys and auto-repeat,
// double clicks, and the map's right click with its popup.
#include <QKeyEvent>
#include <algorithm>
#include <QMenu>

#include "tests/widget/widget_fixture.h"
#include "ui/qt/canvas_widget.h"

namespace tilvero::testing {
namespace {

// Overview positions are given in drawing-area pixels; the widget's own
// coordinates are two pixels further, past the border.
QPoint overviewPoint(int x, int y) { return {x + 2, y + 2}; }

TEST_F(WidgetTest, OverviewClickBoundsIncludeTheBorderRightAndBelow)
{
    start();
    QWidget* overview = widget("OverviewCanvas");
    struct Case {
        int x, y;  // where the button goes up
        bool click;
        int column, row;  // selected afterwards when clicked
    };
    // Pressed inside the grid and released at (x, y): over the border or up
    // to two pixels past it on the right and below still clicks.
    const Case cases[] = {
        {40, 40, true, 2, 2},  {255, 40, true, 15, 2}, {256, 40, true, 0, 2}, {259, 40, true, 0, 2},
        {40, 258, true, 2, 0}, {260, 40, false, 0, 0}, {40, 260, false, 0, 0}, {-1, 40, false, 0, 0},
        {-2, 40, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        const QPoint down = overviewPoint(std::clamp(c.x, 0, 255), std::clamp(c.y, 0, 255));
        const QPoint up = overviewPoint(c.x, c.y);
        editor->state().currentChar = 0;
        editor->state().cursorColumn = 0;
        editor->state().cursorRow = 0;
        move(overview, down);
        events.clear();
        press(overview, Qt::LeftButton, down);
        move(overview, up);
        release(overview, Qt::LeftButton, up);
        std::vector<EditorEvent> got = inputEvents(OverviewCanvasGadget);
        std::erase_if(got, [](const EditorEvent& e) { return e.type == EvPointerMove; });
        ASSERT_EQ(got.size(), c.click ? 3u : 2u);
        EXPECT_EQ(got[0].type, EvLeftDown);
        EXPECT_EQ(got[1].type, EvLeftUp);
        EXPECT_EQ(QPoint(got[1].x, got[1].y), QPoint(c.x, c.y));
        if (!c.click) {
            EXPECT_EQ(editor->state().currentChar, 0);
            continue;
        }
        EXPECT_EQ(got[2].type, EvLeftClick);
        EXPECT_EQ(QPoint(got[2].x, got[2].y), QPoint(c.x, c.y));
        EXPECT_EQ(editor->state().cursorColumn, c.column);
        EXPECT_EQ(editor->state().cursorRow, c.row);
        EXPECT_EQ(editor->state().currentChar, 16 * c.row + c.column);
    }
}

TEST_F(WidgetTest, TheFirstMovementAfterEnteringIsReportedAsEntering)
{
    start();
    QWidget* overview = widget("OverviewCanvas");
    QWidget* client = platform->mainWindow()->clientArea();
    move(client, {600, 400});  // nowhere near a canvas
    events.clear();
    move(overview, overviewPoint(50, 60));
    move(overview, overviewPoint(51, 60));
    move(overview, overviewPoint(52, 61));
    move(client, {600, 400});
    const std::vector<int> expected = {EvPointerEnter, EvPointerMove, EvPointerMove, EvPointerLeave};
    EXPECT_EQ(types(OverviewCanvasGadget), expected);
    const auto e = controlEvents(OverviewCanvasGadget);
    EXPECT_EQ(std::pair(e[0].x, e[0].y), std::pair(50, 60));
    EXPECT_EQ(std::pair(e[2].x, e[2].y), std::pair(52, 61));
    EXPECT_EQ(e[1].buttons, 0);
}

TEST_F(WidgetTest, ADragReleasedLeftOfTheGridReportsTheUpButNoClick)
{
    start();
    QWidget* overview = widget("OverviewCanvas");
    editor->state().currentChar = 0;
    move(overview, overviewPoint(40, 20));
    move(overview, overviewPoint(40, 20));
    events.clear();
    press(overview, Qt::LeftButton, overviewPoint(40, 20));  // glyph 18
    EXPECT_TRUE(editor->state().dragInProgress);
    EXPECT_EQ(editor->state().dragSource, 18);
    move(overview, overviewPoint(-10, 20));
    release(overview, Qt::LeftButton, overviewPoint(-10, 20));
    const std::vector<int> expected = {EvLeftDown, EvPointerMove, EvLeftUp};
    EXPECT_EQ(inputTypes(OverviewCanvasGadget), expected);
    const auto e = inputEvents(OverviewCanvasGadget);
    EXPECT_EQ(e.back().x, -10);  // the canvas held the pointer: the release still reached it
    EXPECT_EQ(e.back().y, 20);
    EXPECT_FALSE(editor->state().dragInProgress);
    EXPECT_EQ(editor->state().currentChar, 0);  // no click, no selection
}

TEST_F(WidgetTest, PaintingKeepsReportingMovesOutsideTheEditorCanvas)
{
    start();
    QWidget* canvas = widget("EditorCanvas");
    EditorState& s = editor->state();
    s.currentChar = 65;
    glyphRow(s, 65, 0) = 0;
    move(canvas, {40, 5});
    events.clear();
    press(canvas, Qt::LeftButton, {40, 5});  // column 2 of row 0
    const QPoint path[] = {{-10, 5}, {140, 5}, {5, -15}, {5, -17}, {300, 900}};
    for (QPoint p : path)
        move(canvas, p);
    release(canvas, Qt::LeftButton, {300, 900});

    std::vector<EditorEvent> moves;
    for (const EditorEvent& e : controlEvents(EditorCanvasGadget))
        if (e.type == EvPointerMove)
            moves.push_back(e);
    ASSERT_EQ(moves.size(), std::size(path));
    for (std::size_t i = 0; i < moves.size(); ++i) {
        EXPECT_EQ(QPoint(moves[i].x, moves[i].y), path[i]);
        EXPECT_EQ(moves[i].buttons, LeftButtonBit);
    }
    // Column 2 from the press; column 0 from x = -10 and from y = -15 (row 0).
    EXPECT_EQ(glyphRow(s, 65, 0), 0xA0);
    // Releasing far outside the canvas is no click.
    EXPECT_EQ(inputTypes(EditorCanvasGadget).back(), EvLeftUp);
}

TEST_F(WidgetTest, BothButtonsHeldReportBothBitsAndPaint)
{
    start();
    QWidget* canvas = widget("EditorCanvas");
    EditorState& s = editor->state();
    s.currentChar = 7;
    glyphRow(s, 7, 1) = 0;
    move(canvas, {5, 20});
    events.clear();
    press(canvas, Qt::LeftButton, {5, 20});
    press(canvas, Qt::RightButton, {5, 20});
    move(canvas, {20, 20});
    release(canvas, Qt::RightButton, {20, 20});
    release(canvas, Qt::LeftButton, {20, 20});
    const auto e = inputEvents(EditorCanvasGadget);
    std::vector<std::pair<int, int>> got;
    for (const EditorEvent& ev : e)
        got.emplace_back(ev.type, ev.buttons);
    const std::vector<std::pair<int, int>> expected = {
        {EvLeftDown, 1}, {EvRightDown, 3}, {EvPointerMove, 3}, {EvRightUp, 1}, {EvRightClick, 1}, {EvLeftUp, 0},
        {EvLeftClick, 0}};
    EXPECT_EQ(got, expected);
    // Left down painted column 0, right down erased it, the move with both held painted column 1.
    EXPECT_EQ(glyphRow(s, 7, 1), 0x40);
}

TEST_F(WidgetTest, DoubleClicksFollowTheirButtonDown)
{
    start();
    QWidget* overview = widget("OverviewCanvas");
    move(overview, overviewPoint(8, 8));
    events.clear();
    QTest::mouseDClick(overview->window()->windowHandle(), Qt::LeftButton, {}, inWindow(overview, overviewPoint(8, 8)));
    const std::vector<int> expected = {EvLeftDown, EvLeftUp, EvLeftClick, EvLeftDown, EvLeftDoubleClick, EvLeftUp,
                                       EvLeftClick};
    EXPECT_EQ(inputTypes(OverviewCanvasGadget), expected);
}

TEST_F(WidgetTest, KeysGoDownOnEveryPressAndUpOnlyOnTheRealRelease)
{
    start();
    QWidget* overview = widget("OverviewCanvas");
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform->mainWindow()));
    ASSERT_EQ(QApplication::focusWidget(), overview);
    editor->state().currentChar = 0;
    auto key = [&](QEvent::Type type, bool repeat) {
        QKeyEvent event(type, Qt::Key_Left, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(overview, &event);
    };
    key(QEvent::KeyPress, false);
    for (int i = 0; i < 3; ++i) {  // X11's auto-repeat: release and press pairs
        key(QEvent::KeyRelease, true);
        key(QEvent::KeyPress, true);
    }
    key(QEvent::KeyRelease, false);
    const std::vector<int> expected = {EvKeyDown, EvKeyDown, EvKeyDown, EvKeyDown, EvKeyUp};
    EXPECT_EQ(types(OverviewCanvasGadget), expected);
    for (const EditorEvent& e : controlEvents(OverviewCanvasGadget))
        EXPECT_EQ(e.key, VkLeft);
    // Held a long time, the cursor still moved once (wrapping within its row).
    EXPECT_EQ(editor->state().currentChar, 15);

    // The editor canvas never takes the focus, not even when clicked.
    QWidget* editorCanvas = widget("EditorCanvas");
    QTest::mouseClick(editorCanvas->window()->windowHandle(), Qt::LeftButton, {}, inWindow(editorCanvas, {3, 3}));
    EXPECT_EQ(QApplication::focusWidget(), overview);
}

// Tab has no meaning for the editor: it never moves the keyboard away from
// the overview, whose arrow, Insert and Delete keys keep acting.
TEST_F(WidgetTest, TabAndShiftTabLeaveTheKeyboardWithTheOverview)
{
    start();
    QWidget* overview = widget("OverviewCanvas");
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform->mainWindow()));
    ASSERT_EQ(QApplication::focusWidget(), overview);
    EditorState& state = editor->state();
    state.cursorColumn = 1;
    state.cursorRow = 1;
    state.currentChar = 17;
    glyphRow(state, 17, 0) = 0x81;
    const std::pair<Qt::Key, Qt::KeyboardModifiers> tabs[] = {
        {Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Tab, Qt::ShiftModifier}, {Qt::Key_Backtab, Qt::ShiftModifier}};
    for (const auto& [key, modifiers] : tabs) {
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        EXPECT_EQ(QApplication::focusWidget(), overview) << key << " " << modifiers;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(state.currentChar, 18);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
    EXPECT_EQ(state.currentChar, 17);
    EXPECT_EQ(glyphRow(state, 17, 0), 0);     // the inserted empty glyph
    EXPECT_EQ(glyphRow(state, 18, 0), 0x81);  // moved up by one
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_EQ(glyphRow(state, 17, 0), 0x81);
}

TEST(VirtualKeys, QtKeysMapToTheirVirtualKeyCodes)
{
    const std::pair<int, int> cases[] = {
        {Qt::Key_Left, 37},   {Qt::Key_Up, 38},     {Qt::Key_Right, 39}, {Qt::Key_Down, 40},
        {Qt::Key_Insert, 45}, {Qt::Key_Delete, 46}, {Qt::Key_Escape, 27}, {Qt::Key_A, 'A'},
        {Qt::Key_Z, 'Z'},     {Qt::Key_0, '0'},     {Qt::Key_9, '9'},    {Qt::Key_Return, 13},
        {Qt::Key_F1, 112},    {Qt::Key_Space, 32},  {Qt::Key_unknown, 0},
    };
    for (const auto& [qt, vk] : cases)
        EXPECT_EQ(virtualKeyFor(qt), vk) << qt;
}

TEST_F(WidgetTest, RightClickOnTheMapRemembersTheCellAndOpensItsPopup)
{
    start();
    platform->resizeMapCanvas(32 * 16, 24 * 16);
    platform->showMapWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform->mapWindow()));
    QWidget* map = widget("MapCanvas");
    move(map, {40, 20});
    events.clear();
    press(map, Qt::RightButton, {40, 20});
    release(map, Qt::RightButton, {40, 20});
    const std::vector<int> expected = {EvRightDown, EvRightUp, EvRightClick};
    EXPECT_EQ(inputTypes(MapCanvasGadget), expected);
    EXPECT_EQ(editor->state().mapPopupColumn, 2);
    EXPECT_EQ(editor->state().mapPopupRow, 1);
    QMenu* popup = platform->popup(MapEditPopupNumber);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->parentWidget(), platform->mapWindow());

    // Escape inside the popup closes it and does not end the editor.
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(editor->running());
    EXPECT_FALSE(platform->escapeHeld());
    EXPECT_TRUE(menuCommands().empty());  // dismissed: no command
}

}  // namespace
}  // namespace tilvero::testing
