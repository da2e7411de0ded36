#include "ui/qt/windows.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "ui/qt/canvas_widget.h"

namespace tilvero {

Qt::WindowFlags editorWindowFlags()
{
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

MainWindow::MainWindow() : QMainWindow(nullptr, editorWindowFlags()), client_(new QWidget(this))
{
    setObjectName("MainWindow");
    client_->setObjectName("MainClientArea");
    client_->setFixedSize(640, 480);
    setCentralWidget(client_);
    // The window follows its contents: the client area plus the menu bar, if any.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    // The frame is shown once this paint has been flushed, after the event.
    if (afterFirstPaint_)
        QTimer::singleShot(0, this, std::exchange(afterFirstPaint_, nullptr));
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
    move(x, y);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (closeRequested_)
        closeRequested_();
}

bool MainWindow::focusNextPrevChild(bool) { return true; }

MapWindow::MapWindow() : QWidget(nullptr, editorWindowFlags())
{
    setObjectName("MapWindow");
    setFixedSize(522, 394);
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
