// The four-colour views in the real widgets: the palette dialog, the pen
// keys of the main window, painting pairs with the mouse and ANTIC 5's
// taller map window.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolButton>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/char_view.h"
#include "tests/widget/widget_fixture.h"
#include "ui/commands.h"

namespace tilvero::testing {
namespace {

// Finds a descendant of the given type by object name, at any depth. No match gives null, which
// the Atari part below counts on; the other calls use the result at once, so a renamed widget
// crashes them.
template <class T>
T* child(QWidget* parent, const QString& name)
{
    return parent->findChild<T*>(name);
}

TEST_F(WidgetTest, ColoursDialogOffersWhatEachSlotTakesAndGivesTheClickedEntry)
{
    start();
    editor->handleEvent(EditorEvent::menu(CmdViewC64Multicolour));
    std::vector<bool> colourRamEntries, shownOffered, shownOfferedForSlot0;
    QString title, slotText;
    // Whether the entry's button shows its colour as offered: its pixels, as
    // the screen gets them, away from the frame and the diagonals are the
    // palette's colour itself.
    const auto looksOffered = [](QWidget* button, int entry) {
        const QImage picture = button->grab().toImage();
        const Rgb c = machinePalette(Machine::C64)[entry];
        bool exact = true;
        for (QPoint p : {QPoint(10, 3), QPoint(3, 10), QPoint(16, 10), QPoint(10, 16)})
            exact = exact && picture.pixelColor(p) == QColor(c.r, c.g, c.b);
        return exact;
    };
    whenModal<QDialog>([&](QDialog* d) {
        title = d->windowTitle();
        slotText = child<QRadioButton>(d, "slot-3")->text();
        for (int entry = 0; entry < 16; ++entry)
            shownOfferedForSlot0.push_back(looksOffered(child<QToolButton>(d, QStringLiteral("entry-%1").arg(entry)), entry));
        child<QRadioButton>(d, "slot-3")->click();
        for (int entry = 0; entry < 16; ++entry) {
            auto* button = child<QToolButton>(d, QStringLiteral("entry-%1").arg(entry));
            colourRamEntries.push_back(button->isEnabled());
            shownOffered.push_back(looksOffered(button, entry));
        }
        child<QToolButton>(d, "entry-12")->click();  // greyed: nothing happens
        child<QToolButton>(d, "entry-5")->click();
        child<QRadioButton>(d, "slot-0")->click();
        child<QToolButton>(d, "entry-12")->click();
        child<QDialogButtonBox>(d, QString())->button(QDialogButtonBox::Ok)->click();
    });
    editor->handleEvent(EditorEvent::menu(CmdViewColours));
    EXPECT_EQ(title, "Colours");
    EXPECT_EQ(slotText, "11 colour RAM");
    const std::vector<bool> firstEight{true, true, true, true, true, true, true, true,
                                       false, false, false, false, false, false, false, false};
    EXPECT_EQ(colourRamEntries, firstEight);
    EXPECT_EQ(shownOffered, firstEight) << "colours 8 to 15 must look greyed for \"11 colour RAM\"";
    EXPECT_EQ(shownOfferedForSlot0, std::vector<bool>(16, true));
    EXPECT_EQ(editor->state().c64Colours, (std::array<std::uint8_t, 4>{12, 1, 2, 5}));

    // The Atari offers its 128 colours, the even register values; a cancel changes nothing.
    editor->handleEvent(EditorEvent::menu(CmdViewAntic4));
    int offered = 0;
    bool oddOffered = false;
    whenModal<QDialog>([&](QDialog* d) {
        for (int entry = 0; entry < 256; ++entry) {
            auto* button = child<QToolButton>(d, QStringLiteral("entry-%1").arg(entry));
            offered += button != nullptr;
            oddOffered = oddOffered || (button && entry % 2);
        }
        child<QRadioButton>(d, "slot-4")->click();
        child<QToolButton>(d, "entry-20")->click();
        d->reject();
    });
    editor->handleEvent(EditorEvent::menu(CmdViewColours));
    EXPECT_EQ(offered, 128);
    EXPECT_FALSE(oddOffered);
    EXPECT_EQ(editor->state().atariColours, (std::array<std::uint8_t, 5>{0x00, 0x28, 0xCA, 0x94, 0x46}));
}

// The pen dialog's preview shows the pen as the map does: a C64 cell on
// the background $D021, and in the multicolour view a cell of colour 8..15
// in its pair 11's colour, colour & 7.
TEST_F(WidgetTest, PenDialogPreviewsThePenOnTheMapsOwnBackground)
{
    start();
    editor->handleEvent(EditorEvent::menu(CmdCharsetC64));
    editor->state().c64Colours[0] = 11;  // dark grey, no colour a pen is chosen in
    const auto palette = machinePalette(Machine::C64);
    // The colours of the preview's pixels, each once.
    const auto previewColours = [](QDialog* d) {
        const QImage picture = d->findChild<QWidget*>("preview")->grab().toImage();
        std::set<QRgb> seen;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                seen.insert(picture.pixel(x, y) & 0xFFFFFF);
        return seen;
    };
    const auto rgb = [](Rgb c) { return QRgb(c.r << 16 | c.g << 8 | c.b); };
    struct Case {
        CommandId view;
        int ink;
        Rgb shown;   // the text's colour
        Rgb hidden;  // a colour the preview must not show
    };
    for (const Case& c :
         {Case{CmdViewHiRes, 13, palette[13], palette[0]}, Case{CmdViewC64Multicolour, 13, palette[5], palette[13]},
          Case{CmdViewC64Multicolour, 2, palette[2], palette[0]}}) {
        SCOPED_TRACE(std::string(commandText(c.view)) + ", colour " + std::to_string(c.ink));
        editor->handleEvent(EditorEvent::menu(c.view));
        std::set<QRgb> seen;
        whenModal<QDialog>([&](QDialog* d) {
            d->findChild<QToolButton*>(QStringLiteral("ink-%1").arg(c.ink))->click();
            seen = previewColours(d);
            d->accept();
        });
        editor->handleEvent(EditorEvent::menu(CmdCellPen));
        EXPECT_EQ(editor->state().cellPen, c.ink);
        EXPECT_TRUE(seen.count(rgb(palette[11]))) << "no pixel of the background $D021";
        EXPECT_TRUE(seen.count(rgb(c.shown))) << "no pixel of the cell's colour";
        EXPECT_FALSE(seen.count(rgb(c.hidden)));
    }
}

// The chosen swatch's frame stands out from its colour, whatever the colour:
// every ink of the C64 and of the Spectrum at both levels.
TEST_F(WidgetTest, PenDialogMarksTheChosenSwatchOnEveryColour)
{
    start();
    const auto luminance = [](QColor c) { return (299 * c.red() + 587 * c.green() + 114 * c.blue()) / 1000; };
    for (const CommandId charset : {CmdCharsetC64, CmdCharsetZxSpectrum}) {
        editor->handleEvent(EditorEvent::menu(charset));
        const bool spectrum = charset == CmdCharsetZxSpectrum;
        for (const bool bright : spectrum ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
            std::vector<std::string> unmarked;
            whenModal<QDialog>([&](QDialog* d) {
                if (auto* box = d->findChild<QCheckBox*>("bright"))
                    box->setChecked(bright);
                for (int ink = 0; ink < (spectrum ? 8 : 16); ++ink) {
                    auto* swatch = d->findChild<QToolButton*>(QStringLiteral("ink-%1").arg(ink));
                    swatch->click();
                    const QImage picture = swatch->grab().toImage();
                    const QColor frame = picture.pixelColor(1, picture.height() / 2);
                    const QColor colour = picture.pixelColor(picture.width() / 2, picture.height() / 2);
                    if (std::abs(luminance(frame) - luminance(colour)) < 100)
                        unmarked.push_back(std::to_string(ink) + " (" + colour.name().toStdString() + " framed " +
                                           frame.name().toStdString() + ")");
                }
                d->reject();
            });
            editor->handleEvent(EditorEvent::menu(CmdCellPen));
            EXPECT_TRUE(unmarked.empty()) << std::string(commandText(charset)) << (bright ? ", bright" : "")
                                          << ": chosen and hardly marked: " << ::testing::PrintToString(unmarked);
        }
    }
}

TEST_F(WidgetTest, PenKeysActInTheMainWindowAndTypeIntoTheDataField)
{
    start();
    editor->handleEvent(EditorEvent::menu(CmdViewC64Multicolour));
    QWidget* overview = widget("OverviewCanvas");
    QTest::keyClick(overview, Qt::Key_3);
    EXPECT_EQ(editor->state().pen, 3);
    EXPECT_EQ(platform->mainWindow()->windowTitle(), "tilvero v2 0.9g pen 3");
    QTest::keyClick(overview, Qt::Key_2);
    EXPECT_EQ(editor->state().pen, 2);

    // In the data field a digit is text, as in any text field.
    auto* field = widget<QTextEdit>("DataField");
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_1);
    EXPECT_EQ(editor->state().pen, 2);
    EXPECT_TRUE(field->toPlainText().endsWith("1")) << field->toPlainText().toStdString();

