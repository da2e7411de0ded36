// The data field: a multi-line text field showing the current glyph's eight
// row bytes, right-aligned and wrapped at its width. The user may type and
// paste into it; the editor replaces its text on every redraw.
#pragma once

#include <QClipboard>
#include <QTextEdit>
#include <chrono>
#include <optional>

namespace tilvero {

class DataField : public QTextEdit {
    Q_OBJECT
public:
    // What a paste asks of the platform's clipboard: Qt's own reads wait on
    // the clipboard's owner for as long as that likes.
    class TextClipboard {
    public:
        virtual ~TextClipboard() = default;
        // Whether the clipboard offers text, from what is known already:
        // never waits on another program for more than a frame.
        virtual bool offersText() = 0;
        // The clipboard's or the primary selection's text, read by the
        // deadline; nothing when there is none, or none in time.
        virtual std::optional<QString> text(QClipboard::Mode mode, std::chrono::steady_clock::time_point deadline) = 0;
    };

    DataField(QWidget* parent, TextClipboard* clipboard);

protected:
    // Every paste (the keys, the context menu, the middle button) reads the
    // clipboard through `clipboard`, within 1 s; any other source inserts
    // plain text when it has some. With no owner of the selection Qt hands
    // over no usable data, and its own insertion would crash on it.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    TextClipboard* clipboard_;
};

}  // namespace tilvero
