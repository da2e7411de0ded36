// File drops, the clipboard adapter, the modal dialogs (with nothing left in
// the user's config directory) and the Escape key.
#include <QClipboard>
#include <QColorDialog>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QComboBox>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QAbstractItemView>
#include <QLineEdit>
#include <filesystem>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert/formats.h"
#include "core/charset_picture.h"
#include "tests/widget/widget_fixture.h"
#include "ui/commands.h"
#include "ui/qt/dialogs.h"
#include "ui/qt/escape_filter.h"
#include "ui/qt/qt_clipboard.h"

namespace tilvero::testing {
namespace {

// Puts an answer into the requester's name field and presses Return there,
// as a user does. (QFileDialog::selectFile leaves the field alone once it
// has the keyboard focus, which an open requester gives it at some moment
// after it is shown.)
void answer(QFileDialog* d, const QString& text)
{
    // fileNameEdit is the object name that Qt's own widget dialog gives its name field, so this
    // finds nothing in a native requester. ASSERT_NE leaves only this helper when it fails, not
    // the test that called it.
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
    // Return asks the dialog to accept, but it doesn't have to close:
    // OpenRequesterKeepsAskingUntilTheDirectoryExists answers the same dialog four times and
    // expects the first three to leave it open.
    QTest::keyClick(edit, Qt::Key_Return);
}

// With no bytes given this makes an empty file, enough where only the name matters. The QFile
// closes when the function returns, so the caller can load the complete file at once.
void writeFile(const QString& path, const QByteArray& bytes = {})
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// What the target replied to the two events. The drop's reply is kept apart from the enter's
// because a source acts on the final action, whatever was promised on entering.
struct DropResult {
    bool enterAccepted;
    bool dropAccepted;
    Qt::DropAction action;
};

// The drop's answer, then the handling of its files, which follows from the
// event loop.
DropResult dropOn(QWidget* target, const QMimeData& mime, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
{
    const QPointF at(20, 20);
    // The enter has to come first: QApplication passes a drop on to the widget that accepted the
    // drag before it. A refused enter therefore leaves the drop unaccepted as well, since drop
    // events start out ignored.
    QDragEnterEvent enter(at.toPoint(), actions, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, actions, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The canvas only queues the handling of the files as a call to itself. Delivering just the
    // target's queued calls finishes that work before dropOn returns, so callers can look at the
    // recorded events and the editor's state straight away.
    QCoreApplication::sendPostedEvents(target, QEvent::MetaCall);
    return {enter.isAccepted(), drop.isAccepted(), drop.dropAction()};
}

// Writes bytes under a name given as bytes, whatever their encoding.
void writeRawFile(const std::string& path, const std::string& bytes)
{
    // The plain system call takes the name as bytes. Going through QString would replace bytes
    // that are not UTF-8, and the file would get another name on disk.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::string readRawFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, not a failure, so a caller that compares
    // sizes sees 0 for a save that never happened.
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY);
    char buffer[4096];
    // Testing fd inside the condition skips the loop when the open failed. Otherwise it reads
    // until the end or an error: 196662 bytes, for example, come as 48 full buffers and a last
    // piece of 54.
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    if (fd >= 0)
        ::close(fd);
    return bytes;
}

std::string bytesOf(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A temporary directory removed by bytes: QTemporaryDir cannot name entries
// that are not UTF-8.
struct ScratchDir : QTemporaryDir {
    // This body runs before the base class's destructor, so the tree is already gone when
    // QTemporaryDir tries to remove it in its own way. The error_code overload keeps a failed
    // removal from throwing out of a destructor.
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(bytesOf(path()), ignored);
    }
};

// Picks the file drops out of everything recorded, in the order they arrived. They are copies, so
// the result outlives a later events.clear().
std::vector<EditorEvent> drops(const std::vector<EditorEvent>& events)
{
    std::vector<EditorEvent> out;
    for (const EditorEvent& e : events)
        if (e.kind == EditorEvent::Kind::FileDrop)
            out.push_back(e);
    return out;
}

TEST_F(WidgetTest, TwoFilesDroppedOnTheOverviewArriveAsOneJoinedDrop)
{
    start();
    QTemporaryDir dir;
    // The space in the second name makes sure that a blank inside a path is not mistaken for the
    // break between two paths; that is the newline.
    const QString a = dir.filePath("first.fnt"), b = dir.filePath("second one.fnt");
    for (const QString& path : {a, b})
        writeFile(path, QByteArray(8, '\x55'));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});

