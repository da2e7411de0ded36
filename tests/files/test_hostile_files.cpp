// Hostile files through every way a file reaches the editor: the Open
// requester (font and map pattern), a drop on the overview or the map, and
// the command line. Each gets its message or loads exactly what it should,
// and none blocks: an alarm ends the run, naming the case, should one hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "files/file_io.h"
#include "tests/support/fake_platform.h"
#include "ui/commands.h"
#include "ui/editor.h"

namespace tilvero::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Values wrap at 256: with seed 1 they run 201, 212, 223, 234, 245, 0. Different seeds keep the
// test files distinguishable, so a load that picked up the wrong contents shows.
Bytes content(std::size_t n, int seed)
{
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(200 + seed + 11 * i);
    return out;
}

// Truncates an existing file, so writing 10 bytes over 900 leaves a file of 10. The cases that
// change a file between size check and read depend on this.
void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The case under way, for the alarm's last words.
char currentCase[256];

// Runs as a signal handler, possibly in the middle of a blocked call, so it keeps to write and
// _exit and reads a plain char array instead of a std::string. _exit ends the process without
// running destructors or exit handlers, which might hang as well.
void onAlarm(int)
{
    static const char text[] = "a load blocked: ";
    (void)!::write(2, text, sizeof text - 1);
    (void)!::write(2, currentCase, std::strlen(currentCase));
    (void)!::write(2, "\n", 1);
    ::_exit(1);
}

// The test parameter: the whole case table is run once for each of these routes.
enum class Route { OpenAsFont, OpenAsMap, DropOnOverview, DropOnMap, CommandLine };

// Serves both the failure labels and, with punctuation replaced, the names of the test instances.
// The texts must therefore stay distinct.
const char* routeName(Route r)
{
    switch (r) {
    case Route::OpenAsFont: return "Open requester, font pattern";
    case Route::OpenAsMap: return "Open requester, map pattern";
    case Route::DropOnOverview: return "drop on the overview";
    case Route::DropOnMap: return "drop on the map";
    case Route::CommandLine: return "command line";
    }
    return "";
}

// Decides which half of a Case applies and what is compared afterwards: the character set for
// these routes, the map cells and map path for the other two. The command line is tested as a font
// route.
bool isFontRoute(Route r) { return r == Route::OpenAsFont || r == Route::DropOnOverview || r == Route::CommandLine; }

// What a load must end in: the bytes that arrive, or one message box.
struct Outcome {
    // Stays empty when an error is expected, and the checks then want the untouched start-up
    // contents.
    Bytes loaded;
    std::string title;  // empty: loaded, no message
    std::string text;   // for map messages, the prefix before the path
};

// One hostile file together with what both kinds of route must make of it. The maker runs anew for
// each route, in a directory of its own.
struct Case {
    using Maker = std::function<std::string(const std::string& dir)>;
    using Change = std::function<void(const std::string& path)>;
    // Most cases need neither a change during the load nor reduced rights, so both have defaults.
    Case(const char* name, Maker maker, Outcome asFont, Outcome asMap, Change change = {}, bool asUser = false)
        : what(name), make(std::move(maker)), font(std::move(asFont)), map(std::move(asMap)),
          meanwhile(std::move(change)), unprivileged(asUser)
    {
    }
    const char* what;
    Maker make;  // makes the file in dir and returns the path handed to the editor
    Outcome font;
    Outcome map;
    Change meanwhile;   // runs between the size check and the read
    bool unprivileged;  // the file must be unreadable also for root
};

// The empty title is what marks success: the test then expects no message at all.
Outcome loads(Bytes b) { return {std::move(b), {}, {}}; }
// The font messages have no prefix, so their text is the bare path.
Outcome readError() { return {{}, "Read error", {}}; }
Outcome noFile() { return {{}, "No file", {}}; }
Outcome unableToOpen() { return {{}, "Open File", "unable to open:"}; }

// The directory must end in a slash, since the name is appended as it stands.
std::string regular(const std::string& dir, const std::string& name, const Bytes& bytes)
{
    writeFile(dir + name, bytes);
    return dir + name;
}

