/*
 * Pins down the texts and codes of FileError: fixed German messages for known codes, a generated
 * one holding the number for others, and std::runtime_error as a base for handlers.
 */
#include "platform/FileError.h"

#include <cerrno>
#include <gtest/gtest.h>

using platform::FileError;

TEST(FileError, CarriesCodeAndTheRunTimesText)
{
    // EACCES and EISDIR share one text, so only code() tells them apart.
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {ENOENT, "Datei nicht gefunden"},
        {EACCES, "Dateizugriff verweigert"},
        {EISDIR, "Dateizugriff verweigert"},
        {FileError::ReadBeyondEnd, "Lesen nach Dateiende (EOF)"},
        {ENOSPC, "Kapazität des Datenträgers erschöpft"},
    };
    for (const auto& c : cases) {
        const FileError error(c.code);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_STREQ(error.what(), c.text) << c.code;
        EXPECT_EQ(FileError::fileErrorText(c.code), c.text);
    }
}

TEST(FileError, EveryOtherCodeHasAPlainTextOfItsOwn)
{
    // Zero and negative codes count too: the text for -3 must contain "-3".
    for (int code : {0, EXDEV, 9999, -3}) {
        const std::string text = FileError::fileErrorText(code);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text, "Datei nicht gefunden");
        EXPECT_NE(text.find(std::to_string(code)), std::string::npos) << text;
    }
}

TEST(FileError, IsCaughtAsARuntimeError)
{
    try {
        throw FileError(ENOENT);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Datei nicht gefunden");
    }
}
