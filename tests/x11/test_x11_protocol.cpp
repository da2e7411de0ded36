// What the X11 selection code takes from other programs, and the bounds it
// keeps while serving them, without a display server.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "ui/qt/x11_protocol.h"

namespace tilvero::x11 {
namespace {

// Distinct atoms are all the tests need. The parsers are handed the TARGETS and INCR atoms as
// arguments, so these numbers need not match a real server's.
constexpr Atom kTargets = 300, kIncr = 301, kString = 31, kGlyph = 302;

// The raw bytes of a format 32 property, four per atom in the machine's own byte order. The copy
// is right only while Atom is four bytes wide.
std::vector<std::uint8_t> bytesOf(const std::vector<Atom>& atoms)
{
    std::vector<std::uint8_t> out(atoms.size() * 4);
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!atoms.empty())
        std::memcpy(out.data(), atoms.data(), out.size());
    return out;
}

// Consecutive atoms, range(5, 3) being 5, 6, 7. None repeats, so a list made here is shortened by
// a bound alone, never by the removal of repeats.
std::vector<Atom> range(Atom first, std::size_t n)
{
    std::vector<Atom> out(n);
    std::iota(out.begin(), out.end(), first);
    return out;
}

// The type may be ATOM or the TARGETS atom itself, since some programs answer with the latter, but
// the format must be 32 in both cases.
TEST(ParseTargets, OnlyListsOfAtomsAreTaken)
{
    const auto list = bytesOf({kGlyph, kString});
    struct Case {
        Atom type;
        int format;
        bool taken;
    } cases[] = {{kAtomAtom, 32, true}, {kTargets, 32, true}, {kString, 32, false},
                 {kAtomAtom, 16, false}, {kAtomAtom, 8, false}, {kNone, 32, false}};
    for (const Case& c : cases)
        EXPECT_EQ(parseTargets(c.type, c.format, list, kTargets).has_value(), c.taken)
            << "type " << c.type << ", format " << c.format;
}

TEST(ParseTargets, KeepsTheOrderWithoutNoneOrRepeatsAndIsBounded)
{
    // The two zeros (None) go, and so do the second 7 and the second 5. What stays keeps the place
    // of its first appearance: 7, 5, 9.
    EXPECT_EQ(parseTargets(kAtomAtom, 32, bytesOf({7, 0, 5, 7, 9, 5, 0}), kTargets), (std::vector<Atom>{7, 5, 9}));
    // A stray byte beyond the last whole atom is not one.
    auto odd = bytesOf({7, 8});
    // Nine bytes now: two whole atoms and one byte over, which is ignored rather than making the
    // list invalid.
    odd.push_back(1);
    EXPECT_EQ(parseTargets(kAtomAtom, 32, odd, kTargets), (std::vector<Atom>{7, 8}));
    // Only the first kTargetListLimit items count, repeats among them included.
    std::vector<Atom> many(kTargetListLimit - 1, 5);
    // kGlyph is item number kTargetListLimit and still counts; kString, one further, does not.
    // Were repeats removed before the cut, the list would hold three atoms and kString would get
    // in.
    many.push_back(kGlyph);
    many.push_back(kString);
    const auto parsed = parseTargets(kAtomAtom, 32, bytesOf(many), kTargets);
    EXPECT_EQ(parsed, (std::vector<Atom>{5, kGlyph}));
    // Each atom's value is its position here, so a last atom equal to the limit shows that the
    // front of the list is what was kept.
    const auto huge = parseTargets(kAtomAtom, 32, bytesOf(range(1, 250000)), kTargets);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->size(), kTargetListLimit);
    EXPECT_EQ(huge->back(), Atom(kTargetListLimit));
}

// A list of another format is refused, whereas an empty one is valid and gives no pairs. In the
// list of five, the 5 has no partner and is dropped.
TEST(ParseMultiple, PairsOfAtomsWithinTheBound)
{
    EXPECT_FALSE(parseMultiple(8, bytesOf({1, 2})));
    EXPECT_FALSE(parseMultiple(16, bytesOf({1, 2})));
    using Pairs = std::vector<std::pair<Atom, Atom>>;
    EXPECT_EQ(parseMultiple(32, bytesOf({1, 2, 3, 4, 5})), (Pairs{{1, 2}, {3, 4}}));
    EXPECT_EQ(parseMultiple(32, {}), Pairs{});
    // The bound counts atoms, not pairs, hence the half.
    EXPECT_EQ(parseMultiple(32, bytesOf(range(1, 100000)))->size(), kMultipleListItems / 2);
}

