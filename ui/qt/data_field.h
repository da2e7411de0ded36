// The data field: a multi-line text field showing the current glyph's eight
// row bytes, right-aligned and wrapped at its width. The user may type and
// paste into it; the editor replaces its text on every redraw.
#pragma once

#include <QTextEdit>

namespace tilvero {

class DataField : public QTextEdit {
    Q_OBJECT
public:
    explicit DataField(QWidget* parent);

protected:
    // A paste inserts plain text when the clipboard offers some and does
    // nothing otherwise: with no owner of the selection Qt hands over no
    // usable data, and its own insertion would crash on it.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace tilvero
