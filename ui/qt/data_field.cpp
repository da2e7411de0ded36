#include "ui/qt/data_field.h"

#include <QFont>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextOption>

#include "ui/qt/qt_clipboard.h"

namespace tilvero {

DataField::DataField(QWidget* parent, TextClipboard* clipboard) : QTextEdit(parent), clipboard_(clipboard)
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

bool DataField::canInsertFromMimeData(const QMimeData* source) const
{
    if (clipboard_ && source && source == QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard))
        return clipboard_->offersText();
    return source && source->hasText();
}

void DataField::insertFromMimeData(const QMimeData* source)
{
    const QClipboard* system = QGuiApplication::clipboard();
    const auto deadline = std::chrono::steady_clock::now() + QtClipboard::kPasteTime;
    std::optional<QString> text;
    if (!source)
        return;
    if (clipboard_ && source == system->mimeData(QClipboard::Clipboard))
        text = clipboard_->text(QClipboard::Clipboard, deadline);
    else if (clipboard_ && system->supportsSelection() && source == system->mimeData(QClipboard::Selection))
        text = clipboard_->text(QClipboard::Selection, deadline);
    else if (source->hasText())
        text = source->text();
    if (text && !text->isEmpty())
        insertPlainText(*text);
}

}  // namespace tilvero
