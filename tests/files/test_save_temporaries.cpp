// What a save leaves when its process dies part-way, through real signals to
// a real process that saves over and over: a kill (SIGKILL) leaves nothing
// past the next save where the file system has unnamed files, and SIGTERM,
// SIGINT or SIGHUP remove a named temporary before they end a program that
// has no handler of its own, and leave the handlers of one that has (the
// editor's). And a name of a descriptor is never the target of a rename.
#include "tests/files/test_file_ops_fixture.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tilvero::testing {
namespace {

namespace fs = std::filesystem;

class SaveDeathTest : public FileOpsTest {
protected:
    // A child saving big.fnt again and again until it is ended by the signal;
    // the signal is sent once the first save is complete, at a random moment
    // of a later one. Returns how the child ended.
    // With ownHandler the child handles the signal as the editor does (it
    // notes it and ends after the save in progress, with exit code 0).
    int saveUntilSignalled(int signal, TemporaryFile how, std::mt19937& random, bool ownHandler = false)
    {
        const std::string target = file("big.fnt");
        // The child says when its handler is in place and its first save
        // done: the file of an earlier round is no sign of that.
        int ready[2];
        if (::pipe(ready) != 0)
            return -1;
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            static volatile std::sig_atomic_t asked = 0;
            if (ownHandler) {
                struct sigaction note {};
                note.sa_handler = [](int) { asked = 1; };
                sigemptyset(&note.sa_mask);
                ::sigaction(signal, &note, nullptr);
            }
            // Large enough that the writes and the flush take most of each round.
            const Bytes bytes = pattern(8 << 20, 3);
            writeFileAtomically(target, bytes, how);
            const char one = 1;
            if (::write(ready[1], &one, 1) != 1)
                ::_exit(2);
            ::close(ready[1]);
            while (!asked)
                writeFileAtomically(target, bytes, how);
            ::_exit(writeFileAtomically(target, bytes, how) ? 0 : 1);
        }
        ::close(ready[1]);
        if (child < 0) {
            ::close(ready[0]);
            return -1;
        }
        char one = 0;
        while (::read(ready[0], &one, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
        ::kill(child, signal);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }
};

// Linux cannot put an unnamed file in the place of an existing one in one
// step: a kill in the moment between linking the finished file under a
// temporary name and renaming it leaves that complete copy, which the next
// save in the folder removes. Any other kill leaves nothing.
TEST_F(SaveDeathTest, KilledDuringASaveLeavesNothingPastTheNextSave)
{
    std::mt19937 random(17);
    for (int round = 0; round < 12; ++round) {
        const int status = saveUntilSignalled(SIGKILL, TemporaryFile::UnnamedWherePossible, random);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(fs::file_size(file("big.fnt")), std::uintmax_t{8} << 20) << "round " << round;
        for (const std::string& name : listing()) {
            if (name != "big.fnt") {
                EXPECT_TRUE(name.starts_with(".tilvero-save-") && fs::file_size(file(name)) == std::uintmax_t{8} << 20)
                    << "round " << round << ": " << name;
            }
        }
    }
    ASSERT_TRUE(writeFileAtomically(file("small.fnt"), pattern(2048, 1)));
    EXPECT_EQ(listing(), (std::set<std::string>{"big.fnt", "small.fnt"}));
}

TEST_F(SaveDeathTest, EndingSignalsRemoveANamedTemporaryAndStillEndTheProgram)
{
    std::mt19937 random(29);
    for (int round = 0; round < 12; ++round) {
        const int signal = std::array{SIGTERM, SIGINT, SIGHUP}[round % 3];
        const int status = saveUntilSignalled(signal, TemporaryFile::Named, random);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << ": " << status;
        EXPECT_EQ(listing(), std::set<std::string>{"big.fnt"}) << "signal " << signal << ", round " << round;
    }
}

TEST_F(SaveDeathTest, AProgramThatHandlesTheSignalsKeepsItsHandlerAndFinishesTheSave)
{
    std::mt19937 random(31);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const int status = saveUntilSignalled(signal, TemporaryFile::Named, random, true);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << signal << ": " << status;
        EXPECT_EQ(listing(), std::set<std::string>{"big.fnt"}) << "signal " << signal;
        EXPECT_EQ(fs::file_size(file("big.fnt")), std::uintmax_t{8} << 20) << "signal " << signal;
    }
}

// A save removes the temporaries of saves that died, whichever way it makes
// its own, and leaves one a live save holds (its lock), a name no save makes,
// and a link of such a name together with the file it leads to.
TEST_F(FileOpsTest, ASaveRemovesTheTemporariesOfDeadSavesOnly)
{
    writeBytes(file("precious.fnt"), pattern(100, 4));
    fs::create_symlink("precious.fnt", file(".tilvero-save-linkLINK"));
    writeBytes(file(".tilvero-save-other"), pattern(100, 5));
    writeBytes(file(".tilvero-save-liveLIVE"), pattern(100, 2));
    const int live = ::open(file(".tilvero-save-liveLIVE").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    for (const TemporaryFile how : {TemporaryFile::UnnamedWherePossible, TemporaryFile::Named}) {
        writeBytes(file(".tilvero-save-deadDEAD"), pattern(2048, 1));
        ASSERT_TRUE(writeFileAtomically(file("font.fnt"), pattern(2048, 3), how));
        EXPECT_EQ(listing(), (std::set<std::string>{".tilvero-save-linkLINK", ".tilvero-save-liveLIVE",
                                                    ".tilvero-save-other", "font.fnt", "precious.fnt"}));
        EXPECT_EQ(readBytes(file("font.fnt")), pattern(2048, 3));
    }
    EXPECT_EQ(readBytes(file("precious.fnt")), pattern(100, 4));
    ::close(live);
}

// "/dev/stdout" of a process whose standard output is appended to a log
// leads to the log: a save refuses the name (the editor says "File Error:"),
// and a stream write appends to the log as the shell opened it.
TEST_F(FileOpsTest, NamesOfDescriptorsAreNeverReplaced)
{
    writeBytes(file("build.log"), pattern(100, 5));
    struct stat old {};
    ::stat(file("build.log").c_str(), &old);
    const auto lines = linesFromChild([&](std::vector<std::string>& out) {
        const int log = ::open(file("build.log").c_str(), O_WRONLY | O_APPEND);
        if (log < 0 || ::dup2(log, STDOUT_FILENO) < 0 || ::dup2(log, 9) < 0) {
            out.push_back("no log");
            return;
        }
        for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/9"}) {
            const bool saved = writeFileAtomically(name, pattern(10, 7));
            out.push_back(std::string(name) + (saved ? " saved" : " refused") + ", descriptor " +
                          std::to_string(streamDescriptor(name)));
        }
        out.push_back(writeToStream("/dev/stdout", pattern(10, 7)) ? "appended" : "not appended");
        out.push_back(namesStream(file("build.log")) ? "the log is a stream" : "the log is a file");
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"/dev/stdout refused, descriptor 1", "/dev/fd/1 refused, descriptor 1",
                                               "/proc/self/fd/9 refused, descriptor 9", "appended",
                                               "the log is a file"}));
    Bytes expected = pattern(100, 5);
    const Bytes added = pattern(10, 7);
    expected.insert(expected.end(), added.begin(), added.end());
    EXPECT_EQ(readBytes(file("build.log")), expected);
    struct stat after {};
    ::stat(file("build.log").c_str(), &after);
    EXPECT_EQ(after.st_ino, old.st_ino);
    EXPECT_EQ(listing(), std::set<std::string>{"build.log"});
}

}  // namespace
}  // namespace tilvero::testing
