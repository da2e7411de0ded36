// The X11 CLIPBOARD selection spoken directly, without Qt's MIME layer: Qt
// lists conversions of its own beside another program's real targets and
// rewrites some of them on the way back, while Copy must carry over exactly
// what the other program offered, byte for byte, and nothing made up.
//
// Two halves, each over a connection of its own. The reader runs on the
// caller's thread and asks other programs for their targets, every wait
// ending at the caller's deadline or at a pending termination signal. The
// server runs on a thread of its own, so that requests are answered even
// while the GUI thread waits: it serves what we offer (bounded as
// x11_protocol.h says) and keeps the current owner's last list of targets,
// asked again, one question at a time, after the owner changes, so that a
// menu never waits for another program. When the object goes while it owns the selection, its
// targets are handed to a running clipboard manager (SAVE_TARGETS to
// CLIPBOARD_MANAGER).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/qt/x11_protocol.h"

namespace tilvero {

class X11Selection {
public:
    using Clock = std::chrono::steady_clock;

    // Connects to $DISPLAY; nothing when there is no X server to reach.
    // While `cancelFd` is readable (a termination signal waits to be
    // handled), every read gives up at once.
    static std::unique_ptr<X11Selection> connect(int cancelFd = -1);
    ~X11Selection();
    X11Selection(const X11Selection&) = delete;
    X11Selection& operator=(const X11Selection&) = delete;

    // Targets the X clipboard protocol lists itself; never carried as data.
    static bool isProtocolTarget(const std::string& name);

    // Whether this object's offer is the clipboard's content now.
    bool ownsClipboard();
    // Whether the clipboard's owner listed any of `names` in its last
    // answer. Asks it again on the selection thread, waiting at most a frame
    // for the answer.
    bool lastListed(const std::vector<std::string>& names);
    // The same from that answer as it is: asks nothing, waits for nothing
    // (right after lastListed, for more names of the same list).
    bool listedBefore(const std::vector<std::string>& names);
    // The target names the current owner lists now (from TARGETS alone, no
    // data, at most x11::kTargetListLimit); nothing when no program owns the
    // clipboard or it does not answer by the deadline.
    std::optional<std::vector<std::string>> targets(Clock::time_point deadline);
    // Whether the current owner lists `name` now; nothing as for targets().
    std::optional<bool> lists(const std::string& name, Clock::time_point deadline);
    // One target's data, whole by the deadline, from the clipboard or the
    // primary selection. A transfer beyond `limit` bytes is abandoned and
    // comes back as limit + 1 bytes, so a size check still refuses it.
    enum class Selection { Clipboard, Primary };
    std::optional<SelectionTarget> read(const std::string& target, std::size_t limit, Clock::time_point deadline,
                                        Selection selection = Selection::Clipboard);
    // This object's current offer.
    std::vector<SharedTarget> offered();
    // Takes the clipboard with these targets; false when it could not.
    bool offer(std::vector<SharedTarget> targets);
    // A termination signal waits to be handled: nothing more is read.
    bool cancelled() const;

    class Reader;
    class Server;

private:
    X11Selection(std::unique_ptr<Reader> reader, std::unique_ptr<Server> server);
    bool listed(const std::vector<std::string>& names, bool askAgain);
    std::unique_ptr<Reader> reader_;
    std::unique_ptr<Server> server_;
};

}  // namespace tilvero
