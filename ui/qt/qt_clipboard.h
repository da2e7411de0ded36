// The clipboard port. A registered format is a target (MIME type) of the
// same name, so every instance of the editor finds the others' glyphs. On
// X11 the CLIPBOARD selection is spoken directly (x11_selection.h), so that
// Copy carries over exactly the targets another program offered; on Wayland
// other programs' offers are read by the editor itself (wayland_selection.h)
// and its own go through QClipboard; elsewhere everything does.
#pragma once

#include <QClipboard>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "core/host.h"
#include "ui/qt/data_field.h"

namespace tilvero {

class WaylandSelection;
class X11Selection;

class QtClipboard final : public ClipboardPort, public DataField::TextClipboard {
public:
    QtClipboard();
    // While it owns the clipboard, its content goes to a clipboard manager
    // if one runs; without one it ends with the editor.
    ~QtClipboard() override;

    std::uint32_t registerFormat(std::string_view name) override;
    // Qt has no failing open: the clipboard is always there.
    bool open() override { return true; }
    void close() override {}
    bool hasData(std::uint32_t format) override;
    bool hadData(std::uint32_t format) override;
    // A block larger than kReadLimit comes back as kReadLimit + 1 bytes; on
    // X11 one not of the format's own type in 8-bit items as an empty one,
    // on Wayland one not read whole (too large, late) as an empty one.
    std::optional<std::vector<std::uint8_t>> data(std::uint32_t format) override;
    void setData(std::uint32_t format, const std::vector<std::uint8_t>& bytes) override;
    // On X11 the text goes out as UTF8_STRING beside its own name.
    void setData(std::span<const ClipboardItem> items, std::span<const std::uint32_t> withdrawn) override;

    // The MIME type of a registered format, empty for an unknown id.
    QString mimeType(std::uint32_t format) const;

    // The data field's paste. On X11 another program's text is read as
    // UTF8_STRING, STRING or TEXT (delivered as UTF8_STRING or STRING), at
    // most kReadLimit bytes, and a termination signal ends the read at once.
    bool offersText() override;
    std::optional<QString> text(QClipboard::Mode mode, std::chrono::steady_clock::time_point deadline) override;

    static constexpr std::size_t kReadLimit = 1 << 20;
    // A picture is read up to the size of a picture file the editor opens,
    // within 5 s: its owner may encode it only when asked.
    static constexpr std::size_t kPictureReadLimit = 32u << 20;
    static constexpr std::chrono::seconds kPictureTime{5};
    // What Copy carries over of another program's targets at most: their
    // bytes together, and the time taken to fetch them; the rest stays behind.
    static constexpr std::size_t kCarryLimit = 64u << 20;
    static constexpr std::chrono::seconds kCarryTime{5};
    // Paste's whole read of another program's glyph, and the list of
    // targets Copy starts from.
    static constexpr std::chrono::seconds kPasteTime{1};
    static constexpr std::chrono::seconds kListTime{1};

    // Whether a format (or another program's target) carries text, or a
    // picture: a copy of either replaces the other program's of its kind.
    static bool isTextName(const std::string& name);
    static bool isPictureName(const std::string& name);

    // Another program's offer on Wayland, read by the editor itself: null
    // off Wayland, and where Qt reads it.
    WaylandSelection* wayland();

private:
    X11Selection* x11();  // null when not on X11
    bool listed(std::uint32_t format, bool askAgain);

    std::vector<QString> names_;  // id = index + 1
    std::unique_ptr<X11Selection> x11_;
    bool x11Tried_ = false;
    std::unique_ptr<WaylandSelection> wayland_;
    bool waylandTried_ = false;
};

}  // namespace tilvero
