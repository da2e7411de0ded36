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
// Incremental transfers under way at once, to one requestor and in total.
// A request beyond a requestor's own bound is refused (None); one beyond the
// total takes the place of the slowest transfer that has run for kPaceShown,
// and is refused while none has (Transfers::start).
constexpr std::size_t kTransfersPerRequestor = 4;
constexpr std::size_t kTransfersTotal = 16;
constexpr auto kPaceShown = std::chrono::seconds(1);
// A requestor that takes no piece for this long has stopped reading.
constexpr auto kStallTimeout = std::chrono::seconds(3);
// An owner asked for its list of targets by the selection thread: a silent
// one is taken to list nothing after kListTimeout; a question to an owner
// that has been replaced since is given up after kReaskAfter, so that the
// new owner is asked soon even when the old one never answers; and no two
// questions go closer together than kAskSpacing, however fast owners change.
constexpr auto kListTimeout = std::chrono::seconds(3);
constexpr auto kReaskAfter = std::chrono::milliseconds(200);
constexpr auto kAskSpacing = std::chrono::milliseconds(10);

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
// was started from, in pieces of at most `chunk` bytes. Bounded in count per
// requestor and in total; a transfer whose requestor stopped deleting its
// property is dropped.
class Transfers {
public:
    struct Piece {
        Window requestor;
        Atom property, type;
        int format;
        const std::uint8_t* data;  // valid until the next call
        std::size_t size;          // 0 ends the transfer
    };

    explicit Transfers(std::size_t chunk) : chunk_(chunk) {}

    // False, and nothing started, when the requestor has its bound of
    // transfers under way. A transfer into the same property of the same
    // requestor starts again from the first byte, keeping its age. When all
    // kTransfersTotal are under way, of those that have run for kPaceShown
    // the one that has moved the fewest bytes per second is dropped to make
    // room (false when none has run that long).
    bool start(Window requestor, Atom property, Atom type, SharedTarget target, Clock::time_point now);
    // The requestor deleted a property: the next piece for it, if a
    // transfer goes there.
    std::optional<Piece> onDeleted(Window requestor, Atom property, Clock::time_point now);
    void dropStalled(Clock::time_point now);
    void dropRequestor(Window requestor);
    // When the next stalled transfer is due to go.
    std::optional<Clock::time_point> nextExpiry() const;
    std::size_t size() const { return list_.size(); }
    std::size_t count(Window requestor) const;
    bool has(Window requestor, Atom property) const;

private:
    struct Transfer {
        Window requestor;
        Atom property, type;
        SharedTarget target;
        std::size_t sent;
        Clock::time_point started, lastMove;
    };
    std::size_t chunk_;
    std::vector<Transfer> list_;
};

// The clipboard owner's list of targets, asked for on the selection thread.
// A change of owner or a wish for a fresh list only marks the list stale;
// one question is out at a time, given up after kListTimeout (the list taken
// as empty), or after kReaskAfter once the owner has changed since it went.
class ListQuestions {
public:
    // Another program took or released the clipboard.
    void ownerChanged();
    // A fresh list is wanted (a menu opens); an answer still to come is one.
    void wanted();
    // Whether a question should go now.
    bool due(Clock::time_point now) const;
    // A question goes, in place of any still out; its number tells its
    // answer from a late one to a question given up.
    std::uint64_t ask(Clock::time_point now);
    // The question out was answered, or none had to go (no owner to ask).
    void done() { out_ = false; }
    // The question out has waited kListTimeout.
    bool expired(Clock::time_point now) const { return out_ && now >= askedAt_ + kListTimeout; }
    bool out() const { return out_; }
    std::uint64_t current() const { return asked_; }
    // When due() or expired() may next change without a call here.
    std::optional<Clock::time_point> nextCheck() const;

private:
    bool stale_ = false;    // the last answer may no longer hold
    bool changed_ = false;  // the owner changed since the question out went
    bool out_ = false;
    std::uint64_t asked_ = 0;
    Clock::time_point askedAt_{};
};

}  // namespace x11
}  // namespace tilvero
