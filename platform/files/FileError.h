// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The run time's input/output error: the operating system's error code and its German text.
#include <stdexcept>
#include <string>

namespace platform {

class FileError : public std::runtime_error {
public:
    explicit FileError(int code);   // text from fileErrorText(code)
    FileError(int code, const std::string& text);
    int code() const { return code_; }
    static std::string fileErrorText(int code);

    // The run time's own codes: reading past the end of a file; then, above every errno value,
    // a name whose folder does not exist (the system says ENOENT for it, as for a missing
    // file), a name that is not a regular file (a pipe, a device, a socket), and a file whose
    // contents are not of the kind the reader expects.
    static constexpr int ReadBeyondEnd = 100;
    static constexpr int PathNotFound = 1003;
    static constexpr int NotARegularFile = 1004;
    static constexpr int InvalidFormat = 1005;

private:
    int code_;
};

}   // namespace platform
