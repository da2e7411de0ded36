// The block keys in the real windows: Ctrl+C, Ctrl+X and Ctrl+V are the
// block commands while the map window is active and nothing of the kind in
// the main window, where the data field keeps them for its text; the middle
// button selects on the real map canvas.
#include <QClipboard>
#include <QGuiApplication>
#include <QTextEdit>

#include "tests/widget/widget_fixture.h"
#include "ui/commands.h"

namespace tilvero::testing {
namespace {

TEST_F(WidgetTest, TheClipboardKeysAreTheBlockCommandsInTheMapWindowOnly)
{
    start();
    editor->handleEvent(EditorEvent::menu(CmdMapSize40x24));
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform->mapWindow()));
    QWidget* canvas = widget("MapCanvas");
    // A middle-button drag from cell (1, 1) to (4, 2).
    press(canvas, Qt::MiddleButton, {16 + 5, 16 + 5});
    QTest::mouseMove(canvas->window()->windowHandle(), inWindow(canvas, {16 * 3 + 5, 16 * 2 + 5}));
    QTest::mouseMove(canvas->window()->windowHandle(), inWindow(canvas, {16 * 4 + 5, 16 * 2 + 5}));
    release(canvas, Qt::MiddleButton, {16 * 4 + 5, 16 * 2 + 5});
    EXPECT_EQ(editor->state().mapSelection, (CellRect{1, 1, 4, 2}));

    events.clear();
    QWindow* map = platform->mapWindow()->windowHandle();
    QTest::keyClick(map, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(map, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(map, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(menuCommands(), (std::vector<int>{CmdBlockCopy, CmdBlockCut, CmdBlockPaste}));
    EXPECT_TRUE(editor->state().floatingBlock.columns == 4 && editor->state().floatingBlock.rows == 2);
    for (const EditorEvent& e : events)
        EXPECT_NE(e.kind, EditorEvent::Kind::Typing) << "a Ctrl key typed on the map";

    // In the main window the keys are no block commands; the data field
    // copies and pastes its own text with them as before.
    platform->mainWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform->mainWindow()));
    events.clear();
    QWidget* overview = widget("OverviewCanvas");
    overview->setFocus();
    QTest::keyClick(platform->mainWindow()->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(platform->mainWindow()->windowHandle(), Qt::Key_V, Qt::ControlModifier);
    auto* field = widget<QTextEdit>("DataField");
    field->setFocus();
    field->setPlainText(QStringLiteral("1,2,3"));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1,2,3"));
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(field->toPlainText(), QString());
    EXPECT_EQ(menuCommands(), std::vector<int>{});
}

}  // namespace
}  // namespace tilvero::testing
