// Saves that fail part-way through the real system calls: a file size limit
// reached at every 64th byte of a font and a map save and of the first and
// last 4 KiB of an image save (every 4096th byte in between: the headers and
// both ends are where a writer goes wrong), and a file system that is full or
// has slightly too little room. The file a save was to replace stays byte for
// byte, nothing else is left in the directory, and the user is told each time.
#include "tests/files/test_file_ops_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>

#include "core/rgb_image.h"

namespace tilvero::testing {
namespace {

namespace fs = std::filesystem;

struct SaveKind {
    const char* name;
    const char* extension;
    std::int64_t length;  // bytes a whole save writes
    // Every 64th offset within this many bytes of either end, every 4096th in
    // between; 0: every 64th throughout.
    std::int64_t denseEnds = 0;
};

void PrintTo(const SaveKind& kind, std::ostream* out) { *out << kind.name << " save"; }

const SaveKind kSaveKinds[] = {{"font768", ".fnt", 768},   {"font1024", ".fnt", 1024},
                               {"font2048", ".fnt", 2048}, {"map", ".map", 80 * 50},
                               {"image", ".bmp", 196662, 4096}};

class FailingSaveTest : public FileOpsTest, public ::testing::WithParamInterface<SaveKind> {
protected:
    void SetUp() override
    {
        FileOpsTest::SetUp();
        state.mapWidth = 80;
        state.mapHeight = 50;
    }
    // Chooses base in the requester and saves the whole of kind.
    void save(const SaveKind& kind, const std::string& base)
    {
        chooseFile(base);
        if (std::string(kind.extension) == ".fnt")
            saveFile(state, host, static_cast<int>(kind.length));
        else if (std::string(kind.extension) == ".map")
            saveFile(state, host, -1);
        else
            saveCharsetImage(state, host, image);
    }
    // The line of aftermath for a save to path that failed, the old file kept.
    static std::string failed(const std::string& path, const std::string& names)
    {
        return "messages: [Save file|File Error:" + path + "]; old file kept; names:" + names;
    }
    RgbImage image{256, 256, Rgb{10, 20, 30}};
};

TEST_P(FailingSaveTest, FileSizeLimitAtEveryOffsetKeepsTheOldFileAndReportsIt)
{
    const SaveKind kind = GetParam();
    const std::string target = file("old") + kind.extension;
    const Bytes old = pattern(1000, 9);
    writeBytes(target, old);

    std::vector<std::int64_t> offsets;
    for (std::int64_t at = 0; at < kind.length;) {
        offsets.push_back(at);
        const bool sparse = kind.denseEnds > 0 && at >= kind.denseEnds && at < kind.length - kind.denseEnds;
        at = sparse ? std::min(at + 4096, kind.length - kind.denseEnds) : at + 64;
    }
    offsets.push_back(kind.length - 1);  // the very last byte fails

    const auto lines = linesFromChild([&](std::vector<std::string>& out) {
        for (const std::int64_t at : offsets) {
            host.messages.clear();
            {
                FileSizeLimit limit(at);
                if (!limit.active())
                    out.push_back("no file size limit");
                save(kind, file("old"));
            }
            out.push_back("at " + std::to_string(at) + ": " + aftermath(target, old));
        }
    });
    std::vector<std::string> expected;
    for (const std::int64_t at : offsets)
        expected.push_back("at " + std::to_string(at) + ": " + failed(target, std::string(" old") + kind.extension));
    EXPECT_EQ(lines, expected);
    std::printf("%s save: %zu writes cut short by the file size limit, the old file survived each\n", kind.name,
                offsets.size());

    // The offsets reached the end of the real save.
    host.messages.clear();
    save(kind, file("old"));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(static_cast<std::int64_t>(readBytes(target).size()), kind.length);
    EXPECT_EQ(listing(), std::set<std::string>{std::string("old") + kind.extension});
}

// A mount namespace of this child's own, so that what it mounts is seen by
// nobody else and goes with it. As an ordinary user (or as a root without the
// right to mount) a user namespace makes the child root of its own mounts,
// where the system allows that.
bool privateMounts(std::string& why)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            why = std::strerror(errno);
            return false;
        }
        const auto put = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            why = "no user mapping";
            return false;
        }
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

constexpr const char* kNoMount = "cannot mount a tmpfs: ";

// A small tmpfs of this test's own, filled to the brim and then given back
// free pages short of what the save needs by one. Where no tmpfs can be
// mounted, the file size limit above takes the same real write path.
TEST_P(FailingSaveTest, FullFileSystemKeepsTheOldFileAndLeavesNoNewOne)
{
    const SaveKind kind = GetParam();
    const std::string disk = file("disk/");
    fs::create_directory(disk);
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::int64_t pagesNeeded = (kind.length + page - 1) / page;
    const std::string target = disk + "old" + kind.extension;
    const std::string fresh = disk + "new" + kind.extension;
    const Bytes old = pattern(1000, 9);

    const auto lines = linesFromChild([&](std::vector<std::string>& out) {
        std::string why;
        if (!privateMounts(why) || ::mount("tilvero-test", disk.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0) {
            out.push_back(kNoMount + (why.empty() ? std::string(std::strerror(errno)) : why));
            return;
        }
        writeBytes(target, old);
        // The filler takes every free page; shrinking it frees whole pages.
        const int filler = ::open((disk + "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::vector<char> chunk(static_cast<std::size_t>(page), 'x');
        std::int64_t filled = 0;
        for (ssize_t n; (n = ::write(filler, chunk.data(), chunk.size())) > 0;)
            filled += n;
        if (errno != ENOSPC)
            out.push_back("the filler stopped early: " + std::string(std::strerror(errno)));
        for (const std::int64_t freePages : {std::int64_t{0}, pagesNeeded - 1}) {
            if (::ftruncate(filler, (filled / page - freePages) * page) != 0)
                out.push_back("cannot free pages");
            for (const std::string& name : {target, fresh}) {
                host.messages.clear();
                save(kind, name.substr(0, name.size() - 4));
                out.push_back(std::to_string(freePages) + " pages free, " + name + ": " + aftermath(target, old, disk));
            }
        }
        ::close(filler);
    });
    // The tmpfs lived only in the child's namespace.
    EXPECT_TRUE(fs::is_empty(disk));
    if (lines.size() == 1 && lines[0].starts_with(kNoMount))
        GTEST_SKIP() << lines[0] << "; FileSizeLimitAtEveryOffset covers the same write path";

    std::vector<std::string> expected;
    for (const std::int64_t freePages : {std::int64_t{0}, pagesNeeded - 1})
        for (const std::string& name : {target, fresh})
            expected.push_back(std::to_string(freePages) + " pages free, " + name + ": " +
                               failed(name, std::string(" filler old") + kind.extension));
    EXPECT_EQ(lines, expected);
}

INSTANTIATE_TEST_SUITE_P(Saves, FailingSaveTest, ::testing::ValuesIn(kSaveKinds),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tilvero::testing
