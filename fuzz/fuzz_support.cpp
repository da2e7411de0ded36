/*
 * Plays long runs of arbitrary user actions on the editor and stops at the first broken rule. The
 * events, and the answers a scripted platform gives to requesters and questions, are all decoded
 * from a ByteSource, so the order and number of reads are part of what an input means. Each step
 * starts a new session if the last one ended, performs one action, then compares the editor's
 * state, check marks, messages and remembered paths with the rules. Files come from a sandbox
 * directory of ordinary and hostile fixtures, removed again with its TempDir. The checks return a
 * text, empty when all holds; only fail() ends the process.
 */
#include "fuzz/fuzz_support.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "ui/commands.h"

namespace tilvero::fuzzing {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- ByteSource

std::uint8_t ByteSource::byte()
{
    // The top eight bits of one draw, which takes a generator of 64-bit values. In this mode the
    // source never ends.
    if (generator_)
        return static_cast<std::uint8_t>((*generator_)() >> 56);
    // Past the end of the input every read gives 0, so decoding needs no end test and a short
    // input still means something definite.
    return position_ < size_ ? data_[position_++] : 0;
}

std::uint32_t ByteSource::u32()
{
    // One draw for the whole word, where four calls of byte() would take four.
    if (generator_)
        return static_cast<std::uint32_t>((*generator_)() >> 32);
    // Least significant byte first: the input bytes 01 02 00 00 give 0x0201, which is 513. Bytes
    // missing at the end count as 0.
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(byte()) << (8 * i);
    return v;
}

std::vector<std::uint8_t> ByteSource::bytes(std::size_t n)
{
    // The result has n bytes whatever is left of the input; the tail is then zeros.
    std::vector<std::uint8_t> out(n);
    for (auto& b : out)
        b = byte();
    return out;
}

std::span<const std::uint8_t> ByteSource::rest()
{
    // A generator has no end, so it has no rest either and gives an empty span.
    if (generator_ || position_ >= size_)
        return {};
    // The span points into the caller's input and lives no longer than that. Moving the position
    // to the end makes later reads give 0 instead of handing out the same bytes twice.
    std::span<const std::uint8_t> r(data_ + position_, size_ - position_);
    position_ = size_;
    return r;
}

// ------------------------------------------------------------------- TempDir

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X in place, so it needs a writable string, and the same string is
    // the path afterwards. An empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tilvero-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // All file calls here take an error code, because an exception leaving a destructor would end
    // the process.
    std::error_code ec;
    // Give back the permissions the hostile fixtures took away, so that
    // removing works for an unprivileged user too.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // fs::permissions follows links, so without this test the link to /dev/zero would have the
        // rights of the device changed, not its own. A directory gets its rights back before the
        // increment that would enter it.
        if (!it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The walk yields what lies below the directory, not the directory itself. remove_all then
    // deletes links as links and leaves their targets alone.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

// ------------------------------------------------------------------ sandbox

namespace {

// Byte i is seed + 37 * i modulo 256. As 37 is odd, any 256 bytes in a row are all different, and
// the seed tells the files apart: seed 1 gives 1, 38, 75 and, at i = 7, 260 - 256 = 4.
void writeBytes(const std::string& path, std::size_t size, std::uint8_t seed)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < size; ++i)
        out.put(static_cast<char>(seed + 37 * i));
}

}  // namespace

