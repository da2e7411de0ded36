// Several files saved as one, through the real system calls: a placing that
// fails after others have been made puts every earlier file back (an old one
// swapped back, a new one removed, one written over written back), also where
// the file system cannot swap two names; the ending signals never leave the
// files from two different saves, nor a temporary.
#include "tests/files/test_file_ops_fixture.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <random>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>

namespace tilvero::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

ino_t inodeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// What a folder holds, one line: each name, and a file's bytes when it is
// one of those given.
std::string contents(const std::string& folder, const std::vector<std::pair<std::string, Bytes>>& known)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    std::string line;
    for (const std::string& name : names) {
        line += " " + name;
        if (fs::is_directory(folder + name))
            line += "/";
        for (const auto& [knownName, bytes] : known)
            if (knownName == name && !fs::is_directory(folder + name))
                line += readBytes(folder + name) == bytes ? "=old" : "=changed";
    }
    return line;
}

class SaveTogetherTest : public FileOpsTest {
protected:
    // Three files saved together, a.fnt existing, b.fnt new and c.fnt
    // existing; after they are written and flushed, a folder takes c.fnt's
    // place, so that its placing fails once the other two are in place.
    // Returns what the commit said and what the folder then holds.
    std::vector<std::string> saveWithTheLastPlacingFailing(TemporaryFile how)
    {
        const Bytes oldA = pattern(100, 1), oldC = pattern(300, 3);
        writeBytes(file("a.fnt"), oldA);
        writeBytes(file("c.fnt"), oldC);
        const ino_t inodeA = inodeOf(file("a.fnt"));
        std::vector<std::string> out;
        AtomicSave save(how);
        if (!save.add(file("a.fnt"), pattern(1000, 11)) || !save.add(file("b.fnt"), pattern(2000, 12)) ||
            !save.add(file("c.fnt"), pattern(3000, 13)) || !save.flush())
            return {"not prepared: " + std::string(std::strerror(errno))};
        fs::remove(file("c.fnt"));
        fs::create_directory(file("c.fnt"));
        const bool committed = save.commit();
        const int error = errno;
        out.push_back(committed ? "committed" : "failed at " + save.failedPath().substr(dir.size()) + ": " +
                                                    std::strerror(error));
        out.push_back("names:" + contents(dir, {{"a.fnt", oldA}}));
        out.push_back(inodeOf(file("a.fnt")) == inodeA ? "a.fnt is the old file" : "a.fnt is another file");
        fs::remove(file("c.fnt"));
        fs::remove(file("a.fnt"));
        return out;
    }
    const std::vector<std::string> restored = {"failed at c.fnt: Is a directory", "names: a.fnt=old c.fnt/",
                                               "a.fnt is the old file"};
};

TEST_F(SaveTogetherTest, ALaterPlacingFailingPutsTheEarlierFilesBack)
{
    for (const TemporaryFile how : {TemporaryFile::UnnamedWherePossible, TemporaryFile::Named})
        EXPECT_EQ(saveWithTheLastPlacingFailing(how), restored) << (how == TemporaryFile::Named ? "named" : "unnamed");

    // Nothing in the way: all three take their new bytes.
    writeBytes(file("a.fnt"), pattern(100, 1));
    AtomicSave save;
    ASSERT_TRUE(save.add(file("a.fnt"), pattern(1000, 11)) && save.add(file("b.fnt"), pattern(2000, 12)) &&
                save.commit());
    EXPECT_EQ(readBytes(file("a.fnt")), pattern(1000, 11));
    EXPECT_EQ(readBytes(file("b.fnt")), pattern(2000, 12));
    EXPECT_EQ(listing(), (std::set<std::string>{"a.fnt", "b.fnt"}));
}

// renameat2 refuses RENAME_EXCHANGE with EINVAL, as on a file system that
// cannot swap two names (seccomp makes the kernel answer so for this child).
bool refuseSwaps(std::string& why)
{
#if defined(__x86_64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    why = "no seccomp filter written for this processor";
    return false;
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),  // the flags' low half
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_EXCHANGE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

TEST_F(SaveTogetherTest, WhereNamesCannotBeSwappedTheOldFileKeepsASecondNameUntilTheEnd)
{
    const auto lines = linesFromChild([&](std::vector<std::string>& out) {
        std::string why;
        if (!refuseSwaps(why)) {
            out.push_back("no filter: " + why);
            return;
        }
        writeBytes(file("x"), {1});
        writeBytes(file("y"), {2});
        const bool swapped =
            ::renameat2(AT_FDCWD, file("x").c_str(), AT_FDCWD, file("y").c_str(), RENAME_EXCHANGE) == 0;
        out.push_back(swapped ? "swapped" : std::string("swap refused: ") + std::strerror(errno));
        fs::remove(file("x"));
        fs::remove(file("y"));
        for (const TemporaryFile how : {TemporaryFile::UnnamedWherePossible, TemporaryFile::Named})
            for (const std::string& line : saveWithTheLastPlacingFailing(how))
                out.push_back(line);
    });
    if (!lines.empty() && lines[0].starts_with("no filter: "))
        GTEST_SKIP() << lines[0];
    std::vector<std::string> expected = {"swap refused: Invalid argument"};
    for (int i = 0; i < 2; ++i)
        expected.insert(expected.end(), restored.begin(), restored.end());
    EXPECT_EQ(lines, expected);
}

