// loadFont and loadMap on arbitrary file contents and sizes, at every
// currentChar and map size, reached directly, through the Open requester and
// through a drop; the file may change between the size check and the read.
// Each outcome is compared with what the loaders must do.
//
// Input: byte 0 currentChar; byte 1 the map size; byte 2 the Yes/No answers
// (bit by bit); byte 3 the route (low bits) and the file name (bits 4..5);
// byte 4 what happens to the file between the size check and the read (0..3
// nothing, 4 truncated, 5 grown, 6 a FIFO, 7 a directory or gone); byte 5 its
// amount; the rest is the file.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "files/file_io.h"
#include "files/file_ops.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/fake_host.h"

using namespace tilvero;
using namespace tilvero::fuzzing;
using tilvero::testing::Message;

namespace {

// RouteCount must stay last: it is the divisor that turns the low four bits into a route, so 15
// becomes 15 % 6 = 3, OpenAsMap.
enum Route { LoadFont, LoadMap, OpenAsFont, OpenAsMap, DropOnOverview, DropOnMap, RouteCount };
// Values 0 to 3 have no name because they leave the file alone; the hook is installed only from
// Truncated upwards.
enum Change { Truncated = 4, Grown = 5, BecomesFifo = 6, BecomesDirectory = 7 };

// The message is built only when the check fails: the cell loops run it
// thousands of times per input.
#define REQUIRE(condition, what) \
    do {                          \
        if (!(condition))         \
            fail(what);           \
    } while (false)

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Exactly one message, so a loader that reports the right error and then a second one fails too.
bool oneMessage(const testing::FakeHost& host, const Message& m)
{
    return host.messages.size() == 1 && host.messages[0] == m;
}

}  // namespace