// The directory d must exist already. A fixture added here is offered to the editor only once
// sandboxNames lists it too; loopb.map is not listed and is met by following loopa.map. The two
// pipes have no writer, so a plain blocking open for reading would wait on them for ever.
void populateSandbox(const std::string& d)
{
    writeBytes(d + "/font768.fnt", 768, 1);
    writeBytes(d + "/font2048.fnt", 2048, 2);
    writeBytes(d + "/font5.fnt", 5, 3);
    writeBytes(d + "/font3000.fnt", 3000, 4);
    writeBytes(d + "/empty.fnt", 0, 0);
    writeBytes(d + "/map768.map", 768, 5);
    writeBytes(d + "/map1000.map", 1000, 6);
    writeBytes(d + "/map4000.map", 4000, 7);
    writeBytes(d + "/with space.fnt", 100, 8);
    writeBytes(d + "/ padded .map ", 40, 9);
    writeBytes(d + "/line\nfeed.fnt", 16, 10);
    writeBytes(d + "/gr\xC3\xBC\xC3\x9F" "e.fnt", 24, 11);
    writeBytes(d + "/\xE9t\xE9.map", 12, 12);  // not valid UTF-8
    // With no permission bits an unprivileged user cannot open this file, while root still can.
    writeBytes(d + "/noread.fnt", 64, 13);
    ::chmod((d + "/noread.fnt").c_str(), 0);
    fs::create_directory(d + "/dir.fnt");
    fs::create_directory(d + "/dir.map");
    fs::create_directory(d + "/sub");
    writeBytes(d + "/sub/inner.fnt", 8, 14);
    ::mkfifo((d + "/pipe.fnt").c_str(), 0600);
    ::mkfifo((d + "/pipe.map").c_str(), 0600);
    // With the error code a link that cannot be made, for instance because it is there already, is
    // passed over instead of throwing.
    std::error_code ec;
    // A link to itself, and below it two links to each other: following them fails with a loop
    // error, though the names exist.
    fs::create_symlink("loop.fnt", d + "/loop.fnt", ec);
    fs::create_symlink("loopb.map", d + "/loopa.map", ec);
    fs::create_symlink("loopa.map", d + "/loopb.map", ec);
    // The name exists but its target does not, so a test that follows the link finds no file.
    fs::create_symlink("missing-target", d + "/dangling.fnt", ec);
    fs::create_symlink("font768.fnt", d + "/link768.fnt", ec);
    fs::create_symlink("/dev/null", d + "/null.fnt", ec);
    // Reading this never reaches an end, so a reader without a limit of its own would not come
    // back.
    fs::create_symlink("/dev/zero", d + "/zero.map", ec);
}

const std::vector<std::string>& sandboxNames()
{
    // A draw picks a name by its position, so inserting, removing or reordering entries changes
    // what stored inputs do. An empty name gives the sandbox directory itself with a slash after
    // it, and "sub/../font5.fnt" is a second spelling of a file listed above.
    static const std::vector<std::string> names = {
        "font768.fnt", "font2048.fnt", "font5.fnt", "font3000.fnt", "empty.fnt", "map768.map", "map1000.map",
        "map4000.map", "with space.fnt", " padded .map ", "line\nfeed.fnt", "gr\xC3\xBC\xC3\x9F" "e.fnt",
        "\xE9t\xE9.map", "noread.fnt", "dir.fnt", "dir.map", "sub", "sub/inner.fnt", "pipe.fnt", "pipe.map",
        "loop.fnt", "loopa.map", "dangling.fnt", "link768.fnt", "null.fnt", "zero.map",
        // Save targets that do not exist at first.
        "", "new", "new.fnt", "NEW.FNT", "new.fn", "new.bmp", "abc", "sub/new.map", "missing/new.fnt",
        "sub/../font5.fnt", "  ",
    };
    return names;
}

// --------------------------------------------------------- ScriptedPlatform

bool ScriptedPlatform::askYesNo(std::string_view title, std::string_view text)
{
    // Recorded before it is answered; EventRunner::check() later compares the wording with the
    // questions it knows.
    questions.push_back({std::string(title), std::string(text)});
    return source_.flag();
}

std::string ScriptedPlatform::pickPath(bool allowCancel)
{
    const auto& names = sandboxNames();
    // Two numbers past the names stand for cancelling: with 37 names the draw is 0..38, and 37 and
    // 38 give the empty path. Without allowCancel the result is never empty, since it at least
    // holds the sandbox and a slash.
    const std::uint32_t i = source_.below(static_cast<std::uint32_t>(names.size() + (allowCancel ? 2 : 0)));
    if (i >= names.size())
        return {};
    return sandbox_ + "/" + names[i];
}

FileChoice ScriptedPlatform::openRequester(const FileRequest& request)
{
    openRequests.push_back(request);
    FileChoice choice{pickPath(true), 0};
    const std::uint8_t p = source_.byte();
    // Bytes 0..119 choose the first pattern and 120..239 the second; the last 16 values give any
    // integer, negative ones included. The byte is read after a cancelled pick as well.
    choice.patternIndex = p < 120 ? 0 : p < 240 ? 1 : static_cast<int>(source_.i32());
    return choice;
}

FileChoice ScriptedPlatform::saveRequester(const FileRequest& request)
{
    saveRequests.push_back(request);
    return {pickPath(true), 0};
}

