/*
 * Keeps a clipboard in two maps, names to ids and ids to bytes, and counts the calls made on it.
 * Registration hands out the ids that serve as keys for the queries, reads and writes. Those calls
 * do not consult the open flag, so a test can tell whether the clipboard was opened and closed in
 * pairs only from the counters.
 */
#include "tests/support/fake_host.h"

#include <algorithm>

namespace tilvero::testing {

std::uint32_t FakeClipboard::registerFormat(std::string_view name)
{
    if (registrationFails)
        return 0;
    // The size is taken before the insertion, so the first name gets 0xC000 and the second 0xC001;
    // a name already present keeps its id.
    auto [it, inserted] = names.try_emplace(std::string(name), static_cast<std::uint32_t>(0xC000 + names.size()));
    return it->second;
}

bool FakeClipboard::open()
{
    if (openFails || isOpen)
        return false;
    isOpen = true;
    ++opens;
    return true;
}

void FakeClipboard::close()
{
    isOpen = false;
    ++closes;
}

bool FakeClipboard::hasData(std::uint32_t format)
{
    ++formatQueries;
    return blocks.count(format) != 0;
}

std::optional<std::vector<std::uint8_t>> FakeClipboard::data(std::uint32_t format)
{
    ++dataReads;
    auto it = blocks.find(format);
    if (it == blocks.end())
        return std::nullopt;
    return it->second;
}

void FakeClipboard::setData(std::uint32_t format, const std::vector<std::uint8_t>& bytes)
{
    ++copies;
    blocks[format] = bytes;
}

std::string FakeClipboard::nameOf(std::uint32_t format) const
{
    for (const auto& [name, id] : names)
        if (id == format)
            return name;
    return {};
}

// As the toolkit's: the copy's text and picture replace every other text and picture.
void FakeClipboard::setData(std::span<const ClipboardItem> items, std::span<const std::uint32_t> withdrawn)
{
    ++copies;
    const auto kind = [this](std::uint32_t format) {
        const std::string name = nameOf(format);
        return name.starts_with("text/") ? 1 : name.starts_with("image/") ? 2 : 0;
    };
    int kinds = 0;
    for (const ClipboardItem& item : items)
        kinds |= kind(item.format);
    // Erasing comes before writing, so a format both withdrawn and offered ends up with the new
    // bytes. Offering only text/plain gives kinds 1: a stored text/html goes, an image/png stays.
    std::erase_if(blocks, [&](const auto& block) {
        return (kind(block.first) & kinds) != 0 ||
               std::find(withdrawn.begin(), withdrawn.end(), block.first) != withdrawn.end();
    });
    for (const ClipboardItem& item : items)
        blocks[item.format] = item.bytes;
}

}  // namespace tilvero::testing
