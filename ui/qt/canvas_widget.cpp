#include "ui/qt/canvas_widget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>

namespace tilvero {
namespace {

int buttonBits(Qt::MouseButtons buttons)
{
    int bits = 0;
    if (buttons & Qt::LeftButton) bits |= LeftButtonBit;
    if (buttons & Qt::RightButton) bits |= RightButtonBit;
    if (buttons & Qt::MiddleButton) bits |= MiddleButtonBit;
    return bits;
}

// Pointer positions can lie far outside while the pointer is held; clamp
// before converting so a wild value cannot overflow an int.
int toPixel(double v)
{
    const double f = std::floor(v);
    if (!(f > -1e9)) return -1000000000;
    if (f > 1e9) return 1000000000;
    return static_cast<int>(f);
}

// The bytes a local file URL names, taken from its encoded form: a byte that
// is not UTF-8 (%E9) stays that byte, where toLocalFile() would turn it into
// U+FFFD and name another file.
QByteArray localPathBytes(const QUrl& url)
{
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host(QUrl::FullyEncoded);
    if (!host.isEmpty() && !path.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        path.prepend("//" + host.toLatin1());  // another machine's share, as toLocalFile() names it
    return path;
}

// The paths of a drop when every entry is a local file, else nothing.
QByteArray localFilePaths(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    QByteArray joined;
    const QList<QUrl> urls = mime->urls();
    for (const QUrl& url : urls) {
        const QByteArray path = url.isLocalFile() ? localPathBytes(url) : QByteArray();
        if (path.isEmpty())
            return {};
        if (!joined.isEmpty())
            joined.append('\n');
        joined.append(path);
    }
    return joined;
}

bool offersLocalFileCopy(const QWidget* target, const QDropEvent* event)
{
    return target->acceptDrops() && (event->possibleActions() & Qt::CopyAction) && !localFilePaths(event->mimeData()).isEmpty();
}

}  // namespace

int virtualKeyFor(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;  // Qt uses the upper-case ASCII codes, as virtual keys do
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return VkEscape;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return VkLeft;
    case Qt::Key_Up: return VkUp;
    case Qt::Key_Right: return VkRight;
    case Qt::Key_Down: return VkDown;
    case Qt::Key_Insert: return VkInsert;
    case Qt::Key_Delete: return VkDelete;
    default: return 0;
    }
}

CanvasWidget::CanvasWidget(int gadget, Border border, QWidget* parent) : QFrame(parent), gadget_(gadget)
{
    if (border == Border::Sunken)
        setFrameStyle(QFrame::WinPanel | QFrame::Sunken);  // two pixels wide
    else
        setFrameStyle(QFrame::NoFrame);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(false);
    // Right clicks belong to the editor, never to a parent's context menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CanvasWidget::updateParts(std::span<const CanvasRect> parts)
{
    // Past a few dozen pieces one rectangle repaints faster than the pieces.
    constexpr std::size_t kMostPieces = 32;
    QRect all;
    for (const CanvasRect& part : parts) {
        const QRect r = QRect(part.x, part.y, part.w, part.h).translated(drawingOrigin()) & contentsRect();
        if (r.isEmpty())
            continue;
        all |= r;
        if (parts.size() <= kMostPieces)
            update(r);
    }
    if (parts.size() > kMostPieces && !all.isEmpty())
        update(all);
}

// Draws only what the toolkit asks for: the parts of the picture in the
// event's region, copied 1:1, and the border only when the region reaches it.
void CanvasWidget::paintEvent(QPaintEvent* event)
{
    const QRect drawingArea = contentsRect();
    if (!drawingArea.contains(event->rect()))
        QFrame::paintEvent(event);
    if (!image_ || image_->width() <= 0 || image_->height() <= 0)
        return;
    const QImage view(reinterpret_cast<const uchar*>(image_->data()), image_->width(), image_->height(),
                      static_cast<qsizetype>(image_->width()) * 4, QImage::Format_RGB32);
    const QPoint origin = drawingOrigin();
    const QRect picture = view.rect().translated(origin) & drawingArea;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : event->region()) {
        const QRect target = r & picture;
        if (!target.isEmpty())
            painter.drawImage(target.topLeft(), view, target.translated(-origin));
    }
}

void CanvasWidget::report(int type, QPointF position, Qt::MouseButtons buttons, int key)
{
    if (!sink_)
        return;
    const QPointF p = position - QPointF(drawingOrigin());
    sink_(EditorEvent::control(gadget_, type, toPixel(p.x()), toPixel(p.y()), buttonBits(buttons), key));
}

void CanvasWidget::enterEvent(QEnterEvent*) { enterPending_ = true; }

void CanvasWidget::leaveEvent(QEvent*)
{
    enterPending_ = false;
    report(EvPointerLeave, mapFromGlobal(QCursor::pos()), QGuiApplication::mouseButtons());
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (enterPending_) {
        enterPending_ = false;
        report(EvPointerEnter, event->position(), event->buttons());
        return;
    }
    report(EvPointerMove, event->position(), event->buttons());
}

void CanvasWidget::press(QMouseEvent* event)
{
    event->accept();
    holding_ = true;
    switch (event->button()) {
    case Qt::LeftButton: report(EvLeftDown, event->position(), event->buttons()); break;
    case Qt::RightButton: report(EvRightDown, event->position(), event->buttons()); break;
    case Qt::MiddleButton: report(EvMiddleDown, event->position(), event->buttons()); break;
    default: break;
    }
}

void CanvasWidget::mousePressEvent(QMouseEvent* event) { press(event); }

void CanvasWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    press(event);
    if (event->button() == Qt::LeftButton)
        report(EvLeftDoubleClick, event->position(), event->buttons());
    else if (event->button() == Qt::RightButton)
        report(EvRightDoubleClick, event->position(), event->buttons());
}

