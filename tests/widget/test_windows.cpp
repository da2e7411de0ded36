// The two windows and the thirteen controls as the user sees them, the
// controls' own behaviour (track bars, check box, buttons, data field) and
// the 8-bit text conversion.
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include "tests/widget/widget_fixture.h"
#include "ui/qt/canvas_widget.h"
#include "ui/commands.h"
#include "ui/qt/text.h"

namespace tilvero::testing {
namespace {

// Sizes are checked without the window frame and positions with it, since size() leaves out the
// decoration that frameGeometry() includes.
TEST_F(WidgetTest, WindowsHaveTheirClientSizesTitlesAndFrames)
{
    start();
    MainWindow* main = platform->mainWindow();
    MapWindow* map = platform->mapWindow();
    ASSERT_TRUE(main && map);

    // The menu bar's height is added to the 480 rows and not taken from them, so the client area
    // keeps 640 by 480 whatever height the style gives the bar.
    EXPECT_EQ(main->clientArea()->geometry(), QRect(0, main->menuBar()->height(), 640, 480));
    EXPECT_GT(main->menuBar()->height(), 0);
    EXPECT_EQ(main->size(), QSize(640, 480 + main->menuBar()->height()));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(main->minimumSize(), main->maximumSize());
    EXPECT_EQ(main->windowTitle(), "tilvero v2 0.9g");
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(main));

    // This is the size before any map size command has run; those commands fit the window to 16
    // pixels per cell.
    EXPECT_EQ(map->size(), QSize(522, 394));
    EXPECT_EQ(map->minimumSize(), map->maximumSize());
    EXPECT_EQ(map->windowTitle(), "Character map");
    EXPECT_FALSE(map->isVisible());

    for (QWidget* w : {static_cast<QWidget*>(main), static_cast<QWidget*>(map)}) {
        const Qt::WindowFlags f = w->windowFlags();
        EXPECT_TRUE(w->isWindow());
        EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint) << w->objectName().toStdString();
        EXPECT_TRUE(f & Qt::WindowMinimizeButtonHint);
        EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
        EXPECT_TRUE(f & Qt::WindowSystemMenuHint);
        EXPECT_TRUE(f & Qt::WindowTitleHint);
    }

    // Outer frames: the main one centred, the map one 40 pixels right and below.
    const QRect screen = main->screen()->availableGeometry();
    // One pixel of tolerance is needed because QRect::center() rounds to whole pixels, so an odd
    // and an even extent cannot share an exact centre.
    EXPECT_LE(std::abs(main->frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(main->frameGeometry().center().y() - screen.center().y()), 1);
    EXPECT_EQ(map->frameGeometry().topLeft(), main->frameGeometry().topLeft() + QPoint(40, 40));
}

// The map window's place is fixed at start-up: moving the main window before
// the map is first shown does not carry the map along.
TEST_F(WidgetTest, MapWindowKeepsTheFirstPlaceStartUpGaveIt)
{
    start();
    MainWindow* main = platform->mainWindow();
    MapWindow* map = platform->mapWindow();
    // The expected place is computed before the main window moves. With the main frame at (100,
    // 100) it is (140, 140), and it stays so after the move by (120, 70).
    const QPoint placed = main->frameGeometry().topLeft() + QPoint(40, 40);
    main->move(main->pos() + QPoint(120, 70));
    QApplication::processEvents();
    // The size command is what shows the map for the first time, so this is the moment at which a
    // late placement would follow the moved main window.
    editor->handleEvent(EditorEvent::menu(CmdMapSize32x24));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(map));
    EXPECT_EQ(map->frameGeometry().topLeft(), placed);
    // Hidden and shown again, it stays where it was.
    editor->handleEvent(EditorEvent::close(MapWindowNumber));
    // A different size is used for the second showing, so the corner must hold although the window
    // grows from 512 by 384 to 640 by 400.
    editor->handleEvent(EditorEvent::menu(CmdMapSize40x25));
    EXPECT_EQ(map->frameGeometry().topLeft(), placed);
}

