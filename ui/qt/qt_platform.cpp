#include "ui/qt/qt_platform.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>
#include <QThread>
#include <QWindow>

#include "ui/commands.h"
#include "ui/qt/canvas_widget.h"
#include "ui/qt/data_field.h"
#include "ui/qt/dialogs.h"
#include "ui/qt/escape_filter.h"
#include "ui/qt/front_window.h"
#include "ui/qt/menus.h"
#include "ui/qt/cell_pen_dialog.h"
#include "ui/qt/palette_dialog.h"
#include "ui/qt/text.h"
#include "ui/qt/windows.h"
#include <algorithm>

namespace tilvero {
namespace {

// The object name lets findChild() reach the widget; the dynamic property carries the gadget
// number on the widget itself, so it can be read back without searching controls_.
void tagControl(QWidget* widget, int gadget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setProperty("gadget", gadget);
}

// The application icon at each size embedded for the windows (16 to 64
// pixels: title bars and task bars; the larger sizes come from the installed
// icon theme). Each file is named: a search of the resources with a name
// filter would load a regular expression engine, and Qt decodes each picture
// as it is added.
QIcon applicationIcon()
{
    QIcon icon;
    // The sizes are one comma-separated string. arg() fills both places of %1, so an entry of 16
    // looks for the picture under 16x16.
    for (const QString& size : QStringLiteral(TILVERO_APP_ICON_SIZES).split(u',')) {
        const int pixels = size.toInt();
        icon.addFile(QStringLiteral(":/app-icon/%1x%1/apps/" TILVERO_APP_ID ".png").arg(pixels), QSize(pixels, pixels));
    }
    return icon;
}

}  // namespace

QtPlatform::QtPlatform(QtPlatformOptions options) : options_(std::move(options))
{
    // Both callbacks capture this: the first tells the filter which objects are the editor's own,
    // the second sends a default-constructed event.
    escapeFilter_ = std::make_unique<EscapeFilter>([this](QObject* o) { return belongsToEditor(o); },
                                                   [this] { send(EditorEvent{}); });
}

QtPlatform::~QtPlatform()
{
    // The filter goes first because its callback reads both window pointers. The windows follow
    // here, not in the implicit member clean-up, so that their child widgets are deleted while
    // controls_ and the other members still exist. The map goes before the main window, whose
    // transient child it may be.
    escapeFilter_.reset();
    mapWindow_.reset();
    mainWindow_.reset();
}

void QtPlatform::send(const EditorEvent& event)
{
    // Calling an empty std::function would throw, so an event that comes before the sink is wired
    // is dropped.
    if (eventSink)
        eventSink(event);
}

void QtPlatform::setCanvasImages(const RgbImage* overview, const RgbImage* editor, const RgbImage* map)
{
    // The gadget numbers of the three canvases serve directly as indexes, so they must stay within
    // 0 to 2. Only pointers are kept: the images have to outlive their use here. A canvas built
    // later picks its image up in addCanvas(), so this may run before or after the controls exist.
    images_[OverviewCanvasGadget] = overview;
    images_[EditorCanvasGadget] = editor;
    images_[MapCanvasGadget] = map;
    for (int g : {OverviewCanvasGadget, EditorCanvasGadget, MapCanvasGadget})
        if (auto* canvas = qobject_cast<CanvasWidget*>(control(g))) {
            canvas->setImage(images_[g]);
            canvas->update();
        }
}

bool QtPlatform::belongsToEditor(QObject* object) const
{
    // A widget counts by its top-level window, so a control inside a dialog does not belong even
    // if the dialog's parent is the main window. A QWindow is compared with the native handles,
    // which are null until the native window has been created.
    const QWidget* windows[] = {mainWindow_.get(), mapWindow_.get()};
    if (const auto* widget = qobject_cast<QWidget*>(object)) {
        for (const QWidget* w : windows)
            if (w && widget->window() == w)
                return true;
    } else if (const auto* window = qobject_cast<QWindow*>(object)) {
        for (const QWidget* w : windows)
            if (w && w->windowHandle() == window)
                return true;
    }
    return false;
}

QWidget* QtPlatform::control(int gadget) const
{
    // The stored QPointer clears itself when its widget is deleted, so a destroyed control gives
    // null just like one that was never built.
    const auto it = controls_.find(gadget);
    return it == controls_.end() ? nullptr : it->second.data();
}

QMenu* QtPlatform::popup(int menu) const
{
    // Null also for a popup that createMenu() has not built yet, or that was deleted with its
    // parent window.
    if (menu == RangePopupNumber)
        return rangePopup_;
    if (menu == MapEditPopupNumber)
        return mapEditPopup_;
    return nullptr;
}

QAction* QtPlatform::mainMenuAction(int command) const
{
    // The map is filled when createMenu() builds the menu bar; before that every command gives
    // null. Commands that occur only in the popups are not in it.
    const auto it = mainActions_.find(command);
    return it == mainActions_.end() ? nullptr : it->second;
}

// Windows

bool QtPlatform::openMainWindow()
{
    mainWindow_ = std::make_unique<MainWindow>();
    // Decoded once the first frame is on the screen: the window system
    // takes an icon given later as well.
    mainWindow_->afterFirstFrame([this] {
        const QIcon icon = applicationIcon();
        mainWindow_->setWindowIcon(icon);
        if (mapWindow_)
            mapWindow_->setWindowIcon(icon);
    });
    mainWindow_->setCloseRequestSink([this] { send(EditorEvent::close(MainWindowNumber)); });
    addKeyCommands(mainWindow_.get(), KeyWindow::Main, [this](int command) { send(EditorEvent::menu(command)); });
    mainWindow_->centreOnScreen();
    // Shown as the event loop starts, with its controls and menu bar in
    // place: shown at once, it would be drawn only then all the same, after
    // the window system had made it taller for the menu bar.
    QMetaObject::invokeMethod(mainWindow_.get(), [this] { revealMainWindow(); }, Qt::QueuedConnection);
    return true;
}

void QtPlatform::revealMainWindow()
{
    // Reached from the queued call of openMainWindow() and from whatever needs the window sooner;
    // the first one wins. The flag is set before show(), so a call that comes in while the window
    // is being shown returns at once.
    if (!mainWindow_ || mainWindowRevealed_)
        return;
    mainWindowRevealed_ = true;
    mainWindow_->show();
    // Again with its frame, where the platform knows it at once; the map,
    // not shown yet, follows.
    mainWindow_->centreOnScreen();
    // Has to follow the centring above, because the map's place is worked out from the main
    // window's.
    if (mapWindow_ && !onWayland())
        placeMapWindow();
    // Showing the controls queued a repaint of each. Taken now, they are part
    // of the window's first frame; taken after it, they would draw it again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    mainWindow_->afterFirstFrame([this] { mainWindow_->activateWindow(); });
}

// Uses both windows unchecked, so callers make sure that they exist. With the main window placed
// at (100, 50) the map goes to (140, 90).
void QtPlatform::placeMapWindow() { mapWindow_->move(mainWindow_->placedAt() + QPoint(40, 40)); }

bool QtPlatform::openMapWindow()
{
    if (options_.mapWindowFails || !mainWindow_)
        return false;
    mapWindow_ = std::make_unique<MapWindow>();
    if (!mainWindow_->windowIcon().isNull())
        mapWindow_->setWindowIcon(mainWindow_->windowIcon());
    mapWindow_->setWindowTitle(QStringLiteral("Character map"));
    mapWindow_->setCloseRequestSink([this] { send(EditorEvent::close(MapWindowNumber)); });
    mapWindow_->setTypingSink([this](int key, const std::string& text) { send(EditorEvent::typing(key, text)); });
    addKeyCommands(mapWindow_.get(), KeyWindow::Map, [this](int command) { send(EditorEvent::menu(command)); });
    // Placed here and once more as the main window is first shown: 40 pixels
    // right of and below the main window's frame as start-up placed it (even
    // before the window manager has reported that frame); move() places the
    // map's frame.
    placeMapWindow();
    // A Wayland client cannot place its windows: as the main window's
    // transient child the map is kept over or beside it by the compositor.
    if (onWayland()) {
        mainWindow_->createWinId();
        mapWindow_->createWinId();
        if (QWindow* handle = mapWindow_->windowHandle())
            handle->setTransientParent(mainWindow_->windowHandle());
    }
    CanvasWidget* canvas =
        addCanvas(MapCanvasGadget, "MapCanvas", mapWindow_->clientArea(), {0, 0, 1280, 800}, false);
    canvas->acceptFileDrops(true);
    if (mapEditPopup_)
        mapEditPopup_->setParent(mapWindow_.get(), mapEditPopup_->windowFlags());
    return true;
}

void QtPlatform::setWindowTitle(int window, const std::string& text)
{
    // An unknown window number, or a window not opened yet, gives null and the title is dropped.
    QWidget* w = window == MainWindowNumber ? static_cast<QWidget*>(mainWindow_.get())
                                            : window == MapWindowNumber ? mapWindow_.get() : nullptr;
    if (w)
        w->setWindowTitle(eightBitToQString(text));
}

void QtPlatform::resizeMapCanvas(int width, int height)
{
    QWidget* canvas = control(MapCanvasGadget);
    if (!mapWindow_ || !canvas)
        return;
    // The canvas and the window's client area are set to the same size, so the window fits the
    // picture exactly.
    canvas->setGeometry(0, 0, width, height);
    mapWindow_->setClientSize({width, height});
}

void QtPlatform::showMapWindow()
{
    // The main window comes first, so that the map is raised over it and not covered when the main
    // window appears.
    revealMainWindow();
    if (!mapWindow_)
        return;
    mapWindow_->show();
    mapWindow_->raise();
    mapWindow_->activateWindow();
}

void QtPlatform::hideMapWindow()
{
    if (mapWindow_)
        mapWindow_->hide();
}

// Controls

CanvasWidget* QtPlatform::addCanvas(int gadget, const char* name, QWidget* parent, QRect geometry, bool sunken)
{
    // The Qt parent owns the canvas; controls_ only watches it.
    auto* canvas = new CanvasWidget(gadget, sunken ? CanvasWidget::Border::Sunken : CanvasWidget::Border::None, parent);
    tagControl(canvas, gadget, name);
    canvas->setGeometry(geometry);
    // Null if setCanvasImages() has not run yet; that call then hands the image over itself.
    canvas->setImage(images_[gadget]);
    canvas->setEventSink([this](const EditorEvent& e) { send(e); });
    canvas->show();
    controls_[gadget] = canvas;
    return canvas;
}

QLabel* QtPlatform::addLabel(int gadget, const char* name, QRect geometry, const char* text)
{
    auto* label = new QLabel(QString::fromLatin1(text), mainWindow_->clientArea());
    tagControl(label, gadget, name);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered
    // instead of shown as it is.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(geometry);
    label->show();
    controls_[gadget] = label;
    return label;
}

QSlider* QtPlatform::addTrackBar(int gadget, const char* name, QRect geometry)
{
    auto* slider = new QSlider(Qt::Horizontal, mainWindow_->clientArea());
    tagControl(slider, gadget, name);
    // Range and value are set before the signal is connected, so building the slider reports
    // nothing to the sinks.
    slider->setRange(0, 255);
    slider->setValue(0);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    slider->setGeometry(geometry);
    // valueSink hears of every change, the program's own included, and before the event goes out,
    // so the editor already has the new value when it handles the event. The event itself is held
    // back while setTrackBarPosition() is at work.
    QObject::connect(slider, &QSlider::valueChanged, slider, [this, gadget](int value) {
        if (valueSink)
            valueSink(gadget, value);
        if (!settingTrackBar_)
            send(EditorEvent::control(gadget, 0));
    });
    slider->show();
    controls_[gadget] = slider;
    return slider;
}

void QtPlatform::addButton(int gadget, const char* name, QRect geometry, const char* text, const char* tooltip)
{
    auto* button = new QPushButton(QString::fromLatin1(text), mainWindow_->clientArea());
    tagControl(button, gadget, name);
    button->setToolTip(QString::fromLatin1(tooltip));
    button->setGeometry(geometry);
    QObject::connect(button, &QPushButton::clicked, button, [this, gadget] { send(EditorEvent::control(gadget, 0)); });
    button->show();
    controls_[gadget] = button;
}

void QtPlatform::createControls(ControlGroup group)
{
    if (!mainWindow_)
        return;
    QWidget* client = mainWindow_->clientArea();
    if (group == ControlGroup::Range) {
        CanvasWidget* overview = addCanvas(OverviewCanvasGadget, "OverviewCanvas", client, {0, 0, 260, 260}, true);
        overview->setFocusPolicy(Qt::ClickFocus);
        addLabel(RangeBeginLabelGadget, "RangeBeginLabel", {20, 260, 255, 20}, "Begin range:0");
        addTrackBar(RangeBeginTrackBarGadget, "RangeBeginTrackBar", {20, 280, 255, 30});
        addLabel(RangeEndLabelGadget, "RangeEndLabel", {20, 310, 255, 20}, "End range:0");
        addTrackBar(RangeEndTrackBarGadget, "RangeEndTrackBar", {20, 330, 255, 30});
        auto* check = new QCheckBox(client);
        tagControl(check, RangeCheckBoxGadget, "RangeCheckBox");
        check->setGeometry(0, 310, 20, 20);
        check->setToolTip(QStringLiteral("Enable range"));
        QObject::connect(check, &QCheckBox::toggled, check, [this](bool on) {
            if (valueSink)
                valueSink(RangeCheckBoxGadget, on ? 1 : 0);
            send(EditorEvent::control(RangeCheckBoxGadget, 0));
        });
        check->show();
        controls_[RangeCheckBoxGadget] = check;
        return;
    }
    addButton(ShiftLeftButtonGadget, "ShiftLeftButton", {262, 128, 32, 20}, "<", "shift left");
    addButton(ShiftUpButtonGadget, "ShiftUpButton", {294, 128, 32, 20}, "^", "shift up");
    addButton(ShiftDownButtonGadget, "ShiftDownButton", {326, 128, 32, 20}, "v", "shift down");
    addButton(ShiftRightButtonGadget, "ShiftRightButton", {358, 128, 32, 20}, ">", "shift right");
    auto* field = new DataField(client, &clipboard_);
    tagControl(field, DataFieldGadget, "DataField");
    field->setGeometry(262, 148, 128, 40);
    field->setToolTip(QStringLiteral("Data for char"));
    field->show();
    controls_[DataFieldGadget] = field;
    addCanvas(EditorCanvasGadget, "EditorCanvas", client, {262, 0, 128, 128}, false);
}

void QtPlatform::enableOverviewDrop()
{
    if (auto* overview = qobject_cast<CanvasWidget*>(control(OverviewCanvasGadget)))
        overview->acceptFileDrops(true);
}

void QtPlatform::focusOverview()
{
    if (QWidget* overview = control(OverviewCanvasGadget))
        overview->setFocus(Qt::OtherFocusReason);
}

void QtPlatform::setControlText(int gadget, const std::string& text)
{
    // The widget's type decides how the text is set; a missing gadget matches no branch. On a
    // button '&' marks a shortcut key, so it is doubled: "A&B" is stored as "A&&B" and shown as
    // "A&B".
    QWidget* widget = control(gadget);
    const QString s = eightBitToQString(text);
    if (auto* field = qobject_cast<QTextEdit*>(widget)) {
        // Laying the text out again costs more than the whole redraw while
        // painting; text the user typed differs and is still replaced.
        if (field->toPlainText() != s)
            field->setPlainText(s);
    }
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(s);
    else if (auto* button = qobject_cast<QPushButton*>(widget))
        button->setText(QString(s).replace('&', "&&"));
}

void QtPlatform::setTrackBarPosition(int gadget, int value)
{
    if (auto* slider = qobject_cast<QSlider*>(control(gadget))) {
        // setValue() emits valueChanged before it returns, so the flag covers just this one
        // change. The slider clamps to its range, so 300 becomes 255, and setting the value it
        // already has emits nothing.
        settingTrackBar_ = true;
        slider->setValue(value);
        settingTrackBar_ = false;
    }
}

void QtPlatform::canvasUpdated(int gadget)
{
    // update() only queues a repaint, so several calls in a row are drawn together.
    if (QWidget* canvas = control(gadget))
        canvas->update();
}

void QtPlatform::canvasUpdated(int gadget, std::span<const CanvasRect> parts)
{
    if (auto* canvas = qobject_cast<CanvasWidget*>(control(gadget)))
        canvas->updateParts(parts);
}

bool QtPlatform::beginDrawing(Surface surface)
{
    // Nothing is acquired here, so there is no matching end: the answer only tells whether the
    // surface can be drawn on. The overview image depends on no widget and is ready even before
    // the controls exist.
    if (options_.failingSurfaces.count(surface))
        return false;
    switch (surface) {
    case Surface::OverviewImage: return true;
    case Surface::OverviewCanvas: return control(OverviewCanvasGadget) != nullptr;
    case Surface::EditorCanvas: return control(EditorCanvasGadget) != nullptr;
    case Surface::MapCanvas: return control(MapCanvasGadget) != nullptr;
    }
    // Reached only with a value outside the enumeration, as each surface returns above.
    return false;
}

// Menus

bool QtPlatform::createMenu(int menu)
{
    if (options_.failingMenus.count(menu) || !mainWindow_)
        return false;
    const CommandSink onCommand = [this](int command) { send(EditorEvent::menu(command)); };
    switch (menu) {
    case MainMenuNumber: {
        auto* bar = new QMenuBar(mainWindow_.get());
        bar->setObjectName("MainMenu");
        BuiltMenu built = buildMenuBar(bar, mainMenuLines(), onCommand);
        mainActions_ = built.actions;
        // The shortcuts act while the main window is active, never in the map window.
        for (const auto& [command, a] : mainActions_)
            if (const Command* c = findCommand(command);
                c && c->keyScope == KeyScope::MainWindow && !a->shortcut().isEmpty())
                mainWindow_->addAction(a);
        for (QMenu* watched : built.watched)
            QObject::connect(watched, &QMenu::aboutToShow, watched, [this] {
                if (menuAboutToShow)
                    menuAboutToShow();
            });
        mainWindow_->setMenuBar(bar);
        bar->show();  // a child added to a shown window stays hidden until told
        mainWindow_->centreOnScreen();  // the bar made the window taller
        return true;
    }
    case RangePopupNumber:
    case MapEditPopupNumber: {
        auto* popup = new QMenu(mainWindow_.get());
        const bool range = menu == RangePopupNumber;
        popup->setObjectName(range ? "RangePopup" : "MapEditPopup");
        buildPopup(popup, range ? rangePopupLines() : mapEditPopupLines(), onCommand);
        (range ? rangePopup_ : mapEditPopup_) = popup;
        if (!range && mapWindow_)
            popup->setParent(mapWindow_.get(), popup->windowFlags());
        return true;
    }
    default:
        return false;
    }
}

void QtPlatform::setMenuItemChecked(int commandId, bool checked)
{
    // Reaches the items of the menu bar only; a command that is not there is ignored.
    if (QAction* a = mainMenuAction(commandId))
        a->setChecked(checked);
}

void QtPlatform::setMenuItemEnabled(int commandId, bool enabled)
{
    if (QAction* a = mainMenuAction(commandId))
        a->setEnabled(enabled);
}

void QtPlatform::showPopup(int menu)
{
    revealMainWindow();
    QMenu* m = popup(menu);
    if (!m)
        return;
    QWidget* owner = menu == RangePopupNumber ? static_cast<QWidget*>(mainWindow_.get()) : mapWindow_.get();
    if (owner)
        bringToFront(owner);
    // The popup maps under the pointer. Were the pointer free then, a window
    // manager that gives the focus away when the pointer leaves a window
    // (twm) would do so, and the focus lost while the popup holds the
    // keyboard deactivates the editor, which closes the popup about 100 ms
    // later. Held by the owner first, the pointer leaves nothing the window
    // manager sees; the popup takes the hold over. Freed here too when the
    // popup goes: a popup that found the keyboard taken holds nothing and
    // would leave the owner's hold behind.
    QWindow* holder = owner && !onWayland() ? owner->windowHandle() : nullptr;
    const bool held = holder && holder->setMouseGrabEnabled(true);
    m->popup(QCursor::pos() - QPoint(1, 1));
    if (!held)
        return;
    if (QApplication::activePopupWidget() == m)
        QObject::connect(m, &QMenu::aboutToHide, holder, [holder] { holder->setMouseGrabEnabled(false); },
                         Qt::SingleShotConnection);
    else
        holder->setMouseGrabEnabled(false);
}

// Dialogs

QWidget* QtPlatform::dialogParent() const
{
    // The active window may also be a dialog or none at all; the main window is the parent then.
    QWidget* active = QApplication::activeWindow();
    if (active && belongsToEditor(active))
        return active->window();
    return mainWindow_.get();
}

bool QtPlatform::mayAsk()
{
    // Ending: an operation still under way asks nothing more.
    if (quitRequested_)
        return false;
    revealMainWindow();
    return true;
}

void QtPlatform::messageBox(std::string_view title, std::string_view text, std::string_view path)
{
    // The fixed part is the editor's 8-bit text, the path the system's file-name bytes.
    const QString shown = eightBitToQString(text) + fileNameToQString(path);
    if (!mayAsk())
        return;
    // A replacement is called only after mayAsk(), so it too finds the main window revealed and
    // stays silent once the editor is ending.
    if (options_.messageBox)
        options_.messageBox(eightBitToQString(title), shown);
    else
        showMessageBox(dialogParent(), eightBitToQString(title), shown);
}

bool QtPlatform::askYesNo(std::string_view title, std::string_view text)
{
    if (!mayAsk())
        return false;
    if (options_.askYesNo)
        return options_.askYesNo(eightBitToQString(title), eightBitToQString(text));
    return askYesNoBox(dialogParent(), eightBitToQString(title), eightBitToQString(text));
}

FileChoice QtPlatform::openRequester(const FileRequest& request)
{
    if (!mayAsk())
        return {};
    // The last argument tells the two requesters apart: false opens, true saves.
    return runFileRequester(dialogParent(), request, false);
}

FileChoice QtPlatform::saveRequester(const FileRequest& request)
{
    if (!mayAsk())
        return {};
    return runFileRequester(dialogParent(), request, true);
}

std::optional<Rgb> QtPlatform::chooseColour()
{
    if (!mayAsk())
        return std::nullopt;
    return runColourChooser(dialogParent());
}

std::optional<std::vector<std::uint8_t>> QtPlatform::chooseMachineColours(Machine machine,
                                                                         std::span<const std::uint8_t> current)
{
    if (!mayAsk())
        return std::nullopt;
    // The span does not own its bytes, so the caller keeps them in place while the dialog runs.
    return runMachineColoursDialog(dialogParent(), machine, current);
}

std::optional<std::uint8_t> QtPlatform::chooseCellPen(CellColourModel model, std::uint8_t current, CharView view,
                                                      std::span<const std::uint8_t> c64Colours)
{
    if (!mayAsk())
        return std::nullopt;
    return runCellPenDialog(dialogParent(), model, current, view, c64Colours);
}

// Loop

void QtPlatform::beep() { QApplication::beep(); }

// The filter is gone once the destructor has begun; the answer is false then.
bool QtPlatform::escapeHeld() { return escapeFilter_ && escapeFilter_->held(); }

void QtPlatform::quit()
{
    // Set first, because exit() does not stop the code now running: control comes back here, and
    // an operation still under way must already be refused its dialogs.
    quitRequested_ = true;
    // Before the loop runs (start-up) main sees the editor ended and returns
    // by itself; exit() then would only make every later loop return at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

void connectPlatformToEditor(QtPlatform& platform, Editor& editor)
{
    // The sinks hold the editor by reference and the canvases point into its renderer, so the
    // editor must stay alive as long as the platform can send events or paint.
    platform.eventSink = [&editor](const EditorEvent& event) { editor.handleEvent(event); };
    platform.valueSink = [&editor](int gadget, int value) { editor.controlValueChanged(gadget, value); };
    platform.menuAboutToShow = [&editor] { editor.onMenuAboutToShow(); };
    Renderer& renderer = editor.renderer();
    platform.setCanvasImages(&renderer.overviewCanvas, &renderer.editorCanvas, &renderer.mapCanvas);
}

}  // namespace tilvero
