// Typing on the real map window: keys routed by Qt to the active map window
// become typing events, shortcuts keep their meaning, the map canvas never
// takes the keyboard focus, and the "Machine" submenu chooses the codes.
#include <QActionGroup>
#include <QMenuBar>

#include "tests/widget/widget_fixture.h"
#include "ui/commands.h"

namespace tilvero::testing {
namespace {

QStringList checkedItems(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        if (a->isChecked())
            out << a->text();
    return out;
}

// The submenu lists the eight machines as one exclusive group, the current
// one checked: a built-in charset chosen from its menu checks its machine,
// a machine chosen by the user is checked and its codes typed.
TEST_F(WidgetTest, TheMachineSubmenuFollowsTheCharsetAndChoosesTheTypingCodes)
{
    start();
    QMenuBar* bar = platform->mainWindow()->menuBar();
    QMenu* machines = submenuOf(submenuOf(bar->actions(), "View")->actions(), "Machine");
    ASSERT_NE(machines, nullptr);
    QStringList texts;
    for (QAction* a : machines->actions()) {
        texts << a->text();
        EXPECT_TRUE(a->isCheckable());
        ASSERT_NE(a->actionGroup(), nullptr);
        EXPECT_EQ(a->actionGroup(), machines->actions().first()->actionGroup());
    }
    EXPECT_EQ(texts, (QStringList{"IBM PC CGA", "IBM PC 866", "ZX Spectrum", "ZX80", "Jupiter Ace", "C64 CAPS",
                                  "Atari XL", "Microsha(USSR)"}));
    EXPECT_EQ(machines->actions().first()->actionGroup()->exclusionPolicy(),
              QActionGroup::ExclusionPolicy::Exclusive);
    EXPECT_EQ(checkedItems(machines), QStringList{"IBM PC CGA"});

    QMenu* charsets = submenuOf(submenuOf(bar->actions(), "Char")->actions(), "Charset");
    itemOf(charsets, "C64 CAPS")->trigger();
    EXPECT_EQ(checkedItems(machines), QStringList{"C64 CAPS"});
    itemOf(charsets, "Hex numbers")->trigger();
    EXPECT_EQ(checkedItems(machines), QStringList{"C64 CAPS"}) << "the hex digits keep the machine";
    itemOf(machines, "ZX80")->trigger();
    EXPECT_EQ(checkedItems(machines), QStringList{"ZX80"});
    EXPECT_EQ(menuCommands().back(), CmdMachineZx80);

    editor->handleEvent(EditorEvent::menu(CmdMapSize40x25));
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform->mapWindow()));
    QWidget* canvas = widget("MapCanvas");
    press(canvas, Qt::LeftButton, {16 * 2 + 4, 16 * 1 + 4});
    release(canvas, Qt::LeftButton, {16 * 2 + 4, 16 * 1 + 4});
    QTest::keyClick(platform->mapWindow()->windowHandle(), 'A', Qt::ShiftModifier);
    QTest::keyClick(platform->mapWindow()->windowHandle(), '1');
    EXPECT_EQ(mapCell(editor->state(), 2, 1), 38) << "the ZX80's A";
    EXPECT_EQ(mapCell(editor->state(), 3, 1), 29) << "the ZX80's 1";
}

TEST_F(WidgetTest, KeysTypedOnTheActiveMapWindowWriteTheMachinesCodes)
{
    start();
    editor->handleEvent(EditorEvent::menu(CmdCharsetC64));
    editor->handleEvent(EditorEvent::menu(CmdMapSize40x25));
    QWindow* window = platform->mapWindow()->windowHandle();
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform->mapWindow()));
    QWidget* canvas = widget("MapCanvas");
    press(canvas, Qt::LeftButton, {16 * 2 + 4, 16 * 1 + 4});
    release(canvas, Qt::LeftButton, {16 * 2 + 4, 16 * 1 + 4});
    const auto cell = [&](int x, int y) { return mapCell(editor->state(), x, y); };
    const int before = cell(5, 1);

    QTest::keyClick(window, 'H', Qt::ShiftModifier);
    QTest::keyClick(window, 'i');
    QTest::keyClick(window, '!', Qt::ShiftModifier);
    QTest::keyClick(window, 'x');
    QTest::keyClick(window, Qt::Key_Backspace);
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, '6');
    QTest::keyClick(window, Qt::Key_Left);
    QTest::keyClick(window, Qt::Key_Delete);
    EXPECT_EQ(cell(2, 1), 8);
    EXPECT_EQ(cell(3, 1), 9) << "a small letter as the capital of the C64's set";
    EXPECT_EQ(cell(4, 1), 33);
    EXPECT_EQ(cell(5, 1), 32) << "typed, then erased by Backspace";
    EXPECT_EQ(cell(2, 2), 32) << "the 6 after Return, erased by Delete after the arrow";
    EXPECT_EQ(editor->state().textCursorColumn, 2);
    EXPECT_NE(QApplication::focusWidget(), canvas);
    for (const EditorEvent& e : events)
        EXPECT_FALSE(e.kind == EditorEvent::Kind::Control && e.target == MapCanvasGadget &&
                     (e.type == EvKeyDown || e.type == EvKeyUp));

    // Ctrl+Z is the shortcut, not a typed z: it takes back the run after
    // the arrow (the Delete), then the run before it.
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(cell(2, 2), 54);
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(cell(2, 1), 0) << "the glyph the click placed is a step of its own";
    EXPECT_EQ(cell(3, 1), 35);
    EXPECT_EQ(cell(5, 1), before);
    EXPECT_EQ(cell(2, 2), 34);
}

// Qt hands Tab to the map window, not to a focus chain; the text of a key
// may come decomposed, and an accent may come on a key of its own.
TEST_F(WidgetTest, TabAndAccentsReachTheMapFromTheWindow)
{
    start();
    editor->handleEvent(EditorEvent::menu(CmdMapSize40x25));
    QWindow* window = platform->mapWindow()->windowHandle();
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform->mapWindow()));
    QWidget* canvas = widget("MapCanvas");
    press(canvas, Qt::LeftButton, {16 * 1 + 4, 16 * 2 + 4});
    release(canvas, Qt::LeftButton, {16 * 1 + 4, 16 * 2 + 4});
    const auto cell = [&](int x, int y) { return mapCell(editor->state(), x, y); };

    QTest::keyClick(window, 'x');
    QTest::keyClick(window, Qt::Key_Tab);
    QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString::fromUtf8("e\xCC\x81"), Qt::NoModifier);
    QTest::keyClick(window, 'a');
    QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString::fromUtf8("\xCC\x80"), Qt::NoModifier);
    EXPECT_EQ(cell(1, 2), 'x');
    for (int x = 2; x < 8; ++x)
        EXPECT_EQ(cell(x, 2), 32) << x;
    EXPECT_EQ(cell(8, 2), 130) << "e and U+0301 as \xC3\xA9";
    EXPECT_EQ(cell(9, 2), 133) << "a, then U+0300 on a key of its own, as \xC3\xA0";
    EXPECT_EQ(editor->state().textCursorColumn, 10);
}

}  // namespace
}  // namespace tilvero::testing
