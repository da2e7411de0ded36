/*
 * Turns an uncompressed 32-bit BMP held in memory into a QImage or QIcon. The headers are checked
 * before a pixel is read, and a file that fails gives a null image and so an empty icon.
 */
#include "ui/qt/rotation_icons.h"

#include <QPixmap>

namespace tilvero {
namespace {

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at)
{
    // Does not check the bounds; the caller has made sure that the headers are there.
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

QImage decodeBmp32(std::span<const std::uint8_t> file)
{
    constexpr std::size_t kHeaders = 14 + 40;
    if (file.size() < kHeaders || file[0] != 'B' || file[1] != 'M')
        return {};
    const std::uint32_t offset = le32(file, 10);
    const auto width = static_cast<std::int32_t>(le32(file, 18));
    // The sign gives the row order: a negative height means top row first.
    const auto height = static_cast<std::int32_t>(le32(file, 22));
    if (le32(file, 14) < 40 || le16(file, 26) != 1 || le16(file, 28) != 32 || le32(file, 30) != 0)
        return {};
    // Small pictures only: this reads menu icons, nothing else.
    if (width <= 0 || width > 256 || height == 0 || height < -256 || height > 256)
        return {};
    const int rows = height < 0 ? -height : height;
    const std::size_t stride = std::size_t(width) * 4;
    // The offset is compared first, so the subtraction cannot wrap. A 16 by 16 icon needs 64 * 16
    // = 1024 bytes.
    if (offset < kHeaders || offset > file.size() || file.size() - offset < stride * std::size_t(rows))
        return {};

    QImage image(width, rows, QImage::Format_ARGB32);
    for (int r = 0; r < rows; ++r) {
        const int y = height > 0 ? rows - 1 - r : r;  // positive height: bottom-up
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint8_t* p = file.data() + offset + stride * std::size_t(r);
        for (int x = 0; x < width; ++x, p += 4)
            line[x] = qRgba(p[2], p[1], p[0], p[3]);
    }
    return image;
}

QIcon iconFromBmp32(std::span<const std::uint8_t> file)
{
    const QImage image = decodeBmp32(file);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

}  // namespace tilvero