std::optional<Rgb> ScriptedPlatform::chooseColour()
{
    ++colourRequests;
    // A quarter of the byte values cancel. An exhausted input reads 0 and so cancels too.
    if (source_.byte() < 64)
        return std::nullopt;
    // Braces fix the order of the three reads from left to right; as arguments in parentheses
    // their order would be open.
    return Rgb{source_.byte(), source_.byte(), source_.byte()};
}

// Any byte: every byte is some colour of every model.
std::optional<std::uint8_t> ScriptedPlatform::chooseCellPen(CellColourModel, std::uint8_t, CharView,
                                                            std::span<const std::uint8_t>)
{
    ++colourRequests;
    if (source_.byte() < 64)
        return std::nullopt;
    return source_.byte();
}

// Any bytes, entries the slot does not take among them: the editor must
// keep only what the machine can show.
std::optional<std::vector<std::uint8_t>> ScriptedPlatform::chooseMachineColours(Machine,
                                                                               std::span<const std::uint8_t> current)
{
    ++colourRequests;
    if (source_.byte() < 64)
        return std::nullopt;
    std::vector<std::uint8_t> chosen(current.size());
    for (auto& entry : chosen)
        entry = source_.byte();
    return chosen;
}

void ScriptedPlatform::trimRecord()
{
    // Call this only after check(), which judges the messages and questions recorded since the
    // last call. Menu check marks, failing menus and surfaces and the clipboard are kept, as they
    // describe the platform from one step to the next.
    calls.clear();
    messages.clear();
    questions.clear();
    openRequests.clear();
    saveRequests.clear();
    popups.clear();
}

// --------------------------------------------------------------- invariants

