#include "ui/qt/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <chrono>
#include <functional>
#include <set>

#include "ui/qt/termination.h"
#include "ui/qt/wayland_selection.h"
#include "ui/qt/x11_selection.h"

namespace tilvero {
namespace {

std::vector<std::uint8_t> bytesOf(const QByteArray& a) { return std::vector<std::uint8_t>(a.begin(), a.end()); }

// What the editor's own process offers through Qt (text copied from the
// data field), as the targets Qt lists for it.
std::vector<SharedTarget> qtOwnedTargets(const QMimeData* current)
{
    std::vector<SharedTarget> out;
    if (!current)
        return out;
    const auto add = [&](const std::string& name, std::vector<std::uint8_t> bytes) {
        out.push_back(std::make_shared<const SelectionTarget>(SelectionTarget{name, name, 8, std::move(bytes)}));
    };
    for (const QString& f : current->formats()) {
        const std::string name = f.toStdString();
        if (X11Selection::isProtocolTarget(name) || f.startsWith(u"application/x-qt"))
            continue;
        add(name, bytesOf(current->data(f)));
        if (f == u"text/plain") {
            add("UTF8_STRING", bytesOf(current->text().toUtf8()));
            add("STRING", bytesOf(current->text().toLatin1()));
        }
    }
    return out;
}

// Another program's targets, each as delivered, within the carry-over's
// bytes and time: an owner may list many targets, large ones, or answer slowly.
std::vector<SharedTarget> carriedTargets(X11Selection& x, const std::function<bool(const std::string&)>& replaced)
{
    using Clock = std::chrono::steady_clock;
    std::vector<SharedTarget> out;
    const auto deadline = Clock::now() + QtClipboard::kCarryTime;
    const auto names = x.targets(std::min(deadline, Clock::now() + QtClipboard::kListTime));
    if (!names)
        return out;
    std::size_t room = QtClipboard::kCarryLimit;
    for (const std::string& name : *names) {
        if (replaced(name) || X11Selection::isProtocolTarget(name))
            continue;
        if (Clock::now() > deadline || x.cancelled())
            break;
        if (auto t = x.read(name, room, deadline); t && t->bytes.size() <= room) {
            room -= t->bytes.size();
            out.push_back(std::make_shared<const SelectionTarget>(std::move(*t)));
        }
    }
    return out;
}

// Another program's types on Wayland, each read whole within the
// carry-over's bytes and time; false when a termination signal cut the
// reading short.
bool carryOver(const WaylandSelection& w, const std::function<bool(const std::string&)>& replaced, QMimeData& into)
{
    const auto deadline = std::chrono::steady_clock::now() + QtClipboard::kCarryTime;
    const auto types = w.types();
    if (!types)
        return !w.cancelled();
    std::size_t room = QtClipboard::kCarryLimit;
    for (const std::string& type : *types) {
        const QString name = QString::fromStdString(type);
        if (replaced(type) || X11Selection::isProtocolTarget(type))
            continue;
        if (room == 0 || std::chrono::steady_clock::now() > deadline)
            break;
        WaylandSelection::Read read = w.read(type, room, deadline);
        if (read.end == wayland::ReadEnd::Cancelled)
            return false;
        // Cut by the deadline or the bytes left, failed or empty: left out.
        if (read.end == wayland::ReadEnd::Whole && !read.bytes.isEmpty()) {
            room -= std::size_t(read.bytes.size());
            into.setData(name, read.bytes);
        }
    }
    return !w.cancelled();
}

}  // namespace

QtClipboard::QtClipboard() = default;
QtClipboard::~QtClipboard() = default;

X11Selection* QtClipboard::x11()
{
    if (!x11Tried_) {
        x11Tried_ = true;
        if (QGuiApplication::platformName() == u"xcb")
            x11_ = X11Selection::connect(TerminationSignals::pendingFd());
    }
    return x11_.get();
}

WaylandSelection* QtClipboard::wayland()
{
    if (!waylandTried_) {
        waylandTried_ = true;
        wayland_ = WaylandSelection::connect(TerminationSignals::pendingFd());
    }
    return wayland_.get();
}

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

bool QtClipboard::isTextName(const std::string& name)
{
    return name.starts_with("text/") || name == "UTF8_STRING" || name == "STRING" || name == "TEXT" ||
           name == "COMPOUND_TEXT";
}

bool QtClipboard::isPictureName(const std::string& name) { return name.starts_with("image/"); }

namespace {
// The targets a text is read as, in order of preference.
const std::vector<std::string> kTextTargets = {"UTF8_STRING", "STRING", "TEXT"};
}  // namespace

bool QtClipboard::hasData(std::uint32_t format) { return listed(format, true); }
bool QtClipboard::hadData(std::uint32_t format) { return listed(format, false); }

bool QtClipboard::listed(std::uint32_t format, bool askAgain)
{
    const QString mime = mimeType(format);
    if (mime.isEmpty())
        return false;
    const bool text = mime == QLatin1String(kTextFormatName.data(), qsizetype(kTextFormatName.size()));
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (X11Selection* x = x11(); x && !clipboard->ownsClipboard()) {
        // The owner's last list of targets: the data may be large, and the
        // owner slow or silent.
        const std::vector<std::string> names = text ? kTextTargets : std::vector<std::string>{mime.toStdString()};
        return askAgain ? x->lastListed(names) : x->listedBefore(names);
    }
    if (WaylandSelection* w = wayland(); w && !clipboard->ownsClipboard()) {
        // The types as the compositor relayed them: nothing to wait for.
        const auto types = w->types();
        if (text)
            return types && wayland::textType(*types);
        return types && std::find(types->begin(), types->end(), mime.toStdString()) != types->end();
    }
    const QMimeData* current = clipboard->mimeData();
    return current && (text ? current->hasText() : current->hasFormat(mime));
}

std::optional<std::vector<std::uint8_t>> QtClipboard::data(std::uint32_t format)
{
    const QString mime = mimeType(format);
    if (mime.isEmpty())
        return std::nullopt;
    const std::string own = mime.toStdString();
    const bool picture = isPictureName(own);
    const std::size_t limit = picture ? kPictureReadLimit : kReadLimit;
    const auto deadline = std::chrono::steady_clock::now() +
                          (picture ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(kPictureTime)
                                   : std::chrono::duration_cast<std::chrono::steady_clock::duration>(kPasteTime));
    if (own == kTextFormatName) {
        // Read as the data field reads a paste, whatever the owner names it.
        const std::optional<QString> read = text(QClipboard::Clipboard, deadline);
        if (!read)
            return std::nullopt;
        return bytesOf(read->toUtf8());
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (X11Selection* x = x11(); x && !clipboard->ownsClipboard()) {
        const auto listed = x->lists(own, deadline);
        if (!listed || !*listed)
            return std::nullopt;
        auto target = x->read(own, limit, deadline);
        // Listed but not delivered, or not as Copy offers it (the format's
        // own type, in 8-bit items): a block that cannot be accessed.
        if (!target || target->type != own || target->format != 8)
            return std::vector<std::uint8_t>();
        return std::move(target->bytes);
    }
    if (WaylandSelection* w = wayland(); w && !clipboard->ownsClipboard()) {
        const auto types = w->types();
        if (!types || std::find(types->begin(), types->end(), own) == types->end())
            return std::nullopt;
        const WaylandSelection::Read read = w->read(own, limit, deadline);
        if (read.end != wayland::ReadEnd::Whole)
            return std::vector<std::uint8_t>();
        return bytesOf(read.bytes);
    }
    const QMimeData* current = clipboard->mimeData();
    if (!current || !current->hasFormat(mime))
        return std::nullopt;
    return bytesOf(current->data(mime));
}

bool QtClipboard::offersText()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (X11Selection* x = x11(); x && !clipboard->ownsClipboard())
        return x->lastListed(kTextTargets);
    const QMimeData* current = clipboard->mimeData();
    return current && current->hasText();
}

std::optional<QString> QtClipboard::text(QClipboard::Mode mode, std::chrono::steady_clock::time_point deadline)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool qtOwns = mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    if (X11Selection* x = x11(); x && !qtOwns) {
        // Qt's own read waits on another program for seconds, and on a
        // termination signal too.
        const auto which =
            mode == QClipboard::Selection ? X11Selection::Selection::Primary : X11Selection::Selection::Clipboard;
        for (const std::string& name : kTextTargets) {
            if (std::chrono::steady_clock::now() >= deadline || x->cancelled())
                break;
            const auto t = x->read(name, kReadLimit, deadline, which);
            if (!t || t->format != 8 || t->bytes.size() > kReadLimit)
                continue;
            const auto* chars = reinterpret_cast<const char*>(t->bytes.data());
            const auto size = qsizetype(t->bytes.size());
            if (t->type == "UTF8_STRING")
                return QString::fromUtf8(chars, size);
            if (t->type == "STRING")
                return QString::fromLatin1(chars, size);
        }
        return std::nullopt;
    }
    // On Wayland, the same bound through the editor's own read of the offer
    // (the clipboard only: the primary selection has no offer it follows).
    if (WaylandSelection* w = wayland(); w && !qtOwns && mode == QClipboard::Clipboard)
        return w->readText(deadline);
    const QMimeData* current = clipboard->mimeData(mode);
    if (!current || !current->hasText())
        return std::nullopt;
    return current->text();
}

