// A fresh directory and editor state per test, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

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
        testhooks::failWriteAfterBytes = -1;
    }

    std::string file(const std::string& name) const { return dir + name; }

    // Names in the test directory, to show that nothing else was left behind.
    std::set<std::string> listing() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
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