std::optional<std::string> checkStateInvariants(const EditorState& s)
{
    // Returns the text of the first rule broken, so later tests can rely on the earlier ones.
    if (s.cursorColumn < 0 || s.cursorColumn > 15 || s.cursorRow < 0 || s.cursorRow > 15)
        return "cursor cell (" + std::to_string(s.cursorColumn) + "," + std::to_string(s.cursorRow) + ") outside 0..15";
    // The two forms of the cursor must agree: row 2, column 3 is code 16 * 2 + 3 = 35.
    if (s.currentChar != 16 * s.cursorRow + s.cursorColumn)
        return "currentChar " + std::to_string(s.currentChar) + " is not 16*" + std::to_string(s.cursorRow) + "+" +
               std::to_string(s.cursorColumn);
    // The map is stored column by column, so cell i lies in column i / kMapRows and row i %
    // kMapRows. The cells outside the current map size are checked as well.
    for (int i = 0; i < kMapCells; ++i)
        if (s.characterMap[i] < 0 || s.characterMap[i] > 255)
            return "map cell (" + std::to_string(i / kMapRows) + "," + std::to_string(i % kMapRows) + ") holds " +
                   std::to_string(s.characterMap[i]);
    static const std::set<std::pair<int, int>> sizes = {{40, 24}, {32, 24}, {40, 25}, {80, 50}, {64, 30}};
    if (!sizes.count({s.mapWidth, s.mapHeight}))
        return "map size " + std::to_string(s.mapWidth) + "x" + std::to_string(s.mapHeight);
    // Only -1 in both fields means no cell; (-1, 3) is an error. There is no upper bound here,
    // since step() compares the cell with a click whose coordinates may be as large as an int
    // holds.
    const bool noCell = s.mapPopupColumn == -1 && s.mapPopupRow == -1;
    if (!noCell && (s.mapPopupColumn < 0 || s.mapPopupRow < 0))
        return "remembered map cell (" + std::to_string(s.mapPopupColumn) + "," + std::to_string(s.mapPopupRow) + ")";
    // Each end is checked by itself; a begin greater than the end is allowed.
    if (s.rangeBegin < 0 || s.rangeBegin > 255 || s.rangeEnd < 0 || s.rangeEnd > 255)
        return "range " + std::to_string(s.rangeBegin) + ".." + std::to_string(s.rangeEnd);
    if (s.mapGridVisible != 0 && s.mapGridVisible != 1)
        return "mapGridVisible " + std::to_string(s.mapGridVisible);
    if (s.atariScreenCodes != 0 && s.atariScreenCodes != 1)
        return "atariScreenCodes " + std::to_string(s.atariScreenCodes);
    // The cast turns a negative value into a huge one, so the single comparison catches both
    // sides.
    if (static_cast<std::size_t>(s.charView) >= charViews().size())
        return "view " + std::to_string(static_cast<int>(s.charView));
    if (s.pen < 1 || s.pen > 3)
        return "pen " + std::to_string(s.pen);
    // The colours of both machines are checked, whichever view is shown.
    for (Machine machine : {Machine::C64, Machine::Atari}) {
        const auto colours = machineColours(s, machine);
        for (int slot = 0; slot < static_cast<int>(colours.size()); ++slot)
            if (!slotTakesEntry(machine, slot, colours[slot]))
                return "colour slot " + std::string(colourSlotName(machine, slot)) + " holds entry " +
                       std::to_string(colours[slot]);
    }
    // The cursor must stay short of the map's last column and last row, hence the - 1 in the
    // bounds. The start column counts only while a cursor is placed.
    const bool noCursor = s.textCursorColumn == -1 && s.textCursorRow == -1;
    if (!noCursor && (s.textCursorColumn < 0 || s.textCursorColumn >= kMapColumns - 1 || s.textCursorRow < 0 ||
                      s.textCursorRow >= kMapRows - 1 || s.textStartColumn < 0 || s.textStartColumn >= kMapColumns - 1))
        return "text cursor (" + std::to_string(s.textCursorColumn) + "," + std::to_string(s.textCursorRow) +
               ") from column " + std::to_string(s.textStartColumn);
    if (noCursor && s.textCursorShown)
        return "text cursor shown before a click placed it";
    if (s.textMachine < 0 || s.textMachine > 7)
        return "text machine " + std::to_string(s.textMachine);
    // An empty selection may have any position. The limit is the largest map, not the current one,
    // so a selection reaching past a smaller map passes.
    const CellRect& sel = s.mapSelection;
    if (!sel.empty() && (sel.column < 0 || sel.row < 0 || sel.column + sel.columns > kMaxMapWidth ||
                         sel.row + sel.rows > kMaxMapHeight))
        return "selection (" + std::to_string(sel.column) + "," + std::to_string(sel.row) + ") " +
               std::to_string(sel.columns) + "x" + std::to_string(sel.rows);
    const bool noAnchor = s.selectionAnchorColumn == -1 && s.selectionAnchorRow == -1;
    if (!noAnchor && (s.selectionAnchorColumn < 0 || s.selectionAnchorColumn >= kMaxMapWidth ||
                      s.selectionAnchorRow < 0 || s.selectionAnchorRow >= kMaxMapHeight))
        return "selection anchor (" + std::to_string(s.selectionAnchorColumn) + "," +
               std::to_string(s.selectionAnchorRow) + ")";
    const MapBlock& b = s.floatingBlock;
    // Widened before multiplying, so large sides do not overflow an int. A block of 3 by 2 needs
    // exactly 6 codes, and either no colours or 6.
    const std::size_t cells = b.empty() ? 0 : std::size_t(b.columns) * std::size_t(b.rows);
    if (!b.empty() && (b.columns > kMaxMapWidth || b.rows > kMaxMapHeight || b.codes.size() != cells ||
                       (!b.colours.empty() && b.colours.size() != cells)))
        return "floating block " + std::to_string(b.columns) + "x" + std::to_string(b.rows) + " of " +
               std::to_string(b.codes.size()) + " codes";
    return std::nullopt;
}

std::string describe(const EditorEvent& e)
{
    // Typed text is given by its length alone, as it may hold control characters and broken UTF-8.
    switch (e.kind) {
    case EditorEvent::Kind::Control:
        return "control gadget " + std::to_string(e.target) + " type " + std::to_string(e.type) + " at (" +
               std::to_string(e.x) + "," + std::to_string(e.y) + ") buttons " + std::to_string(e.buttons) + " key " +
               std::to_string(e.key);
    case EditorEvent::Kind::Menu: return "menu command " + std::to_string(e.target);
    case EditorEvent::Kind::FileDrop: return "drop on gadget " + std::to_string(e.target) + " of \"" + e.paths + "\"";
    case EditorEvent::Kind::Close: return "close window " + std::to_string(e.target);
    case EditorEvent::Kind::Other: return "other event";
    case EditorEvent::Kind::Typing:
        return "typing key " + std::to_string(e.key) + " text of " + std::to_string(e.text.size()) + " bytes";
    }
    // Reached only by a kind that none of the cases above names.
    return "?";
}

