/*
 * Turns raw property bytes into checked atoms and data, and decides what may be sent or asked
 * next, leaving the X calls and the clock reading to the caller. Reading goes through Incoming:
 * first() takes the opening answer, and piece() is accepted only after first() has seen an INCR
 * header. Serving runs the other way: Transfers::start() records a transfer, and each deletion
 * reported to onDeleted() yields its next slice, until an empty one ends it. ListQuestions holds
 * flags and one timestamp, from which due() and nextCheck() work out when to ask the owner again.
 */
#include "ui/qt/x11_protocol.h"

#include <algorithm>
#include <cstring>

namespace tilvero::x11 {
namespace {

// Atoms of a format-32 property, as the server hands them: host order.
std::vector<Atom> atomsOf(std::span<const std::uint8_t> bytes)
{
    // The division drops a trailing partial atom: 10 bytes give two atoms.
    std::vector<Atom> out(bytes.size() / 4);
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

}  // namespace

// The 0 also marks a format to refuse, so callers check for it or raise it to 1 before they divide
// by the unit.
std::size_t unitSize(int format)
{
    switch (format) {
    case 8:
        return 1;
    case 16:
        return 2;
    case 32:
        return 4;
    default:
        return 0;
    }
}

std::optional<std::vector<Atom>> parseTargets(Atom type, int format, std::span<const std::uint8_t> bytes,
                                              Atom targetsAtom)
{
    // Older owners type the list TARGETS rather than ATOM.
    if (format != 32 || (type != kAtomAtom && type != targetsAtom))
        return std::nullopt;
    std::vector<Atom> out;
    std::vector<Atom> seen;  // sorted, for the repeats
    // The cut comes before the copy, so an oversized list costs no more memory than the limit. It
    // counts raw atoms: repeats and None use up places too. The list 9, 4, 9, 0, 7 comes out as 9,
    // 4, 7.
    for (const Atom a : atomsOf(bytes.first(std::min(bytes.size(), kTargetListLimit * 4)))) {
        const auto at = std::lower_bound(seen.begin(), seen.end(), a);
        if (a == kNone || (at != seen.end() && *at == a))
            continue;
        // Inserting at the position lower_bound found keeps `seen` sorted, which the next search
        // relies on; `out` keeps the owner's order.
        seen.insert(at, a);
        out.push_back(a);
    }
    return out;
}

std::optional<std::vector<std::pair<Atom, Atom>>> parseMultiple(int format, std::span<const std::uint8_t> bytes)
{
    if (format != 32)
        return std::nullopt;
    const std::vector<Atom> atoms = atomsOf(bytes.first(std::min(bytes.size(), kMultipleListItems * 4)));
    std::vector<std::pair<Atom, Atom>> out;
    // None is kept in the pairs, unlike in parseTargets. Five atoms give two pairs.
    for (std::size_t i = 0; i + 1 < atoms.size(); i += 2)
        out.emplace_back(atoms[i], atoms[i + 1]);
    return out;
}

Incoming::Step Incoming::first(Atom type, int format, std::span<const std::uint8_t> bytes, Atom incrAtom)
{
    if (type == kNone)
        return Step::Refused;
    if (type == incrAtom) {
        // The header holds a lower bound of the size, which only the pieces
        // decide; xclip leaves it empty.
        incremental_ = true;
        return Step::More;
    }
    const std::size_t unit = unitSize(format);
    if (unit == 0 || bytes.size() % unit != 0)
        return Step::Refused;
    type_ = type;
    format_ = format;
    typed_ = true;
    // The result is ignored because a whole answer has no more to come; an oversized one shows by
    // its limit + 1 bytes.
    append(bytes);
    return Step::Done;
}

Incoming::Step Incoming::piece(Atom type, int format, std::span<const std::uint8_t> bytes)
{
    if (!incremental_)
        return Step::Refused;
    if (type == kNone)  // gone before we read it: the next notice brings it again
        return Step::More;
    // The first piece fixes type and format, even when it is empty, so an empty target still gets
    // its type. Later pieces must match the format; their type is not compared.
    if (!typed_) {
        if (unitSize(format) == 0)
            return Step::Refused;
        type_ = type;
        format_ = format;
        typed_ = true;
    } else if (format != format_) {
        return Step::Refused;
    }
    // No division by zero here: the format was checked on the first piece, and later ones equal
    // it.
    if (bytes.size() % unitSize(format) != 0)
        return Step::Refused;
    if (bytes.empty())
        return Step::Done;
    return append(bytes);
}

Incoming::Step Incoming::append(std::span<const std::uint8_t> bytes)
{
    // The extra byte of room is what tells too long from exactly full. With a limit of 10 and 8
    // bytes held, a piece of 6 adds 3, making 11, and the read is done.
    const std::size_t room = limit_ + 1 - bytes_.size();
    const std::size_t n = std::min(room, bytes.size());
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
    return bytes_.size() > limit_ ? Step::Done : Step::More;
}

std::size_t Transfers::count(Window requestor) const
{
    return std::size_t(std::count_if(list_.begin(), list_.end(),
                                     [&](const Transfer& t) { return t.requestor == requestor; }));
}

bool Transfers::has(Window requestor, Atom property) const
{
    return std::any_of(list_.begin(), list_.end(),
                       [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
}

bool Transfers::start(Window requestor, Atom property, Atom type, SharedTarget target, Clock::time_point now)
{
    if (!target)
        return false;
    const auto same = std::find_if(list_.begin(), list_.end(), [&](const Transfer& t) {
        return t.requestor == requestor && t.property == property;
    });
    // Replacing an entry adds none, so this comes before both bounds. The count of sent bytes
    // restarts at 0 over the old age, which lowers the pace measured below.
    if (same != list_.end()) {
        // Asking again is no way to look young.
        *same = {requestor, property, type, std::move(target), 0, same->started, now};
        return true;
    }
    if (count(requestor) >= kTransfersPerRequestor)
        return false;
    if (list_.size() >= kTransfersTotal) {
        // Readers taking their pieces slowly, each within the stall bound,
        // would otherwise keep every newcomer out until they are done.
        const auto rate = [&](const Transfer& t) {
            return double(t.sent) / std::chrono::duration<double>(now - t.started).count();
        };
        auto slowest = list_.end();
        // The age test comes first, so rate() never divides by a zero duration. 300 bytes in 3
        // seconds (100 a second) give way before 500 in 2 seconds (250 a second).
        for (auto it = list_.begin(); it != list_.end(); ++it)
            if (now - it->started >= kPaceShown && (slowest == list_.end() || rate(*it) < rate(*slowest)))
                slowest = it;
        if (slowest == list_.end())
            return false;
        list_.erase(slowest);
    }
    list_.push_back({requestor, property, type, std::move(target), 0, now, now});
    return true;
}

std::optional<Transfers::Piece> Transfers::onDeleted(Window requestor, Atom property, Clock::time_point now)
{
    const auto it = std::find_if(list_.begin(), list_.end(), [&](const Transfer& t) {
        return t.requestor == requestor && t.property == property;
    });
    if (it == list_.end())
        return std::nullopt;
    const SelectionTarget& t = *it->target;
    const std::size_t unit = std::max<std::size_t>(unitSize(t.format), 1);
    // Pieces are cut at whole items, and hold at least one so that the transfer advances. With a
    // chunk of 10 and format 32 the step is 8, so 20 bytes go as 8, 8, 4 and then the empty piece.
    const std::size_t step = std::max(chunk_ / unit * unit, unit);
    const std::size_t n = std::min(step, t.bytes.size() - it->sent);
    Piece piece{requestor, property, it->type, t.format, t.bytes.data() + it->sent, n};
    it->sent += n;
    it->lastMove = now;
    if (n == 0) {  // the empty piece that ends it
        piece.data = nullptr;
        // Erasing may free the target, and `t` refers into it, so the piece is filled in
        // beforehand and carries no pointer.
        list_.erase(it);
    }
    return piece;
}

void Transfers::dropStalled(Clock::time_point now)
{
    std::erase_if(list_, [&](const Transfer& t) { return now - t.lastMove > kStallTimeout; });
}

void Transfers::dropRequestor(Window requestor)
{
    std::erase_if(list_, [&](const Transfer& t) { return t.requestor == requestor; });
}

std::optional<Clock::time_point> Transfers::nextExpiry() const
{
    std::optional<Clock::time_point> out;
    for (const Transfer& t : list_)
        if (!out || t.lastMove + kStallTimeout < *out)
            out = t.lastMove + kStallTimeout;
    return out;
}

void ListQuestions::ownerChanged()
{
    stale_ = true;
    changed_ = true;
}

void ListQuestions::wanted()
{
    // With a question out this changes nothing, but a stale mark left by ownerChanged() stays, and
    // survives done().
    if (!out_)
        stale_ = true;
}

bool ListQuestions::due(Clock::time_point now) const
{
    if (!stale_ || now < askedAt_ + kAskSpacing)
        return false;
    // Asked at 0 ms with the owner changing at 50 ms, the next question is due at 200 ms, or as
    // soon as done() is called if the answer comes at 80 ms.
    return !out_ || (changed_ && now >= askedAt_ + kReaskAfter);
}

std::uint64_t ListQuestions::ask(Clock::time_point now)
{
    // Cleared as the question goes, so that a later owner change counts against this question.
    stale_ = changed_ = false;
    out_ = true;
    askedAt_ = now;
    return ++asked_;
}

std::optional<Clock::time_point> ListQuestions::nextCheck() const
{
    if (out_)
        return askedAt_ + (stale_ && changed_ ? std::chrono::duration_cast<Clock::duration>(kReaskAfter)
                                              : std::chrono::duration_cast<Clock::duration>(kListTimeout));
    if (stale_)
        return askedAt_ + kAskSpacing;
    // Nothing is out or stale, so no passing of time alone makes a question due.
    return std::nullopt;
}

}  // namespace tilvero::x11