    const DropResult r = dropOn(widget("OverviewCanvas"), mime);
    EXPECT_TRUE(r.enterAccepted);
    EXPECT_TRUE(r.dropAccepted);
    // Both copy and move were offered. The answer must be copy, because a source that is told
    // "move" may delete its files afterwards.
    EXPECT_EQ(r.action, Qt::CopyAction);
    const auto d = drops(events);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].target, OverviewCanvasGadget);
    const std::string joined = (QFile::encodeName(a) + '\n' + QFile::encodeName(b)).toStdString();
    EXPECT_EQ(d[0].paths, joined);
    // The joined text names no file: the load says so with both paths.
    EXPECT_EQ(boxes, (std::vector<Box>{{"No file", QString::fromStdString(joined)}}));
}

// Each case puts a file on disk under exact bytes, drops a URL for it and expects those same bytes
// in the event. The load then proves that the path really opens the file.
TEST_F(WidgetTest, DroppedNamesKeepTheirBytesWhateverTheirEncoding)
{
    start();
    ScratchDir dir;
    const std::string folder = bytesOf(dir.path()) + "/";
    struct Case {
        const char* what;
        std::string name;     // the file's name on disk
        QUrl url;
    };
    // The folder part is percent-encoded once and reused, so the hand-written %E9 and %FF can be
    // appended and the whole remains a valid URL.
    const QByteArray encodedFolder = QUrl::fromLocalFile(dir.path()).toEncoded();
    const Case cases[] = {
        // As X11 hands a file manager's text/uri-list to Qt, and as a Qt program builds it.
        {"Latin-1 from a uri-list", "\xE9\xFF-latin1.fnt", QUrl(QString::fromLatin1(encodedFolder + "/%E9%FF-latin1.fnt"))},
        {"Latin-1 encoded", "lat\xE9.fnt", QUrl::fromEncoded(encodedFolder + "/lat%E9.fnt")},
        {"UTF-8", "\xC3\xA9-\xC3\xBC.fnt", QUrl::fromLocalFile(dir.path() + QString::fromUtf8("/\xC3\xA9-\xC3\xBC.fnt"))},
        {"percent sign and space", "100% sure.fnt", QUrl::fromLocalFile(dir.path() + "/100% sure.fnt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        boxes.clear();
        // The glyph's byte is the length of the name: 13, 8, 9 and 13 for the four cases.
        // Neighbouring cases differ, so a charset left over from the case before cannot pass for a
        // successful load.
        const std::string glyph(8, static_cast<char>(c.name.size()));
        writeRawFile(folder + c.name, glyph);
        QMimeData mime;
        mime.setUrls({c.url});

        EXPECT_TRUE(dropOn(widget("OverviewCanvas"), mime).dropAccepted);

        const auto d = drops(events);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].paths, folder + c.name);
        EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
        EXPECT_EQ(std::string(editor->state().charset.begin(), editor->state().charset.begin() + 8), glyph);
    }
}

