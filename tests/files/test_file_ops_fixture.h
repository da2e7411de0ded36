// A fresh directory and editor state per test, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "core/editor_state.h"
#include "files/file_io.h"
#include "files/file_ops.h"
#include "tests/support/fake_host.h"

namespace tilvero::testing {

using Bytes = std::vector<std::uint8_t>;

// Bytes 0, 1, 2, ... shifted by seed, so two files never look alike.
inline Bytes pattern(std::size_t count, int seed = 1)
{
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return out;
}

inline void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline Bytes readBytes(const std::string& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs body in a forked child, which may change what a process cannot take
// back (its file size limit, its user, its mounts), and returns the lines it
// reported. A child that ends otherwise than by returning adds a line saying so.
inline std::vector<std::string> linesFromChild(const std::function<void(std::vector<std::string>&)>& body)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {"no pipe"};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return {"no fork"};
    if (child == 0) {
        ::close(channel[0]);
        std::vector<std::string> lines;
        body(lines);
        std::string out;
        for (const std::string& line : lines)
            out.append(line).push_back('\0');
        for (std::size_t at = 0; at < out.size();) {
            const ssize_t n = ::write(channel[1], out.data() + at, out.size() - at);
            if (n <= 0)
                ::_exit(2);
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string in;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            in.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = in.find('\0', at)) != std::string::npos; at = end + 1)
        lines.push_back(in.substr(at, end - at));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        lines.push_back("child ended with status " + std::to_string(status));
    return lines;
}

// A file can grow to at most bytes while the object lives: a write beyond
// fails with EFBIG, as on a full disk, through the real system calls. The
// signal such a write raises is ignored, as the limit's man page suggests.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::int64_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        const struct rlimit limited = {static_cast<rlim_t>(bytes), saved_.rlim_max};
        active_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

private:
    struct rlimit saved_ {};
    void (*previousSignal_)(int) = SIG_DFL;
    bool active_ = false;
};

class FileOpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tempDir.isValid());
        dir = tempDir.path().toStdString() + "/";
        initEditorState(state, dir);
        fillCharacterMapInitial(state);
        // A charset that differs from every test file, so untouched bytes show.
        for (int i = 0; i < kCharsetBytes; ++i)
            state.charset[i] = static_cast<std::uint8_t>(0xA0 ^ (i * 13));
        before = state;
    }
    void TearDown() override
    {
        // By bytes: QTemporaryDir cannot name what is not UTF-8.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string file(const std::string& name) const { return dir + name; }

    // Names in the test directory (or another), to show that nothing else was left behind.
    std::set<std::string> listing(const std::string& of = {}) const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(of.empty() ? dir : of))
            names.insert(entry.path().filename().string());
        return names;
    }

    // What a save left behind, in one line: the messages shown, whether the
    // file at target still holds old, and the names in the test directory (or another).
    std::string aftermath(const std::string& target, const Bytes& old, const std::string& of = {}) const
    {
        std::string line = "messages:";
        for (const Message& m : host.messages)
            line += " [" + m.title + "|" + m.text + "]";
        line += readBytes(target) == old ? "; old file kept" : "; old file changed";
        line += "; names:";
        for (const std::string& name : listing(of))
            line += " " + name;
        return line;
    }

    void selectGlyph(int glyph)
    {
        state.currentChar = static_cast<std::uint8_t>(glyph);
        state.cursorColumn = glyph % 16;
        state.cursorRow = glyph / 16;
        before = state;
    }

    void chooseFile(const std::string& path, int patternIndex = 0) { host.fileChoices.push_back({path, patternIndex}); }

    Bytes charsetBytes(int from, int count) const
    {
        return Bytes(state.charset.begin() + from, state.charset.begin() + from + count);
    }
    Bytes charsetBytesBefore(int from, int count) const
    {
        return Bytes(before.charset.begin() + from, before.charset.begin() + from + count);
    }

    QTemporaryDir tempDir;
    std::string dir;
    EditorState state;
    EditorState before;  // the state as the test set it up
    FakeHost host;
};

}  // namespace tilvero::testing
