#include "ui/qt/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <memory>

namespace tilvero {
namespace {

// Targets the X11 clipboard protocol lists itself; copying them as data
// would confuse the next owner.
bool isProtocolTarget(const QString& format)
{
    return format == u"TARGETS" || format == u"MULTIPLE" || format == u"TIMESTAMP" || format == u"SAVE_TARGETS";
}

}  // namespace

std::uint32_t QtClipboard::registerFormat(std::string_view name)
{
    if (name.empty())
        return 0;
    const QString mime = QString::fromLatin1(name.data(), qsizetype(name.size()));
    const auto it = std::find(names_.begin(), names_.end(), mime);
    if (it != names_.end())
        return static_cast<std::uint32_t>(it - names_.begin() + 1);
    names_.push_back(mime);
    return static_cast<std::uint32_t>(names_.size());
}

QString QtClipboard::mimeType(std::uint32_t format) const
{
    return format >= 1 && format <= names_.size() ? names_[format - 1] : QString();
}

bool QtClipboard::hasData(std::uint32_t format)
{
    const QString mime = mimeType(format);
    const QMimeData* current = QGuiApplication::clipboard()->mimeData();
    return !mime.isEmpty() && current && current->hasFormat(mime);
}

std::optional<std::vector<std::uint8_t>> QtClipboard::data(std::uint32_t format)
{
    const QString mime = mimeType(format);
    const QMimeData* current = QGuiApplication::clipboard()->mimeData();
    if (mime.isEmpty() || !current || !current->hasFormat(mime))
        return std::nullopt;
    const QByteArray bytes = current->data(mime);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void QtClipboard::setData(std::uint32_t format, const std::vector<std::uint8_t>& bytes)
{
    const QString mime = mimeType(format);
    if (mime.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // setMimeData replaces everything: carry the other formats over first.
    auto next = std::make_unique<QMimeData>();
    if (const QMimeData* current = clipboard->mimeData()) {
        const QStringList formats = current->formats();
        for (const QString& f : formats)
            if (f != mime && !isProtocolTarget(f))
                next->setData(f, current->data(f));
    }
    next->setData(mime, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    clipboard->setMimeData(next.release());
}

}  // namespace tilvero