// A drop can be refused for three reasons here: move is the only action offered, the data holds no
// local file, or the widget takes no drops at all. A path given as plain text counts as no file.
TEST_F(WidgetTest, OnlyLocalFilesOfferedForCopyDropOnTheTwoCanvases)
{
    start();
    QTemporaryDir dir;
    const QString file = dir.filePath("map.map");
    writeFile(file);
    QMimeData local;
    local.setUrls({QUrl::fromLocalFile(file)});
    QMimeData remote;
    remote.setUrls({QUrl("https://example.org/font.fnt")});
    QMimeData text;
    text.setText(file);

    struct Case {
        const char* target;
        const QMimeData* mime;
        Qt::DropActions actions;
        bool accepted;
    };
    const Case cases[] = {
        {"MapCanvas", &local, Qt::CopyAction, true},
        {"OverviewCanvas", &local, Qt::MoveAction, false},
        {"OverviewCanvas", &remote, Qt::CopyAction, false},
        {"OverviewCanvas", &text, Qt::CopyAction, false},
        {"EditorCanvas", &local, Qt::CopyAction, false},
        {"DataField", &local, Qt::CopyAction, false},
        {"ShiftLeftButton", &local, Qt::CopyAction, false},
        {"RangeBeginTrackBar", &local, Qt::CopyAction, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        events.clear();
        QWidget* target = widget(c.target);
        // True for MapCanvas and OverviewCanvas only. The overview rows that expect a refusal
        // still have acceptDrops() set, so there it is the content or the action that is turned
        // down, not the widget.
        EXPECT_EQ(target->acceptDrops(), std::string(c.target).find("Canvas") != std::string::npos &&
                                             std::string(c.target) != "EditorCanvas");
        const DropResult r = dropOn(target, *c.mime, c.actions);
        EXPECT_EQ(r.dropAccepted, c.accepted);
        EXPECT_EQ(drops(events).size(), c.accepted ? 1u : 0u);
    }
}

// The test compares the screen twice: with a drawing made from the editor's state, which shows
// that the window follows the state, and with the dropped picture, which shows that the import
// lost nothing.
TEST_F(WidgetTest, APictureDroppedOnTheMapWindowIsShownThereAndUndoneByItsKey)
{
    start();
    editor->handleEvent(EditorEvent::menu(CmdMapSize40x24));
    MapWindow* map = platform->mapWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(map));
    QWidget* canvas = widget("MapCanvas");
    // Taken before the drop, to be compared pixel by pixel after the undo. 40 x 24 cells of 16
    // pixels make the 640 x 384 checked next.
    const QImage before = canvas->grab().toImage();
    ASSERT_EQ(before.size(), QSize(640, 384));

    // A C64 screen, 40 x 25 cells at twice the machine's pixels.
    CharsetBuffer glyphs{};
    // Spreads varied bit patterns over the glyphs. For i = 1, 7919 >> 3 is 989, of which the low
    // eight bits, 221, are kept.
    for (int i = 0; i < kCharsetBytes; ++i)
        glyphs[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
    std::vector<std::uint8_t> codes(1000);
    // 37 and 200 share no factor, so every run of 200 cells uses each code from 0 to 199 once, and
    // the 1000 cells go through them five times. The picture thus never needs more than 200
    // different glyphs.
    for (std::size_t k = 0; k < codes.size(); ++k)
        codes[k] = static_cast<std::uint8_t>((k * 37) % 200);
    const RgbImage picture = drawMapPicture(glyphs, codes, 40, 25, false, {}, 2);
    QTemporaryDir dir;
    const QString file = dir.filePath("screen.png");
    const convert::Bytes png = convert::encodePng(picture);
    writeFile(file, QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    ASSERT_TRUE(dropOn(canvas, mime).dropAccepted);
    // dropOn has delivered only the canvas's own queued calls; this runs whatever else is waiting
    // before the sizes are read.
    QCoreApplication::processEvents();

    // The window is the picture's size, and shows it with each of its pixels
    // a 2 x 2 square (the picture's own scale found on reading) under the grid.
    EXPECT_EQ(canvas->size(), QSize(640, 400));
    // The window has to grow with its canvas, from 24 rows to 25, which is 16 pixels more in
    // height and none in width.
    EXPECT_EQ(map->size(), QSize(640, 400));
    // The codes are read back from the editor because the import may number the glyphs differently
    // from the codes the picture was drawn with. Only the drawn result has to agree.
    std::vector<std::uint8_t> imported;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 40; ++x)
            imported.push_back(static_cast<std::uint8_t>(mapCell(editor->state(), x, y)));
    const RgbImage expected = drawMapPicture(editor->state().charset, imported, 40, 25, true, {}, 2);
    const QImage shown = canvas->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(640, 400));
    int differ = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const Rgb c = expected.pixel(x, y);
            // Differences are counted and checked once after the loops, so a broken drawing gives
            // one number instead of up to 256000 failure messages.
            differ += shown.pixel(x, y) != qRgb(c.r, c.g, c.b);
        }
    EXPECT_EQ(differ, 0);
    // Off the grid's dots, every pixel is the dropped picture's own.
    int off = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const Rgb c = picture.pixel(x, y);
            // Leaves out the first pixel column and row of every 16 x 16 cell, where the grid's
            // dots lie, and compares the other 15 x 15 pixels with the picture, which was drawn
            // without a grid.
            off += x % 16 != 0 && y % 16 != 0 && shown.pixel(x, y) != qRgb(c.r, c.g, c.b);
        }
    EXPECT_EQ(off, 0);

    // Undo has to bring back the map's size as well as its cells and glyphs, or the grabbed image
    // could not equal the earlier one. Redo must then give the imported screen again, pixel for
    // pixel.
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(canvas->size(), QSize(640, 384));
    EXPECT_EQ(canvas->grab().toImage(), before);
    QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(canvas->grab().toImage(), shown);
}

