// What the fuzz targets and the soak test share: a source of bytes (the
// fuzzer's input or a seeded generator), a private sandbox directory with
// awkward files in it, a toolkit stand-in whose answers come from the bytes,
// a decoder from bytes to editor events, and the check of the invariants that
// must hold after every event.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "tests/support/fake_platform.h"
#include "ui/editor.h"

namespace tilvero::fuzzing {

// Bytes from a buffer, front to back (0 once it is used up), or from a seeded
// generator that never runs out.
class ByteSource {
public:
    ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit ByteSource(std::uint64_t seed) : generator_(seed) {}

    std::uint8_t byte();
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    bool flag() { return byte() & 1; }
    // 0..n-1, n >= 1.
    std::uint32_t below(std::uint32_t n) { return n <= 256 ? byte() % n : u32() % n; }
    std::vector<std::uint8_t> bytes(std::size_t n);
    // What is left of a buffer (nothing for a generator).
    std::span<const std::uint8_t> rest();
    bool exhausted() const { return !generator_ && position_ >= size_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
    std::optional<std::mt19937_64> generator_;
};

// A private directory, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }  // no trailing separator
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The awkward files every event run may meet: fonts and maps of telling
// sizes, a directory, a FIFO, symbolic-link loops, names with spaces, line
// feeds and non-ASCII characters, an unreadable file.
void populateSandbox(const std::string& directory);
// Names, relative to the sandbox, that file choices and drops pick from:
// the fixtures and some that do not exist yet (save targets).
const std::vector<std::string>& sandboxNames();

// The toolkit stand-in: FakePlatform's record, with every answer the user
// would give (Yes/No, file choices, colours) drawn from the bytes. File
// choices always point into the sandbox, or cancel.
class ScriptedPlatform : public testing::FakePlatform {
public:
    ScriptedPlatform(ByteSource& source, std::string sandbox) : source_(source), sandbox_(std::move(sandbox)) {}

    bool askYesNo(std::string_view title, std::string_view text) override;
    FileChoice openRequester(const FileRequest& request) override;
    FileChoice saveRequester(const FileRequest& request) override;
    std::optional<Rgb> chooseColour() override;
    std::optional<std::vector<std::uint8_t>> chooseMachineColours(Machine machine,
                                                                 std::span<const std::uint8_t> current) override;
    std::optional<std::uint8_t> chooseCellPen(CellColourModel model, std::uint8_t current, CharView view,
                                              std::span<const std::uint8_t> c64Colours) override;

    // A path inside the sandbox, or "" (cancel) when allowCancel.
    std::string pickPath(bool allowCancel);
    // Forgets what has piled up in the record, so a long run stays flat.
    void trimRecord();

    const std::string& sandbox() const { return sandbox_; }

private:
    ByteSource& source_;
    std::string sandbox_;
};

// One editor run with its toolkit; restarted after Escape, Quit or a close
// of the main window.
struct Session {
    Session(ByteSource& source, const std::string& sandbox) : platform(source, sandbox) {}
    ScriptedPlatform platform;
    Editor editor{platform};
};

// Drives sessions with decoded events and checks the invariants after each.
class EventRunner {
public:
    // started, when given, sees every session right after its start-up.
    EventRunner(ByteSource& source, std::string sandbox, std::function<void(Editor&)> started = {});

    // Decodes and handles one step. Returns a description of the first
    // broken invariant, or nothing.
    std::optional<std::string> step();
    // The step just taken, for the report of a failure.
    const std::string& lastStep() const { return lastStep_; }
    Editor& editor() { return session_->editor; }
    ScriptedPlatform& platform() { return session_->platform; }
    long restarts() const { return restarts_; }

private:
    void start();
    EditorEvent decodeControl();
    int coordinate();
    std::string dropPaths();
    std::optional<std::string> check();

    ByteSource& source_;
    std::string sandbox_;
    std::function<void(Editor&)> started_;
    std::unique_ptr<Session> session_;
    std::string lastStep_;
    long restarts_ = -1;
    // The cell the last right click on the map canvas should have remembered.
    int expectedPopupColumn_ = -1, expectedPopupRow_ = -1;
};

// The invariants of the editor state that hold whenever an event has been
// handled completely; nothing when they all hold.
std::optional<std::string> checkStateInvariants(const EditorState& state);

std::string describe(const EditorEvent& event);

// Aborts with the message so the fuzzer reports the input.
[[noreturn]] void fail(const std::string& message);
inline void require(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

}  // namespace tilvero::fuzzing
