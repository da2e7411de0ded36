// A PNG, BMP or GIF picture read as the cells of a screen, for the picture
// import of both programs: decoded by the converter's readers (as its first
// bytes say, whatever its name; a JPEG refused), made two colours, cut into
// 8 x 8 cells.
#pragma once

#include "convert/formats.h"
#include "core/coloured_import.h"
#include "core/picture_import.h"

namespace tilvero::convert {

struct PictureReading {
    TwoColourRule colours;  // how the picture's colours become two
    int scale = 0;          // 0: the largest at which the picture is whole one-colour blocks
};

// ConvertError or PictureError with the one line that names what is wrong; the picture's two
// colours (clear, set) go to colours when given.
CellGrid readPictureCells(ByteSpan bytes, ImageType type, const PictureReading& reading,
                          GlyphColours* colours = nullptr);

// The same picture seen in a four-colour view: its pixels in the view's
// colours 0..3 (and COLPF3 in ANTIC 4 and 5), cells of 4 x 8 wide pixels
// (twice as high in ANTIC 5). PictureError for colours of the view that
// repeat.
CellGrid readFourColourCells(ByteSpan bytes, ImageType type, int scale, const ViewColours& view);

// A picture in colour as the model's palette entries, one a pixel
// (core/coloured_import.h), decoded as the readings above decode: for
// colourCells. OffPaletteColour for a colour farther than the tolerance
// from every entry.
IndexedPicture readPaletteEntries(ByteSpan bytes, ImageType type, CellColourModel model, int tolerance);

// A name ending in .png, .bmp, .gif or a JPEG's .jpg, .jpeg, in any case.
std::optional<ImageType> pictureTypeOfPath(std::string_view path);

}  // namespace tilvero::convert
