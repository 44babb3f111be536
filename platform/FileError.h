#pragma once
// The run time's input/output error: the operating system's error code and its German text.
#include <stdexcept>
#include <string>

namespace platform {

class FileError : public std::runtime_error {
public:
    explicit FileError(int code);             // text from fileErrorText(code)
    FileError(int code, const std::string& text);
    int code() const { return code_; }
    static std::string fileErrorText(int code);

    // The run time's own code for reading past the end of a file.
    static constexpr int ReadBeyondEnd = 100;

private:
    int code_;
};

}  // namespace platform