void fail(const std::string& message)
{
    std::fprintf(stderr, "invariant broken: %s\n", message.c_str());
    // abort() need not write out buffered text, so the message is flushed first. The abort is what
    // makes the fuzzer keep the input as a crash.
    std::fflush(stderr);
    std::abort();
}

// -------------------------------------------------------------- EventRunner

EventRunner::EventRunner(ByteSource& source, std::string sandbox, std::function<void(Editor&)> started)
    : source_(source), sandbox_(std::move(sandbox)), started_(std::move(started))
{
    // From here on session_ is never null, which step() and check() rely on.
    start();
}

void EventRunner::start()
{
    ++restarts_;
    // A new editor remembers no map cell, so the cell expected from the old session must go with
    // it.
    expectedPopupColumn_ = expectedPopupRow_ = -1;
    for (int attempt = 0;; ++attempt) {
        // Each attempt gets a fresh platform and editor, so faults and check marks of the previous
        // one do not carry over.
        session_ = std::make_unique<Session>(source_, sandbox_);
        ScriptedPlatform& p = session_->platform;
        // Start-up failures are rare, so most runs see the whole editor.
        if (source_.byte() < 8) {
            // Bit n makes the menu numbered n fail; 0x10, 0x20 and 0x40 concern the map window,
            // the clipboard format and the main window.
            const std::uint8_t f = source_.byte();
            for (int menu : {MainMenuNumber, RangePopupNumber, MapEditPopupNumber})
                if (f & (1 << menu))
                    p.failingMenus.insert(menu);
            p.mapWindowOpens = !(f & 0x10);
            p.clipboardFake.registrationFails = f & 0x20;
            // Only the first attempt may be denied its main window; otherwise an input could keep
            // the loop from ever getting a running editor.
            p.mainWindowOpens = attempt > 0 || !(f & 0x40);
        }
        std::vector<std::string> arguments;
        // Below 160 there is no argument, from 160 one, from 240 two: 200 passes the first test
        // alone, 250 both.
        const std::uint8_t a = source_.byte();
        if (a >= 160)
            arguments.push_back(p.pickPath(false));
        if (a >= 240)
            arguments.push_back(p.pickPath(false));
        // The directory is passed with or without its final slash; check() demands a remembered
        // directory that begins with the sandbox and a slash in either case.
        session_->editor.startUp(arguments, source_.flag() ? sandbox_ : sandbox_ + "/");
        if (session_->editor.running())
            break;
    }
    lastStep_ = "start-up";
    // Runs after every start, including the restarts made by step(), and not for attempts that
    // failed.
    if (started_)
        started_(session_->editor);
}

int EventRunner::coordinate()
{
    static constexpr std::array<int, 12> edges = {0, 127, 128, 255, 256, 259, 260, 512, 640, 800, 1024, 1280};
    static constexpr std::array<int, 10> extremes = {INT_MIN, INT_MIN + 1, INT_MIN + 15, -17, -16, -1,
                                                     INT_MAX - 15, INT_MAX - 1, INT_MAX, 1 << 30};
    // Three cases in eight lie in -20..1299, two within 17 of an edge (128 gives 111..145), one is
    // near the limits of an int, and two are any integer. The extremes bring out overflow in sums
    // and divisions made with a coordinate.
    switch (source_.byte() % 8) {
    case 0:
    case 1:
    case 2: return static_cast<int>(source_.below(1320)) - 20;
    case 3:
    case 4: return edges[source_.below(edges.size())] + static_cast<int>(source_.below(35)) - 17;
    case 5: return extremes[source_.below(extremes.size())];
    default: return source_.i32();
    }
}

