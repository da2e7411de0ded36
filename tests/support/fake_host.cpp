/*
 * An in-memory clipboard that keeps byte blocks by format number and counts opens, closes, queries
 * and reads for the tests to check. Queries, reads and writes work whether or not it is open.
 */
#include "tests/support/fake_host.h"

namespace tilvero::testing {

std::uint32_t FakeClipboard::registerFormat(std::string_view name)
{
    if (registrationFails)
        return 0;
    // The new number is dropped when the name is already known, so the first name keeps 0xC000 and
    // the second 0xC001.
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

void FakeClipboard::setData(std::uint32_t format, const std::vector<std::uint8_t>& bytes) { blocks[format] = bytes; }

}  // namespace tilvero::testing
