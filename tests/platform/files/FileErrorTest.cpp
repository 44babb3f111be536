// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/FileError.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <set>
#include <string>

using platform::FileError;

// The code, what() and the static lookup must agree, whether a caller holds the exception or just
// a number.
TEST(FileError, CarriesCodeAndTheRunTimesText) {
    // Some codes share a text: EISDIR reads like EACCES, ENOTDIR like PathNotFound. code() still
    // tells them apart, so callers should decide by the code and not by the text.
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {ENOENT, "Datei nicht gefunden"},
        {EACCES, "Dateizugriff verweigert"},
        {EISDIR, "Dateizugriff verweigert"},
        {FileError::ReadBeyondEnd, "Lesen nach Dateiende (EOF)"},
        {ENOSPC, "Kapazität des Datenträgers erschöpft"},
        {ENOTDIR, "Pfad nicht gefunden"},
        {FileError::PathNotFound, "Pfad nicht gefunden"},
    };
    for (const auto& c : cases) {
        const FileError error(c.code);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_STREQ(error.what(), c.text) << c.code;
        EXPECT_EQ(FileError::fileErrorText(c.code), c.text);
    }
}

TEST(FileError, EveryOtherCodeHasAPlainTextOfItsOwn) {
    // Zero, an errno value that has nothing to do with files, a number beyond the named ones and a
    // negative one.
    for (int code : {0, ECHILD, 9999, -3}) {
        const std::string text = FileError::fileErrorText(code);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text, "Datei nicht gefunden");
        // The number must appear with its sign: for -3 the search is for "-3".
        EXPECT_NE(text.find(std::to_string(code)), std::string::npos) << text;
    }
}

// Code that knows just the standard exception type still catches the error and gets the readable
// text.
TEST(FileError, IsCaughtAsARuntimeError) {
    try {
        throw FileError(ENOENT);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Datei nicht gefunden");
    }
}

// What file operations can give on Linux reads as itself, not as a number: each has a text of
// its own, apart from the ones the original platform itself does not tell apart.
TEST(FileError, EveryErrorOfAFileOperationHasATextOfItsOwn) {
    // ENOTDIR, EISDIR and EPERM are left out because they share a text with a code listed here;
    // adding one would break the uniqueness check below.
    const int codes[] = {ENOENT,
                         FileError::PathNotFound,
                         EACCES,
                         ELOOP,
                         ENOSPC,
                         EDQUOT,
                         EROFS,
                         EMFILE,
                         ENFILE,
                         ENAMETOOLONG,
                         EFBIG,
                         EOVERFLOW,
                         EIO,
                         EBUSY,
                         ETXTBSY,
                         EEXIST,
                         ENOTEMPTY,
                         EMLINK,
                         EXDEV,
                         EINVAL,
                         EILSEQ,
                         EAGAIN,
                         ENXIO,
                         ENODEV,
                         EOPNOTSUPP,
                         ENOMEM,
                         EBADF,
                         ESTALE,
                         ENOTCONN,
                         FileError::ReadBeyondEnd,
                         FileError::NotARegularFile};
    std::set<std::string> texts;
    for (int code : codes) {
        const std::string text = FileError::fileErrorText(code);
        // The fallback text for unknown codes contains the number, so a digit here reveals a code
        // that has no wording of its own.
        EXPECT_EQ(text.find_first_of("0123456789"), std::string::npos) << code << ": " << text;
        EXPECT_TRUE(texts.insert(text).second) << code << " shares " << text;
    }
    // The intended exceptions to uniqueness: a forbidden operation and a folder in place of a file
    // both read as denied access.
    EXPECT_EQ(FileError::fileErrorText(EPERM), FileError::fileErrorText(EACCES));
    EXPECT_EQ(FileError::fileErrorText(EISDIR), FileError::fileErrorText(EACCES));
    // Uniqueness would not rule out a text that merely contains these words, so the loop of links
    // is searched for them separately.
    EXPECT_EQ(FileError::fileErrorText(ELOOP).find("Ein-/Ausgabefehler"), std::string::npos);
}
