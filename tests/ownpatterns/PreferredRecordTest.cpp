// SPDX-License-Identifier: GPL-3.0-or-later
#include "ownpatterns/PreferredRecord.h"

#include "platform/files/ShortText.h"

#include <gtest/gtest.h>

namespace {

// An entry added right after start-up: default rhythm, the selectors as start-up leaves them.
TPreferred startUpEntry(const std::string& name) {
    // The accompaniment patterns and reserved fields are left at their defaults, which the
    // byte-for-byte test expects to be written as zeros.
    TPreferred e;
    e.Name = name;
    e.SnarePattern = 0x1010;
    e.HiHatPattern = 0x5555;
    e.BassDrumPattern = 0x1111;
    e.SnarePatternIndex = 4;
    e.HiHatPatternIndex = 1;
    e.BassDrumPatternIndex = 0;
    e.HiHatInstrument = 5;
    e.SnareInstrument = 1;
    e.BassDrumInstrument = 0;
    e.Accomp1Instrument = 21;
    e.Accomp2Instrument = 21;
    e.Tempo = 120;
    return e;
}

}   // namespace

TEST(PreferredRecord, StartUpEntryIsWrittenByteForByte) {
    const PreferredRecord r = encodePreferred(startUpEntry("Rock"));
    EXPECT_EQ(r[0], 4);
    EXPECT_EQ(std::string(r.begin() + 1, r.begin() + 5), "Rock");
    // The name field has a fixed size, and what the name leaves unused must be zero.
    for (std::size_t i = 5; i < 256; ++i) ASSERT_EQ(r[i], 0) << i;
    const std::vector<std::uint8_t> tail(r.begin() + 256, r.end());
    // Sixteen values of two bytes each, low byte first: the tempo 120 ends the record as 78 00.
    // The snare pattern precedes the hi-hat pattern, but the hi-hat instrument precedes the snare
    // instrument.
    const std::vector<std::uint8_t> expected = {
        0x10, 0x10, 0x55, 0x55, 0x11, 0x11, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x15, 0x00, 0x15, 0x00, 0x78, 0x00};
    EXPECT_EQ(tail, expected);
}

TEST(PreferredRecord, EveryFieldHasItsOwnPlaceAndSurvivesTheRoundTrip) {
    TPreferred e;
    e.Name = "x";
    // distinct values, negative indexes and the reserved fields included
    e.SnarePattern = 0x0102;
    e.HiHatPattern = 0x0304;
    e.BassDrumPattern = 0x0506;
    e.Accomp1Pattern = 0x0708;
    e.Accomp2Pattern = 0xFFFE;
    // Negative values are stored in two's complement, so -1 becomes FF FF at offsets 266 and 267.
    e.SnarePatternIndex = -1;
    e.HiHatPatternIndex = 255;
    e.BassDrumPatternIndex = -32768;
    e.Reserved1 = 0xBEEF;
    e.Reserved2 = 0x1234;
    e.HiHatInstrument = -1;
    e.SnareInstrument = 22;
    e.BassDrumInstrument = 32767;
    e.Accomp1Instrument = 3;
    e.Accomp2Instrument = 7;
    e.Tempo = 65535;
    const PreferredRecord r = encodePreferred(e);
    // The low byte comes first: 0x0102 is stored as 02, then 01. A swapped byte order would
    // survive the round trip, so single bytes are checked as well.
    EXPECT_EQ(r[256], 0x02);
    EXPECT_EQ(r[257], 0x01);
    EXPECT_EQ(r[266], 0xFF);
    EXPECT_EQ(r[267], 0xFF);
    EXPECT_EQ(r[272], 0xEF);
    EXPECT_EQ(r[273], 0xBE);
    EXPECT_EQ(r[276], 0xFF);
    EXPECT_EQ(r[286], 0xFF);
    EXPECT_EQ(decodePreferred(r), e);
}

TEST(PreferredRecord, NamesFillTheFieldOrAreEmpty) {
    // 255 is the largest length one byte can hold. Such a name fills offsets 1 to 255 and ends
    // right before the first pattern at 256.
    const TPreferred full = startUpEntry(std::string(255, 'N'));
    const PreferredRecord r = encodePreferred(full);
    EXPECT_EQ(r[0], 255);
    EXPECT_EQ(r[255], 'N');
    EXPECT_EQ(decodePreferred(r).Name, full.Name);

    PreferredRecord empty = encodePreferred(startUpEntry(""));
    empty[1] = 'g';   // whatever follows the name is not read
    EXPECT_EQ(decodePreferred(empty).Name, "");
}

TEST(PreferredRecord, NonAsciiNamesAreWindows1252) {
    const TPreferred e = startUpEntry(platform::toShortText("Böse Füße €"));
    const PreferredRecord r = encodePreferred(e);
    // One byte for each character gives 11. The same text in UTF-8 would take 16, as ö, ü and ß
    // need two bytes each and € needs three.
    EXPECT_EQ(r[0], 11);
    EXPECT_EQ(r[2], 0xF6);    // ö
    EXPECT_EQ(r[11], 0x80);   // €
    EXPECT_EQ(platform::fromShortText(decodePreferred(r).Name), "Böse Füße €");
}