// The adapter shares the system clipboard with other formats. Setting new contents there replaces
// everything at once, so setData has to carry over what was already present, which the kept text
// checks.
TEST(QtClipboardAdapter, GlyphGoesBesideOtherFormatsAndReplacesAnEarlierOne)
{
    QtClipboard clip;
    const std::uint32_t id = clip.registerFormat("tilvero");
    EXPECT_NE(id, 0u);
    // Registering a name again gives the same number, so a caller need not remember whether it has
    // done so before. Zero is the answer for an empty name and never a usable format.
    EXPECT_EQ(clip.registerFormat("tilvero"), id);
    EXPECT_EQ(clip.mimeType(id), "tilvero");
    EXPECT_EQ(clip.registerFormat(""), 0u);
    EXPECT_TRUE(clip.open());

    QClipboard* system = QGuiApplication::clipboard();
    system->setText("kept text");
    const std::vector<std::uint8_t> first = {0, 24, 36, 66, 126, 66, 66, 0};
    clip.setData(id, first);
    EXPECT_EQ(system->text(), "kept text");
    EXPECT_EQ(clip.data(id), first);
    // The same eight values in hexadecimal: 24 is 0x18, 126 is 0x7e. The length must be given,
    // since the first byte is zero and a plain C string would end there.
    EXPECT_EQ(system->mimeData()->data("tilvero"), QByteArray("\x00\x18\x24\x42\x7e\x42\x42\x00", 8));

    const std::vector<std::uint8_t> second = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // any size is carried as is
    clip.setData(id, second);
    EXPECT_EQ(clip.data(id), second);
    EXPECT_EQ(system->text(), "kept text");

    // The X11 protocol's own targets are not copied as data.
    auto* withTargets = new QMimeData;
    withTargets->setData("TARGETS", "x");
    withTargets->setData("TIMESTAMP", "y");
    withTargets->setData("application/x-other", "z");
    // The clipboard takes ownership of the object here, so the test must not delete it.
    system->setMimeData(withTargets);
    clip.setData(id, first);
    const QStringList formats = system->mimeData()->formats();
    EXPECT_FALSE(formats.contains("TARGETS"));
    EXPECT_FALSE(formats.contains("TIMESTAMP"));
    EXPECT_EQ(system->mimeData()->data("application/x-other"), "z");

    system->clear();
    // Nothing on the clipboard and a number that was never registered both give no value, which
    // keeps them apart from data that is present but empty.
    EXPECT_EQ(clip.data(id), std::nullopt);
    EXPECT_EQ(clip.data(99), std::nullopt);
    clip.close();
}

TEST(FileRequesterFilters, PatternListsBecomeLabelledFilters)
{
    // Labels and patterns alternate between the bars, and each pattern is added in parentheses
    // after its label. The doubled parentheses are wanted: Qt reads the last pair as the filter
    // and, with details hidden, shows the rest, "Font (*.fnt)".
    EXPECT_EQ(nameFiltersFor("Font (*.fnt)|*.fnt|Character map (*.map)|*.map"),
              (QStringList{"Font (*.fnt) (*.fnt)", "Character map (*.map) (*.map)"}));
    // A list without a bar is both label and pattern: ".bmp" gets a star in front to filter
    // "*.bmp".
    EXPECT_EQ(nameFiltersFor(".bmp"), QStringList{".bmp (*.bmp)"});
    // Semicolons between patterns become spaces, which is how Qt separates them within one filter.
    EXPECT_EQ(nameFiltersFor("Both|*.fnt;*.map"), QStringList{"Both (*.fnt *.map)"});
    // The cut is after the last slash or backslash, and the directory keeps that separator. A path
    // that ends in one proposes no name, and a text without any is all name.
    EXPECT_EQ(splitDefaultPath("/work/dir/charmap.map"), std::pair(QString("/work/dir/"), QString("charmap.map")));
    EXPECT_EQ(splitDefaultPath("/work/dir/"), std::pair(QString("/work/dir/"), QString()));
    EXPECT_EQ(splitDefaultPath("C:\\fonts\\a.fnt"), std::pair(QString("C:\\fonts\\"), QString("a.fnt")));
    EXPECT_EQ(splitDefaultPath("name"), std::pair(QString(), QString("name")));
}

// The filter as the requester's list shows it to the user. (What
// selectedNameFilter() answers with the details hidden differs between Qt
// releases: the label alone in 6.4, the whole filter in 6.8.)
QString shownFilter(QFileDialog* dialog)
{
    const auto* list = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    // When the list is not found, the returned text equals no filter the tests expect, so the
    // comparison fails and its message tells why.
    return list ? list->currentText() : QStringLiteral("<no filter list>");
}

