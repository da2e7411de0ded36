// The two outputs of a picture import, the map and its charset, and those
// of a compaction, through the real binary: whichever of them cannot be
// written, in whichever order the command line names them, both old files
// stay byte for byte and no temporary is left in any folder; a stream
// output is written only once both files are ready.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <random>

#include "convert/formats.h"
#include "core/charset_picture.h"
#include "files/presets.h"
#include "tests/convert/convert_support.h"

namespace tilvero::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Every name under a folder but the pictures read: a file's bytes (a long
// file's size and checksum), a link's target, a folder's mark.
using Tree = std::map<std::string, std::string>;

class ImportOutputs : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        // A screen whose map (4000 bytes) is larger than its charset (2048),
        // and one whose map (32 bytes) is smaller: a file size limit between
        // the two sizes fails the one output alone.
        writePicture("large.png", 80, 50);
        writePicture("small.png", 8, 4);
        // The same for a compaction: a charset whose glyphs repeat, and the two maps.
        CharsetBuffer font{};
        writeCharsetPreset(font, *charsetPresetNamed("c64"));
        writeFileBytes(file("in.fnt"), Bytes(font.begin(), font.end()));
        std::mt19937 random(3);
        for (const auto& [name, cells] : {std::pair{"large.map", 80 * 50}, {"small.map", 8 * 4}}) {
            Bytes codes(static_cast<std::size_t>(cells));
            for (auto& code : codes)
                code = static_cast<std::uint8_t>(random() % 64 + 96);
            writeFileBytes(file(name), codes);
        }
    }
    void TearDown() override
    {
        ::chmod(file("locked").c_str(), 0755);
        ScratchTest::TearDown();
    }
    void writePicture(const std::string& name, int columns, int rows)
    {
        CharsetBuffer c64{};
        writeCharsetPreset(c64, *charsetPresetNamed("c64"));
        std::mt19937 random(static_cast<unsigned>(columns));
        Bytes codes(static_cast<std::size_t>(columns * rows));
        for (auto& code : codes)
            code = static_cast<std::uint8_t>(random());
        writeFileBytes(file(name), convert::encodeImage(drawMapPicture(c64, codes, columns, rows, false, {}, 1),
                                                        convert::ImageType::Png));
    }

    // The old outputs, and the folders a failing one may be in: a read-only
    // folder with a read-only old file (else it would be written in place)
    // and an empty folder for a file system to be mounted on.
    void makeOldFiles()
    {
        ::chmod(file("locked").c_str(), 0755);
        for (const char* folder : {"maps", "fonts", "locked", "disk", "snapshot"})
            fs::remove_all(file(folder));
        for (const char* folder : {"maps", "fonts", "locked", "disk"})
            fs::create_directory(file(folder));
        writeFileText(file("maps/old.map"), "the old map\n");
        writeFileText(file("fonts/old.fnt"), "the old charset\n");
        writeFileText(file("locked/old.map"), "the old locked map\n");
        writeFileText(file("locked/old.fnt"), "the old locked charset\n");
        fs::create_symlink("/dev/full", file("fonts/full.fnt"));
        fs::create_symlink("/dev/full", file("maps/full.map"));
        ASSERT_EQ(::chmod(file("locked/old.map").c_str(), 0444), 0);
        ASSERT_EQ(::chmod(file("locked/old.fnt").c_str(), 0444), 0);
        ASSERT_EQ(::chmod(file("locked").c_str(), 0555), 0);
        // As root the folder's permissions stop nobody: the converter then
        // runs as an ordinary user, who owns everything else here.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
            ASSERT_EQ(::lchown(dir.c_str(), kNobody, kNobody), 0);
            for (const auto& entry : fs::recursive_directory_iterator(dir))
                ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
        }
    }

    Tree tree() const
    {
        Tree names;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const std::string name = entry.path().string().substr(dir.size());
            if (entry.is_symlink()) {
                names[name] = "-> " + fs::read_symlink(entry.path()).string();
            } else if (entry.is_directory()) {
                names[name] = "folder";
            } else if (!name.ends_with(".png")) {
                const Bytes bytes = readFileBytes(entry.path().string());
                names[name] = bytes.size() <= 64 ? std::string(bytes.begin(), bytes.end())
                                                 : std::to_string(bytes.size()) + " bytes, checksum " +
                                                       std::to_string(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
            }
        }
        return names;
    }

    // The shell text run as the user the test is about.
    RunResult runAsUser(const std::string& script) const
    {
        const std::string user = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
        return sh(user + "sh -c " + shellQuote(script));
    }

    struct Failure {
        std::string what;
        std::string map, charset, options;  // the outputs, and what else the command line needs
        std::string failing, message;       // the output that fails, and why
        std::string limit;                  // a file size limit, in bytes
    };

    // Runs the import with each order of the arguments (the command line
    // through wrap) and expects it to fail with one line naming the failing
    // output, leaving every file as it was. What the command copies to
    // "snapshot" is compared with snapshot.
    void expectBothOldFilesKept(const Failure& f, const std::function<std::string(const std::string&)>& wrap,
                                const Tree& snapshot = {})
    {
        const std::string picture = f.failing == f.map ? "large.png" : "small.png";
        expectBothOldFilesKeptBy(f,
                                 {picture + " " + f.map + " --charset " + f.charset + f.options,
                                  "--charset " + f.charset + f.options + " " + picture + " " + f.map},
                                 wrap, snapshot);
    }

    // The same for a compaction, the options before and after the four files.
    void expectBothOldFilesKeptByCompaction(const Failure& f)
    {
        const std::string inputs = f.failing == f.map ? "in.fnt large.map " : "in.fnt small.map ";
        const std::string size = f.failing == f.map ? " --size 80x50" : " --size 8x4";
        expectBothOldFilesKeptBy(f,
                                 {"--compact" + size + " " + inputs + f.charset + " " + f.map,
                                  inputs + f.charset + " " + f.map + " --compact --keep 0-31" + size},
                                 [](const std::string& command) { return command; });
    }

    void expectBothOldFilesKeptBy(const Failure& f, const std::vector<std::string>& orders,
                                  const std::function<std::string(const std::string&)>& wrap, const Tree& snapshot = {})
    {
        const std::string limit = f.limit.empty() ? "" : "prlimit --fsize=" + f.limit + " ";
        for (const std::string& arguments : orders) {
            makeOldFiles();
            const Tree before = tree();
            const RunResult r = runAsUser(wrap(limit + converter() + " " + arguments));
            if (r.status == 99)
                GTEST_SKIP() << f.what << ": " << r.err;
            EXPECT_EQ(r.status, 1) << f.what << ": " << arguments;
            EXPECT_EQ(r.err, f.failing + ": " + f.message + "\n") << f.what << ": " << arguments;
            EXPECT_EQ(r.out, "") << f.what << ": " << arguments;
            Tree after = tree(), copied;
            for (auto at = after.begin(); at != after.end();)
                if (at->first.starts_with("snapshot/"))
                    copied.insert(after.extract(at++));
                else
                    ++at;
            after.erase("snapshot");
            EXPECT_EQ(after, before) << f.what << ": " << arguments;
            EXPECT_EQ(copied, snapshot) << f.what << ": " << arguments;
        }
    }
};

