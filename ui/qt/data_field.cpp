#include "ui/qt/data_field.h"

#include <QFont>
#include <QMimeData>
#include <QTextOption>

namespace tilvero {

DataField::DataField(QWidget* parent) : QTextEdit(parent)
{
    // Small enough that any eight values, "255,255,255,255,255,255,255,255"
    // the widest, fit the field's two visible lines wherever they wrap. The
    // widgets' own family, which start-up has already looked up: naming
    // another would cost a font search of its own before the first frame.
    QFont small = font();
    small.setPixelSize(12);
    setFont(small);
    setAcceptRichText(false);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // The values have no spaces between them: each line takes as many
    // characters as fit, as a plain edit control wraps a word too long.
    setWordWrapMode(QTextOption::WrapAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(Qt::AlignRight);
    document()->setDefaultTextOption(option);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
}

bool DataField::canInsertFromMimeData(const QMimeData* source) const { return source && source->hasText(); }

void DataField::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    const QString text = source->text();
    if (!text.isEmpty())
        insertPlainText(text);
}

}  // namespace tilvero
