/*
 * Draws on a picture of packed 32-bit words, cutting every shape to the picture's bounds before a
 * pixel is written. The rectangle work rests on two routines: outline is four calls of fill, and
 * copyRect is a drawImage into a new black picture. Both clip in 64 bits and return early when
 * nothing is left, so row pointers are formed only for rows that exist.
 */
#include "core/rgb_image.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace tilvero {

// Negative sizes become 0. The pixel count uses the clamped members, which works because they are
// declared before pixels_.
RgbImage::RgbImage(int width, int height, Rgb fillColour)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_, packRgb(fillColour))
{
}

void RgbImage::fill(int x, int y, int w, int h, Rgb colour)
{
    // 64-bit arithmetic: a far-off rectangle must not overflow into view.
    const long long x0 = std::max<long long>(x, 0), y0 = std::max<long long>(y, 0);
    // With x = -3 and w = 5 the span is columns 0 to 1; a negative w leaves it empty.
    const long long x1 = std::min<long long>(static_cast<long long>(x) + w, width_);
    const long long y1 = std::min<long long>(static_cast<long long>(y) + h, height_);
    if (x0 >= x1 || y0 >= y1)
        return;
    const std::uint32_t p = packRgb(colour);
    for (long long yy = y0; yy < y1; ++yy)
        std::fill(row(int(yy)) + x0, row(int(yy)) + x1, p);
}

void RgbImage::outline(int x, int y, int w, int h, Rgb colour)
{
    // Needed because each edge is one pixel thick whatever the other size: with w = 0 the side
    // edges would still be drawn.
    if (w <= 0 || h <= 0)
        return;
    // The far edges computed wide, then clamped: a frame far off the picture
    // draws nothing and must not overflow on the way.
    auto clampInt = [](long long v) { return static_cast<int>(std::clamp<long long>(v, -1, 1LL << 30)); };
    const int right = clampInt(static_cast<long long>(x) + w - 1);
    const int bottom = clampInt(static_cast<long long>(y) + h - 1);
    fill(x, y, w, 1, colour);
    fill(x, bottom, w, 1, colour);
    fill(x, y, 1, h, colour);
    fill(right, y, 1, h, colour);
}

void RgbImage::setPixel(int x, int y, Rgb colour)
{
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
        row(y)[x] = packRgb(colour);
}

void RgbImage::drawImage(const RgbImage& source, int x, int y)
{
    const long long x0 = std::max<long long>(x, 0), y0 = std::max<long long>(y, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(x) + source.width_, width_);
    const long long y1 = std::min<long long>(static_cast<long long>(y) + source.height_, height_);
    if (x0 >= x1 || y0 >= y1)
        return;
    // Clipped columns are skipped in the source too: at x = -3 copying starts from source column
    // 3.
    for (long long yy = y0; yy < y1; ++yy)
        std::memcpy(row(int(yy)) + x0, source.row(int(yy - y)) + (x0 - x),
                    static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t));
}

RgbImage RgbImage::copyRect(int x, int y, int w, int h) const
{
    RgbImage out(w, h);
    // Drawing at the negated offset puts pixel (x, y) at (0, 0) of the copy.
    const long long dx = -static_cast<long long>(x), dy = -static_cast<long long>(y);
    if (dx <= INT_MAX && dy <= INT_MAX)  // -INT_MIN does not fit: nothing of the picture lies there
        out.drawImage(*this, static_cast<int>(dx), static_cast<int>(dy));
    return out;
}

}  // namespace tilvero