const std::vector<Case>& cases()
{
    // The sizes are chosen around the limits: 24 bytes fit everywhere, while 2000 fit the
    // character set but exceed the 960 map cells. The file that grows from 24 to 4000 bytes gives
    // a font route its first 24 bytes and a map route 960. These are static, so the lambdas below
    // can use them without a capture.
    static const Bytes small = content(24, 1), big = content(2000, 2), grown = content(4000, 3),
                       shrunk = content(10, 4);
    static const std::vector<Case> all = {
        {"name with spaces", [](const std::string& d) { return regular(d, "my font.fnt", small); }, loads(small),
         loads(small)},
        {"name with leading and trailing spaces", [](const std::string& d) { return regular(d, " x.fnt ", small); },
         loads(small), loads(small)},
        {"name with a line feed", [](const std::string& d) { return regular(d, "two\nlines.fnt", small); },
         loads(small), loads(small)},
        {"non-ASCII name",
         [](const std::string& d) { return regular(d, "Zeichens\xC3\xA4tze \xE6\x96\x87\xE5\xAD\x97.fnt", small); },
         loads(small), loads(small)},
        {"FIFO",
         [](const std::string& d) {
             ::mkfifo((d + "pipe.fnt").c_str(), 0600);
             // Nobody ever writes to this pipe, so an ordinary open for reading would wait
             // forever. Expecting an error here means the load has to notice the file type without
             // blocking.
             return d + "pipe.fnt";
         },
         readError(), unableToOpen()},
        {"symbolic link to a FIFO",
         [](const std::string& d) {
             ::mkfifo((d + "pipe").c_str(), 0600);
             // The link itself looks harmless; what counts is the type of the file it leads to.
             fs::create_symlink(d + "pipe", d + "link.fnt");
             return d + "link.fnt";
         },
         readError(), unableToOpen()},
        {"/dev/null", [](const std::string&) { return std::string("/dev/null"); }, readError(), unableToOpen()},
        {"/dev/zero", [](const std::string&) { return std::string("/dev/zero"); }, readError(), unableToOpen()},
        {"directory",
         [](const std::string& d) {
             // The name looks like a font, but the font routes must answer as if no file were
             // there.
             fs::create_directory(d + "folder.fnt");
             return d + "folder.fnt";
         },
         noFile(), unableToOpen()},
        {"symbolic-link loop",
         [](const std::string& d) {
             // A symbolic link may be made before its target exists, so the two can point at each
             // other. Resolving either one then fails in the system.
             fs::create_symlink(d + "b.fnt", d + "a.fnt");
             fs::create_symlink(d + "a.fnt", d + "b.fnt");
             return d + "a.fnt";
         },
         noFile(), unableToOpen()},
        {"dangling symbolic link",
         [](const std::string& d) {
             fs::create_symlink(d + "gone.fnt", d + "dangling.fnt");
             return d + "dangling.fnt";
         },
         noFile(), unableToOpen()},
        {"no read permission",
         [](const std::string& d) {
             // The contents are written before the mode is cleared, because mode 0 would also keep
             // an ordinary user from writing them. Root ignores the mode, hence the final true in
             // this case.
             const std::string p = regular(d, "secret.fnt", small);
             ::chmod(p.c_str(), 0);
             return p;
         },
         readError(), unableToOpen(), {}, true},
        {"longer than the map", [](const std::string& d) { return regular(d, "big.fnt", big); }, loads(big),
         Outcome{{}, "Open File", "to big map:"}},
        {"grows after the size check", [](const std::string& d) { return regular(d, "grow.fnt", small); },
         loads(Bytes(grown.begin(), grown.begin() + 24)), loads(Bytes(grown.begin(), grown.begin() + 960)),
         [](const std::string& p) { writeFile(p, grown); }},
        {"shrinks after the size check", [](const std::string& d) { return regular(d, "shrink.fnt", content(900, 5)); },
         loads(shrunk), loads(shrunk), [](const std::string& p) { writeFile(p, shrunk); }},
        {"becomes a directory after the size check", [](const std::string& d) { return regular(d, "x.fnt", small); },
         readError(), unableToOpen(),
         [](const std::string& p) {
             // The file has to go first, since a directory cannot be created under a name still in
             // use.
             fs::remove(p);
             fs::create_directory(p);
         }},
        {"is deleted after the size check", [](const std::string& d) { return regular(d, "x.fnt", small); },
         readError(), unableToOpen(), [](const std::string& p) { fs::remove(p); }},
    };
    return all;
}

// Takes away root's power to read any file while it lives.
class AsNobody {
public:
    // Does nothing for an ordinary user, who is already bound by file modes. For root it changes
    // just the effective user, so the real one remains root and the destructor can switch back.
    // The directory is opened up before the switch: QTemporaryDir makes it private to its owner,
    // and the load would otherwise fail on the way to the file instead of at the file.
    explicit AsNobody(const std::string& dir)
    {
        if (::geteuid() != 0)
            return;
        ::chmod(dir.c_str(), 0777);
        switched_ = ::seteuid(65534) == 0;
    }
    ~AsNobody()
    {
        // A destructor cannot report a failed assertion usefully, and carrying on with the wrong
        // user would spoil the cases that follow, so the run ends.
        if (switched_ && ::seteuid(0) != 0)
            std::abort();
    }
    // False only if the process is still root, in which case the unreadable file could be read
    // after all.
    bool ok() const { return switched_ || ::geteuid() != 0; }

private:
    bool switched_ = false;
};

class HostileFileTest : public ::testing::TestWithParam<Route> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // The former handler is kept so that TearDown can put it back for other tests in the same
        // program.
        previousAlarm = std::signal(SIGALRM, onAlarm);
    }
    void TearDown() override
    {
        ::alarm(0);
        // The pending alarm is cancelled before this, as a late SIGALRM under the default handler
        // would kill the process.
        std::signal(SIGALRM, previousAlarm);
    }

    QTemporaryDir temp;
    // TearDown runs even if SetUp stops at its assertion, so this needs a valid value from the
    // start.
    void (*previousAlarm)(int) = SIG_DFL;
};

