// The "Compact" submenu of the real "Char" menu: its items found by their
// texts, "Keep 0-63" a check item, a command leaving the map window's
// picture as it was, and Ctrl+Z in the map window taking it back.
#include <QMenuBar>

#include "tests/widget/widget_fixture.h"
#include "ui/commands.h"

namespace tilvero::testing {
namespace {

TEST_F(WidgetTest, TheCompactSubmenuKeepsTheMapsPictureAndIsUndoneByItsKey)
{
    start();
    QMenu* charMenu = submenuOf(platform->mainWindow()->menuBar()->actions(), "Char");
    ASSERT_NE(charMenu, nullptr);
    // After every item Char had; only the Block submenu comes later.
    const QList<QAction*> items = charMenu->actions();
    ASSERT_EQ(items.last()->menu(), submenuOf(items, "Block")) << "the last item of Char";
    ASSERT_EQ(items[items.size() - 3]->menu(), submenuOf(items, "Compact")) << "the item before the Block submenu";
    QMenu* compact = submenuOf(charMenu->actions(), "Compact");
    ASSERT_NE(compact, nullptr);
    QStringList texts;
    for (QAction* a : compact->actions())
        texts << (a->isSeparator() ? "---" : a->text());
    EXPECT_EQ(texts, (QStringList{"Remove duplicate glyphs", "Remove unused glyphs", "Sort by use", "---",
                                  QString::fromUtf8("Keep 0\u201363")}));

    // The C64's glyphs on the 40 x 25 map: its spaces and inverse blocks repeat.
    itemOf(submenuOf(charMenu->actions(), "Charset"), "C64 CAPS")->trigger();
    itemOf(submenuOf(charMenu->actions(), "Map"), "C64 40x25")->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform->mapWindow()));
    QWidget* canvas = widget("MapCanvas");
    // Glyph 200 (an inverse letter) painted on three cells: used more often
    // than the map's others, each shown 25 times, so sorting moves it.
    QWidget* overview = widget("OverviewCanvas");
    press(overview, Qt::LeftButton, {16 * (200 % 16) + 8, 16 * (200 / 16) + 8});
    release(overview, Qt::LeftButton, {16 * (200 % 16) + 8, 16 * (200 / 16) + 8});
    ASSERT_EQ(editor->state().currentChar, 200);
    press(canvas, Qt::LeftButton, {8, 8});
    for (int x = 0; x < 30; ++x)
        move(canvas, {16 * x + 8, 8});
    release(canvas, Qt::LeftButton, {16 * 29 + 8, 8});
    const std::size_t steps = editor->history().undoSteps();
    const QImage before = canvas->grab().toImage();
    const CharsetBuffer charsetBefore = editor->state().charset;
    const CharacterMap mapBefore = editor->state().characterMap;

    QAction* keep = itemOf(compact, QString::fromUtf8("Keep 0\u201363"));
    ASSERT_NE(keep, nullptr);
    EXPECT_TRUE(keep->isCheckable());
    EXPECT_FALSE(keep->isChecked());
    keep->trigger();
    EXPECT_TRUE(keep->isChecked());
    EXPECT_TRUE(editor->state().compactKeepsText);

    for (const char* command : {"Remove duplicate glyphs", "Sort by use", "Remove unused glyphs"}) {
        SCOPED_TRACE(command);
        QAction* item = itemOf(compact, command);
        ASSERT_NE(item, nullptr);
        const CharsetBuffer was = editor->state().charset;
        item->trigger();
        EXPECT_NE(editor->state().charset, was) << "nothing compacted";
        EXPECT_TRUE(std::equal(was.begin(), was.begin() + 8 * 64, editor->state().charset.begin()));
        EXPECT_EQ(canvas->grab().toImage(), before);
    }
    EXPECT_EQ(editor->history().undoSteps(), steps + 3);

    platform->showMapWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform->mapWindow()));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->state().charset, charsetBefore);
    EXPECT_TRUE(editor->state().characterMap == mapBefore);
    EXPECT_EQ(canvas->grab().toImage(), before);
    EXPECT_TRUE(keep->isChecked()) << "undo leaves the kept range as it is";
}

}  // namespace
}  // namespace tilvero::testing