TEST_F(ImportOutputs, EitherOutputFailingLeavesBothOldFiles)
{
    const Failure failures[] = {
        {"map in a missing folder", "gone/old.map", "fonts/old.fnt", "", "gone/old.map",
         "No such file or directory", ""},
        {"charset in a missing folder", "maps/old.map", "gone/old.fnt", "", "gone/old.fnt",
         "No such file or directory", ""},
        {"map in a read-only folder", "locked/old.map", "fonts/old.fnt", "", "locked/old.map", "Permission denied", ""},
        {"charset in a read-only folder", "maps/old.map", "locked/old.fnt", "", "locked/old.fnt",
         "Permission denied", ""},
        {"map past the file size limit", "maps/old.map", "fonts/old.fnt", "", "maps/old.map", "File too large",
         "3072"},
        {"charset past the file size limit", "maps/old.map", "fonts/old.fnt", "", "fonts/old.fnt",
         "File too large", "1024"},
        {"map to /dev/full", "/dev/full", "fonts/old.fnt", " --to map", "/dev/full", "No space left on device", ""},
        {"charset to a link to /dev/full", "maps/old.map", "fonts/full.fnt", "", "fonts/full.fnt",
         "No space left on device", ""},
        // A stream is written only once both files are ready: a failed file leaves it unwritten.
        {"charset in a missing folder, map to standard output", "-", "gone/old.fnt", " --to map", "gone/old.fnt",
         "No such file or directory", ""},
    };
    for (const Failure& f : failures)
        expectBothOldFilesKept(f, [](const std::string& command) { return command; });

    // The same command lines with nothing in the way replace both files.
    makeOldFiles();
    const RunResult r = runAsUser(converter() + " small.png maps/old.map --charset fonts/old.fnt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFileBytes(file("maps/old.map")).size(), 32u);
    EXPECT_EQ(readFileBytes(file("fonts/old.fnt")).size(), 2048u);
    const RunResult limited = runAsUser("prlimit --fsize=3072 " + converter() + " small.png maps/old.map --charset fonts/old.fnt");
    EXPECT_EQ(limited.status, 0) << "the limit that fails the large map lets the charset through: " << limited.err;
}

TEST_F(ImportOutputs, EitherOutputOfACompactionFailingLeavesBothOldFiles)
{
    const Failure failures[] = {
        {"map in a missing folder", "gone/old.map", "fonts/old.fnt", "", "gone/old.map", "No such file or directory", ""},
        {"charset in a missing folder", "maps/old.map", "gone/old.fnt", "", "gone/old.fnt",
         "No such file or directory", ""},
        {"map in a read-only folder", "locked/old.map", "fonts/old.fnt", "", "locked/old.map", "Permission denied", ""},
        {"charset in a read-only folder", "maps/old.map", "locked/old.fnt", "", "locked/old.fnt", "Permission denied",
         ""},
        {"map past the file size limit", "maps/old.map", "fonts/old.fnt", "", "maps/old.map", "File too large", "3072"},
        {"charset past the file size limit", "maps/old.map", "fonts/old.fnt", "", "fonts/old.fnt", "File too large",
         "1024"},
        {"map to a link to /dev/full", "maps/full.map", "fonts/old.fnt", "", "maps/full.map", "No space left on device",
         ""},
        {"charset to a link to /dev/full", "maps/old.map", "fonts/full.fnt", "", "fonts/full.fnt",
         "No space left on device", ""},
    };
    for (const Failure& f : failures)
        expectBothOldFilesKeptByCompaction(f);

    // With nothing in the way both are replaced.
    makeOldFiles();
    const RunResult r = runAsUser(converter() + " --compact --size 8x4 in.fnt small.map fonts/old.fnt maps/old.map");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFileBytes(file("maps/old.map")).size(), 32u);
    EXPECT_EQ(readFileBytes(file("fonts/old.fnt")).size(), 2048u);
}

