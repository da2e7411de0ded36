// The decoder of the menu items' pictures (ui/command_icons.h).
#pragma once

#include <QIcon>
#include <QImage>
#include <cstdint>
#include <span>

#include "ui/command_icons.h"

namespace tilvero {

// Decodes an uncompressed 32-bit BMP with its alpha kept (Qt's own reader may
// drop it). A null image for anything else.
QImage decodeBmp32(std::span<const std::uint8_t> file);

QIcon iconFromBmp32(std::span<const std::uint8_t> file);

}  // namespace tilvero
