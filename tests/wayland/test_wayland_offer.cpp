// The bounds of the Wayland clipboard's reads on plain pipes, with writers
// that behave as owners may: at once, never, slowly, too much.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "ui/qt/wayland_offer.h"

namespace tilvero::wayland {
namespace {

using namespace std::chrono_literals;

// A pipe whose read end waits for nothing, as the reader gets it.
struct Pipe {
    int read = -1, write = -1;
    Pipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            ADD_FAILURE() << "no pipe";
        read = fds[0];
        write = fds[1];
        ::fcntl(read, F_SETFL, O_NONBLOCK);
    }
    ~Pipe()
    {
        closeWrite();
        ::close(read);
    }
    void closeWrite()
    {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

void writeAll(int fd, const std::string& bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0)
            return;
        at += std::size_t(n);
    }
}

// A byte every `pause`, `count` of them, then the end; stops early once the
// reader has gone.
std::thread trickle(Pipe& pipe, std::chrono::milliseconds pause, int count)
{
    const int fd = pipe.write;
    pipe.write = -1;
    return std::thread([fd, pause, count] {
        for (int i = 0; i < count && ::write(fd, "t", 1) == 1; ++i)
            std::this_thread::sleep_for(pause);
        ::close(fd);
    });
}

struct Result {
    PipeRead read;
    std::string bytes;
};

Result readInto(Pipe& pipe, std::size_t limit, Clock::time_point deadline, int cancelFd = -1)
{
    std::vector<char> buffer(limit);
    const PipeRead r = readPipe(pipe.read, buffer, deadline, cancelFd);
    return {r, std::string(buffer.data(), r.size)};
}

class ReadPipe : public testing::Test {
protected:
    // A reader that gave up closes its end: the writer's next byte must not end the test.
    void SetUp() override { previous_ = std::signal(SIGPIPE, SIG_IGN); }
    void TearDown() override { std::signal(SIGPIPE, previous_); }

private:
    void (*previous_)(int) = nullptr;
};

TEST_F(ReadPipe, AWholeAnswerWithinTheLimitIsKeptAndOneByteMoreIsTooLarge)
{
    struct Case {
        std::string written;
        std::size_t limit;
        ReadEnd end;
    } cases[] = {
        {"abc", 8, ReadEnd::Whole},
        {"", 8, ReadEnd::Whole},
        {"12345678", 8, ReadEnd::Whole},
        {"123456789", 8, ReadEnd::TooLarge},
        {"x", 0, ReadEnd::TooLarge},
        {"", 0, ReadEnd::Whole},
        {std::string(200000, 'z'), 200000, ReadEnd::Whole},
        {std::string(200001, 'z'), 200000, ReadEnd::TooLarge},
    };
    for (const Case& c : cases) {
        Pipe pipe;
        std::thread writer([&] {
            writeAll(pipe.write, c.written);
            pipe.closeWrite();
        });
        const Result got = readInto(pipe, c.limit, Clock::now() + 10s);
        writer.join();
        EXPECT_EQ(got.read.end, c.end) << c.written.size() << " bytes, limit " << c.limit;
        if (c.end == ReadEnd::Whole) {
            EXPECT_EQ(got.bytes, c.written) << c.written.size() << " bytes, limit " << c.limit;
        }
        EXPECT_LE(got.read.size, c.limit);
    }
}

TEST_F(ReadPipe, AnAnswerThereBeforeTheDeadlineIsWholeHoweverLateTheReaderLooks)
{
    Pipe pipe;
    writeAll(pipe.write, "in time");
    pipe.closeWrite();
    const Result got = readInto(pipe, 64, Clock::now() - 1s);
    EXPECT_EQ(got.read.end, ReadEnd::Whole);
    EXPECT_EQ(got.bytes, "in time");
}

TEST_F(ReadPipe, TheDeadlineEndsASilentOrTricklingOwner)
{
    {
        Pipe silent;
        EXPECT_EQ(readInto(silent, 64, Clock::now() + 100ms).read.end, ReadEnd::Late);
    }
    // Forty bytes over two seconds: without the deadline the read would end
    // Whole, with all of them.
    Pipe slow;
    std::thread writer = trickle(slow, 50ms, 40);
    const Result got = readInto(slow, 64, Clock::now() + 300ms);
    ::close(slow.read);
    slow.read = -1;
    writer.join();
    EXPECT_EQ(got.read.end, ReadEnd::Late);
    EXPECT_LT(got.read.size, 40u);
}

TEST_F(ReadPipe, APendingTerminationEndsTheReadAtOnce)
{
    Pipe pending;
    writeAll(pending.write, "s");
    {
        // Before the first byte, though the whole answer is there.
        Pipe ready;
        writeAll(ready.write, "abc");
        ready.closeWrite();
        EXPECT_EQ(readInto(ready, 64, Clock::now() + 10s, pending.read).read.end, ReadEnd::Cancelled);
    }
    // Arriving in the middle of a read that would otherwise end Whole after
    // five seconds.
    Pipe quiet;
    Pipe slow;
    std::thread writer = trickle(slow, 50ms, 100);
    std::thread signaller([&] {
        std::this_thread::sleep_for(200ms);
        writeAll(quiet.write, "s");
    });
    const Result got = readInto(slow, 1024, Clock::now() + 30s, quiet.read);
    signaller.join();
    ::close(slow.read);
    slow.read = -1;
    writer.join();
    EXPECT_EQ(got.read.end, ReadEnd::Cancelled);
}

TEST_F(ReadPipe, ADescriptorThatCannotBeReadFails)
{
    std::vector<char> buffer(8);
    EXPECT_EQ(readPipe(-1, buffer, Clock::now() + 1s, -1).end, ReadEnd::Failed);
    Pipe pipe;
    // The write end is no place to read from.
    EXPECT_EQ(readPipe(pipe.write, buffer, Clock::now() + 1s, -1).end, ReadEnd::Failed);
}

TEST(OfferTypes, KeepsTheOrderWithoutRepeatsOrEmptyNamesAndIsBounded)
{
    OfferTypes types;
    for (const char* t : {"text/plain", "", "image/png", "text/plain", "tilvero"})
        types.add(t);
    EXPECT_EQ(types.list(), (std::vector<std::string>{"text/plain", "image/png", "tilvero"}));
    EXPECT_TRUE(types.has("image/png"));
    EXPECT_FALSE(types.has("image/gif"));
    for (std::size_t i = 0; i < 3 * kTypeLimit; ++i)
        types.add("application/x-" + std::to_string(i));
    ASSERT_EQ(types.list().size(), kTypeLimit);
    EXPECT_EQ(types.list().back(), "application/x-" + std::to_string(kTypeLimit - 4));
}

TEST(TextType, PrefersUtf8ThenPlainThenLatin1)
{
    struct Case {
        std::vector<std::string> listed;
        std::optional<std::string> chosen;
    } cases[] = {
        {{"STRING", "text/plain", "text/plain;charset=utf-8", "UTF8_STRING"}, "text/plain;charset=utf-8"},
        {{"STRING", "UTF8_STRING", "text/plain"}, "UTF8_STRING"},
        {{"image/png", "STRING", "text/plain"}, "text/plain"},
        {{"STRING"}, "STRING"},
        {{"image/png", "text/html", "TEXT"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textType(c.listed), c.chosen) << testing::PrintToString(c.listed);
}

}  // namespace
}  // namespace tilvero::wayland