// One table drives the checks for each control, and its row order is itself tested at the end
// against the order of the client area's children.
TEST_F(WidgetTest, ControlsHaveTheirNumbersKindsGeometryTextsAndTooltips)
{
    start();
    struct Row {
        const char* name;
        int gadget;
        const char* kind;
        QRect geometry;
        const char* text;  // nullptr: not checked here
        const char* tooltip;
    };
    // Geometries are relative to the parent widget. An empty text is compared, so the check box
    // must have no caption, while nullptr skips the comparison. MapCanvas starts at 1280 by 800,
    // which is 80 by 50 cells of 16 pixels and larger than its window.
    const Row rows[] = {
        {"OverviewCanvas", 0, "tilvero::CanvasWidget", {0, 0, 260, 260}, nullptr, ""},
        {"RangeBeginLabel", 7, "QLabel", {20, 260, 255, 20}, "Begin range:0", ""},
        {"RangeBeginTrackBar", 5, "QSlider", {20, 280, 255, 30}, nullptr, ""},
        {"RangeEndLabel", 8, "QLabel", {20, 310, 255, 20}, "End range:0", ""},
        {"RangeEndTrackBar", 6, "QSlider", {20, 330, 255, 30}, nullptr, ""},
        {"RangeCheckBox", 4, "QCheckBox", {0, 310, 20, 20}, "", "Enable range"},
        {"ShiftLeftButton", 9, "QPushButton", {262, 128, 32, 20}, "<", "shift left"},
        {"ShiftUpButton", 11, "QPushButton", {294, 128, 32, 20}, "^", "shift up"},
        {"ShiftDownButton", 12, "QPushButton", {326, 128, 32, 20}, "v", "shift down"},
        {"ShiftRightButton", 10, "QPushButton", {358, 128, 32, 20}, ">", "shift right"},
        {"DataField", 3, "tilvero::DataField", {262, 148, 128, 40}, nullptr, "Data for char"},
        {"EditorCanvas", 1, "tilvero::CanvasWidget", {262, 0, 128, 128}, nullptr, ""},
        {"MapCanvas", 2, "tilvero::CanvasWidget", {0, 0, 1280, 800}, nullptr, ""},
    };
    std::vector<QWidget*> mainOrder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* w = widget(row.name);
        ASSERT_NE(w, nullptr);
        // Lookup by object name and lookup by gadget number must lead to the same widget, because
        // the tests use the first and the platform calls use the second.
        EXPECT_EQ(w, platform->control(row.gadget));
        EXPECT_EQ(w->property("gadget").toInt(), row.gadget);
        // className() gives the most derived class that declares Q_OBJECT, so the data field
        // reports its own class although other tests reach it as a QTextEdit.
        EXPECT_STREQ(w->metaObject()->className(), row.kind);
        EXPECT_EQ(w->geometry(), row.geometry);
        EXPECT_EQ(w->toolTip(), QString::fromLatin1(row.tooltip));
        EXPECT_EQ(w->window(), row.gadget == 2 ? static_cast<QWidget*>(platform->mapWindow())
                                               : static_cast<QWidget*>(platform->mainWindow()));
        // The map canvas lives in the other window, so it is left out of the parent check and of
        // the order collected here.
        if (row.gadget != 2) {
            EXPECT_EQ(w->parentWidget(), platform->mainWindow()->clientArea());
            mainOrder.push_back(w);
        }
        if (!row.text)
            continue;
        // The QAbstractButton cast covers the push buttons and the check box alike; labels are
        // handled first because they also have an alignment to check.
        if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->text(), row.text);
            EXPECT_EQ(label->alignment(), Qt::AlignCenter);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(button->text(), row.text);
        }
    }
    // Created in the table's order: the client area's children come in that order.
    std::vector<QWidget*> children;
    // The client area may have children that are no controls, so only widgets with a gadget
    // property are collected. Qt appends a new child at the end of the list, which makes it show
    // the order of creation.
    for (QObject* o : platform->mainWindow()->clientArea()->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->property("gadget").isValid())
            children.push_back(w);
    EXPECT_EQ(children, mainOrder);

    auto* overview = widget<CanvasWidget>("OverviewCanvas");
    EXPECT_EQ(overview->frameWidth(), 2);
    EXPECT_EQ(overview->frameShadow(), QFrame::Sunken);
    // The sunken frame takes 2 pixels on each side, so 260 by 260 outside leaves exactly 256 by
    // 256 for the picture.
    EXPECT_EQ(overview->contentsRect(), QRect(2, 2, 256, 256));
    EXPECT_EQ(overview->focusPolicy(), Qt::ClickFocus);
    // With mouse tracking on, move events arrive even while no button is held.
    EXPECT_TRUE(overview->hasMouseTracking());
    for (const char* name : {"EditorCanvas", "MapCanvas"}) {
        auto* canvas = widget<CanvasWidget>(name);
        EXPECT_EQ(canvas->frameWidth(), 0) << name;
        EXPECT_EQ(canvas->focusPolicy(), Qt::NoFocus) << name;
        EXPECT_TRUE(canvas->hasMouseTracking()) << name;
    }
    for (const char* name : {"RangeBeginTrackBar", "RangeEndTrackBar"}) {
        auto* slider = widget<QSlider>(name);
        EXPECT_EQ(slider->orientation(), Qt::Horizontal);
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 255);
        EXPECT_EQ(slider->value(), 0);
        EXPECT_EQ(slider->tickInterval(), 1);
        EXPECT_NE(slider->tickPosition(), QSlider::NoTicks);
    }
    auto* check = widget<QCheckBox>("RangeCheckBox");
    EXPECT_FALSE(check->isChecked());
    EXPECT_FALSE(check->isTristate());

    // Only the overview takes part in the keyboard, from start-up on.
    EXPECT_TRUE(QTest::qWaitForWindowActive(platform->mainWindow()));
    // A widget has the application's focus only while its window is active, hence the wait before
    // this check.
    EXPECT_EQ(QApplication::focusWidget(), overview);
}