EditorEvent EventRunner::decodeControl()
{
    // Repeated entries raise the odds: 0 and 2 stand four times each among the 23.
    static constexpr std::array<int, 23> gadgets = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1, 13};
    static constexpr std::array<int, 17> codes = {
        EvLeftClick, EvRightClick, EvLeftDoubleClick, EvRightDoubleClick, EvPointerEnter, EvPointerLeave,
        EvPointerMove, EvLeftDown, EvLeftUp, EvRightDown, EvRightUp, EvMiddleDown, EvMiddleUp, EvWheel,
        EvKeyDown, EvKeyUp, EvCharacter};
    static constexpr std::array<int, 9> keys = {VkLeft, VkUp, VkRight, VkDown, VkInsert, VkDelete, VkEscape, 0, 13};

    EditorEvent e;
    e.kind = EditorEvent::Kind::Control;
    const std::uint8_t g = source_.byte();
    // The pattern used for most fields: nearly all byte values choose something plausible, the
    // last few an arbitrary or extreme integer, so that unknown targets must be survived too.
    e.target = g < 250 ? gadgets[g % gadgets.size()] : g < 253 ? source_.i32() : (g == 253 ? INT_MIN : INT_MAX);
    const std::uint8_t t = source_.byte();
    // Bytes 230..244 give a number in 65530..65549, those above any integer.
    e.type = t < 230 ? codes[t % codes.size()] : t < 245 ? static_cast<int>(source_.below(20)) + 65530
                                                          : source_.i32();
    e.x = coordinate();
    e.y = coordinate();
    const std::uint8_t b = source_.byte();
    // Usually any combination of the three low bits, rarely any integer.
    e.buttons = b < 240 ? b & 7 : source_.i32();
    const std::uint8_t k = source_.byte();
    e.key = k < 220 ? keys[k % keys.size()] : source_.i32();
    return e;
}

std::string EventRunner::dropPaths()
{
    // The paths are joined by line feeds, while one sandbox name holds a line feed itself, so a
    // single path may look like two. One more path follows for 200..239 and two for 240 and up.
    std::string paths = session_->platform.pickPath(false);
    const std::uint8_t n = source_.byte();
    for (int extra = n < 200 ? 0 : n < 240 ? 1 : 2; extra > 0; --extra)
        paths += "\n" + session_->platform.pickPath(false);
    return paths;
}