// A value is taken whole when it has a type, a format of 8, 16 or 32, and a size that is a
// multiple of the item size. Seven bytes at format 16 would be three and a half items; six bytes
// at format 24 divide evenly and are still refused.
TEST(Incoming, AWholeValueAsItCame)
{
    const std::vector<std::uint8_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        Atom type;
        int format;
        std::size_t size;
        Incoming::Step step;
    } cases[] = {
        {kGlyph, 8, 8, Incoming::Step::Done},     {kGlyph, 16, 8, Incoming::Step::Done},
        {kGlyph, 32, 8, Incoming::Step::Done},    {kGlyph, 16, 7, Incoming::Step::Refused},
        {kGlyph, 32, 6, Incoming::Step::Refused}, {kGlyph, 0, 8, Incoming::Step::Refused},
        {kGlyph, 24, 6, Incoming::Step::Refused}, {kNone, 8, 8, Incoming::Step::Refused},
    };
    for (const Case& c : cases) {
        Incoming in(100);
        EXPECT_EQ(in.first(c.type, c.format, std::span(eight).first(c.size), kIncr), c.step)
            << "format " << c.format << ", " << c.size << " bytes";
        if (c.step == Incoming::Step::Done) {
            EXPECT_EQ(in.type(), c.type);
            EXPECT_EQ(in.format(), c.format);
            EXPECT_EQ(in.bytes(), std::vector<std::uint8_t>(eight.begin(), eight.begin() + std::ptrdiff_t(c.size)));
        }
    }
    // One byte past the limit is kept on purpose: with exactly 5 bytes, a caller could not tell a
    // value cut short from one that just fits.
    Incoming small(5);
    EXPECT_EQ(small.first(kGlyph, 8, eight, kIncr), Incoming::Step::Done);
    EXPECT_EQ(small.bytes().size(), 6u) << "beyond the limit: limit + 1 bytes, refused by any size check";
}