void CanvasWidget::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool held = holding_;
    if (event->buttons() == Qt::NoButton)
        holding_ = false;
    const QPointF p = event->position() - QPointF(drawingOrigin());
    // The click bounds are the control's outer size, counted from the drawing
    // area's corner: the overview's border adds two pixels on the right and below.
    const bool inside = held && p.x() >= 0 && p.y() >= 0 && p.x() < width() && p.y() < height();
    switch (event->button()) {
    case Qt::LeftButton:
        report(EvLeftUp, event->position(), event->buttons());
        if (inside)
            report(EvLeftClick, event->position(), event->buttons());
        break;
    case Qt::RightButton:
        report(EvRightUp, event->position(), event->buttons());
        if (inside)
            report(EvRightClick, event->position(), event->buttons());
        break;
    case Qt::MiddleButton: report(EvMiddleUp, event->position(), event->buttons()); break;
    default: break;
    }
}

void CanvasWidget::wheelEvent(QWheelEvent* event)
{
    event->accept();
    report(EvWheel, event->position(), event->buttons());
}

void CanvasWidget::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    report(EvKeyDown, mapFromGlobal(QCursor::pos()), QGuiApplication::mouseButtons(), virtualKeyFor(event->key()));
}

void CanvasWidget::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    if (event->isAutoRepeat())
        return;  // the key is still held: only the real release counts
    report(EvKeyUp, mapFromGlobal(QCursor::pos()), QGuiApplication::mouseButtons(), virtualKeyFor(event->key()));
}

// Takes a drag or drop as a copy when it brings local files and the canvas
// accepts drops; refuses it otherwise.
bool CanvasWidget::takeFileDrop(QDropEvent* event)
{
    if (!offersLocalFileCopy(this, event)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void CanvasWidget::dragEnterEvent(QDragEnterEvent* event) { takeFileDrop(event); }
void CanvasWidget::dragMoveEvent(QDragMoveEvent* event) { takeFileDrop(event); }

void CanvasWidget::dropEvent(QDropEvent* event)
{
    if (!takeFileDrop(event) || !sink_)
        return;
    // The dropping program hears that the drop is finished when this returns;
    // a message box of the load must not keep it waiting, so the files are
    // handled right after, from the event loop.
    const std::string paths = localFilePaths(event->mimeData()).toStdString();
    QMetaObject::invokeMethod(
        this, [this, paths] {
            if (sink_)
                sink_(EditorEvent::drop(gadget_, paths));
        },
        Qt::QueuedConnection);
}

}  // namespace tilvero
