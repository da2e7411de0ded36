// What the X11 clipboard code takes from other programs, as a hostile one
// sends it: TARGETS lists, MULTIPLE pair lists, whole values and INCR pieces
// of any type and format, and requestors starting, reading and abandoning
// transfers in any order. Each is checked against a plain model.
//
// Input: a sequence of steps, each a kind byte and its own bytes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ui/qt/x11_protocol.h"

using namespace tilvero;
using namespace tilvero::x11;
using tilvero::fuzzing::ByteSource;

namespace {

constexpr Atom kTargets = 300, kIncr = 301;

void require(bool condition, const char* what)
{
    if (!condition)
        fuzzing::fail(what);
}

// The types and formats an owner could name, the odd ones among them.
Atom anyType(ByteSource& in)
{
    // The array is filled before an entry is picked, so the u32 is drawn from the input on every
    // call, whichever type comes out.
    const Atom types[] = {kNone, kAtomAtom, kTargets, kIncr, 31, 302, in.u32()};
    return types[in.below(7)];
}
int anyFormat(ByteSource& in)
{
    const int formats[] = {8, 16, 32, 0, 24, int(in.byte())};
    return formats[in.below(6)];
}
std::vector<std::uint8_t> anyBytes(ByteSource& in)
{
    // Mostly short, now and then far beyond the list bounds.
    const std::size_t n = in.flag() ? in.below(64) : in.below(std::uint32_t(kTargetListLimit * 8));
    auto out = in.bytes(n);
    // Clearing three of every four bytes leaves each atom one of 256 values, among them zero.
    if (in.flag())  // atoms from a small set, so that repeats are common
        for (std::size_t i = 0; i + 4 <= out.size(); i += 4)
            std::memset(&out[i + 1], 0, 3);
    return out;
}
// Reads the bytes as four-byte items in the machine's own order: 11 bytes give two atoms and the
// last three bytes are dropped. The limit counts atoms, and the copy relies on Atom being four
// bytes wide.
std::vector<Atom> atomsOf(const std::vector<std::uint8_t>& bytes, std::size_t limit)
{
    std::vector<Atom> out(std::min(bytes.size() / 4, limit));
    // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

void targets(ByteSource& in)
{
    const Atom type = anyType(in);
    const int format = anyFormat(in);
    const auto bytes = anyBytes(in);
    const auto parsed = parseTargets(type, format, bytes, kTargets);
    require(parsed.has_value() == (format == 32 && (type == kAtomAtom || type == kTargets)), "targets taken");
    if (!parsed)
        return;
    std::vector<Atom> model;
    // The limit cuts the raw list before empty atoms and repeats are dropped, so the result can be
    // shorter than the limit. First occurrences keep their order: 5, 0, 5, 7 becomes 5, 7.
    for (const Atom a : atomsOf(bytes, kTargetListLimit))
        if (a != kNone && std::find(model.begin(), model.end(), a) == model.end())
            model.push_back(a);
    require(*parsed == model, "targets differ from the model");
}

void multiple(ByteSource& in)
{
    const int format = anyFormat(in);
    const auto bytes = anyBytes(in);
    const auto pairs = parseMultiple(format, bytes);
    require(pairs.has_value() == (format == 32), "pairs taken");
    if (!pairs)
        return;
    // The limit counts single atoms, not pairs. An odd atom at the end belongs to no pair: five
    // atoms make two pairs.
    const auto atoms = atomsOf(bytes, kMultipleListItems);
    require(pairs->size() == atoms.size() / 2, "pair count");
    for (std::size_t i = 0; i < pairs->size(); ++i)
        require((*pairs)[i] == std::make_pair(atoms[2 * i], atoms[2 * i + 1]), "pair differs");
}

// Feeds one first value and, while more is asked for, up to 64 pieces, gathering in the model what
// should have been kept. The input may run out in mid-transfer; the bytes so far are compared all
// the same. After a refusal nothing more is checked.
void incoming(ByteSource& in)
{
    const std::size_t limit = in.below(300);
    Incoming target(limit);
    const Atom type = anyType(in);
    const int format = anyFormat(in);
    const auto first = anyBytes(in);
    auto step = target.first(type, format, first, kIncr);
    std::vector<std::uint8_t> model;
    if (step == Incoming::Step::Done) {
        require(type != kIncr && type != kNone, "a whole value of no type");
        // One byte past the limit is kept, so a value that is too long still differs from one that
        // just fits: with a limit of 10, 50 bytes leave 11.
        model.assign(first.begin(), first.begin() + std::ptrdiff_t(std::min(first.size(), limit + 1)));
    }
    for (int pieces = 0; step == Incoming::Step::More && pieces < 64 && !in.exhausted(); ++pieces) {
        require(type == kIncr, "more of a whole value");
        const Atom t = anyType(in);
        const int f = anyFormat(in);
        // An empty piece is what ends an INCR transfer, so at least every second draw on average
        // should be able to produce one.
        const auto bytes = in.flag() ? std::vector<std::uint8_t>() : in.bytes(in.below(40));
        step = target.piece(t, f, bytes);
        if (step != Incoming::Step::Refused && t != kNone)
            require(target.format() == f, "a piece of another format taken");
        // A piece of type kNone adds nothing to the model, whatever bytes came with it.
        if (step != Incoming::Step::Refused && t != kNone)
            model.insert(model.end(), bytes.begin(), bytes.end());
    }
    if (step == Incoming::Step::Refused)
        return;
    if (model.size() > limit + 1)
        model.resize(limit + 1);
    require(target.bytes() == model, "bytes differ from the pieces");
    if (!target.bytes().empty())
        require(x11::unitSize(target.format()) != 0, "bytes of no format");
}

void transfers(ByteSource& in)
{
    const std::size_t chunk = 1 + in.below(6000);
    Transfers table(chunk);
    std::vector<SharedTarget> offers;
    for (int i = 0; i < 3; ++i) {
        const int format = std::array{8, 16, 32}[in.below(3)];
        // Rounded down to a multiple of four, so the value holds whole items in each of the three
        // formats.
        std::vector<std::uint8_t> bytes(in.below(20000) / 4 * 4);
        for (std::size_t b = 0; b < bytes.size(); ++b)
            bytes[b] = std::uint8_t(b * 7 + i);
        offers.push_back(std::make_shared<const SelectionTarget>(SelectionTarget{"t", "t", format, bytes}));
    }
    // The model: what each (requestor, property) has been sent so far, and when.
    struct Sent {
        SharedTarget target;
        std::size_t bytes;
        Clock::time_point started, last;
    };
    std::map<std::pair<Window, Atom>, Sent> model;
    // The clock is read once; after that time moves by the steps of case 2 alone, so timeouts are
    // reached without waiting.
    auto now = Clock::now();
    for (int steps = 0; steps < 200 && !in.exhausted(); ++steps) {
        const Window w = in.below(24);
        const Atom p = in.below(8);
        switch (in.below(5)) {
        case 0: {
            const SharedTarget& t = offers[in.below(3)];
            const bool replaced = model.count({w, p}) > 0;
            std::size_t ofW = 0;
            for (const auto& [key, value] : model)
                ofW += key.first == w;
            // Replacing a transfer under the same key adds none, so it is allowed even when the
            // table is full. A new one must first fit its requestor's own bound; a full table then
            // takes it if some transfer has run for at least kPaceShown.
            const bool full = !replaced && model.size() >= kTransfersTotal;
            const auto shown = [&](const Sent& s) { return now - s.started >= kPaceShown; };
            const bool anyShown = std::any_of(model.begin(), model.end(), [&](const auto& e) { return shown(e.second); });
            const bool room = replaced || (ofW < kTransfersPerRequestor && (!full || anyShown));
            require(table.start(w, p, 9, t, now) == room, "start refused or taken wrongly");
            if (!room)
                break;
            if (full) {
                // One that had shown its pace gave way, and none slower stays.
                const auto rate = [&](const Sent& s) {
                    // Bytes per second since the start. Callers test shown() first, so the time
                    // divided by is at least kPaceShown.
                    return double(s.bytes) / std::chrono::duration<double>(now - s.started).count();
                };
                // The new transfer is not in the model yet, so a key the table lacks is the one
                // that gave way. Equal rates may go either way: of 4000 bytes in 2 s and 9000 in 3
                // s, the first must go.
                std::vector<std::pair<Window, Atom>> gone;
                for (const auto& [key, value] : model)
                    if (!table.has(key.first, key.second))
                        gone.push_back(key);
                require(gone.size() == 1, "not one transfer gave way to a new one");
                const Sent& left = model[gone.front()];
                require(shown(left), "one just begun gave way");
                for (const auto& [key, value] : model)
                    require(!shown(value) || rate(value) >= rate(left), "a slower transfer stayed");
                model.erase(gone.front());
            }
            // A replacement keeps the old start time while its byte count returns to zero, so
            // starting again does not make a transfer look newly begun.
            const Clock::time_point started = replaced ? model[{w, p}].started : now;
            model[{w, p}] = {t, 0, started, now};
            break;
        }
        case 1: {
            const auto piece = table.onDeleted(w, p, now);
            const auto it = model.find({w, p});
            require(piece.has_value() == (it != model.end()), "a piece for no transfer");
            if (!piece)
                break;
            auto& [t, sent, started, last] = it->second;
            last = now;
            require(piece->format == t->format && piece->type == 9, "piece typed wrongly");
            // A chunk smaller than one item still lets a whole item through: chunk 1 with format
            // 32 allows four bytes.
            require(piece->size <= std::max(chunk, x11::unitSize(t->format)), "piece beyond the chunk");
            require(piece->size % x11::unitSize(t->format) == 0, "piece of part of an item");
            // Compares addresses, not contents: the piece must point into the shared target
            // itself, right after what was sent before.
            require(piece->size == 0 || piece->data == t->bytes.data() + sent, "piece not from the target");
            sent += piece->size;
            require(sent <= t->bytes.size(), "beyond the target");
            // The empty piece closes the transfer and may come only after everything was sent:
            // 10000 bytes with chunk 6000 can go as 6000, 4000, 0.
            if (piece->size == 0) {
                require(sent == t->bytes.size(), "ended early");
                model.erase(it);
            }
            break;
        }
        case 2:
            now += std::chrono::milliseconds(in.below(4000));
            table.dropStalled(now);
            // Idle time counts from the last start or deletion, not from the beginning, and a
            // transfer idle for exactly kStallTimeout stays.
            std::erase_if(model, [&](const auto& entry) { return now - entry.second.last > kStallTimeout; });
            break;
        case 3:
            table.dropRequestor(w);
            std::erase_if(model, [&](const auto& entry) { return entry.first.first == w; });
            break;
        default:
            break;
        }
        require(table.size() == model.size(), "transfers differ from the model");
        require(table.size() <= kTransfersTotal, "beyond the total bound");
        // Start is the one step that adds a transfer, and it adds it to w, so w's bound is the one
        // to check.
        require(table.count(w) <= kTransfersPerRequestor, "beyond a requestor's bound");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ByteSource in(data, size);
    // Each round takes at least the byte that picks the kind, so the loop ends. A check that
    // outlasts the input reads zeros.
    while (!in.exhausted()) {
        switch (in.below(4)) {
        case 0:
            targets(in);
            break;
        case 1:
            multiple(in);
            break;
        case 2:
            incoming(in);
            break;
        default:
            transfers(in);
            break;
        }
    }
    return 0;
}
