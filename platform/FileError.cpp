#include "FileError.h"

#include <cerrno>

namespace platform {

FileError::FileError(int code) : FileError(code, fileErrorText(code)) {}

FileError::FileError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}

std::string FileError::fileErrorText(int code)
{
    // ReadBeyondEnd is the run time's own code, not an errno value; it is looked at first.
    if (code == ReadBeyondEnd)
        return "Lesen nach Dateiende (EOF)";
    switch (code) {
    case ENOENT:
        return "Datei nicht gefunden";
    case ENOTDIR:
        return "Pfad nicht gefunden";
    case EACCES:
    case EPERM:
    case EISDIR:   // the original platform refuses a folder opened as a file the same way
        return "Dateizugriff verweigert";
    case ENOSPC:
    case EDQUOT:
        return "Kapazität des Datenträgers erschöpft";
    case EROFS:
        return "Datenträger ist schreibgeschützt";
    case EMFILE:
    case ENFILE:
        return "Zu viele geöffnete Dateien";
    case ENAMETOOLONG:
        return "Dateiname zu lang";
    case EFBIG:
        return "Datei zu groß";
    case EIO:
        return "Ein-/Ausgabefehler";
    default:
        return "Ein-/Ausgabefehler " + std::to_string(code);
    }
}

}  // namespace platform