void QtClipboard::setData(std::uint32_t format, const std::vector<std::uint8_t>& bytes)
{
    const ClipboardItem item{format, bytes};
    setData(std::span(&item, 1), {});
}

void QtClipboard::setData(std::span<const ClipboardItem> items, std::span<const std::uint32_t> withdrawn)
{
    // What the copy offers, by name, and what it takes away.
    std::vector<std::pair<std::string, const std::vector<std::uint8_t>*>> offers;
    std::set<std::string> replacedNames;
    bool text = false, picture = false;
    for (const ClipboardItem& item : items) {
        const std::string name = mimeType(item.format).toStdString();
        if (name.empty())
            continue;
        offers.emplace_back(name, &item.bytes);
        replacedNames.insert(name);
        text = text || isTextName(name);
        picture = picture || isPictureName(name);
    }
    if (offers.empty())
        return;
    for (const std::uint32_t format : withdrawn)
        if (const QString name = mimeType(format); !name.isEmpty())
            replacedNames.insert(name.toStdString());
    const std::function<bool(const std::string&)> replaced = [&](const std::string& name) {
        return replacedNames.count(name) || (text && isTextName(name)) || (picture && isPictureName(name));
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (X11Selection* x = x11()) {
        // Every other target exactly as its owner gives it, then the copy's.
        std::vector<SharedTarget> next = clipboard->ownsClipboard() ? qtOwnedTargets(clipboard->mimeData())
                                         : x->ownsClipboard()       ? x->offered()
                                                                    : carriedTargets(*x, replaced);
        // The editor is ending: the clipboard stays with its owner rather
        // than go with the editor.
        if (x->cancelled())
            return;
        std::erase_if(next, [&](const SharedTarget& t) { return replaced(t->name); });
        for (const auto& [name, bytes] : offers) {
            next.push_back(std::make_shared<const SelectionTarget>(SelectionTarget{name, name, 8, *bytes}));
            // X11 programs ask for text as UTF8_STRING.
            if (name == kTextFormatName)
                next.push_back(std::make_shared<const SelectionTarget>(
                    SelectionTarget{"UTF8_STRING", "UTF8_STRING", 8, *bytes}));
        }
        x->offer(std::move(next));
        return;
    }
    // setMimeData replaces everything: carry the other formats over first,
    // within the same budget as on X11.
    auto next = std::make_unique<QMimeData>();
    const QMimeData* current = clipboard->mimeData();
    const bool ours = clipboard->ownsClipboard();
    if (WaylandSelection* w = wayland(); w && !ours) {
        // The editor is ending: the clipboard stays with its owner.
        if (!carryOver(*w, replaced, *next))
            return;
    } else if (current) {
        // Elsewhere another program's format is read through a pipe that Qt
        // waits on: a failed or timed-out read comes back empty and is left
        // out rather than offered empty.
        const auto deadline = std::chrono::steady_clock::now() + kCarryTime;
        std::size_t room = kCarryLimit;
        const QStringList formats = current->formats();
        for (const QString& f : formats) {
            if (replaced(f.toStdString()) || X11Selection::isProtocolTarget(f.toStdString()))
                continue;
            if (!ours && std::chrono::steady_clock::now() > deadline)
                break;
            const QByteArray data = current->data(f);
            if (ours) {
                next->setData(f, data);
            } else if (!data.isEmpty() && std::size_t(data.size()) <= room) {
                room -= std::size_t(data.size());
                next->setData(f, data);
            }
        }
    }
    for (const auto& [name, bytes] : offers) {
        const QByteArray data(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
        // Qt offers a text under the names each platform's programs ask for.
        if (name == kTextFormatName)
            next->setText(QString::fromUtf8(data));
        next->setData(QString::fromStdString(name), data);
    }
    clipboard->setMimeData(next.release());
}

}  // namespace tilvero
