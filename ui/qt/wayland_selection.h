// The Wayland clipboard read by the editor itself. Qt's QMimeData::data()
// waits for another program for as long as it keeps writing (its timeout is
// a second without a byte) and keeps all it writes; the editor's reads end
// at its own deadline, byte limit and termination signal (wayland_offer.h).
//
// They go through Qt's own data device and offers, which the editor watches
// as Qt's Wayland plugin sets their listeners up: a second data device of
// the editor's own would get the selection too, but compositors serve only
// the offer they made last for a source (weston reads nothing into the
// other) and send a drag to one data device of a client, which would take
// drops away from Qt's. So the editor knows the offer Qt holds for the
// clipboard and its types as relayed, asks the owner through it to write
// into a pipe of the editor's, and reads that pipe on the caller's thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/qt/wayland_offer.h"

struct wl_display;

namespace tilvero {

class WaylandSelection {
public:
    using Clock = std::chrono::steady_clock;
    struct Read {
        wayland::ReadEnd end;
        QByteArray bytes;  // only of a Whole read
    };

    // On Qt's Wayland platform, once Qt's data device has been seen;
    // nothing otherwise (built without libwayland-client too), and Qt's own
    // reading stays. While `cancelFd` is readable (a termination signal
    // waits to be handled), every read gives up at once.
    static std::unique_ptr<WaylandSelection> connect(int cancelFd);
    ~WaylandSelection();
    WaylandSelection(const WaylandSelection&) = delete;
    WaylandSelection& operator=(const WaylandSelection&) = delete;

    // The types another program's offer on the clipboard lists, as the
    // compositor relayed them (at most wayland::kTypeLimit); nothing while
    // there is none for the editor: the clipboard is its own, empty, or Qt
    // let the offer go with the keyboard focus. Never waits.
    std::optional<std::vector<std::string>> types() const;
    // One type's bytes, whole by the deadline and at most `limit` of them.
    Read read(const std::string& type, std::size_t limit, Clock::time_point deadline) const;
    // The offer's text (wayland::textType), whole by the deadline and at
    // most `limit` bytes; nothing otherwise.
    std::optional<QString> readText(Clock::time_point deadline, std::size_t limit = 1 << 20) const;
    // A termination signal waits to be handled: nothing more is read.
    bool cancelled() const;

private:
    WaylandSelection(wl_display* display, int cancelFd);
    wl_display* display_;
    int cancelFd_;
};

}  // namespace tilvero
