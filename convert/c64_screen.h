// The C64's text screen as a program that shows it: LOAD and RUN it and the
// charset, the screen codes and the colour RAM are put where the VIC-II
// reads them, with its shared colours and, for a multicolour screen, its
// multicolour mode; the screen stays until a key is pressed, then BASIC's
// own screen comes back.
#pragma once

#include "convert/formats.h"
#include "core/screen.h"

namespace tilvero::convert {

// The screen is 40 x 25 cells (ConvertError naming another size); colours
// are the colour RAM's nibbles (bits 4..7 are dropped).
Bytes writeC64ScreenProgram(const Screen& screen);

}  // namespace tilvero::convert