// An INCR answer opens the transfer, each piece appends to it, and an empty piece that has a type
// ends it. Each object below follows one transfer through these steps.
TEST(Incoming, PiecesUntilTheEmptyOne)
{
    Incoming in(100);
    const std::vector<std::uint8_t> header;  // xclip writes no size at all
    EXPECT_EQ(in.piece(kString, 8, std::vector<std::uint8_t>{1}), Incoming::Step::Refused) << "a piece before INCR";
    ASSERT_EQ(in.first(kIncr, 32, header, kIncr), Incoming::Step::More);
    // Having no type sets a missing property apart from the empty piece at the end. Taken for the
    // end, it would pass off a partial value as complete.
    EXPECT_EQ(in.piece(kNone, 8, {}), Incoming::Step::More) << "a property gone before it was read";
    EXPECT_EQ(in.piece(kString, 8, std::vector<std::uint8_t>{1, 2}), Incoming::Step::More);
    EXPECT_EQ(in.piece(kString, 8, std::vector<std::uint8_t>{3}), Incoming::Step::More);
    EXPECT_EQ(in.piece(kString, 8, {}), Incoming::Step::Done);
    EXPECT_EQ(in.bytes(), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(in.type(), kString);

    // The very first piece may be the empty one. The value is then empty but valid, and its type
    // comes from that piece, not from INCR.
    Incoming empty(100);
    empty.first(kIncr, 32, bytesOf({0}), kIncr);
    EXPECT_EQ(empty.piece(kGlyph, 8, {}), Incoming::Step::Done);
    EXPECT_EQ(empty.type(), kGlyph);
    EXPECT_TRUE(empty.bytes().empty());

    // The first piece with data settles the format for all that follow.
    Incoming mixed(100);
    mixed.first(kIncr, 32, bytesOf({4}), kIncr);
    EXPECT_EQ(mixed.piece(kGlyph, 16, std::vector<std::uint8_t>{1, 2}), Incoming::Step::More);
    EXPECT_EQ(mixed.piece(kGlyph, 8, std::vector<std::uint8_t>{3}), Incoming::Step::Refused) << "a change of format";
    Incoming torn(100);
    torn.first(kIncr, 32, bytesOf({4}), kIncr);
    EXPECT_EQ(torn.piece(kGlyph, 32, std::vector<std::uint8_t>{1, 2}), Incoming::Step::Refused) << "half an item";
    Incoming bad(100);
    bad.first(kIncr, 32, bytesOf({4}), kIncr);
    EXPECT_EQ(bad.piece(kGlyph, 7, std::vector<std::uint8_t>{1}), Incoming::Step::Refused) << "no such format";

    // Three bytes fit within 4, three more make 6. The limit + 1 = 5 bytes are kept and the
    // transfer ends at once, without waiting for an empty piece.
    Incoming large(4);
    large.first(kIncr, 32, bytesOf({4}), kIncr);
    EXPECT_EQ(large.piece(kString, 8, std::vector<std::uint8_t>{1, 2, 3}), Incoming::Step::More);
    EXPECT_EQ(large.piece(kString, 8, std::vector<std::uint8_t>{4, 5, 6}), Incoming::Step::Done)
        << "beyond the limit it ends";
    EXPECT_EQ(large.bytes(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

// The bytes count up from 0 and wrap to 0 after 255. Size is in bytes whatever the format, so
// 10000 at format 32 is 2500 items.
SharedTarget target(std::size_t size, int format = 8)
{
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t(0));
    return std::make_shared<const SelectionTarget>(SelectionTarget{"image/png", "image/png", format, bytes});
}

TEST(Transfers, BoundedPerRequestorAndInTotal)
{
    const auto t = target(1000);
    const auto now = Clock::now();
    Transfers transfers(4096);
    for (Atom p = 1; p <= kTransfersPerRequestor; ++p)
        EXPECT_TRUE(transfers.start(10, p, kGlyph, t, now));
    EXPECT_FALSE(transfers.start(10, 99, kGlyph, t, now)) << "one requestor beyond its bound";
    EXPECT_TRUE(transfers.start(10, 1, kGlyph, t, now)) << "the same property again replaces its transfer";
    EXPECT_EQ(transfers.count(10), kTransfersPerRequestor);
    // Many requestors (one client may make any number of windows).
    Window w = 11;
    while (transfers.size() < kTransfersTotal)
        EXPECT_TRUE(transfers.start(w++, 1, kGlyph, t, now));
    // Every transfer reads the one copy.
    EXPECT_EQ(t.use_count(), long(kTransfersTotal) + 1);
    // A finished transfer makes room.
    while (auto piece = transfers.onDeleted(11, 1, now))
        if (piece->size == 0)
            break;
    EXPECT_EQ(transfers.size(), kTransfersTotal - 1);
    EXPECT_TRUE(transfers.start(w, 1, kGlyph, t, now));
    EXPECT_EQ(transfers.size(), kTransfersTotal);
    // Beyond the total a newcomer is refused while every transfer is young,
    // and served in the place of another once one has shown its pace; a
    // requestor beyond its own bound is not, nor takes a place.
    EXPECT_FALSE(transfers.start(w + 1, 1, kGlyph, t, now + kPaceShown - std::chrono::milliseconds(1)));
    EXPECT_FALSE(transfers.start(10, 98, kGlyph, t, now + kPaceShown));
    EXPECT_EQ(transfers.count(10), kTransfersPerRequestor);
    EXPECT_TRUE(transfers.start(w + 1, 1, kGlyph, t, now + kPaceShown)) << "beyond the total";
    EXPECT_EQ(transfers.size(), kTransfersTotal);
    EXPECT_EQ(t.use_count(), long(kTransfersTotal) + 1) << "the one that gave way let go of the target";
}

// Slow readers, each within the stall bound, hold every place: a newcomer
// takes the place of the one that moved the fewest bytes per second, never
// of one just begun, nor of one that only asked again to look young.
TEST(Transfers, TheSlowestGivesWayToANewcomer)
{
    constexpr std::size_t kChunk = 1000;
    const auto t = target(1000000);
    const auto start = Clock::now();
    const auto at = [&](int ms) { return start + std::chrono::milliseconds(ms); };
    Transfers transfers(kChunk);
    // In 13 s requestor 100 + i takes 20 - i pieces, evenly: the last one
    // 5, one every 2.6 s.
    for (Window i = 0; i < kTransfersTotal; ++i) {
        ASSERT_TRUE(transfers.start(100 + i, 1, kGlyph, t, start));
        const int pieces = 20 - int(i);
        for (int k = 1; k <= pieces; ++k)
            ASSERT_TRUE(transfers.onDeleted(100 + i, 1, at(k * 13000 / pieces)));
    }
    transfers.dropStalled(at(13000));
    ASSERT_EQ(transfers.size(), kTransfersTotal) << "none has stalled";

    const Window slowest = 100 + kTransfersTotal - 1;
    ASSERT_TRUE(transfers.start(500, 1, kGlyph, t, at(13000)));
    EXPECT_FALSE(transfers.has(slowest, 1));
    EXPECT_TRUE(transfers.has(500, 1));
    EXPECT_FALSE(transfers.onDeleted(slowest, 1, at(13000))) << "the one dropped gets no more";
    // A second newcomer at once: the next slowest goes, not the first newcomer.
    ASSERT_TRUE(transfers.start(501, 1, kGlyph, t, at(13001)));
    EXPECT_TRUE(transfers.has(500, 1));
    EXPECT_FALSE(transfers.has(slowest - 1, 1));
    // Newcomers that read nothing are the slowest once they have run for
    // kPaceShown; before, the slowest reader goes.
    ASSERT_TRUE(transfers.start(502, 1, kGlyph, t, at(13002)));
    EXPECT_TRUE(transfers.has(500, 1));
    EXPECT_TRUE(transfers.has(501, 1));
    EXPECT_FALSE(transfers.has(slowest - 2, 1));
    ASSERT_TRUE(transfers.start(503, 1, kGlyph, t, at(15000)));
    EXPECT_FALSE(transfers.has(500, 1));
    EXPECT_TRUE(transfers.has(501, 1)) << "of two idle newcomers the older gives way";
    EXPECT_TRUE(transfers.has(502, 1));
    // Reader 0, the fastest, asks again into its property: from the first
    // byte, but as old as before, so it is the slowest now.
    ASSERT_TRUE(transfers.start(100, 1, kGlyph, t, at(15000)));
    ASSERT_TRUE(transfers.start(504, 1, kGlyph, t, at(15000)));
    EXPECT_FALSE(transfers.has(100, 1));
    for (Window i = 1; i < kTransfersTotal - 3; ++i)
        EXPECT_TRUE(transfers.has(100 + i, 1)) << "reader " << i;
}

TEST(Transfers, PiecesComeFromTheOfferedTargetItself)
{
    auto offered = target(10000, 32);
    const std::uint8_t* const bytes = offered->bytes.data();
    const auto now = Clock::now();
    // A chunk that is not a whole number of items is cut to one that is.
    Transfers transfers(4098);
    ASSERT_TRUE(transfers.start(10, 5, kGlyph, offered, now));
    offered.reset();  // a new Copy replaced the offer: the transfer goes on
    EXPECT_FALSE(transfers.onDeleted(10, 6, now)) << "another property";
    EXPECT_FALSE(transfers.onDeleted(11, 5, now)) << "another requestor";
    std::size_t sent = 0;
    for (;;) {
        const auto piece = transfers.onDeleted(10, 5, now);
        ASSERT_TRUE(piece);
        EXPECT_EQ(piece->requestor, 10u);
        EXPECT_EQ(piece->property, 5u);
        EXPECT_EQ(piece->type, kGlyph);
        EXPECT_EQ(piece->format, 32);
        if (piece->size == 0)
            break;
        EXPECT_EQ(piece->data, bytes + sent) << "a piece copied";
        EXPECT_EQ(piece->size % 4, 0u);
        EXPECT_LE(piece->size, 4096u);
        sent += piece->size;
    }
    EXPECT_EQ(sent, 10000u);
    EXPECT_EQ(transfers.size(), 0u);
    EXPECT_FALSE(transfers.onDeleted(10, 5, now)) << "after its end";
}

TEST(Transfers, RequestorsThatStopReadingAreDropped)
{
    const auto t = target(100000);
    const auto start = Clock::now();
    Transfers transfers(4096);
    EXPECT_FALSE(transfers.nextExpiry());
    transfers.start(10, 1, kGlyph, t, start);
    transfers.start(10, 2, kGlyph, t, start);
    transfers.start(20, 1, kGlyph, t, start);
    // Requestor 10 goes on reading into property 1, one piece a second.
    for (int s = 1; s <= 5; ++s)
        ASSERT_TRUE(transfers.onDeleted(10, 1, start + std::chrono::seconds(s)));
    transfers.dropStalled(start + kStallTimeout);
    EXPECT_EQ(transfers.size(), 3u) << "none stalled for longer than the bound yet";
    EXPECT_EQ(transfers.nextExpiry(), start + kStallTimeout);
    transfers.dropStalled(start + kStallTimeout + std::chrono::milliseconds(1));
    EXPECT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers.count(10), 1u);
    EXPECT_EQ(t.use_count(), 2) << "the dropped ones let go of the target";
    transfers.dropRequestor(10);  // its window was destroyed
    EXPECT_EQ(transfers.size(), 0u);
}

// Another client taking and releasing the clipboard as fast as it can: each
// change only marks the list stale, one question is out at a time, and the
// owner left at the end is asked within kReaskAfter even though the question
// out went to a client that never answers.
TEST(ListQuestions, AStormOfOwnersCostsOneQuestionAtATime)
{
    ListQuestions q;
    auto now = Clock::now();
    const auto stormStart = now;
    int asked = 0;
    std::uint64_t last = 0;
    for (int i = 0; i < 250000; ++i) {  // 5 s of changes, 20 us apart
        now += std::chrono::microseconds(20);
        q.ownerChanged();
        if (q.due(now)) {
            const std::uint64_t number = q.ask(now);
            EXPECT_NE(number, last) << "a question numbered as the one before";
            last = number;
            ++asked;
        }
        ASSERT_FALSE(q.expired(now));
    }
    const auto storm = now - stormStart;
    EXPECT_GE(asked, 2);
    EXPECT_LE(asked, int(storm / kReaskAfter) + 1);
    // The owner after the storm stays: asked once, soon, then left alone.
    const auto stormEnd = now;
    std::optional<Clock::time_point> askedAt;
    for (int ms = 1; ms <= 1000; ++ms) {
        now = stormEnd + std::chrono::milliseconds(ms);
        if (q.due(now)) {
            EXPECT_FALSE(askedAt) << "asked again at " << ms << " ms";
            askedAt = now;
            q.ask(now);
        }
    }
    ASSERT_TRUE(askedAt);
    EXPECT_LE(*askedAt - stormEnd, kReaskAfter);
    q.done();
    EXPECT_FALSE(q.due(now + std::chrono::hours(1))) << "an answer leaves nothing to ask";
    EXPECT_FALSE(q.nextCheck());
}

TEST(ListQuestions, FreshListsWithoutAChangeOfOwner)
{
    ListQuestions q;
    const auto t0 = Clock::now();
    const auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
    EXPECT_FALSE(q.due(t0)) << "nothing asked for";
    q.wanted();  // a menu opens
    ASSERT_TRUE(q.due(t0));
    q.ask(t0);
    EXPECT_EQ(q.nextCheck(), t0 + kListTimeout);
    // Menus opening while the owner has not answered add no question: its
    // answer, when it comes, is fresh enough for them.
    q.wanted();
    EXPECT_FALSE(q.due(at(1000)));
    EXPECT_FALSE(q.expired(t0 + kListTimeout - std::chrono::milliseconds(1)));
    EXPECT_TRUE(q.expired(t0 + kListTimeout)) << "a silent owner given up";
    q.done();
    EXPECT_FALSE(q.due(at(5000)));
    // After an answer, a change of owner at once waits for the spacing.
    q.ownerChanged();
    q.ask(at(5000));
    q.done();
    q.ownerChanged();
    EXPECT_EQ(q.nextCheck(), at(5000) + kAskSpacing);
    EXPECT_FALSE(q.due(at(5000) + kAskSpacing - std::chrono::milliseconds(1)));
    EXPECT_TRUE(q.due(at(5000) + kAskSpacing));
    // A change while a question is out gives it up after kReaskAfter.
    q.ask(at(6000));
    q.ownerChanged();
    EXPECT_EQ(q.nextCheck(), at(6000) + kReaskAfter);
    EXPECT_FALSE(q.due(at(6000) + kReaskAfter - std::chrono::milliseconds(1)));
    EXPECT_TRUE(q.due(at(6000) + kReaskAfter));
}

}  // namespace
}  // namespace tilvero::x11
