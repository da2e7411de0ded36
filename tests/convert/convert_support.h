// Shared by the converter's suites: a scratch directory, files, random fonts
// and running a command line with its output and exit code.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <zlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "convert/formats.h"
#include "convert/screen_formats.h"
#include "core/editor_state.h"

namespace tilvero::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes readFileBytes(const std::string& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string readFileText(const std::string& path)
{
    const Bytes b = readFileBytes(path);
    return std::string(b.begin(), b.end());
}

inline void writeFileBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline void writeFileText(const std::string& path, const std::string& text)
{
    writeFileBytes(path, Bytes(text.begin(), text.end()));
}

inline Bytes textBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// What a reader or writer refuses with, as the converter prints it after the file name.
inline std::string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const convert::ConvertError& e) {
        return e.what();
    }
    return "(no error)";
}

inline CharsetBuffer randomCharset(unsigned seed)
{
    std::mt19937 random(seed);
    CharsetBuffer c{};
    for (auto& b : c)
        b = static_cast<std::uint8_t>(random());
    return c;
}

// gzip at the strongest level, as a hostile file would be made.
inline Bytes gzipStrongest(const Bytes& in)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, static_cast<uLong>(in.size())) + 64);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// 16 MiB behind a PSF1 header: inflates far past any 8x8 font.
inline Bytes psfBomb()
{
    Bytes bomb(16 << 20, 0);
    bomb[0] = 0x36, bomb[1] = 0x04, bomb[3] = 8;
    return gzipStrongest(bomb);
}

inline Bytes toBytes(const CharsetBuffer& c) { return Bytes(c.begin(), c.end()); }

// The screen formats --from (reading) or --to takes, as its messages list them.
inline std::string screenFormatNames(bool reading)
{
    std::string names;
    for (const convert::ScreenFormat& f : convert::screenFormats())
        if (reading ? f.read != nullptr : f.write != nullptr)
            names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

// Quotes one word for /bin/sh.
inline std::string shellQuote(const std::string& word)
{
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct RunResult {
    int status = -1;
    std::string out, err;
};

// A fresh directory per test, removed afterwards; commands run inside it.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tilvero-convert-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern + "/";
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string file(const std::string& name) const { return dir + name; }

    // The command runs in dir through /bin/sh; stdout and stderr are kept apart.
    RunResult sh(const std::string& command) const
    {
        const std::string out = dir + ".stdout", err = dir + ".stderr";
        const std::string full =
            "cd " + shellQuote(dir) + " && ( " + command + " ) >" + shellQuote(out) + " 2>" + shellQuote(err);
        const int raw = std::system(full.c_str());
        RunResult r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
        r.out = readFileText(out);
        r.err = readFileText(err);
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        return r;
    }

    static std::string converter() { return shellQuote(std::string(TILVERO_BINARY_DIR) + "/tilvero-convert"); }

    // tilvero-convert with the arguments (a shell text).
    RunResult convert(const std::string& arguments) const { return sh(converter() + " " + arguments); }

    // Runs the converter and expects success with nothing printed.
    void convertOk(const std::string& arguments) const
    {
        const RunResult r = convert(arguments);
        ASSERT_EQ(r.status, 0) << arguments << "\n" << r.err;
        ASSERT_EQ(r.out + r.err, "") << arguments;
    }

    // Runs an outside tool and expects it to succeed.
    std::string tool(const std::string& command) const
    {
        const RunResult r = sh(command);
        EXPECT_EQ(r.status, 0) << command << "\n" << r.out << r.err;
        return r.out + r.err;
    }

    std::string dir;
};

}  // namespace tilvero::testing
