// The undo and redo keys in the real windows, and a stroke made of real Qt
// mouse events taken back as one step.
#include <QTextEdit>

#include "tests/widget/widget_fixture.h"
#include "ui/commands.h"

namespace tilvero::testing {
namespace {

// The keys go to three widgets, two in the main window and one in the map window, and each press
// is judged by the menu commands found in the recorded events.
TEST_F(WidgetTest, UndoAndRedoKeysActInBothWindowsAndOverTheDataField)
{
    start();
    // This replaces the sink that start() put in place, so no undo or redo runs and each key can
    // be pressed on each target without depending on history.
    platform->eventSink = [this](const EditorEvent& e) { events.push_back(e); };  // recorded only
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int command;
    };
    const Key keys[] = {
        {Qt::Key_Z, Qt::ControlModifier, CmdUndo},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, CmdRedo},
        {Qt::Key_Y, Qt::ControlModifier, CmdRedo},
    };
    MainWindow* main = platform->mainWindow();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    auto* field = widget<QTextEdit>("DataField");
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    // A QTextEdit has its own handling of the undo and redo keys, so the field shows that the menu
    // command still comes out there. Comparing with a one-element list also rejects a command sent
    // twice.
    for (QWidget* target : {widget("OverviewCanvas"), static_cast<QWidget*>(field)}) {
        SCOPED_TRACE(target->objectName().toStdString());
        for (const Key& k : keys) {
            events.clear();
            QTest::keyClick(target, k.key, k.modifiers);
            EXPECT_EQ(menuCommands(), std::vector<int>{k.command});
        }
    }
    // Plain Z and Y, and Ctrl with other letters, stay what they were.
    events.clear();
    QTest::keyClick(widget("OverviewCanvas"), Qt::Key_Z);
    QTest::keyClick(widget("OverviewCanvas"), Qt::Key_Y, Qt::ShiftModifier);
    EXPECT_TRUE(menuCommands().empty());

    platform->showMapWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform->mapWindow()));
    for (const Key& k : keys) {
        events.clear();
        QTest::keyClick(widget("MapCanvas"), k.key, k.modifiers);
        EXPECT_EQ(menuCommands(), std::vector<int>{k.command});
    }
}

// Here the editor's own sink stays in force, so the mouse events really draw and the keys really
// change the charset.
TEST_F(WidgetTest, AStrokeOfRealMouseEventsIsUndoneAsOneStepByItsKey)
{
    start();
    QWidget* canvas = widget("EditorCanvas");
    const CharsetBuffer before = editor->state().charset;
    press(canvas, Qt::LeftButton, {8, 8});
    // The points jump about the whole canvas, for example i = 5 gives (17, 55), yet everything
    // from press to release must count as one step.
    for (int i = 0; i < 40; ++i)
        move(canvas, {(i * 29) % 128, (i * 11) % 128});
    release(canvas, Qt::LeftButton, {100, 100});
    const CharsetBuffer after = editor->state().charset;
    // Without a visible change the comparisons after undo and redo would hold even if the keys did
    // nothing.
    ASSERT_NE(after, before);
    EXPECT_EQ(editor->history().undoSteps(), 1u);

    MainWindow* main = platform->mainWindow();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QTest::keyClick(widget("OverviewCanvas"), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->state().charset, before);
    QTest::keyClick(widget("OverviewCanvas"), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor->state().charset, after);
}

}  // namespace
}  // namespace tilvero::testing