std::optional<std::string> EventRunner::step()
{
    // Done before any reference is taken, as start() replaces session_ and with it the platform
    // and editor.
    if (!session_->editor.running())
        start();
    ScriptedPlatform& p = session_->platform;
    Editor& editor = session_->editor;
    const EditorState& s = editor.state();
    // s refers to the live state, which the action changes, so the old values must be copied now
    // for the comparison at the end.
    const int popupColumnBefore = s.mapPopupColumn, popupRowBefore = s.mapPopupRow;
    bool rightClickOnMap = false;
    int clickColumn = 0, clickRow = 0;

    const std::uint8_t kind = source_.byte();
    if (kind < 150) {
        const EditorEvent e = decodeControl();
        // Stored before the event is handled, so that lastStep_ already names it while the editor
        // works on it.
        lastStep_ = describe(e);
        if (e.target == MapCanvasGadget && e.type == EvRightClick) {
            rightClickOnMap = true;
            // The cell is worked out before handling, with the cell height in force at the click:
            // x = 40 is column 2. Division rounds towards zero, so x = -5 is column 0 and x = -17
            // is column -1.
            clickColumn = e.x / 16;
            clickRow = e.y / editor.renderer().mapCellHeight();  // taller cells in ANTIC 5
        }
        editor.handleEvent(e);
    } else if (kind < 200) {
        const std::uint8_t c = source_.byte();
        // 245 is one below the valid commands and 246 one above them; higher bytes give any
        // integer.
        int command = c < 245 ? c % commandCount() : (c == 245 ? -1 : c == 246 ? commandCount() : source_.i32());
        // Quit only restarts the editor; keep it from eating most runs.
        if (command == CmdQuit && source_.byte() >= 32)
            command = CmdInvert;
        const EditorEvent e = EditorEvent::menu(command);
        lastStep_ = describe(e);
        editor.handleEvent(e);
    } else if (kind < 212) {
        static constexpr std::array<int, 10> targets = {0, 0, 0, 2, 2, 2, 1, 3, 9, -1};
        const int gadget = targets[source_.below(targets.size())];
        const EditorEvent e = EditorEvent::drop(gadget, dropPaths());
        lastStep_ = describe(e);
        editor.handleEvent(e);
    } else if (kind < 220) {
        const std::uint8_t w = source_.byte();
        // The map window takes 240 of the 256 values; the main window and window 2 are kept rare.
        const int window = w < 240 ? MapWindowNumber : w < 244 ? MainWindowNumber : w < 250 ? 2 : source_.i32();
        const EditorEvent e = EditorEvent::close(window);
        lastStep_ = describe(e);
        editor.handleEvent(e);
    } else if (kind < 222) {
        static constexpr std::array<int, 9> keys = {0, 0, 0, VkLeft, VkRight, VkUp, VkReturn, VkBackspace, VkDelete};
        static constexpr std::array<std::string_view, 8> texts = {
            "A", "hello, world", "~", "\xD0\xAF\xD1\x8A", "\xE2\x96\x98", "\xC3", "\t\x1B\x7F", "a\xFF\xE2\x82"};
        const std::uint8_t k = source_.byte();
        const int key = k < 240 ? keys[k % keys.size()] : source_.i32();
        const std::uint8_t t = source_.byte();
        // From 240 up the text is 0 to 7 raw bytes. It is built from the byte range, not as a C
        // string, so zero bytes stay part of it.
        const std::string text = t < 240 ? std::string(texts[t % texts.size()]) : [&] {
            const std::vector<std::uint8_t> b = source_.bytes(source_.below(8));
            return std::string(b.begin(), b.end());
        }();
        const EditorEvent e = EditorEvent::typing(key, text);
        lastStep_ = describe(e);
        editor.handleEvent(e);
    } else if (kind < 224) {
        lastStep_ = "other event";
        editor.handleEvent(EditorEvent{});
    } else if (kind < 234) {
        // Another program changes the clipboard.
        auto& clip = p.clipboardFake;
        const std::uint32_t format = s.glyphClipboardFormatId;
        const std::uint8_t what = source_.byte();
        if (what < 120) {
            // 8 bytes are one glyph; the other sizes are wrong for a single one, from none to
            // 4096. Bytes 100..119 give any length up to 63 instead.
            static constexpr std::array<std::size_t, 9> sizes = {8, 8, 8, 0, 1, 7, 9, 16, 4096};
            const std::size_t n = what < 100 ? sizes[what % sizes.size()] : source_.below(64);
            clip.blocks[format] = source_.bytes(n);
            lastStep_ = "clipboard holds " + std::to_string(n) + " bytes";
        } else if (what < 170) {
            clip.blocks.erase(format);
            lastStep_ = "clipboard emptied of the glyph";
        } else if (what < 200) {
            // A switch, not a single failure: the clipboard stays held until a later step frees it
            // or a new session begins.
            clip.openFails = !clip.openFails;
            lastStep_ = std::string("clipboard ") + (clip.openFails ? "held by another program" : "free again");
        } else {
            // The number is 1 to 3 above the glyph's format, so a glyph already on the clipboard
            // stays beside it.
            clip.blocks[format + 1 + source_.below(3)] = source_.bytes(source_.below(16));
            lastStep_ = "clipboard gets another format";
        }
    } else if (kind < 240) {
        lastStep_ = "Char menu about to show";
        editor.onMenuAboutToShow();
    } else if (kind < 250) {
        static constexpr std::array<int, 4> gadgets = {RangeCheckBoxGadget, RangeBeginTrackBarGadget,
                                                       RangeEndTrackBarGadget, DataFieldGadget};
        const int gadget = gadgets[source_.below(gadgets.size())];
        const std::uint8_t v = source_.byte();
        // -1 and 256 lie just outside the range of a byte, where a missing clamp would show.
        const int value = v < 200 ? v : v < 220 ? -1 : v < 230 ? 256 : source_.i32();
        lastStep_ = "control " + std::to_string(gadget) + " value " + std::to_string(value);
        editor.controlValueChanged(gadget, value);
    } else if (kind < 254) {
        // Drawing faults come and go; most of the time every surface draws.
        const std::uint8_t f = source_.byte();
        // Faults add up one surface at a time and are all lifted together.
        if (f < 128)
            p.failingSurfaces.clear();
        else
            p.failingSurfaces.insert(static_cast<Surface>(f % 4));
        lastStep_ = "drawing faults on " + std::to_string(p.failingSurfaces.size()) + " surfaces";
    } else {
        p.escape = true;
        lastStep_ = "Escape held, then an event";
        editor.handleEvent(EditorEvent{});
    }

    // The state of an editor that has stopped is not judged, and its records go with the session.
    if (!editor.running())
        return std::nullopt;  // the next step starts a new session
    // If the popup menu does not exist, the click is not expected to be remembered and the older
    // cell stands.
    if (rightClickOnMap && !p.failingMenus.count(MapEditPopupNumber)) {
        expectedPopupColumn_ = clickColumn;
        expectedPopupRow_ = clickRow;
    }
    auto broken = check();
    // A step may leave the remembered cell alone, clear it to -1, -1, or set it to the cell this
    // very step right-clicked. A change to a cell from an earlier click is an error.
    if (!broken) {
        const bool unchanged = s.mapPopupColumn == popupColumnBefore && s.mapPopupRow == popupRowBefore;
        const bool cleared = s.mapPopupColumn == -1 && s.mapPopupRow == -1;
        const bool fromClick = rightClickOnMap && s.mapPopupColumn == expectedPopupColumn_ &&
                               s.mapPopupRow == expectedPopupRow_;
        if (!unchanged && !cleared && !fromClick)
            broken = "remembered map cell (" + std::to_string(s.mapPopupColumn) + "," + std::to_string(s.mapPopupRow) +
                     ") was not set by a right click";
    }
    p.trimRecord();
    return broken;
}

