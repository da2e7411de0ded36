// An RGB picture held as 32-bit words 0xFFRRGGBB (the layout a Qt canvas can
// show without conversion), with the clipped drawing primitives the editor uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "core/editor_state.h"

namespace tilvero {

inline constexpr std::uint32_t packRgb(Rgb c)
{
    return 0xFF000000u | (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | std::uint32_t(c.b);
}
inline constexpr Rgb unpackRgb(std::uint32_t p)
{
    return Rgb{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)};
}

// A fully transparent pixel of a picture read from a file (PNG, GIF), which
// every reading takes as colour 0, the background. No packRgb colour is it.
inline constexpr std::uint32_t kTransparentPixel = 0;

// The pixels start on a cache line, and so does every row of a picture 16
// pixels wide or a multiple of that: a row's wide stores then never straddle
// two lines, which would make drawing a large canvas far slower.
template <class T>
struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t kAlignment{64};
    CacheLineAllocator() = default;
    template <class U>
    CacheLineAllocator(const CacheLineAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, kAlignment); }
    template <class U>
    bool operator==(const CacheLineAllocator<U>&) const noexcept
    {
        return true;
    }
};

class RgbImage {
public:
    RgbImage() = default;
    RgbImage(int width, int height, Rgb fillColour = {0, 0, 0});

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t* data() { return pixels_.data(); }
    const std::uint32_t* data() const { return pixels_.data(); }
    std::uint32_t* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    const std::uint32_t* row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }

    Rgb pixel(int x, int y) const { return unpackRgb(pixels_[static_cast<std::size_t>(y) * width_ + x]); }

    // Every primitive is clipped to the picture: what lies outside is not drawn.
    void fill(int x, int y, int w, int h, Rgb colour);
    void outline(int x, int y, int w, int h, Rgb colour);  // one-pixel frame
    void setPixel(int x, int y, Rgb colour);
    void drawImage(const RgbImage& source, int x, int y);
    RgbImage copyRect(int x, int y, int w, int h) const;  // outside parts come out black

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t, CacheLineAllocator<std::uint32_t>> pixels_;
};

}  // namespace tilvero
