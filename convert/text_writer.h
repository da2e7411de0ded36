// Text written at a position inside a string sized in advance (the sources
// and fonts the converter writes, without an allocation a line), and text
// taken apart into words.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include <vector>

namespace tilvero::convert {

// The words of one line, split at spaces, tabs and carriage returns.
inline std::vector<std::string_view> splitWords(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
        out.push_back(line.substr(start, end - start));
        at = end;
    }
    return out;
}

// Appends text at a write position inside a string sized in advance.
class TextWriter {
public:
    explicit TextWriter(std::size_t capacity) { text_.resize(capacity); }
    void put(std::string_view s)
    {
        reserve(s.size());
        std::memcpy(&text_[at_], s.data(), s.size());
        at_ += s.size();
    }
    void put(char c)
    {
        reserve(1);
        text_[at_++] = c;
    }
    void putDecimal(int v)
    {
        char digits[12];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
        put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    void putHex2(int v)
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        reserve(2);
        text_[at_++] = digits[(v >> 4) & 15];
        text_[at_++] = digits[v & 15];
    }
    // Room for n characters at the write position, written by the caller;
    // advance then moves past what it wrote.
    char* space(std::size_t n)
    {
        reserve(n);
        return &text_[at_];
    }
    void advance(std::size_t n) { at_ += n; }
    std::string take()
    {
        text_.resize(at_);
        return std::move(text_);
    }

private:
    void reserve(std::size_t n)
    {
        if (at_ + n > text_.size())
            text_.resize(std::max(2 * text_.size(), at_ + n));
    }
    std::string text_;
    std::size_t at_ = 0;
};

}  // namespace tilvero::convert
