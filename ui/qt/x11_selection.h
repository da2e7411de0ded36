// The X11 CLIPBOARD selection spoken directly, without Qt's MIME layer: Qt
// lists conversions of its own beside another program's real targets and
// rewrites some of them on the way back, while Copy must carry over exactly
// what the other program offered, byte for byte, and nothing made up.
//
// Reading runs on the caller's thread over a connection of its own. Owning
// runs on a thread with a second connection, so that requests are answered
// even while the GUI thread waits (Qt reading the selection for a text
// field, or this class reading its own offer). When the object goes while it
// owns the selection, its targets are handed to a running clipboard manager
// (SAVE_TARGETS to CLIPBOARD_MANAGER).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tilvero {

// One target of a selection: its name, the property type and format (8, 16
// or 32) it was delivered with, and the bytes as they came.
struct SelectionTarget {
    std::string name;
    std::string type;
    int format = 8;
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const SelectionTarget&, const SelectionTarget&) = default;
};

class X11Selection {
public:
    // Connects to $DISPLAY; nothing when there is no X server to reach.
    static std::unique_ptr<X11Selection> connect();
    ~X11Selection();
    X11Selection(const X11Selection&) = delete;
    X11Selection& operator=(const X11Selection&) = delete;

    // Targets the X clipboard protocol lists itself; never carried as data.
    static bool isProtocolTarget(const std::string& name);

    // Whether this object's offer is the clipboard's content now.
    bool ownsClipboard();
    // The target names the current owner lists (from TARGETS alone, no data);
    // nothing when no program owns the clipboard or it does not answer.
    std::optional<std::vector<std::string>> targets();
    // One target's data. A transfer beyond `limit` bytes is abandoned and
    // comes back as limit + 1 bytes, so a size check still refuses it.
    std::optional<SelectionTarget> read(const std::string& target, std::size_t limit);
    // This object's current offer.
    std::vector<SelectionTarget> offered();
    // Takes the clipboard with these targets; false when it could not.
    bool offer(std::vector<SelectionTarget> targets);

private:
    struct State;
    explicit X11Selection(std::unique_ptr<State> state);
    std::unique_ptr<State> d_;
};

}  // namespace tilvero
