// A canvas: shows one of the renderer's pictures 1:1 and reports the pointer,
// key and drop events of the editor's canvases. It holds no editor logic.
#pragma once

#include <QFrame>
#include <functional>
#include <span>

#include "core/rgb_image.h"
#include "ui/editor.h"

namespace tilvero {

// Qt key -> the virtual-key code the editor expects.
int virtualKeyFor(int qtKey);

class CanvasWidget : public QFrame {
    Q_OBJECT
public:
    enum class Border { None, Sunken };
    using EventSink = std::function<void(const EditorEvent&)>;

    CanvasWidget(int gadget, Border border, QWidget* parent);

    int gadget() const { return gadget_; }
    void setEventSink(EventSink sink) { sink_ = std::move(sink); }
    // The picture to show; it stays owned by the renderer.
    void setImage(const RgbImage* image) { image_ = image; }
    // Repaints only these parts of the picture (in drawing-area pixels).
    void updateParts(std::span<const CanvasRect> parts);
    // Local files dropped onto the canvas, as a copy.
    void acceptFileDrops(bool on) { setAcceptDrops(on); }
    // The top-left of the drawing area inside the border.
    QPoint drawingOrigin() const { return contentsRect().topLeft(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The picture does not show the focus: gaining or losing it repaints nothing.
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void report(int type, QPointF position, Qt::MouseButtons buttons, int key = 0);
    void press(QMouseEvent* event);
    bool takeFileDrop(QDropEvent* event);

    int gadget_;
    const RgbImage* image_ = nullptr;
    EventSink sink_;
    bool enterPending_ = false;  // the next movement is reported as entering
    bool holding_ = false;       // a press on this canvas holds the pointer
};

}  // namespace tilvero
