#include "convert/picture_cells.h"

#include "convert/conversion.h"

namespace tilvero::convert {

namespace {

// Refused when the size from the header is not one a map can hold.
void checkScreenSize(ByteSpan bytes, ImageType type)
{
    // The readers stop at 2048 pixels a side; said here in the words of a
    // map, before anything is decoded.
    constexpr std::int64_t kSide = 128 * kMaxScale;
    if (const auto size = imageHeaderSize(bytes, type); size && (size->first > kSide || size->second > kSide))
        throw ConvertError("picture is " + std::to_string(size->first) + "x" + std::to_string(size->second) +
                           " pixels, more than the " + std::to_string(kSide) + "x" + std::to_string(kSide) +
                           " read (a map holds at most " + std::to_string(kMaxPictureColumns) + "x" +
                           std::to_string(kMaxPictureRows) + " cells)");
    if (const auto size = imageHeaderSize(bytes, type); size && (size->first <= 0 || size->second <= 0))
        throw ConvertError("picture is " + std::to_string(size->first) + "x" + std::to_string(size->second) +
                           " pixels, not a whole number of 8x8 cells");
}

RgbImage decodeScreen(ByteSpan bytes, ImageType type)
{
    checkScreenSize(bytes, type);
    return decodeImage(bytes, type);
}

}  // namespace

CellGrid readPictureCells(ByteSpan bytes, ImageType type, const PictureReading& reading, GlyphColours* colours)
{
    type = pictureType(bytes, type);
    checkScreenSize(bytes, type);
    Rgb bit0, bit1;
    // A paletted PNG or a GIF, as paint programs save a screen, is made two
    // colours through its palette.
    std::optional<PalettedPicture> paletted;
    if (type == ImageType::Png)
        paletted = decodePalettedPng(bytes);
    else if (type == ImageType::Gif)
        paletted = decodePalettedGif(bytes);
    const IndexedPicture picture = paletted
                                       ? twoColourPicture(std::move(*paletted), reading.colours, &bit0, &bit1)
                                       : twoColourPicture(decodeImage(bytes, type), reading.colours, &bit0, &bit1);
    if (colours)
        *colours = {bit0, bit1};
    return cutCells(picture, reading.scale);
}

CellGrid readFourColourCells(ByteSpan bytes, ImageType type, int scale, const ViewColours& view)
{
    requireDistinctColours(view, charViewInfo(view.view).colour4ForHighCodes ? 5 : 4);  // before decoding
    return cutViewCells(fourColourPicture(decodeScreen(bytes, type), view), scale, view.view);
}

IndexedPicture readPaletteEntries(ByteSpan bytes, ImageType type, CellColourModel model, int tolerance)
{
    type = pictureType(bytes, type);
    checkScreenSize(bytes, type);
    // Through the palette where the file has one: each index looked up once.
    std::optional<PalettedPicture> paletted;
    if (type == ImageType::Png)
        paletted = decodePalettedPng(bytes);
    else if (type == ImageType::Gif)
        paletted = decodePalettedGif(bytes);
    return paletted ? paletteIndexes(*paletted, model, tolerance)
                    : paletteIndexes(decodeImage(bytes, type), model, tolerance);
}

std::optional<ImageType> pictureTypeOfPath(std::string_view path)
{
    if (const auto format = formatOfPath(path); format && isPictureFormat(*format))
        return imageType(*format);
    return std::nullopt;
}

}  // namespace tilvero::convert
