#include "convert/screen_formats.h"

#include <algorithm>
#include <cctype>

#include "convert/c64_screen.h"
#include "convert/zx_screen.h"

namespace tilvero::convert {
namespace {

// One row a format; each format's reader and writer live in a file of its own.
const ScreenFormat kFormats[] = {
    {"scr", {".scr"}, CellColourModel::Spectrum, kZxColumns, kZxRows, kScrBytes, readScr, writeScr, "SCREEN$"},
    {"tap", {".tap"}, CellColourModel::Spectrum, kZxColumns, kZxRows, kMaxTapBytes, readTap, writeTap,
     "tape with a loader"},
    {"c64prg", {".prg"}, CellColourModel::C64, 40, 25, 0, nullptr,
     [](const Screen& screen, const ScreenWriting&) { return writeC64ScreenProgram(screen); }, "screen program"},
};

}  // namespace

std::span<const ScreenFormat> screenFormats()
{
    return kFormats;
}

const ScreenFormat* screenFormatNamed(std::string_view name)
{
    for (const ScreenFormat& f : screenFormats())
        if (f.name == name)
            return &f;
    return nullptr;
}

const ScreenFormat* screenFormatOfPath(std::string_view path)
{
    std::string lower(path);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const ScreenFormat& f : screenFormats())
        for (std::string_view extension : f.extensions)
            if (!extension.empty() && lower.size() > extension.size() && lower.ends_with(extension))
                return &f;
    return nullptr;
}

}  // namespace tilvero::convert
