// The editor's texts are 8-bit characters; Qt wants Unicode.
#pragma once

#include <QString>
#include <string_view>

namespace tilvero {

// Windows-1252 for 0x80..0x9F (its five holes kept as the C1 controls),
// Latin-1 elsewhere. Stops at a NUL byte, as a C string would.
QString eightBitToQString(std::string_view text);

}  // namespace tilvero

namespace tilvero {

// A file name's bytes as the system's file-name encoding (UTF-8) reads them;
// a byte that is no part of a character shows as \xE9, never dropped.
QString fileNameToQString(std::string_view path);

}  // namespace tilvero
