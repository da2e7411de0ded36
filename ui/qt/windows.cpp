#include "ui/qt/windows.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLibraryInfo>
#include <QScreen>
#include <QTimer>
#include <QVersionNumber>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "ui/qt/canvas_widget.h"

#ifdef TILVERO_QT_PRIVATE
#include <QtGui/private/qwindow_p.h>
#endif

namespace tilvero {

Qt::WindowFlags editorWindowFlags()
{
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

bool onWayland() { return QGuiApplication::platformName().startsWith(u"wayland"); }

CompositorSizes& CompositorSizes::instance()
{
    static CompositorSizes sizes;
    return sizes;
}

void CompositorSizes::follow(QWidget* window)
{
    if (!onWayland())
        return;
    windows_.emplace_back(window);
    if (!installed_) {
        installed_ = true;
        QCoreApplication::instance()->installEventFilter(this);
    }
}

namespace {

// The limits Qt holds a size to. Set in QWindow's private record they stay
// with Qt: the compositor is told nothing, and no surface is committed.
void setSizeLimits(QWindow* handle, QSize minimum, QSize maximum)
{
#ifdef TILVERO_QT_PRIVATE
    QWindowPrivate* d = QWindowPrivate::get(handle);
    d->minimumSize = minimum;
    d->maximumSize = maximum;
#else
    handle->setMinimumSize(minimum);
    handle->setMaximumSize(maximum);
#endif
}

// Qt's Wayland plugin before 6.8 bounds a compositor's size by the limits.
// From 6.8 on it takes the size as it comes, and tells the compositor the
// limits anew whenever its title bar comes or goes (fullscreen), also while
// it applies a configure request: lifted there, they would be announced.
bool pluginBoundsSizes()
{
    static const bool bounds = QLibraryInfo::version() < QVersionNumber(6, 8);
    return bounds;
}

}  // namespace

void CompositorSizes::release(QWidget* window)
{
    if (QWindow* handle = window->windowHandle())
        setSizeLimits(handle, {0, 0}, {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX});
}

void CompositorSizes::hold(QWidget* window)
{
    QWindow* handle = window->windowHandle();
    if (!handle || handle->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    setSizeLimits(handle, window->minimumSize(), window->maximumSize());
    // A size asked for in the normal state (a resizing or tiling compositor)
    // is only a bound or a wish there: the window keeps its own.
    const QSize own = handle->size().expandedTo(window->minimumSize()).boundedTo(window->maximumSize());
    if (own != handle->size())
        handle->resize(own);
}

bool CompositorSizes::eventFilter(QObject* watched, QEvent* event)
{
    // The plugin applies a compositor's configure request in a queued call
    // to its platform window; the request must meet no limits there.
    if (event->type() != QEvent::MetaCall || !watched->inherits("QtWaylandClient::QWaylandWindow"))
        return false;
    std::erase_if(windows_, [](const QPointer<QWidget>& w) { return w.isNull(); });
    if (pluginBoundsSizes()) {
        for (const QPointer<QWidget>& w : windows_)
            release(w);
    }
    watched->event(event);
    for (const QPointer<QWidget>& w : windows_)
        hold(w);
    return true;
}

MainWindow::MainWindow() : QMainWindow(nullptr, editorWindowFlags()), client_(new QWidget(this))
{
    setObjectName("MainWindow");
    client_->setObjectName("MainClientArea");
    client_->setFixedSize(640, 480);
    setCentralWidget(client_);
    // The window follows its contents: the client area plus the menu bar, if any.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    CompositorSizes::instance().follow(this);
}

void MainWindow::afterFirstFrame(std::function<void()> action)
{
    if (framed_)
        QTimer::singleShot(0, this, std::move(action));
    else
        afterFirstFrame_.push_back(std::move(action));
}

void MainWindow::runAfterFirstFrame()
{
    framed_ = true;
    for (const auto& action : std::exchange(afterFirstFrame_, {}))
        action();
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    if (std::exchange(painted_, true))
        return;
    // Work queued behind the paint in the same pass of the event loop could
    // still hold the frame back; once the loop is about to wait, the frame
    // has gone to the window system. A loop that never waits (a test's
    // processEvents()) runs the actions a moment later; the second call finds
    // nothing left to run.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { QTimer::singleShot(0, this, [this] { runAfterFirstFrame(); }); }, Qt::SingleShotConnection);
    QTimer::singleShot(100, this, [this] { runAfterFirstFrame(); });
}

void MainWindow::centreOnScreen()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    // The size the layout fixes (client area plus any menu bar); the window's
    // own geometry may still lag behind while the window system catches up.
    layout()->invalidate();
    layout()->activate();
    const QSize frame = sizeHint() + (frameGeometry().size() - geometry().size());
    const QRect area = screen->availableGeometry();
    const int x = area.left() + std::max(0, (area.width() - frame.width()) / 2);
    const int y = area.top() + std::max(0, (area.height() - frame.height()) / 2);
    // Both windows are placed by their frames (the map 40 pixels off this
    // one's), so both give the window manager the same gravity, NorthWest:
    // a plain move() becomes a client placement (Static) once the frame is
    // known.
    placedAt_ = {x, y};
    if (QWindow* handle = windowHandle())
        handle->setFramePosition(placedAt_);
    else
        move(placedAt_);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (closeRequested_)
        closeRequested_();
}

bool MainWindow::focusNextPrevChild(bool) { return true; }

MapWindow::MapWindow() : QWidget(nullptr, editorWindowFlags()), client_(new QWidget(this))
{
    setObjectName("MapWindow");
    client_->setObjectName("MapClientArea");
    setClientSize({522, 394});
    CompositorSizes::instance().follow(this);
}

void MapWindow::setClientSize(QSize size)
{
    client_->setGeometry({{0, 0}, size});
    setFixedSize(size);
}

void MapWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (closeRequested_)
        closeRequested_();
}

void MapWindow::keyPressEvent(QKeyEvent* event)
{
    // Ctrl and Alt combinations are shortcuts or nothing, never text.
    if (!typed_ || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        event->accept();
        typed_(virtualKeyFor(event->key()), {});
        return;
    default: break;
    }
    const QByteArray text = event->text().toUtf8();
    if (text.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    typed_(0, text.toStdString());
}

}  // namespace tilvero