// A file system of the converter's own, too full for either output: mounted
// in a mount namespace (as an ordinary user, a user namespace's) where the
// system allows one. What the full file system holds afterwards is copied out
// before the namespace goes.
TEST_F(ImportOutputs, AFullFileSystemUnderEitherOutputLeavesBothOldFiles)
{
    const auto onFullDisk = [](const std::string& command) {
        // No namespace to be had (a chroot, a container that forbids them): skipped, saying so.
        return "{ unshare --mount --map-root-user true 2>/dev/null || "
               "{ echo 'no mount namespace can be made here' >&2; exit 99; }; } && "
               "unshare --mount --map-root-user sh -c " +
               shellQuote("mount -t tmpfs -o size=64k tilvero-test disk || exit 99; "
                          "echo the old full map > disk/old.map; echo the old full charset > disk/old.fnt; "
                          "dd if=/dev/zero of=disk/filler bs=4k 2>/dev/null; " +
                          command + "; status=$?; rm disk/filler; cp -a disk snapshot; exit $status");
    };
    const Tree kept = {{"snapshot/old.map", "the old full map\n"}, {"snapshot/old.fnt", "the old full charset\n"}};
    const Failure failures[] = {
        {"map on a full file system", "disk/old.map", "fonts/old.fnt", "", "disk/old.map", "No space left on device", ""},
        {"charset on a full file system", "maps/old.map", "disk/old.fnt", "", "disk/old.fnt",
         "No space left on device", ""},
    };
    for (const Failure& f : failures) {
        expectBothOldFilesKept(f, onFullDisk, kept);
        if (IsSkipped())
            return;
    }
}

}  // namespace
}  // namespace tilvero::testing
