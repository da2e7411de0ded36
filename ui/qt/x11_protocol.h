// What the X11 selection code parses from other programs and the bounds it
// keeps while serving them, without a connection: every value here comes in
// as atoms, formats and bytes, so it is tested and fuzzed without a display
// server. x11_selection.cpp does the talking.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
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

// Offered targets are shared, never copied: every transfer to a requestor
// reads the one copy the offer holds.
using SharedTarget = std::shared_ptr<const SelectionTarget>;

namespace x11 {

using Atom = std::uint32_t;
using Window = std::uint32_t;
using Clock = std::chrono::steady_clock;
constexpr Atom kNone = 0;
constexpr Atom kAtomAtom = 4;  // the predefined ATOM

// The bounds against other programs, all in one place.
// Atoms read from an owner's TARGETS list: a real owner lists a few dozen.
constexpr std::size_t kTargetListLimit = 1024;
// Pairs answered of one MULTIPLE request; the rest are refused (None).
constexpr std::size_t kMultiplePairLimit = 64;
// The largest MULTIPLE pair list read at all, in 32-bit items.
constexpr std::size_t kMultipleListItems = 4096;
// Incremental transfers under way at once, to one requestor and in total;
// a request beyond them is refused (None).
constexpr std::size_t kTransfersPerRequestor = 4;
constexpr std::size_t kTransfersTotal = 16;
// A requestor that takes no piece for this long has stopped reading.
constexpr auto kStallTimeout = std::chrono::seconds(3);

// Bytes of one item of a property format; 0 for a format X does not have.
std::size_t unitSize(int format);

// An owner's TARGETS answer: its atoms in order, without None or repeats, at
// most kTargetListLimit of them. Nothing when it is not a list of atoms
// (format 32, type ATOM or TARGETS).
std::optional<std::vector<Atom>> parseTargets(Atom type, int format, std::span<const std::uint8_t> bytes,
                                              Atom targetsAtom);

// A MULTIPLE request's property: (target, property) pairs; an odd last atom
// is ignored. Nothing when it is not a list of atoms.
std::optional<std::vector<std::pair<Atom, Atom>>> parseMultiple(int format, std::span<const std::uint8_t> bytes);

// One target read from an owner: the first answer, whole or an INCR header,
// then the pieces of an incremental transfer, each as it came. Beyond `limit`
// bytes it is done and holds limit + 1 of them, so a size check refuses it.
class Incoming {
public:
    enum class Step { More, Done, Refused };
    explicit Incoming(std::size_t limit) : limit_(limit) {}

    Step first(Atom type, int format, std::span<const std::uint8_t> bytes, Atom incrAtom);
    Step piece(Atom type, int format, std::span<const std::uint8_t> bytes);

    Atom type() const { return type_; }
    int format() const { return format_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    bool incremental() const { return incremental_; }

private:
    Step append(std::span<const std::uint8_t> bytes);

    std::size_t limit_;
    Atom type_ = kNone;
    int format_ = 0;
    bool incremental_ = false;
    bool typed_ = false;
    std::vector<std::uint8_t> bytes_;
};

// Incremental transfers to requestors, each reading the offered target it
// was started from. Bounded in count per requestor and in total; a transfer
// whose requestor stopped deleting its property is dropped.
class Transfers {
public:
    struct Piece {
        Window requestor;
        Atom property, type;
        int format;
        const std::uint8_t* data;  // valid until the next call
        std::size_t size;          // 0 ends the transfer
    };

    // False, and nothing started, when a bound is reached. A transfer into
    // the same property of the same requestor replaces the earlier one.
    bool start(Window requestor, Atom property, Atom type, SharedTarget target, Clock::time_point now);
    // The requestor deleted a property: the next piece of at most `chunk`
    // bytes for it, if a transfer goes there.
    std::optional<Piece> onDeleted(Window requestor, Atom property, std::size_t chunk, Clock::time_point now);
    void dropStalled(Clock::time_point now);
    void dropRequestor(Window requestor);
    // When the next stalled transfer is due to go.
    std::optional<Clock::time_point> nextExpiry() const;
    std::size_t size() const { return list_.size(); }
    std::size_t count(Window requestor) const;

private:
    struct Transfer {
        Window requestor;
        Atom property, type;
        SharedTarget target;
        std::size_t sent;
        Clock::time_point lastMove;
    };
    std::vector<Transfer> list_;
};

}  // namespace x11
}  // namespace tilvero