// Builds a known state and one file, runs a single load, then works out from the input bytes what
// the state and the host's records must be. Everything a load has no business changing is compared
// with the copy taken beforehand.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // 40x24 stands at index 0 and 2, so two of the six remainders choose it.
    static constexpr std::array<std::pair<int, int>, 6> mapSizes = {
        {{40, 24}, {32, 24}, {40, 24}, {40, 25}, {80, 50}, {64, 30}}};
    // Names with a space, a line feed and non-ASCII bytes, since paths must pass through
    // undecoded. The last literal is split because an "e" right after \x9F would be read as
    // another hex digit.
    static const std::array<std::string, 4> names = {"input.fnt", "in put.map", "line\nfeed",
                                                     "gr\xC3\xBC\xC3\x9F" "e"};

    // The order of these reads is the input layout described at the top; moving one changes the
    // meaning of every saved input.
    ByteSource source(data, size);
    const std::uint8_t current = source.byte();
    const auto [width, height] = mapSizes[source.byte() % mapSizes.size()];
    const std::uint8_t answers = source.byte();
    const std::uint8_t routing = source.byte();
    const Route route = static_cast<Route>((routing & 0x0F) % RouteCount);
    const std::uint8_t change = source.byte() % 8;
    const std::uint8_t amount = source.byte();
    const auto rest = source.rest();
    const std::vector<std::uint8_t> content(rest.begin(), rest.end());

    TempDir dir;
    const std::string path = dir.file(names[(routing >> 4) % names.size()]);
    writeFile(path, content);

    EditorState state;
    // A start directory that differs from the sandbox, so the checks can tell whether
    // lastDirectory was set.
    initEditorState(state, "/nonexistent-start/");
    fillCharacterMapInitial(state);
    // Neighbouring bytes differ by 13 modulo 256, so old contents can be told from a load that is
    // off by one.
    for (int i = 0; i < kCharsetBytes; ++i)
        state.charset[i] = static_cast<std::uint8_t>(i * 13 + 5);
    // Values run from 0 to 250 and repeat every 251 cells, so cells one row apart differ at each
    // map width used here.
    for (int i = 0; i < kMapCells; ++i)
        state.characterMap[i] = (i * 7) % 251;
    state.mapWidth = width;
    state.mapHeight = height;
    state.currentChar = current;
    state.cursorColumn = current % 16;
    state.cursorRow = current / 16;
    // Taken after all setup and before the load; the later checks use it as the untouched state.
    const EditorState before = state;

    testing::FakeHost host;
    // Queued lowest bit first, so the answer to the one possible question is bit 0, which the font
    // check below reads as answers & 1.
    for (int bit = 0; bit < 8; ++bit)
        host.yesNoAnswers.push_back((answers >> bit) & 1);

    // The file as the read finds it.
    std::vector<std::uint8_t> atRead = content;
    // Stays false when a loader returns before the hook, as for an empty font or a map that is too
    // big; the file on disk is then still the original.
    bool changed = false;
    const bool fileGone = change == BecomesFifo || change == BecomesDirectory;
    if (change >= Truncated) {
        host.onBetweenSizeAndRead = [&] {
            changed = true;
            if (change == Truncated) {
                // Amount 3 cuts a 100-byte file to 36 bytes; a file already shorter than the cut
                // keeps its length.
                atRead.resize(std::min<std::size_t>(content.size(), amount * 12u));
                writeFile(path, atRead);
            } else if (change == Grown) {
                // The added 1 makes the file grow even when amount is 0; amount 2 appends 65
                // bytes.
                atRead.insert(atRead.end(), amount * 32u + 1, std::uint8_t(0xA5));
                writeFile(path, atRead);
            } else {
                ::unlink(path.c_str());
                // Opening a FIFO for reading normally waits for a writer, so a loader that does so
                // would hang here. For the other change an odd amount makes a directory and an
                // even one leaves nothing at the path.
                if (change == BecomesFifo)
                    ::mkfifo(path.c_str(), 0600);
                else if (amount & 1)
                    ::mkdir(path.c_str(), 0700);
            }
        };
    }

    switch (route) {
    case LoadFont: loadFont(state, host, path); break;
    case LoadMap: loadMap(state, host, path); break;
    case OpenAsFont:
    case OpenAsMap:
        // The index is the position in the requester's pattern list, and it alone decides which
        // loader openFile calls.
        host.fileChoices.push_back({path, route == OpenAsMap ? 1 : 0});
        openFile(state, host);
        REQUIRE(host.openRequests.size() == 1 && host.openRequests[0].title == "Please choose file to load" &&
                    host.openRequests[0].defaultPath == before.lastDirectory &&
                    host.openRequests[0].patterns == "Font (*.fnt)|*.fnt|Character map (*.map)|*.map",
                "open requester");
        break;
    case DropOnOverview: handleFileDrop(state, host, DropCanvas::Overview, path); break;
    case DropOnMap: handleFileDrop(state, host, DropCanvas::Map, path); break;
    case RouteCount: break;
    }

    REQUIRE(state.mapWidth == width && state.mapHeight == height, "a load changed the map size");
    const std::string directory = dir.path() + "/";
    const bool viaOpen = route == OpenAsFont || route == OpenAsMap;

    if (route == LoadFont || route == OpenAsFont || route == DropOnOverview) {
        // The size before any change, because the loader probes the file before the hook runs.
        const std::size_t probed = content.size();
        int target = current;
        if (probed == 768) {
            REQUIRE(host.questions.size() == 1 &&
                        (host.questions[0] == Message{"ZX font", "Do yo want to place at pos #32?"}),
                    "768-byte question");
            if (answers & 1)
                target = 32;
        } else {
            REQUIRE(host.questions.empty(), "question for a font that is not 768 bytes");
        }
        // Holds for failed loads as well: the cursor moves on a yes even if the file can no longer
        // be opened afterwards.
        REQUIRE(state.currentChar == target && state.cursorColumn == target % 16 && state.cursorRow == target / 16,
                "cursor after the font load");
        REQUIRE(state.characterMap == before.characterMap, "a font load changed the map");
        // A direct loadFont leaves the refresh to its caller, so only the other routes must show
        // one.
        if (route != LoadFont)
            REQUIRE(host.refreshes >= 1, "no charset refresh after the load");

        // At target 250 only 48 bytes fit, whatever the file's size.
        const std::size_t window = std::min<std::size_t>(probed, 8u * (256 - target));
        const std::size_t offset = 8u * target;
        bool loaded = probed > 0;
        if (probed == 0) {
            REQUIRE(oneMessage(host, {"No file", path}), "empty font: message");
        } else if (changed && fileGone) {
            REQUIRE(oneMessage(host, {"Read error", path}), "font replaced before the read: message");
            // Makes the loop below demand that the whole charset is unchanged, not just the part
            // outside the window.
            loaded = false;
        } else if (changed && change == Truncated) {
            REQUIRE(host.messages.size() <= 1, "more than one message for a short read");
            for (std::size_t i = 0; i < window; ++i) {
                const std::uint8_t v = state.charset[offset + i], old = before.charset[offset + i];
                // The test accepts each byte as either old or from the shortened file, but nothing
                // else, and bytes past the file's new end must be old.
                REQUIRE(v == old || (i < atRead.size() && v == atRead[i]), "short read put in a foreign byte");
            }
        } else {
            // Covers a grown file too: growth only appends, so the first probed bytes are still
            // those of content, and none of the appended ones may be loaded.
            REQUIRE(host.messages.empty(), "message for a font that loads");
            for (std::size_t i = 0; i < window; ++i)
                REQUIRE(state.charset[offset + i] == content[i], "font byte " + std::to_string(i) + " not loaded");
        }
        for (std::size_t i = 0; i < std::size_t(kCharsetBytes); ++i)
            if (!loaded || i < offset || i >= offset + window)
                REQUIRE(state.charset[i] == before.charset[i], "byte " + std::to_string(i) + " outside the load changed");
        // openFile records the directory before it loads, so through the requester it changes even
        // when the load fails.
        REQUIRE(state.lastDirectory == (loaded || viaOpen ? directory : before.lastDirectory), "lastDirectory");
        REQUIRE(state.mapFilePath == before.mapFilePath, "a font load changed mapFilePath");
    } else {
        const std::size_t cells = std::size_t(width) * height;
        REQUIRE(state.charset == before.charset, "a map load changed the charset");
        REQUIRE(host.questions.empty(), "question for a map");
        REQUIRE(state.currentChar == current, "a map load moved the cursor");
        bool loaded = false;
        std::size_t exact = 0, maybe = 0;  // cells that must hold the file / may hold it
        if (content.size() > cells) {
            REQUIRE(oneMessage(host, {"Open File", "to big map:" + path}), "map too big: message");
        } else if (changed && fileGone) {
            REQUIRE(oneMessage(host, {"Open File", "unable to open:" + path}), "map replaced: message");
        } else {
            loaded = true;
            // A shortened map has no cell that must change, so exact stays 0 and each cell within
            // the new length may be old or loaded.
            if (changed && change == Truncated) {
                REQUIRE(host.messages.size() <= 1, "more than one message for a short map read");
                maybe = atRead.size();
            } else {
                REQUIRE(host.messages.empty(), "message for a map that loads");
                // If 10 bytes grow to 43, cells 0 to 9 must hold the file, while cells 10 to 42
                // may hold either the old value or the appended byte.
                exact = content.size();
                maybe = std::min(atRead.size(), cells);
            }
        }
        // Walks the grid's full capacity, so a write outside the active area is caught as well.
        for (int x = 0; x < kMapColumns; ++x)
            for (int y = 0; y < kMapRows; ++y) {
                const std::size_t k = std::size_t(y) * width + x;
                // Needed beside k, because a column past the width gives the k of a cell in a
                // later row: at width 40, x 41 of row 0 gives 41, which is column 1 of row 1.
                const bool active = x < width && y < height;
                const std::int32_t v = mapCell(state, x, y), old = mapCell(before, x, y);
                if (active && k < exact)
                    REQUIRE(v == content[k], "map cell " + std::to_string(k) + " not loaded");
                else if (active && k < maybe)
                    REQUIRE(v == old || v == atRead[k], "map cell " + std::to_string(k) + " foreign");
                else
                    REQUIRE(v == old, "map cell (" + std::to_string(x) + "," + std::to_string(y) + ") changed");
            }
        REQUIRE(state.mapFilePath == (loaded || viaOpen ? path : before.mapFilePath), "mapFilePath");
        // loadMap itself leaves lastDirectory alone; only openFile sets it.
        REQUIRE(state.lastDirectory == (viaOpen ? directory : before.lastDirectory), "lastDirectory after a map");
    }

    // Nothing but the loaded file in the directory.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    // A FIFO or directory put in the file's place still counts as one entry. Only a removal
    // without replacement leaves none, and only if the hook ran.
    REQUIRE(entries == ((changed && fileGone && change == BecomesDirectory && !(amount & 1)) ? 0 : 1),
            "files appeared beside the loaded one");
    return 0;
}
