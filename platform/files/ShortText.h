// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Short texts: at most 255 bytes in the Windows ANSI code page (Windows-1252), converted from and
// to UTF-8 at the edge of the program.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

constexpr std::size_t ShortTextMaxBytes = 255;

// UTF-8 to Windows-1252: a character without a byte there becomes '?', and the text is cut to
// 255 bytes after a whole character. Invalid UTF-8 sequences and U+0000 become '?' too.
std::string toShortText(std::string_view utf8);

// Windows-1252 to UTF-8; every byte has a character.
std::string fromShortText(std::string_view ansi);

}   // namespace platform