std::optional<std::string> EventRunner::check()
{
    const ScriptedPlatform& p = session_->platform;
    const EditorState& s = session_->editor.state();
    // The state comes first: the comparisons below assume a valid view and pen.
    if (auto broken = checkStateInvariants(s))
        return broken;
    // Without the main menu there are no check marks to compare.
    if (!p.failingMenus.count(MainMenuNumber)) {
        auto checked = [&](int id) {
            // An item whose mark was never set counts as unchecked.
            auto it = p.menuChecked.find(id);
            return it != p.menuChecked.end() && it->second;
        };
        // Exactly one of the pair must be checked, so comparing the swap item with the state
        // afterwards settles both.
        if (checked(CmdDragSwap) == checked(CmdDragCopy))
            return std::string("both drag-mode items ") + (checked(CmdDragSwap) ? "checked" : "unchecked");
        if (checked(CmdDragSwap) != (s.dragMode == DragMode::Swap))
            return "drag mode differs from its check mark";
        // The command of a view is CmdViewHiRes plus the value of the enumerator, so both lists
        // must keep the same order without gaps. Testing every view also finds a second mark left
        // behind. The pens below work the same way.
        for (const CharViewInfo& view : charViews())
            if (checked(CmdViewHiRes + static_cast<int>(view.view)) != (s.charView == view.view))
                return "view " + std::string(view.name) + " differs from its check mark";
        for (int pen = 1; pen <= 3; ++pen)
            if (checked(CmdPen1 + pen - 1) != (s.pen == pen))
                return "pen " + std::to_string(pen) + " differs from its check mark";
        if (checked(CmdKeepTextGlyphs) != s.compactKeepsText)
            return "\"Keep 0-63\" differs from its check mark";
    }
    // "Picture": a dropped PNG or BMP that cannot be imported.
    static const std::set<std::string> titles = {"No file", "Read error", "Open File", "Save File", "Save file",
                                                 "tilvo", "Tilvo", "Tilvero", "clipboard", "Picture"};
    // Covers what was recorded since the last trimRecord(), which for the first step of a session
    // includes its start-up. A new message title in the editor must be added to the list above.
    for (const auto& m : p.messages)
        if (!titles.count(m.title))
            return "message box titled \"" + m.title + "\": " + m.text;
    // The font question must match word for word, its spelling included; the picture question only
    // by its beginning, as the rest varies.
    for (const auto& q : p.questions)
        if ((q.title != "ZX font" || q.text != "Do yo want to place at pos #32?") &&
            (q.title != "Picture" || !q.text.starts_with("The picture has ")))
            return "question \"" + q.title + "\": " + q.text;
    // Every path the editor remembers stays inside the sandbox.
    const std::string inside = sandbox_ + "/";
    // rfind from position 0 tests for a prefix only. The slash at the end of inside keeps out a
    // neighbour whose name merely starts like the sandbox's: /tmp/ab/ does not match /tmp/abc/.
    if (s.lastDirectory.rfind(inside, 0) != 0)
        return "lastDirectory left the sandbox: " + s.lastDirectory;
    if (s.mapFilePath.rfind(inside, 0) != 0)
        return "mapFilePath left the sandbox: " + s.mapFilePath;
    return std::nullopt;
}

}  // namespace tilvero::fuzzing