    // The left button paints pen 2 into pair 1 of row 0, the right one erases it.
    QWidget* canvas = widget("EditorCanvas");
    editor->state().charset[0] = 0x00;
    press(canvas, Qt::LeftButton, {40, 8});
    release(canvas, Qt::LeftButton, {40, 8});
    // Each pair takes two bits of the row byte, with pair 0 in the top two. Pen 2 in pair 1 is
    // therefore 2 << 4 = 0x20. x = 63 lies in the same pair as x = 40, so the right button clears
    // those bits again.
    EXPECT_EQ(editor->state().charset[0], 0x20);
    press(canvas, Qt::RightButton, {63, 8});
    release(canvas, Qt::RightButton, {63, 8});
    EXPECT_EQ(editor->state().charset[0], 0x00);
}

// A cell is 16 pixels wide and 16 high, but 32 high in ANTIC 5: 24 rows give 384 or 768, and 50
// rows give 800 or 1600. The view changes after the map size and the map size after the view, so
// either event has to resize the window.
TEST_F(WidgetTest, Antic5MapWindowIsTwiceAsHighAndBackAgain)
{
    start();
    editor->handleEvent(EditorEvent::menu(CmdMapSize40x24));
    QWidget* map = widget("MapCanvas");
    EXPECT_EQ(platform->mapWindow()->size(), QSize(640, 384));
    editor->handleEvent(EditorEvent::menu(CmdViewAntic5));
    EXPECT_EQ(platform->mapWindow()->size(), QSize(640, 768));
    EXPECT_EQ(map->size(), QSize(640, 768));
    editor->handleEvent(EditorEvent::menu(CmdMapSize80x50));
    EXPECT_EQ(map->size(), QSize(1280, 1600));
    editor->handleEvent(EditorEvent::menu(CmdViewHiRes));
    EXPECT_EQ(map->size(), QSize(1280, 800));
    EXPECT_EQ(platform->mapWindow()->size(), QSize(1280, 800));
}

}  // namespace
}  // namespace tilvero::testing
