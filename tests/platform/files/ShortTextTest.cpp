// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/ShortText.h"

#include <gtest/gtest.h>

using platform::fromShortText;
using platform::toShortText;

TEST(ShortText, ConvertsToWindows1252) {
    const struct {
        const char* utf8;
        std::string ansi;
    } cases[] = {
        {"", ""},
        {"Rock 1", "Rock 1"},
        {"äöüß€", "\xE4\xF6\xFC\xDF\x80"},
        {"Ÿ“”", "\x9F\x93\x94"},
        // no byte in Windows-1252: one '?' per character, also outside the basic plane
        {"a\u4e00b", "a?b"},
        {"x\U0001F600y", "x?y"},
        {"\xff\xfe", "??"},   // broken UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toShortText(c.utf8), c.ansi) << c.utf8;
        if (c.ansi.find('?') == std::string::npos) {
            EXPECT_EQ(fromShortText(c.ansi), c.utf8);
        }
    }
}

TEST(ShortText, CutsTo255BytesAfterAWholeCharacter) {
    EXPECT_EQ(toShortText(std::string(300, 'a')), std::string(255, 'a'));
    std::string euros;
    for (int i = 0; i < 300; ++i) euros += "€";   // three bytes of UTF-8, one of Windows-1252
    EXPECT_EQ(toShortText(euros), std::string(255, '\x80'));
    std::string faces;
    for (int i = 0; i < 300; ++i) faces += "\U0001F600";
    EXPECT_EQ(toShortText(faces), std::string(255, '?'));
}

TEST(ShortText, EveryByteReadsAsACharacterAndWritesBackTheSame) {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(char(b));
    const std::string utf8 = fromShortText(all);
    EXPECT_EQ(toShortText(utf8), all);
}

// No short text holds a zero byte, so a reader may take one in a name for a damaged record.
TEST(ShortText, ANulCharacterBecomesAQuestionMark) { EXPECT_EQ(toShortText(std::string("a\0b", 3)), "a?b"); }
