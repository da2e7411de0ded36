// Every paste into the data field asks the platform's clipboard for its
// text with a deadline of 1 s at most, never Qt's own clipboard, whose reads
// wait on another program for as long as that likes.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <memory>
#include <optional>
#include <vector>

#include "ui/qt/data_field.h"

namespace tilvero::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Clipboard double that notes the mode of every read in asked and the time left to the deadline in
// budget. The offer and the answer are set apart, so a test can grey the menu without giving any
// text.
struct FakeClipboard : DataField::TextClipboard {
    bool offers = true;
    std::optional<QString> answer;
    std::vector<QClipboard::Mode> asked;
    Clock::duration budget{};

    bool offersText() override { return offers; }
    std::optional<QString> text(QClipboard::Mode mode, Clock::time_point deadline) override
    {
        asked.push_back(mode);
        // Measured on arrival, so it comes out a little under what the field granted: a deadline
        // of now + 1 s still passes the upper bound.
        budget = deadline - Clock::now();
        return answer;
    }
};

QAction* pasteAction(QMenu& menu)
{
    // Qt may put a mnemonic & in the text and the key after a tab, so the & is dropped from a copy
    // and only the start compared.
    for (QAction* a : menu.actions())
        if (a->text().remove(u'&').startsWith(u"Paste"))
            return a;
    return nullptr;
}

TEST(DataFieldPaste, KeysAndTheContextMenuAskTheClipboardWithinASecond)
{
    // What Qt's clipboard holds must never be what lands in the field.
    QGuiApplication::clipboard()->setText(QStringLiteral("from Qt"));
    // No answer and an empty answer must both leave the field at "ab".
    struct Case {
        const char* way;
        std::optional<QString> answer;
        QString field;
    } cases[] = {
        {"Ctrl+V", QStringLiteral("12"), QStringLiteral("ab12")},
        {"Shift+Insert", QStringLiteral("12"), QStringLiteral("ab12")},
        {"menu", QStringLiteral("12"), QStringLiteral("ab12")},
        {"Ctrl+V", std::nullopt, QStringLiteral("ab")},
        {"menu", QString(), QStringLiteral("ab")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.way) + (c.answer ? " with text" : " without text"));
        FakeClipboard fake;
        fake.answer = c.answer;
        DataField field(nullptr, &fake);
        field.setPlainText(QStringLiteral("ab"));
        // setPlainText leaves the cursor at the start, where the paste would give "12ab" instead
        // of "ab12".
        field.moveCursor(QTextCursor::End);
        if (std::string_view(c.way) == "Ctrl+V") {
            QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        } else if (std::string_view(c.way) == "Shift+Insert") {
            QTest::keyClick(&field, Qt::Key_Insert, Qt::ShiftModifier);
        } else {
            // The caller owns this menu; the inner scope deletes it before the field it acts on.
            std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
            QAction* paste = pasteAction(*menu);
            ASSERT_TRUE(paste);
            EXPECT_TRUE(paste->isEnabled());
            paste->trigger();
        }
        EXPECT_EQ(field.toPlainText(), c.field);
        // Exactly one read, and of the clipboard rather than the selection. It is an assertion
        // because budget means nothing without a read.
        ASSERT_EQ(fake.asked, std::vector<QClipboard::Mode>{QClipboard::Clipboard});
        EXPECT_GT(fake.budget, Clock::duration::zero());
        EXPECT_LE(fake.budget, std::chrono::seconds(1));
    }
}

TEST(DataFieldPaste, TheContextMenuEnablesPasteFromWhatIsKnown)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("from Qt"));
    // The enabled state must come from offersText alone; a call of text while the menu is built
    // would show up in asked.
    for (const bool offers : {true, false}) {
        FakeClipboard fake;
        fake.offers = offers;
        DataField field(nullptr, &fake);
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QAction* paste = pasteAction(*menu);
        ASSERT_TRUE(paste);
        EXPECT_EQ(paste->isEnabled(), offers);
        EXPECT_TRUE(fake.asked.empty()) << "the menu read the clipboard";
    }
}

}  // namespace
}  // namespace tilvero::testing