TEST_F(WidgetTest, FileRequestersSplitTheDefaultAndReturnPathAndPattern)
{
    start();
    QTemporaryDir dir;
    const QString existing = dir.filePath("exists.bmp");
    writeFile(existing);

    // Open: directory and proposed name from the default; a name that does not exist is accepted.
    QString title, proposed;
    QStringList filters, shownFilters;
    // The requester blocks in its own event loop until it is answered, so the callback has to be
    // set up before the call. It fills the captured variables while the dialog is open, and they
    // are checked after it has closed.
    whenModal<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        filters = d->nameFilters();
        proposed = d->selectedFiles().value(0);
        EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(shownFilter(d), "Font (*.fnt)");  // shown as its label
        // Picks the second filter so that the pattern index, counted from 0, must come back as 1
        // and not as the default.
        d->selectNameFilter(filters.value(1));
        answer(d, dir.filePath("new.map"));
    });
    const std::string defaultPath = QFile::encodeName(dir.filePath("charmap.map")).toStdString();
    FileChoice choice = platform->openRequester({"Please choose file to load", defaultPath,
                                                 "Font (*.fnt)|*.fnt|Character map (*.map)|*.map"});
    EXPECT_EQ(title, "Please choose file to load");
    EXPECT_EQ(proposed, dir.filePath("charmap.map"));
    EXPECT_EQ(filters.size(), 2);
    EXPECT_EQ(choice.path, QFile::encodeName(dir.filePath("new.map")).toStdString());
    EXPECT_EQ(choice.patternIndex, 1);

    // Save: an existing file is taken without asking; the label-only list filters *.bmp.
    whenModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(d->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(d->testOption(QFileDialog::HideNameFilterDetails));
        EXPECT_EQ(d->nameFilters(), QStringList{".bmp (*.bmp)"});
        EXPECT_EQ(shownFilter(d), ".bmp");
        EXPECT_EQ(QDir(d->directory()).absolutePath(), QDir(dir.path()).absolutePath());
        answer(d, existing);
    });
    // The default ends in a slash, so it sets only the folder and proposes no file name.
    choice = platform->saveRequester({"Please choose file to save", QFile::encodeName(dir.path() + "/").toStdString(), ".bmp"});
    EXPECT_EQ(choice.path, QFile::encodeName(existing).toStdString());
    EXPECT_EQ(choice.patternIndex, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // no overwrite question

    whenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    choice = platform->saveRequester({"Please choose file to save", defaultPath, "Font (*.fnt)|*.fnt"});
    EXPECT_TRUE(choice.path.empty());

    // The dialogs' history went to a private place, not to the user's config directory.
    const QString privateDir = usePrivateDialogSettings();
    ASSERT_FALSE(privateDir.isEmpty());
    // Builds the settings under the name Qt's dialogs use for their own history, and checks that
    // the file now lies in the private directory.
    EXPECT_TRUE(QSettings(QSettings::UserScope, "QtProject").fileName().startsWith(privateDir));
    EXPECT_TRUE(QDir(configDirectoryForTests()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(WidgetTest, OpenRequesterKeepsAskingUntilTheDirectoryExists)
{
    start();
    QTemporaryDir dir;
    writeRawFile(bytesOf(dir.filePath("font.fnt")), std::string(8, '\x42'));
    const std::string before = bytesOf(dir.path()) + "/";
    editor->state().lastDirectory = before;
    std::vector<bool> openAfter;
    std::string directoryMeanwhile;
    whenModal<QFileDialog>([&](QFileDialog* d) {
        // Three ways for a directory to be missing: a folder absent at the root, a nested one
        // absent inside an existing folder, and a path that runs through font.fnt as if that file
        // were a folder.
        for (const QString& missing : {QString("/nonexistent_dir/x.fnt"), dir.filePath("no/such/x.fnt"),
                                       dir.filePath("font.fnt/x.fnt")}) {
            answer(d, missing);
            openAfter.push_back(QApplication::activeModalWidget() == d && d->isVisible());
        }
        // Read while the dialog is still open: refused answers must not have changed the
        // remembered directory. The next answer is valid, and without it the menu command would
        // never return.
        directoryMeanwhile = editor->state().lastDirectory;
        answer(d, dir.filePath("font.fnt"));
    });
    editor->handleEvent(EditorEvent::menu(CmdOpen));
    EXPECT_EQ(openAfter, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(directoryMeanwhile, before);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(editor->state().charset[0], 0x42);
    EXPECT_EQ(editor->state().lastDirectory, before);

    // A missing file in a directory that exists is an answer: the load reports it.
    whenModal<QFileDialog>([&](QFileDialog* d) { answer(d, dir.filePath("absent.fnt")); });
    editor->handleEvent(EditorEvent::menu(CmdOpen));
    EXPECT_EQ(boxes, (std::vector<Box>{{"No file", dir.filePath("absent.fnt")}}));
}

// Qt shows every byte that is not UTF-8 as the same replacement character, so two different files
// can look alike in the requester. The test checks that loads and saves still reach the right one.
TEST_F(WidgetTest, RequesterAnswersNameTheFilesOnDiskWhateverTheirEncoding)
{
    start();
    ScratchDir dir;
    const std::string base = bytesOf(dir.path()) + "/";
    // Latin-1 names in a UTF-8 folder, typed as the editor's messages show them.
    writeRawFile(base + "lat\xE9.fnt", std::string(8, '\x18'));
    writeRawFile(base + "lat\xFF.fnt", std::string(8, '\x7E'));
    editor->state().lastDirectory = base;
    // The doubled backslash makes the typed text a literal \xFF, four characters standing for one
    // byte. The first byte of the loaded charset, 0x7E or 0x18, tells which of the two files was
    // opened.
    for (const std::pair<const char*, int>& c : {std::pair("lat\\xFF.fnt", 0x7E), std::pair("lat\\xE9.fnt", 0x18)}) {
        whenModal<QFileDialog>([&](QFileDialog* d) { answer(d, c.first); });
        editor->handleEvent(EditorEvent::menu(CmdOpen));
        EXPECT_TRUE(boxes.empty()) << c.first;
        EXPECT_EQ(editor->state().charset[0], c.second) << c.first;
    }

    // Started in a folder whose name is Latin-1: saves land in it.
    const std::string latin = base + "caf\xE9";
    ASSERT_EQ(::mkdir(latin.c_str(), 0755), 0);
    writeRawFile(latin + "/font.fnt", std::string(8, '\x66'));
    // Once decoded, this name and the folder's are the same text, so a requester that looked for
    // its folder by the shown name could end up at this file.
    writeRawFile(base + "caf\xFF", "");  // a file listed alike beside it
    initEditorState(editor->state(), latin);
    struct Case {
        int command;
        QString typed;  // empty: the proposed name
        std::string saved;
        std::size_t size;
    };
    // The names are typed without an extension and saved with one: "x" becomes x.fnt and "pic"
    // becomes pic.bmp. The empty name takes what the requester proposes, charmap.map.
    for (const Case& c : {Case{CmdSaveFont2048, "x", latin + "/x.fnt", 2048}, Case{CmdSaveMap, "", latin + "/charmap.map", 960},
                          Case{CmdSaveImage, "pic", latin + "/pic.bmp", 196662}}) {
        whenModal<QFileDialog>([&](QFileDialog* d) {
            // QFileDialog makes accept() protected, so it is called through QDialog, where it is
            // public. The call is virtual and still runs the file dialog's own checks.
            if (c.typed.isEmpty())
                static_cast<QDialog*>(d)->accept();
            else
                answer(d, c.typed);
        });
        editor->handleEvent(EditorEvent::menu(c.command));
        EXPECT_TRUE(boxes.empty()) << c.saved;
        EXPECT_EQ(readRawFile(c.saved).size(), c.size) << c.saved;
        EXPECT_EQ(editor->state().lastDirectory, latin + "/");
    }
    // The open requester, too, starts there, and lists what the folder holds.
    QStringList listed;
    whenModal<QFileDialog>([&](QFileDialog* d) {
        QTest::qWait(200);  // the listing arrives from Qt's file system thread
        const QAbstractItemModel* model = d->findChild<QAbstractItemView*>("listView")->model();
        const QModelIndex root = d->findChild<QAbstractItemView*>("listView")->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row)
            listed << model->index(row, 0, root).data().toString();
        answer(d, "font.fnt");
    });
    editor->handleEvent(EditorEvent::menu(CmdOpen));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(editor->state().charset[0], 0x66);
    // The order of the rows is not what is tested, so they are sorted first. The folder also holds
    // charmap.map and pic.bmp by now, which the font filter hides.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"font.fnt", "x.fnt"}));  // the font pattern is selected first
    // The link the requesters opened on has gone with them.
    EXPECT_TRUE(QDir(usePrivateDialogSettings()).entryList({"folder-*"}, QDir::AllEntries | QDir::System).isEmpty());
}

// chosenPathBytes gets the text Qt returned and the path the requester opened on, and has to find
// the bytes of the entry that was meant.
TEST(FileRequesterAnswers, NamesQtCannotShowBecomeTheirEntries)
{
    ScratchDir dir;
    const std::string base = bytesOf(dir.path()) + "/";
    ASSERT_EQ(::mkdir((base + "d\xE9").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((base + "d\xFF").c_str(), 0755), 0);
    writeRawFile(base + "d\xFF/f\xE9.fnt", "");
    // Does what Qt does to a name on its way to the user. The folders d\xE9 and d\xFF both come
    // out as the same text, which is the ambiguity the cases are about.
    const auto shown = [](const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); };
    struct Case {
        std::string answer;       // as bytes before Qt showed them
        std::string defaultPath;
        std::string expected;
    };
    // The default path settles a tie: without it the shown folder leads to d\xE9, and with d\xFF/
    // as the default the same text leads to d\xFF.
    const Case cases[] = {
        {base + "d\xE9/x.fnt", "", base + "d\xE9/x.fnt"},                  // the first alike
        {base + "d\xFF/x.fnt", base + "d\xFF/", base + "d\xFF/x.fnt"},      // the one the requester opened on
        {base + "d\xFF/f\xE9.fnt", base + "d\xFF/", base + "d\xFF/f\xE9.fnt"},
        {base + "new\xE9/x", "", QFile::encodeName(shown(base + "new\xE9/x")).toStdString()},  // nothing to find
        {base + "d\\xFF/f\\xE9.fnt", "", base + "d\xFF/f\xE9.fnt"},  // typed as the editor shows them
        {base + "d\\xE9\\xE9", "", base + "d\\xE9\\xE9"},         // an escape that names nothing stays
        {base + "plain \xC3\xA9.fnt", "", base + "plain \xC3\xA9.fnt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chosenPathBytes(shown(c.answer), c.defaultPath), c.expected) << c.answer;
}

TEST_F(WidgetTest, ColourChooserStartsBlackAndCancelGivesNothing)
{
    start();
    QColor preselected;
    // The colour preselected in the dialog is noted before it is changed; a check after accepting
    // would only see the red.
    whenModal<QColorDialog>([&](QColorDialog* d) {
        preselected = d->currentColor();
        d->setCurrentColor(QColor(255, 0, 0));
        static_cast<QDialog*>(d)->accept();
    });
    editor->handleEvent(EditorEvent::menu(CmdColorBit1));
    EXPECT_EQ(preselected, QColor(Qt::black));
    EXPECT_EQ(editor->state().colorBit1, (Rgb{255, 0, 0}));

    whenModal<QColorDialog>([](QColorDialog* d) { d->reject(); });
    EXPECT_EQ(platform->chooseColour(), std::nullopt);
    EXPECT_TRUE(QDir(configDirectoryForTests()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// For tests that need real QMessageBox windows. The others have their messages recorded in boxes,
// so no window opens and nothing has to be answered.
class RealBoxesTest : public WidgetTest {
protected:
    void SetUp() override
    {
        // Has to be set before start(), and as start() runs here, the tests of this class do not
        // call it themselves.
        recordBoxes = false;
        start();
    }
};

TEST_F(RealBoxesTest, MessageBoxesShowTheTextsAndEscapeOnlyClosesThem)
{
    QString title, text;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        // A box with OK alone still closes on Escape. The key belongs to the modal box, so the
        // editor must neither end nor regard Escape as held.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    platform->messageBox("Open File", "to big map:/tmp/x\xC8.map");
    EXPECT_EQ(title, "Open File");
    EXPECT_EQ(text, QString("to big map:/tmp/x") + QChar(0xC8) + ".map");
    EXPECT_TRUE(editor->running());
    EXPECT_FALSE(platform->escapeHeld());

    // The fixed part in the editor's 8-bit characters, the path in the system's
    // file-name encoding; a byte that is no character shows escaped.
    struct Shown {
        const char* text;
        std::string path;
        QString expected;
    };
    // In the third case C3 A9 is a complete character, but the second C3 has no byte to complete
    // it and is escaped. In the fourth, ED A0 80 and C0 AF have the form of UTF-8 but encode no
    // valid character, so all five bytes are escaped. A newline stays as it is.
    const Shown shown[] = {
        {"", "/tmp/\xC3\xA9-\xC3\xBC.fnt", QString::fromUtf8("/tmp/\xC3\xA9-\xC3\xBC.fnt")},
        {"File Error:", "/tmp/lat\xE9\xFF.fnt", "File Error:/tmp/lat\\xE9\\xFF.fnt"},
        {"to big map:", "/tmp/\xC3\xA9\xC3.map", QString::fromUtf8("to big map:/tmp/\xC3\xA9\\xC3.map")},
        {"unable to open:\xC8", "/tmp/\xED\xA0\x80\xC0\xAF.map", QString("unable to open:") + QChar(0xC8) +
                                                               "/tmp/\\xED\\xA0\\x80\\xC0\\xAF.map"},
        {"", "/a\nb", "/a\nb"},
    };
    for (const Shown& c : shown) {
        whenModal<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            box->accept();
        });
        platform->messageBox("No file", c.text, c.path);
        EXPECT_EQ(text, c.expected) << c.path;
    }

    for (const bool yes : {true, false}) {
        whenModal<QMessageBox>([yes](QMessageBox* box) {
            EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        EXPECT_EQ(platform->askYesNo("ZX font", "Do yo want to place at pos #32?"), yes);
    }
}

TEST_F(RealBoxesTest, DropIsAnsweredBeforeItsMessageBoxShows)
{
    QTemporaryDir dir;
    const std::string font = bytesOf(dir.filePath("font.fnt"));
    writeRawFile(font, std::string(8, '\x3C'));
    QMimeData missing, present;
    missing.setUrls({QUrl::fromLocalFile(dir.filePath("missing.fnt"))});
    present.setUrls({QUrl::fromLocalFile(dir.filePath("font.fnt"))});
    QWidget* overview = widget("OverviewCanvas");

    // Should the box come up inside the drop, this closes it and says so.
    Box shown;
    // dropping stays true until sendEvent has returned, so the callback can tell whether the box
    // opened inside the drop or later from the event loop.
    bool dropping = true, shownWhileDropping = false;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        shown = {box->windowTitle(), box->text()};
        shownWhileDropping = dropping;
        box->accept();
    });
    // The events are sent by hand because dropOn would also deliver the queued call, and the
    // moment between answer and handling could not be observed.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &missing, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(overview, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &missing, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(overview, &drop);
    dropping = false;
    // Answered while nothing has been shown or loaded yet.
    EXPECT_FALSE(shownWhileDropping);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(drops(events).empty());

    // A second drop arrives while the first is still waiting, so the order in which they are
    // handled can be checked as well.
    QDragEnterEvent enterAgain(QPoint(20, 20), Qt::CopyAction, &present, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(overview, &enterAgain);
    QDropEvent second(QPointF(20, 20), Qt::CopyAction, &present, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(overview, &second);
    EXPECT_TRUE(second.isAccepted());
    // Runs both waiting calls. The first opens a modal box with an event loop of its own, and the
    // second drop still has to come after it.
    QCoreApplication::sendPostedEvents(overview, QEvent::MetaCall);

    // Handled in the order they came: the box of the first, then the load of the second.
    EXPECT_EQ(shown, (Box{"No file", dir.filePath("missing.fnt")}));
    const auto d = drops(events);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].paths, bytesOf(dir.filePath("missing.fnt")));
    EXPECT_EQ(d[1].paths, font);
    EXPECT_EQ(editor->state().charset[0], 0x3C);
    EXPECT_EQ(editor->state().lastDirectory, bytesOf(dir.path()) + "/");
}

TEST_F(WidgetTest, EscapeDeliveredToEitherWindowEndsTheEditor)
{
    for (const char* target : {"OverviewCanvas", "RangeEndTrackBar", "DataField", "MapCanvas"}) {
        SCOPED_TRACE(target);
        // Escape ends the editor, so each target needs a fresh one. On the first pass nothing has
        // been started yet, and TearDown() has to cope with that.
        TearDown();
        start();
        if (std::string(target) == "MapCanvas") {
            platform->showMapWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(platform->mapWindow()));
        }
        QTest::keyPress(widget(target), Qt::Key_Escape);
        EXPECT_FALSE(editor->running());
        EXPECT_TRUE(platform->quitRequested());
        ASSERT_FALSE(events.empty());
        // Escape does not arrive as a key event of a widget but as an event of kind Other, which
        // lets the editor notice that the key is held.
        EXPECT_EQ(events.front().kind, EditorEvent::Kind::Other);
        // The key itself never reached a canvas handler.
        for (const EditorEvent& e : events)
            EXPECT_NE(e.type, EvKeyDown);
        // Lets the key go again, so that no target starts with Escape already down.
        QTest::keyRelease(widget(target), Qt::Key_Escape);
    }
}

TEST_F(WidgetTest, EscapeInsideTheMenuBarOnlyClosesItsMenu)
{
    start();
    QMenuBar* bar = platform->mainWindow()->menuBar();
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform->mainWindow()));
    QAction* charTitle = bar->actions().value(1);
    ASSERT_EQ(charTitle->text(), "Char");
    bar->setActiveAction(charTitle);  // opens the menu as a click on its title does
    QWidget* open = QApplication::activePopupWidget();
    ASSERT_NE(open, nullptr);
    QTest::keyClick(open, Qt::Key_Escape);  // closes the menu; the bar keeps the keyboard
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(editor->running());
    // Whether the menu bar still has the keyboard after its menu has closed can vary, so the
    // second Escape is sent only if it does. Sent to any other widget, it would end the editor.
    if (QWidget* focus = QApplication::focusWidget(); qobject_cast<QMenuBar*>(focus))
        QTest::keyClick(focus, Qt::Key_Escape);  // leaves the bar
    EXPECT_TRUE(editor->running());
    EXPECT_FALSE(platform->escapeHeld());
    // The counter-check: once the menu is closed, the same key on a canvas does end the editor.
    QTest::keyClick(widget("OverviewCanvas"), Qt::Key_Escape);
    EXPECT_FALSE(editor->running());
}

TEST(EscapeFilterState, FollowsPressAndRealReleaseOutsideModalDialogs)
{
    int wakes = 0;
    // The first function accepts any receiver, so only the press, the release and the modal state
    // decide. The test installs nothing: constructing the filter is enough for it to see events
    // sent to other objects.
    EscapeFilter filter([](QObject*) { return true; }, [&wakes] { ++wakes; });
    QWidget target;
    auto send = [&](QEvent::Type type, bool repeat) {
        QKeyEvent e(type, Qt::Key_Escape, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(&target, &e);
    };
    send(QEvent::KeyPress, false);
    EXPECT_TRUE(filter.held());
    EXPECT_EQ(wakes, 1);
    send(QEvent::KeyRelease, true);  // auto-repeat: still down
    send(QEvent::KeyPress, true);
    EXPECT_TRUE(filter.held());
    send(QEvent::KeyRelease, false);
    EXPECT_FALSE(filter.held());

    QDialog modal;
    modal.setModal(true);
    // Only a modal dialog that is visible counts as the application's active modal widget, so
    // setting the flag would not be enough.
    modal.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    send(QEvent::KeyPress, false);
    EXPECT_FALSE(filter.held());
    // Since the first press, the auto-repeat, the real release and this press inside the dialog
    // have together added only one more wake.
    EXPECT_EQ(wakes, 2);
    modal.hide();
}

}  // namespace
}  // namespace tilvero::testing