// Takes every case through one route: make the file, load it under an alarm, then compare messages
// and contents. The label goes with each expectation, because many cases share one test.
TEST_P(HostileFileTest, EachFileGetsItsMessageOrLoadsWhatItShould)
{
    const Route route = GetParam();
    int n = 0;
    for (const Case& c : cases()) {
        const std::string label = std::string(c.what) + " by " + routeName(route);
        // Filled before the alarm is set, so the handler has the right name to print. snprintf
        // cuts a long label to the buffer and always terminates it.
        std::snprintf(currentCase, sizeof currentCase, "%s", label.c_str());
        // Cases reuse names such as x.fnt, so each gets its own directory, which also serves as
        // the editor's start directory.
        const std::string dir = temp.path().toStdString() + "/case" + std::to_string(n++) + "/";
        fs::create_directory(dir);
        const std::string path = c.make(dir);
        FakePlatform platform;
        if (c.meanwhile)
            platform.onBetweenSizeAndRead = [&] { c.meanwhile(path); };
        Editor editor(platform);
        {
            // The inner block limits the reduced rights to the load. They end at its closing
            // brace, before the next case has to create files, and also when the continue below
            // leaves early.
            std::optional<AsNobody> nobody;
            if (c.unprivileged)
                nobody.emplace(temp.path().toStdString());
            if (nobody && !nobody->ok()) {
                ADD_FAILURE() << label << ": cannot give up root's privileges";
                continue;
            }
            ::alarm(10);
            if (route == Route::CommandLine) {
                editor.startUp({path}, dir);
            } else {
                editor.startUp({}, dir);
                // Whatever start-up reported without a file is dropped, so that the comparison
                // sees just the messages of this load.
                platform.messages.clear();
                if (route == Route::OpenAsFont || route == Route::OpenAsMap) {
                    // The number is the index of the chosen pattern: 1 for maps, 0 for fonts.
                    platform.fileChoices.push_back({path, route == Route::OpenAsMap ? 1 : 0});
                    editor.handleEvent(EditorEvent::menu(CmdOpen));
                } else {
                    editor.handleEvent(EditorEvent::drop(route == Route::DropOnMap ? MapCanvasGadget
                                                                                   : OverviewCanvasGadget,
                                                         path));
                }
            }
            ::alarm(0);
        }

        const EditorState& s = editor.state();
        const bool font = isFontRoute(route);
        const Outcome& want = font ? c.font : c.map;
        // Holds one message or none, and the comparison is exact, so a second message box for the
        // same file also fails.
        std::vector<Message> expected;
        if (!want.title.empty())
            expected.push_back({want.title, want.text + path});
        EXPECT_EQ(platform.messages, expected) << label;
        EXPECT_TRUE(platform.questions.empty()) << label;
        EXPECT_TRUE(editor.running()) << label;
        if (font) {
            Bytes charset(s.charset.begin(), s.charset.end());
            // Bytes beyond the loaded ones must be zero. After a 24-byte font that means from byte
            // 24 on, and after a failed load the whole set.
            Bytes expectedCharset(kCharsetBytes, 0);
            std::copy(want.loaded.begin(), want.loaded.end(), expectedCharset.begin());
            EXPECT_EQ(charset, expectedCharset) << label;
        } else {
            bool same = true;
            for (int y = 0; y < s.mapHeight; ++y)
                for (int x = 0; x < s.mapWidth; ++x) {
                    const std::size_t k = std::size_t(y) * s.mapWidth + x;
                    // Cells are filled row by row, and those past the end of the data keep their
                    // start-up value, column + 32. After a failed load column 5 thus holds 37 in
                    // each row. Gathering the result in one flag gives a single failure instead of
                    // one per cell.
                    same = same && mapCell(s, x, y) == (k < want.loaded.size() ? want.loaded[k] : x + 32);
                }
            EXPECT_TRUE(same) << label << ": map cells";
            // The Open requester keeps the chosen path even when the load fails, whereas a failed
            // drop leaves the default charmap.map.
            const bool pathKept = !want.loaded.empty() || route == Route::OpenAsMap;
            EXPECT_EQ(s.mapFilePath, pathKept ? path : dir + "charmap.map") << label;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, HostileFileTest,
                         ::testing::Values(Route::OpenAsFont, Route::OpenAsMap, Route::DropOnOverview,
                                           Route::DropOnMap, Route::CommandLine),
                         [](const auto& p) {
                             // GoogleTest refuses spaces and punctuation in instance names, so
                             // "Open requester, map pattern" becomes Open_requester__map_pattern.
                             // The cast matters because isalnum is undefined for negative char
                             // values.
                             std::string name = routeName(p.param);
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace tilvero::testing
