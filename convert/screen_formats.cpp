#include "convert/screen_formats.h"

#include <algorithm>
#include <cctype>

#include "convert/pc_screen.h"

namespace tilvero::convert {
namespace {

// The PC's files take a SAUCE record titled with the output's name.
PcScreenWriting pcWriting(const ScreenWriting& writing)
{
    PcScreenWriting pc;
    if (writing.sauce) {
        pc.sauce.emplace();
        pc.sauce->title = sauceText(writing.name);
        pc.sauce->date = sauceDate();
    }
    return pc;
}

template <Bytes (*write)(const Screen&, const PcScreenWriting&)>
Bytes writePc(const Screen& screen, const ScreenWriting& writing)
{
    return write(screen, pcWriting(writing));
}

// One row a format; each format's reader and writer live in a file of its own.
const ScreenFormat kFormats[] = {
    {"xbin", {".xb", ".xbin"}, CellColourModel::Pc, 0, 0, kMaxPcScreenFileBytes, readXBin, writePc<writeXBin>},
    {"pcbin", {".bin"}, CellColourModel::Pc, 0, 0, kMaxPcScreenFileBytes, readPcBin, writePc<writePcBin>},
    {"ansi", {".ans"}, CellColourModel::Pc, 0, 0, kMaxPcScreenFileBytes, readAnsi, writePc<writeAnsi>},
};

}  // namespace

std::span<const ScreenFormat> screenFormats()
{
    return std::span(kFormats).subspan(kFormats[0].name.empty() ? 1 : 0);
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