// The field is filled in two ways, directly through the platform and through the editor's refresh,
// and both must replace the whole text.
TEST_F(WidgetTest, DataFieldShowsTheTextRightAlignedAndWrappedAndTakesNoDrops)
{
    start();
    auto* field = widget<QTextEdit>("DataField");
    platform->setControlText(DataFieldGadget, "0,24,36,66,126,66,66,0");
    EXPECT_EQ(field->toPlainText(), "0,24,36,66,126,66,66,0");
    // The alignment value can also hold vertical flags, so the mask keeps only the horizontal part
    // for the comparison.
    EXPECT_EQ(field->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(field->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(field->frameShadow(), QFrame::Sunken);
    EXPECT_NE(field->frameShape(), QFrame::NoFrame);
    EXPECT_FALSE(field->acceptDrops());
    // In a scroll area the viewport is a widget of its own with its own drop setting, so both have
    // to refuse drops.
    EXPECT_FALSE(field->viewport()->acceptDrops());
    // Replaced, not appended.
    platform->setControlText(DataFieldGadget, "1,2");
    EXPECT_EQ(field->toPlainText(), "1,2");
    // What the user typed is replaced by the next editor redraw, even when the glyph is the same.
    editor->refreshCharset();
    EXPECT_EQ(field->toPlainText(), "0,0,0,0,0,0,0,0");
    field->setFocus();
    QTest::keyClicks(field, "typed");
    // This guard makes sure the typing changed the field; otherwise the check after the refresh
    // would prove nothing.
    ASSERT_NE(field->toPlainText(), "0,0,0,0,0,0,0,0");
    editor->refreshCharset();
    EXPECT_EQ(field->toPlainText(), "0,0,0,0,0,0,0,0");
    // The labels take the 8-bit texts too.
    platform->setControlText(RangeBeginLabelGadget, "BeginRange:128:\x80");
    // Byte 0x80 must come out as the euro sign, as in Windows-1252, and not as the control
    // character U+0080.
    EXPECT_EQ(widget<QLabel>("RangeBeginLabel")->text(), QString("BeginRange:128:") + QChar(0x20AC));
}

// Any eight row bytes fit the field's two visible lines: the widest text,
// and one that the toolkit's default font wrapped onto a third line.
TEST_F(WidgetTest, DataFieldShowsAnyEightValuesInsideItsTwoLines)
{
    start();
    auto* field = widget<QTextEdit>("DataField");
    ASSERT_TRUE(field);
    // Wrapping depends on the field's width, so the results below mean something only at this
    // size.
    ASSERT_EQ(field->size(), QSize(128, 40));
    // Digits share one width, so the digit counts of the eight values decide
    // the layout: every one of the 3^8 patterns, and the two texts above.
    std::vector<std::string> texts = {"255,255,255,255,255,255,255,255", "0,118,73,73,73,73,73,0"};
    // The pattern is read as eight base-3 digits, lowest first, where 0, 1 and 2 stand for "2",
    // "25" and "255". Pattern 5 thus gives 255,25,2,2,2,2,2,2.
    for (int pattern = 0; pattern < 6561; ++pattern) {
        std::string text;
        for (int v = 0, rest = pattern; v < 8; ++v, rest /= 3)
            text += (v ? "," : "") + std::string("255").substr(0, 1 + rest % 3);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        platform->setControlText(DataFieldGadget, text);
        QTextDocument* document = field->document();
        // Line positions are in document coordinates, and they match the viewport's only while the
        // field is not scrolled. The scroll bar check at the end of the loop covers that
        // condition.
        const QRectF visible(QPointF(0, 0), QSizeF(field->viewport()->size()));
        int lines = 0;
        // Lines are counted across all text blocks, so a text split into several paragraphs could
        // not slip past the limit of two.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            QTextLayout* layout = block.layout();
            ASSERT_TRUE(layout);
            for (int i = 0; i < layout->lineCount(); ++i, ++lines) {
                const QTextLine line = layout->lineAt(i);
                // In a right-aligned line the spare width lies on the left, so the box starts
                // after it. With a line width of 120 and 100 of text, the box begins 20 to the
                // right of line.x().
                const QRectF box(layout->position() + QPointF(line.x() + line.width() - line.naturalTextWidth(), line.y()),
                                 QSizeF(line.naturalTextWidth(), line.height()));
                EXPECT_TRUE(visible.contains(box)) << text << ": line '" << block.text().mid(line.textStart(), line.textLength()).toStdString() << "' " << i << " at " << box.x() << "," << box.y() << " "
                                                   << box.width() << "x" << box.height() << " outside "
                                                   << visible.width() << "x" << visible.height();
            }
        }
        EXPECT_LE(lines, 2) << text;
        EXPECT_EQ(field->verticalScrollBar()->value(), 0) << text;
    }
}

// A change made by the program must reach the editor's state without an event, while a change made
// by the user must do both.
TEST_F(WidgetTest, TrackBarsMirrorEveryValueButReportOnlyUserMoves)
{
    start();
    auto* begin = widget<QSlider>("RangeBeginTrackBar");
    auto* end = widget<QSlider>("RangeEndTrackBar");

    // The state takes the new value although no event is recorded, so mirroring does not rely on
    // the event sink.
    platform->setTrackBarPosition(RangeBeginTrackBarGadget, 77);
    EXPECT_EQ(begin->value(), 77);
    EXPECT_EQ(editor->state().rangeBegin, 77);
    EXPECT_TRUE(events.empty());

    // Keyboard and mouse moves of the thumb: every step reports.
    begin->setFocus();
    // Two single steps lead from 77 to 79, and each must give its own event, not one for the final
    // value.
    QTest::keyClick(begin, Qt::Key_Right);
    QTest::keyClick(begin, Qt::Key_Right);
    EXPECT_EQ(editor->state().rangeBegin, 79);
    EXPECT_EQ(types(RangeBeginTrackBarGadget).size(), 2u);

    end->setFocus();
    // End jumps from 0 to 255 in one change, so one event is expected and not one per value
    // passed.
    QTest::keyClick(end, Qt::Key_End);
    EXPECT_EQ(editor->state().rangeEnd, 255);
    EXPECT_EQ(types(RangeEndTrackBarGadget).size(), 1u);
    // The count for the first bar is still two, which shows that moving one bar does not report
    // for the other.
    EXPECT_EQ(controlEvents(RangeBeginTrackBarGadget).size(), 2u);
}

TEST_F(WidgetTest, CheckBoxMirrorsItsStateAndButtonsReportTheirGadgets)
{
    start();
    auto* check = widget<QCheckBox>("RangeCheckBox");
    QTest::mouseClick(check, Qt::LeftButton, {}, check->rect().center());
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(editor->state().rangeEnabled);
    check->setChecked(false);  // also a change made by the program is mirrored
    EXPECT_FALSE(editor->state().rangeEnabled);
    // One event comes from the click and one from setChecked(). Unlike the track bars, the check
    // box also reports a change made by the program.
    EXPECT_EQ(types(RangeCheckBoxGadget).size(), 2u);

    const std::pair<const char*, int> buttons[] = {
        {"ShiftLeftButton", 9}, {"ShiftUpButton", 11}, {"ShiftDownButton", 12}, {"ShiftRightButton", 10}};
    for (const auto& [name, gadget] : buttons) {
        // Clearing for each button ties the single event below to this click alone. The expected
        // numbers follow the buttons' names, so 10 comes last.
        events.clear();
        auto* button = widget<QPushButton>(name);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ASSERT_EQ(events.size(), 1u) << name;
        EXPECT_EQ(events[0].kind, EditorEvent::Kind::Control);
        EXPECT_EQ(events[0].target, gadget) << name;
    }
}

// The test paints marks straight into the renderer's canvases, announces them with canvasUpdated()
// and reads them back from a grab of the widget.
TEST_F(WidgetTest, CanvasesShowTheirPicturesOneToOne)
{
    start();
    Renderer& r = editor->renderer();
    r.overviewCanvas.fill(0, 0, 256, 256, {0, 0, 0});
    r.overviewCanvas.setPixel(0, 0, {255, 0, 0});
    r.overviewCanvas.setPixel(255, 255, {0, 0, 255});
    r.overviewCanvas.setPixel(17, 3, {1, 2, 3});
    platform->canvasUpdated(OverviewCanvasGadget);
    const QImage shown = widget("OverviewCanvas")->grab().toImage();
    // The grab includes the 2-pixel frame, so picture pixel (x, y) appears at (x + 2, y + 2):
    // (255, 255) is found at (257, 257) and (17, 3) at (19, 5).
    EXPECT_EQ(shown.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(257, 257), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(19, 5), qRgb(1, 2, 3));
    // This is picture pixel (1, 0), right beside the red one; it must stay black, which scaling or
    // smoothing would spoil.
    EXPECT_EQ(shown.pixel(3, 2), qRgb(0, 0, 0));

    r.editorCanvas.fill(0, 0, 128, 128, {10, 20, 30});
    r.editorCanvas.setPixel(127, 0, {200, 100, 50});
    platform->canvasUpdated(EditorCanvasGadget);
    const QImage editorShown = widget("EditorCanvas")->grab().toImage();
    // This canvas has no frame, so picture and widget coordinates are the same.
    EXPECT_EQ(editorShown.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(editorShown.pixel(127, 0), qRgb(200, 100, 50));
}

TEST_F(WidgetTest, MapCanvasResizeFitsTheWindowInPlaceAndShowHideWork)
{
    start();
    MapWindow* map = platform->mapWindow();
    const QPoint before = map->pos();
    // The arguments are pixels, not cells: 32 by 24 cells of 16 pixels make 512 by 384.
    platform->resizeMapCanvas(32 * 16, 24 * 16);
    EXPECT_EQ(widget("MapCanvas")->geometry(), QRect(0, 0, 512, 384));
    EXPECT_EQ(map->size(), QSize(512, 384));
    EXPECT_EQ(map->minimumSize(), map->maximumSize());
    EXPECT_EQ(map->pos(), before);

    platform->showMapWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(map));
    // The close box only asks; the editor hides the window.
    map->close();
    EXPECT_FALSE(map->isVisible());
    // Showing the map must not have left an event of its own, since the close request has to be
    // the only one recorded.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EditorEvent::Kind::Close);
    EXPECT_EQ(events[0].target, MapWindowNumber);
    // Closing the map leaves the editor running, in contrast to closing the main window.
    EXPECT_TRUE(editor->running());
}

TEST_F(WidgetTest, ClosingTheMainWindowEndsTheEditor)
{
    start();
    platform->mainWindow()->close();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EditorEvent::Kind::Close);
    EXPECT_EQ(events[0].target, MainWindowNumber);
    // The same kind of event as for the map window ends the session here, because the target is
    // the main window's number. The editor stops and the platform is asked to quit.
    EXPECT_FALSE(editor->running());
    EXPECT_TRUE(platform->quitRequested());
}

