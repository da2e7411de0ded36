// Writes that fail, and files that cannot or should not be read: special
// files, directories, permissions, loops, and files that change under a load.
#include "tests/files/test_file_ops_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/rgb_image.h"

namespace tilvero::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs load on the test thread. Should it block, a watchdog opens the FIFO's
// writing end, which hands the load an end of file, and the test fails
// instead of hanging; without a FIFO to open it aborts the run.
bool returnsPromptly(const std::function<void()>& load, const std::string& fifo = {})
{
    // The promise tells the watchdog that load has returned. The watchdog borrows these locals by
    // reference, which holds because get() waits for its thread before the function returns.
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::atomic<bool> fired{false};
    auto watchdog = std::async(std::launch::async, [&] {
        if (finished.wait_for(5s) == std::future_status::ready)
            return;
        // Set before the FIFO is touched, so a load that only ends because of the rescue still
        // counts as blocked.
        fired = true;
        if (fifo.empty()) {
            std::fprintf(stderr, "the load blocked\n");
            std::abort();
        }
        // Repeated until load is done, since one rescue may not be enough: the load may open the
        // FIFO again, or may not have it open at this moment.
        while (finished.wait_for(10ms) != std::future_status::ready) {
            // With O_NONBLOCK, opening a FIFO that has no reader fails at once with ENXIO, so the
            // watchdog cannot get stuck here itself.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    load();
    // Must come before get(): the watchdog ends only when the promise is fulfilled or its five
    // seconds are over.
    done.set_value();
    watchdog.get();
    return !fired;
}

// Drops root's right to ignore file permissions for the lifetime of the
// object, so permission cases also mean something when the tests run as root.
class WithoutRootPrivilege {
public:
    explicit WithoutRootPrivilege(const std::string& sharedDir)
    {
        // An ordinary user is already bound by file permissions. Nothing is changed then, and
        // failed() stays false.
        if (::geteuid() != 0)
            return;
        ::chmod(sharedDir.c_str(), 0777);  // nobody must reach the test files
        // Only the effective user changes. The real user stays root, which is what lets the
        // destructor switch back.
        dropped_ = ::seteuid(65534) == 0;
        failed_ = !dropped_;
    }
    ~WithoutRootPrivilege()
    {
        // Going on without root would run the rest of the process under the wrong user, so the run
        // ends here.
        if (dropped_ && ::seteuid(0) != 0)
            std::abort();
    }
    // To be checked right after construction: if root could not be dropped, permission bits would
    // not stop the process and the case would prove nothing.
    bool failed() const { return failed_; }

private:
    bool dropped_ = false;
    bool failed_ = false;
};

enum class Save { Font, Map, Image };

const char* name(Save kind)
{
    switch (kind) {
    case Save::Font: return "font";
    case Save::Map: return "map";
    case Save::Image: return "image";
    }
    return "";
}

// Adds one entry point for the three kinds of save, so that each fault can be tried on all of them
// in a loop.
class SaveFaultTest : public FileOpsTest {
protected:
    // Chooses base in the requester and saves; returns the path with its extension.
    std::string saveAs(Save kind, const std::string& base)
    {
        // The answer has to be queued before the save starts, because the save asks the host for a
        // path while it runs.
        chooseFile(base);
        switch (kind) {
        // The size argument selects the kind: 2048 saves the font, -1 the map.
        case Save::Font: saveFile(state, host, 2048); return base + ".fnt";
        case Save::Map: saveFile(state, host, -1); return base + ".map";
        case Save::Image: saveCharsetImage(state, host, RgbImage(256, 256, Rgb{1, 2, 3})); return base + ".bmp";
        }
        return base;
    }
};

// ---- Failing writes ----

TEST_F(SaveFaultTest, WriteFailingPartWayLeavesTheOldFileAndNothingElse)
{
    for (const Save kind : {Save::Font, Save::Map, Save::Image}) {
        // Each limit is smaller than the smallest file, the 960-byte map, so every save hits it:
        // at the first byte, after one byte, or well into the data.
        for (const std::int64_t failAfter : {0, 1, 700}) {
            const std::string label = std::string(name(kind)) + " after " + std::to_string(failAfter);
            // A new directory for each round, so that the names listed at the end belong to this
            // save alone.
            fs::remove_all(dir);
            fs::create_directory(dir);
            const std::string target = file("old") + (kind == Save::Font ? ".fnt" : kind == Save::Map ? ".map" : ".bmp");
            const Bytes old = pattern(333, 9);
            writeBytes(target, old);
            host.messages.clear();
            // A value the save must overwrite: the directory is expected to be remembered even
            // though the write fails.
            state.lastDirectory = "/before/";

            // The child works on copies of state and host. What the save does to them never
            // reaches the parent, so everything to be checked is sent back as lines.
            const auto lines = linesFromChild([&](std::vector<std::string>& out) {
                std::string chosen;
                {
                    // The inner scope lifts the limit as soon as the save is over, before the
                    // results are collected.
                    FileSizeLimit limit(failAfter);
                    chosen = saveAs(kind, file("old"));
                }
                out.push_back(chosen);
                out.push_back(state.lastDirectory);
                out.push_back(aftermath(target, old));
            });
            // For the font the last line reads "messages: [Save file|File Error:...old.fnt]; old
            // file kept; names: old.fnt". A single name also shows that no partial or temporary
            // file stayed behind.
            EXPECT_EQ(lines, (std::vector<std::string>{target, dir,
                                                       "messages: [Save file|File Error:" + target +
                                                           "]; old file kept; names: " +
                                                           fs::path(target).filename().string()}))
                << label;
        }
    }
}

TEST_F(SaveFaultTest, SuccessfulSaveReplacesTheFileAndKeepsItsPermissions)
{
    struct Case {
        Save kind;
        const char* extension;
        std::size_t size;
    };
    // The image is 256 * 256 * 3 = 196608 bytes of pixels plus 54 bytes of BMP headers, 196662 in
    // all.
    for (const Case c : {Case{Save::Font, ".fnt", 2048}, Case{Save::Map, ".map", 960}, Case{Save::Image, ".bmp", 196662}}) {
        const std::string path = file("kept") + c.extension;
        // At 5000 bytes the old file is longer than the new font and map, so a save that overwrote
        // without truncating would show in the size.
        writeBytes(path, pattern(5000, 3));
        // A mode that a newly created file would not get under the common umask of 022, so a lost
        // mode is noticed.
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

        EXPECT_EQ(saveAs(c.kind, file("kept")), path);

        EXPECT_EQ(readBytes(path).size(), c.size) << name(c.kind);
        EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << name(c.kind);
    }
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(listing(), (std::set<std::string>{"kept.fnt", "kept.map", "kept.bmp"}));
}

TEST_F(SaveFaultTest, TargetThatCannotBeCreatedShowsFileError)
{
    for (const Save kind : {Save::Font, Save::Map, Save::Image}) {
        host.messages.clear();
        const std::string path = saveAs(kind, file("no/such/dir/x"));
        EXPECT_EQ(host.messages, (std::vector<Message>{{"Save file", "File Error:" + path}})) << name(kind);
    }
    // The missing parent directories must not have been created on the way.
    EXPECT_TRUE(listing().empty());
}

TEST_F(SaveFaultTest, ReadOnlyDirectoryAndFileTakeNoSave)
{
    fs::create_directory(file("ro"));
    writeBytes(file("ro/old.fnt"), pattern(64));
    // The font meets an existing read-only file. old.map and old.bmp do not exist, so those saves
    // meet only the directory that takes no new names.
    ASSERT_EQ(::chmod(file("ro/old.fnt").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(file("ro").c_str(), 0555), 0);
    {
        // Comes after the chmod calls, because a process that has dropped root no longer owns
        // these files. The scope ends before the directory is made writable again, for the same
        // reason.
        WithoutRootPrivilege unprivileged(dir);
        if (unprivileged.failed())
            GTEST_SKIP() << "cannot drop root's privileges";
        for (const Save kind : {Save::Font, Save::Map, Save::Image}) {
            host.messages.clear();
            const std::string path = saveAs(kind, file("ro/old"));
            EXPECT_EQ(host.messages, (std::vector<Message>{{"Save file", "File Error:" + path}})) << name(kind);
        }
    }
    ::chmod(file("ro").c_str(), 0755);
    EXPECT_EQ(readBytes(file("ro/old.fnt")), pattern(64));
    EXPECT_EQ(std::distance(fs::directory_iterator(file("ro")), fs::directory_iterator()), 1);
}

TEST_F(SaveFaultTest, SpecialFileIsNotReplacedBySave)
{
    ASSERT_EQ(::mkfifo(file("pipe.fnt").c_str(), 0644), 0);
    std::string path;
    EXPECT_TRUE(returnsPromptly([&] { path = saveAs(Save::Font, file("pipe")); }, file("pipe.fnt")));
    EXPECT_EQ(host.messages, (std::vector<Message>{{"Save file", "File Error:" + path}}));
    // A save that writes a new file and renames it over the target would have left a regular file
    // here.
    EXPECT_TRUE(fs::is_fifo(file("pipe.fnt")));
    EXPECT_EQ(listing(), std::set<std::string>{"pipe.fnt"});
}

// ---- Files the loaders must not read ----

struct Unreadable {
    const char* what;
    std::string path;
    // The two loaders word the same failure differently, so each case carries one expected message
    // per loader.
    Message font;
    Message map;
};

// Runs the font loader, then the map loader, on one path and expects one message from each, in
// that order, and an editor state equal to before. Pass fifo when the path is a FIFO, so that a
// blocked load fails the test instead of aborting the run.
void expectRefusedByBothLoaders(EditorState& state, FakeHost& host, const EditorState& before, const Unreadable& c,
                                const std::string& fifo = {})
{
    host.messages.clear();
    EXPECT_TRUE(returnsPromptly([&] { loadFont(state, host, c.path); }, fifo)) << c.what;
    EXPECT_TRUE(returnsPromptly([&] { loadMap(state, host, c.path); }, fifo)) << c.what;
    EXPECT_EQ(host.messages, (std::vector<Message>{c.font, c.map})) << c.what;
    EXPECT_TRUE(host.questions.empty()) << c.what;
    EXPECT_EQ(state.charset, before.charset) << c.what;
    EXPECT_EQ(state.characterMap, before.characterMap) << c.what;
    EXPECT_EQ(state.lastDirectory, before.lastDirectory) << c.what;
    EXPECT_EQ(state.mapFilePath, before.mapFilePath) << c.what;
    // The counter is not reset here, so no map may have been drawn earlier in the test.
    EXPECT_EQ(host.mapRedraws, 0) << c.what;
}

// For a path that exists but cannot be read: the font loader reports a read error, not a missing
// file.
Unreadable cannotOpen(const char* what, const std::string& path)
{
    return {what, path, {"Read error", path}, {"Open File", "unable to open:" + path}};
}

// The map loader's text is the same as in cannotOpen; only the font loader tells the two cases
// apart.
Unreadable noFile(const char* what, const std::string& path)
{
    return {what, path, {"No file", path}, {"Open File", "unable to open:" + path}};
}

TEST_F(FileOpsTest, FifoIsNeverOpenedForReading)
{
    ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0644), 0);
    // Opening a FIFO for reading normally waits for a writer. The path is passed a second time so
    // that the watchdog can play that writer.
    expectRefusedByBothLoaders(state, host, before, cannotOpen("fifo", file("pipe")), file("pipe"));
}

TEST_F(FileOpsTest, CharacterDeviceIsRefused)
{
    // /dev/zero never reaches an end of file, so a loader that read until the end would not
    // return.
    expectRefusedByBothLoaders(state, host, before, cannotOpen("/dev/zero", "/dev/zero"));
}

TEST_F(FileOpsTest, DirectoryCountsAsNoFile)
{
    fs::create_directory(file("folder.fnt"));
    expectRefusedByBothLoaders(state, host, before, noFile("directory", file("folder.fnt")));
}

TEST_F(FileOpsTest, SymlinkLoopCountsAsMissing)
{
    // A link may point to a name that does not exist yet, so the loop is closed by the second
    // call.
    fs::create_symlink(file("loop-b"), file("loop-a"));
    fs::create_symlink(file("loop-a"), file("loop-b"));
    expectRefusedByBothLoaders(state, host, before, noFile("symlink loop", file("loop-a")));
}

TEST_F(FileOpsTest, FileWithoutReadPermissionCannotBeOpened)
{
    writeBytes(file("secret.fnt"), pattern(16));
    ASSERT_EQ(::chmod(file("secret.fnt").c_str(), 0), 0);
    // Lives until the end of the test body, so root is back before TearDown removes the directory.
    WithoutRootPrivilege unprivileged(dir);
    if (unprivileged.failed())
        GTEST_SKIP() << "cannot drop root's privileges";
    expectRefusedByBothLoaders(state, host, before, cannotOpen("no permission", file("secret.fnt")));
}

TEST_F(FileOpsTest, SymlinkToAFontLoadsTheFont)
{
    writeBytes(file("real.fnt"), pattern(8));
    fs::create_symlink(file("real.fnt"), file("link.fnt"));
    // Links as such are followed; only a loop is refused.
    loadFont(state, host, file("link.fnt"));
    EXPECT_EQ(charsetBytes(0, 8), pattern(8));
    EXPECT_TRUE(host.messages.empty());
}

// ---- Unusual names ----

TEST_F(FileOpsTest, NamesWithSpacesLineFeedsAndNonAsciiCharactersRoundTrip)
{
    // Also names that are not UTF-8, as old archives have them: the bytes are the name.
    for (const std::string base : {"with space", "line\nfeed", "Zeichensatz \xC3\xA4\xC3\xB6\xC3\x9F \xE2\x82\xAC",
                                   "\xE6\x96\x87\xE5\xAD\x97", "lat\xE9", "\xE9\xFF stray \xC3"}) {
        // The directory carries the same unusual bytes as the file, so lastDirectory is put to the
        // test as well.
        fs::create_directory(file(base + " dir"));
        const std::string stem = file(base + " dir/" + base);
        host.messages.clear();
        // The map must differ from the initial fill that loaded starts with, or the comparison
        // below would hold without any load. For a 4-byte name the cell at x = 2, y = 1 gets 6 + 7
        // + 4 = 17.
        for (int y = 0; y < state.mapHeight; ++y)
            for (int x = 0; x < state.mapWidth; ++x)
                mapCell(state, x, y) = (x * 3 + y * 7 + base.size()) & 0xFF;

        chooseFile(stem);
        saveFile(state, host, 2048);
        chooseFile(stem);
        saveFile(state, host, -1);
        ASSERT_TRUE(host.messages.empty()) << base;
        // The names on disk are exactly the bytes that were chosen.
        EXPECT_TRUE(fs::is_regular_file(fs::path(stem + ".fnt"))) << base;
        EXPECT_EQ(state.lastDirectory, file(base + " dir/")) << base;

        // A separate state, so that equal charsets and maps can only come from the files.
        EditorState loaded;
        initEditorState(loaded, dir);
        fillCharacterMapInitial(loaded);
        loadFont(loaded, host, stem + ".fnt");
        loadMap(loaded, host, stem + ".map");
        EXPECT_TRUE(host.messages.empty()) << base;
        EXPECT_EQ(loaded.charset, state.charset) << base;
        EXPECT_EQ(loaded.characterMap, state.characterMap) << base;
        EXPECT_EQ(loaded.lastDirectory, file(base + " dir/")) << base;
        EXPECT_EQ(loaded.mapFilePath, stem + ".map") << base;
    }
}

// ---- Files that change between the size check and the read ----

TEST_F(FileOpsTest, FontThatGrowsAfterTheSizeCheckReadsOnlyWhatWasMeasured)
{
    // A glyph takes 8 bytes, so glyph 250 starts at 250 * 8 = 2000, where the font is loaded.
    selectGlyph(250);
    writeBytes(file("grow.fnt"), pattern(8));
    // Another seed than the first version: the first byte is 5 instead of 1, which shows which
    // content was read.
    const Bytes grown = pattern(4096, 5);
    host.onBetweenSizeAndRead = [&] { writeBytes(file("grow.fnt"), grown); };

    loadFont(state, host, file("grow.fnt"));

    // Eight bytes were measured, so only 2000 to 2007 change, and they hold the new content
    // because the read comes after the hook.
    EXPECT_EQ(charsetBytes(2000, 8), Bytes(grown.begin(), grown.begin() + 8));
    EXPECT_EQ(charsetBytes(2008, 40), charsetBytesBefore(2008, 40));
    EXPECT_EQ(charsetBytes(0, 2000), charsetBytesBefore(0, 2000));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(FileOpsTest, FontNearTheEndThatGrowsNeverRunsPastTheBuffer)
{
    // Glyph 255 starts at 2040, which leaves room for 8 of the 2048 bytes measured and of the
    // 65536 present at the read.
    selectGlyph(255);
    writeBytes(file("grow.fnt"), pattern(2048));
    const Bytes grown = pattern(65536, 5);
    host.onBetweenSizeAndRead = [&] { writeBytes(file("grow.fnt"), grown); };

    loadFont(state, host, file("grow.fnt"));

    EXPECT_EQ(charsetBytes(2040, 8), Bytes(grown.begin(), grown.begin() + 8));
    EXPECT_EQ(charsetBytes(0, 2040), charsetBytesBefore(0, 2040));
    // What lies behind the buffer is untouched.
    EXPECT_EQ(state.currentChar, 255);
    // Still the row selectGlyph set: 255 / 16 = 15.
    EXPECT_EQ(state.cursorRow, 15);
    EXPECT_EQ(state.colorBit1, before.colorBit1);
    EXPECT_EQ(state.characterMap, before.characterMap);
}

TEST_F(FileOpsTest, FontThatShrinksAfterTheSizeCheckCopiesWhatWasRead)
{
    writeBytes(file("shrink.fnt"), pattern(2048));
    host.onBetweenSizeAndRead = [&] { writeBytes(file("shrink.fnt"), pattern(10, 5)); };

    loadFont(state, host, file("shrink.fnt"));

    // 2048 bytes were measured but 10 arrive. Just those are copied, the other 2038 keep their old
    // values, and the short read is no error.
    EXPECT_EQ(charsetBytes(0, 10), pattern(10, 5));
    EXPECT_EQ(charsetBytes(10, 2038), charsetBytesBefore(10, 2038));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(FileOpsTest, MapThatChangesAfterTheSizeCheckStaysInTheActiveArea)
{
    state.mapWidth = 32;
    state.mapHeight = 24;
    // Taken again after the resize, so that before describes the state the loads start from.
    before = state;
    struct Case {
        std::size_t grownTo;
        std::size_t cellsFilled;
    };
    // The map is bounded by its active area of 32 * 24 = 768 cells, not by the 100 bytes measured:
    // 5000 bytes fill all 768, 5 bytes fill five.
    for (const Case c : {Case{5000, 768}, Case{5, 5}}) {
        // Undoes the previous round, whose 768 filled cells would otherwise hide what the 5-byte
        // file leaves alone.
        state.characterMap = before.characterMap;
        writeBytes(file("m.map"), pattern(100));
        host.onBetweenSizeAndRead = [&] { writeBytes(file("m.map"), pattern(c.grownTo, 5)); };

        loadMap(state, host, file("m.map"));

        const Bytes now = pattern(c.grownTo, 5);
        for (int x = 0; x < kMapColumns; ++x)
            for (int y = 0; y < kMapRows; ++y) {
                // The file runs row by row, the map in memory column by column. Cell x = 3, y = 2
                // is byte 32 * 2 + 3 = 67 of the file but kMapRows * 3 + 2 in memory.
                const std::size_t i = static_cast<std::size_t>(32 * y + x);
                // Also guards now[i] below, which has only five elements in the second round.
                const bool filled = x < 32 && y < 24 && i < c.cellsFilled;
                ASSERT_EQ(mapCell(state, x, y), filled ? now[i] : before.characterMap[kMapRows * x + y])
                    << c.grownTo << ": " << x << "," << y;
            }
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(FileOpsTest, FileReplacedByAFifoAfterTheSizeCheckIsRefused)
{
    writeBytes(file("swap.fnt"), pattern(16));
    // The size check sees a regular file of 16 bytes, the open that follows meets a FIFO. A check
    // by name alone, made before the open, would not notice.
    host.onBetweenSizeAndRead = [&] {
        // mkfifo fails on a name that exists, so the file has to go first.
        fs::remove(file("swap.fnt"));
        ASSERT_EQ(::mkfifo(file("swap.fnt").c_str(), 0644), 0);
    };

    EXPECT_TRUE(returnsPromptly([&] { loadFont(state, host, file("swap.fnt")); }, file("swap.fnt")));
    // The first load left a FIFO under this name, and opening that for writing would block
    // writeBytes. The hook is still set and swaps the new file again during the map load.
    fs::remove(file("swap.fnt"));
    writeBytes(file("swap.fnt"), pattern(16));
    EXPECT_TRUE(returnsPromptly([&] { loadMap(state, host, file("swap.fnt")); }, file("swap.fnt")));

    EXPECT_EQ(host.messages, (std::vector<Message>{{"Read error", file("swap.fnt")},
                                                   {"Open File", "unable to open:" + file("swap.fnt")}}));
    EXPECT_EQ(state.charset, before.charset);
    EXPECT_EQ(state.characterMap, before.characterMap);
}

}  // namespace
}  // namespace tilvero::testing
