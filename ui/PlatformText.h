#pragma once
// Texts that come from the platform layer (device names, result texts) as Qt strings.
#include <QString>

#include <string>

// UTF-8 when the bytes are valid UTF-8, else the Windows ANSI code page (Windows-1252).
QString PlatformText(const std::string& bytes);