TEST(EightBitText, UsesWindows1252ForTheC1RangeAndLatin1Elsewhere)
{
    // The cases include both ends of the range 0x80 to 0x9F and its neighbours 0x7F and 0xA0. Byte
    // 0x81 has no character in Windows-1252 and keeps its own value.
    const std::pair<unsigned char, char16_t> cases[] = {
        {0x41, u'A'}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x99, 0x2122},
        {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xC8, 0x00C8}, {0xFF, 0x00FF}, {0x7F, 0x007F},
    };
    for (const auto& [byte, expected] : cases) {
        // Where char is signed, bytes from 0x80 up become negative, so the conversion must not use
        // them as plain numbers. The view has length one because c has no terminator.
        const char c = static_cast<char>(byte);
        const QString s = eightBitToQString(std::string_view(&c, 1));
        ASSERT_EQ(s.size(), 1) << int(byte);
        EXPECT_EQ(s[0].unicode(), expected) << int(byte);
    }
    // Both rules meet in one string: 0xC8 keeps its Latin-1 value while 0x80 becomes the euro
    // sign.
    EXPECT_EQ(eightBitToQString("Char \xC8\x80!"), QString::fromUtf16(u"Char \u00C8\u20AC!"));
    // The view is five bytes long, but the text ends at the zero byte inside it, so "cd" is
    // dropped.
    EXPECT_EQ(eightBitToQString(std::string_view("ab\0cd", 5)), "ab");
}

}  // namespace
}  // namespace tilvero::testing

