// tilvero-convert: a 2048-byte font converted to every format in process,
// and the whole process run as a build system runs it, against cp of the
// same file started the same way.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/zx_screen.h"
#include "core/charset_picture.h"
#include "files/presets.h"

extern char** environ;

namespace tilvero::convert {
namespace {

Bytes randomFontFile()
{
    std::mt19937 random(5);
    Bytes bytes(kCharsetBytes);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

void convertInProcess(benchmark::State& state, Format format, OutputSettings settings)
{
    const Bytes file = randomFontFile();
    for (auto _ : state) {
        const Font font = readFont(file, Format::Raw, 0, std::nullopt, 0);
        Bytes out = writeFont(font, format, settings);
        benchmark::DoNotOptimize(out.data());
    }
}

OutputSettings with(void (*change)(OutputSettings&))
{
    OutputSettings s;
    s.name = "font";
    change(s);
    return s;
}

BENCHMARK_CAPTURE(convertInProcess, raw, Format::Raw, with([](OutputSettings&) {}));
BENCHMARK_CAPTURE(convertInProcess, prg, Format::Prg, with([](OutputSettings&) {}));
BENCHMARK_CAPTURE(convertInProcess, psf, Format::Psf, with([](OutputSettings&) {}));
BENCHMARK_CAPTURE(convertInProcess, psf_gz, Format::Psf, with([](OutputSettings& s) { s.gzip = true; }));
BENCHMARK_CAPTURE(convertInProcess, bdf, Format::Bdf, with([](OutputSettings&) {}));
BENCHMARK_CAPTURE(convertInProcess, png_2x, Format::Png, with([](OutputSettings&) {}));
BENCHMARK_CAPTURE(convertInProcess, bmp_2x, Format::Bmp, with([](OutputSettings&) {}));
BENCHMARK_CAPTURE(convertInProcess, c, Format::C, with([](OutputSettings&) {}));
BENCHMARK_CAPTURE(convertInProcess, asm_ca65, Format::Asm, with([](OutputSettings& s) { s.dialect = AsmDialect::Ca65; }));

// Every command is started by posix_spawn and waited for, so the cost of
// starting a process is measured alike; atomic_copy is the converter's floor:
// Qt Core loaded and the file saved atomically, nothing converted.
class Scratch {
public:
    Scratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tilvero-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        dir = pattern + "/";
        const Bytes bytes = randomFontFile();
        write("font.fnt", bytes);
        // The sheet a build would turn back into a font: 256 x 256 pixels.
        Font font;
        std::copy(bytes.begin(), bytes.end(), font.glyphs.begin());
        write("font.png", writeFont(font, Format::Png, OutputSettings{}));
        write("font.bdf", writeFont(font, Format::Bdf, OutputSettings{}));
        // An 80 x 50-cell C64 screen of random codes, as a paint program saves it.
        CharsetBuffer c64{};
        writeCharsetPreset(c64, *charsetPresetNamed("c64"));
        std::mt19937 random(6);
        std::vector<std::uint8_t> codes(80 * 50);
        for (auto& c : codes)
            c = static_cast<std::uint8_t>(random());
        write("screen.png", encodePng(drawMapPicture(c64, codes, 80, 50, false, {}, 1)));
        // A Spectrum screen of all 256 glyphs of the random font, random attributes.
        Screen zx;
        zx.columns = 32;
        zx.rows = 24;
        std::copy(bytes.begin(), bytes.end(), zx.charset.begin());
        zx.codes.resize(768);
        zx.colours.resize(768);
        for (std::size_t i = 0; i < 768; ++i)
            zx.codes[i] = static_cast<std::uint8_t>(i), zx.colours[i] = static_cast<std::uint8_t>(random());
        write("zx.map", zx.codes);
        write("zx.col", zx.colours);
        write("zx.scr", writeScr(zx, {}));
    }
    void write(const std::string& name, const Bytes& bytes) const
    {
        std::ofstream(dir + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
    std::string dir;
};

void runProcess(benchmark::State& state, std::vector<std::string> arguments)
{
    static Scratch scratch;
    for (std::string& a : arguments)
        if (a.starts_with("@"))
            a = scratch.dir + a.substr(1);
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the process");
            return;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the process failed");
            return;
        }
    }
}

BENCHMARK_CAPTURE(runProcess, font_to_c, std::vector<std::string>{TILVERO_BINARY_DIR "/tilvero-convert", "@font.fnt", "@font.h"})
    ->UseRealTime();
BENCHMARK_CAPTURE(runProcess, atomic_copy,
                  std::vector<std::string>{TILVERO_BINARY_DIR "/bench/atomic_copy", "@font.fnt", "@saved.fnt"})
    ->UseRealTime();
BENCHMARK_CAPTURE(runProcess, cp, std::vector<std::string>{"/bin/cp", "@font.fnt", "@copy.fnt"})->UseRealTime();
BENCHMARK_CAPTURE(runProcess, picture_to_map,
                  std::vector<std::string>{TILVERO_BINARY_DIR "/tilvero-convert", "@screen.png", "@screen.map", "--charset",
                                           "@screen.fnt"})
    ->UseRealTime();
BENCHMARK_CAPTURE(runProcess, cp_picture, std::vector<std::string>{"/bin/cp", "@screen.png", "@copy-screen.png"})->UseRealTime();
// Pictures and BDF fonts are read from a buffer sized by the file, not by the
// largest file the reader accepts.
BENCHMARK_CAPTURE(runProcess, png_to_fnt, std::vector<std::string>{TILVERO_BINARY_DIR "/tilvero-convert", "@font.png", "@from-png.fnt"})
    ->UseRealTime();
BENCHMARK_CAPTURE(runProcess, cp_png, std::vector<std::string>{"/bin/cp", "@font.png", "@copy.png"})->UseRealTime();
BENCHMARK_CAPTURE(runProcess, bdf_to_fnt, std::vector<std::string>{TILVERO_BINARY_DIR "/tilvero-convert", "@font.bdf", "@from-bdf.fnt"})
    ->UseRealTime();
BENCHMARK_CAPTURE(runProcess, cp_bdf, std::vector<std::string>{"/bin/cp", "@font.bdf", "@copy.bdf"})->UseRealTime();
// A SCREEN$ in (its charset, map and colours out, saved together) and out.
BENCHMARK_CAPTURE(runProcess, scr_to_map,
                  std::vector<std::string>{TILVERO_BINARY_DIR "/tilvero-convert", "@zx.scr", "@from-scr.map", "--charset",
                                           "@from-scr.fnt", "--cell-colours", "@from-scr.col"})
    ->UseRealTime();
BENCHMARK_CAPTURE(runProcess, map_to_scr,
                  std::vector<std::string>{TILVERO_BINARY_DIR "/tilvero-convert", "@zx.map", "--font", "@font.fnt",
                                           "--cell-colours", "@zx.col", "@to.scr"})
    ->UseRealTime();
BENCHMARK_CAPTURE(runProcess, cp_scr, std::vector<std::string>{"/bin/cp", "@zx.scr", "@copy.scr"})->UseRealTime();

}  // namespace
}  // namespace tilvero::convert

BENCHMARK_MAIN();