// Files in a folder that takes no new file are written over, last; should
// the second of them pass the file size limit, it writes its own old bytes
// back, the first is written back and a file swapped before them swapped
// back. As root the save runs as an ordinary user, whom the folder stops.
TEST_F(SaveTogetherTest, FilesWrittenOverInPlaceAreWrittenBackWhenALaterOneFails)
{
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    fs::create_directory(file("shared"));
    fs::create_directory(file("other"));
    const Bytes oldA = pattern(100, 1), oldB = pattern(200, 2), oldC = pattern(300, 3);
    writeBytes(file("shared/a.fnt"), oldA);
    writeBytes(file("shared/b.fnt"), oldB);
    writeBytes(file("other/c.fnt"), oldC);
    if (::geteuid() == 0) {
        for (const char* name : {"shared", "shared/a.fnt", "shared/b.fnt", "other", "other/c.fnt"})
            ASSERT_EQ(::chown(file(name).c_str(), kNobody, kNobody), 0) << name;
    }
    ASSERT_EQ(::chmod(file("shared").c_str(), 0555), 0);
    const ino_t inodeA = inodeOf(file("shared/a.fnt")), inodeC = inodeOf(file("other/c.fnt"));

    const auto lines = linesFromChild([&](std::vector<std::string>& out) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            out.push_back("cannot become an ordinary user");
            return;
        }
        const FileSizeLimit limit(4096);
        AtomicSave save;
        const bool added = save.add(file("other/c.fnt"), pattern(3000, 13)) &&
                           save.add(file("shared/a.fnt"), pattern(1000, 11)) &&
                           save.add(file("shared/b.fnt"), pattern(8000, 12));
        out.push_back(added ? "added" : "not added: " + std::string(std::strerror(errno)));
        const bool committed = save.commit();
        out.push_back(committed ? "committed"
                                : "failed at " + save.failedPath().substr(dir.size()) + ": " + std::strerror(errno));
    });
    ::chmod(file("shared").c_str(), 0755);
    EXPECT_EQ(lines, (std::vector<std::string>{"added", "failed at shared/b.fnt: File too large"}));
    EXPECT_EQ(contents(file("shared/"), {{"a.fnt", oldA}, {"b.fnt", oldB}}), " a.fnt=old b.fnt=old");
    EXPECT_EQ(contents(file("other/"), {{"c.fnt", oldC}}), " c.fnt=old");
    EXPECT_EQ(inodeOf(file("shared/a.fnt")), inodeA);
    EXPECT_EQ(inodeOf(file("other/c.fnt")), inodeC);
}

TEST_F(SaveTogetherTest, AFileNamedTwiceIsRefused)
{
    fs::create_directory(file("sub"));
    AtomicSave save;
    ASSERT_TRUE(save.add(file("a.fnt"), pattern(10, 1)));
    EXPECT_FALSE(save.add(file("sub/../a.fnt"), pattern(10, 2)));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(save.failedPath(), file("sub/../a.fnt"));
    ASSERT_TRUE(save.commit());
    EXPECT_EQ(readBytes(file("a.fnt")), pattern(10, 1));
}

// A child saving two files together again and again, each round's bytes
// its own, until SIGTERM, SIGINT or SIGHUP ends it at a random moment:
// afterwards both files are of one round and no temporary is left.
TEST_F(SaveTogetherTest, EndingSignalsLeaveBothFilesFromOneSaveAndNoTemporary)
{
    std::mt19937 random(41);
    constexpr std::size_t kBytes = 1 << 20;
    for (int round = 0; round < 12; ++round) {
        const int signal = std::array{SIGTERM, SIGINT, SIGHUP}[round % 3];
        const TemporaryFile how = round % 2 ? TemporaryFile::Named : TemporaryFile::UnnamedWherePossible;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            for (int save = 0;; ++save) {
                AtomicSave both(how);
                if (!both.add(file("one.fnt"), pattern(kBytes, save)) ||
                    !both.add(file("two.map"), pattern(kBytes / 2, save)) || !both.commit())
                    ::_exit(1);
                const char one = 1;
                if (save == 0 && ::write(ready[1], &one, 1) != 1)
                    ::_exit(2);
            }
        }
        ASSERT_GT(child, 0);
        ::close(ready[1]);
        char one = 0;
        while (::read(ready[0], &one, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
        ::kill(child, signal);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "round " << round << ": " << status;
        EXPECT_EQ(listing(), (std::set<std::string>{"one.fnt", "two.map"})) << "round " << round;
        const Bytes first = readBytes(file("one.fnt"));
        ASSERT_EQ(first.size(), kBytes) << "round " << round;
        // pattern(n, seed) starts with the seed's byte: both from the same save.
        EXPECT_EQ(readBytes(file("two.map")), pattern(kBytes / 2, first[0])) << "round " << round;
    }
}

}  // namespace
}  // namespace tilvero::testing