namespace tilvero::testing {

// The commands are handed straight to the editor, so the whole path from command to window size is
// covered, not just resizeMapCanvas().
TEST_F(WidgetTest, EachMapSizeCommandShowsTheMapWindowAtSixteenPixelsPerCell)
{
    start();
    struct Size {
        int command, width, height;
    };
    // 32 by 24 stands at both ends of the list, so the window must also shrink back after the
    // larger sizes.
    const Size sizes[] = {{CmdMapSize32x24, 32, 24}, {CmdMapSize40x24, 40, 24}, {CmdMapSize40x25, 40, 25},
                          {CmdMapSize80x50, 80, 50}, {CmdMapSize64x30, 64, 30}, {CmdMapSize32x24, 32, 24}};
    MapWindow* map = platform->mapWindow();
    // The position is taken before the first showing, so neither that showing nor a later resize
    // may move the window.
    const QPoint position = map->pos();
    for (const Size& s : sizes) {
        editor->handleEvent(EditorEvent::menu(s.command));
        EXPECT_TRUE(map->isVisible()) << s.width << "x" << s.height;
        // For 80 by 50 cells this gives 1280 by 800 pixels, and the canvas must fill the window
        // exactly.
        EXPECT_EQ(map->size(), QSize(16 * s.width, 16 * s.height));
        EXPECT_EQ(widget("MapCanvas")->geometry(), QRect(0, 0, 16 * s.width, 16 * s.height));
        EXPECT_EQ(map->pos(), position);
        // Closing hides it; the next size command brings it back.
        editor->handleEvent(EditorEvent::close(MapWindowNumber));
        EXPECT_FALSE(map->isVisible());
    }
}

}  // namespace tilvero::testing
