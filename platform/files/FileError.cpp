// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileError.h"

#include <QtGlobal>

#include <cerrno>

namespace platform {

// Turns an error number into an exception that carries both the number and a German message. The
// one-argument constructor looks the message up and passes it to the two-argument one, which takes
// its text as given. The lookup is static, so a text can be had without throwing; it tries the run
// time's own codes, then errno values, and ends in a numbered fallback, so that no code is left
// without a text.
FileError::FileError(int code) : FileError(code, fileErrorText(code)) {}

FileError::FileError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}

// QT_TRANSLATE_NOOP only marks a literal for the translation tools, under the context
// PlatformText, and yields it unchanged. The result is therefore the German source text, and
// showing it in another language takes a lookup under that same context.
std::string FileError::fileErrorText(int code) {
    // The run time's own codes are looked at first: ReadBeyondEnd lies within errno's range.
    switch (code) {
    // 100 is also ENETDOWN on Linux, so that errno would get this text as well.
    case ReadBeyondEnd:
        return QT_TRANSLATE_NOOP("PlatformText", "Lesen nach Dateiende (EOF)");
    case PathNotFound:
        return QT_TRANSLATE_NOOP("PlatformText", "Pfad nicht gefunden");
    case NotARegularFile:
        return QT_TRANSLATE_NOOP("PlatformText",
                                 "Keine gewöhnliche Datei (ein Gerät, eine benannte Pipe oder ein Socket)");
    case InvalidFormat:
        return QT_TRANSLATE_NOOP("PlatformText", "Ungültiges Dateiformat");
    default:
        break;
    }
    // Every error that file operations give on Linux, each with a text of its own.
    switch (code) {
    case ENOENT:
        return QT_TRANSLATE_NOOP("PlatformText", "Datei nicht gefunden");
    // Part of the path is a file where a folder is needed, as in a/b when a is a regular file;
    // hence the same text as PathNotFound.
    case ENOTDIR:
        return QT_TRANSLATE_NOOP("PlatformText", "Pfad nicht gefunden");
    case EACCES:
    case EPERM:
    case EISDIR:   // the original platform refuses a folder opened as a file the same way
        return QT_TRANSLATE_NOOP("PlatformText", "Dateizugriff verweigert");
    case ELOOP:
        return QT_TRANSLATE_NOOP("PlatformText",
                                 "Zu viele symbolische Verknüpfungen hintereinander (eine Schleife?)");
    case ENOSPC:
        return QT_TRANSLATE_NOOP("PlatformText", "Kapazität des Datenträgers erschöpft");
    case EDQUOT:
        return QT_TRANSLATE_NOOP("PlatformText", "Speicherkontingent auf dem Datenträger erschöpft");
    case EROFS:
        return QT_TRANSLATE_NOOP("PlatformText", "Datenträger ist schreibgeschützt");
    case EMFILE:
        return QT_TRANSLATE_NOOP("PlatformText", "Zu viele geöffnete Dateien");
    case ENFILE:
        return QT_TRANSLATE_NOOP("PlatformText", "Zu viele geöffnete Dateien im System");
    case ENAMETOOLONG:
        return QT_TRANSLATE_NOOP("PlatformText", "Dateiname zu lang");
    case EFBIG:
        return QT_TRANSLATE_NOOP("PlatformText", "Datei zu groß");
    // Unlike EFBIG, this means that a size or offset does not fit the type used for the call.
    case EOVERFLOW:
        return QT_TRANSLATE_NOOP("PlatformText", "Datei zu groß für diesen Zugriff");
    case EIO:
        return QT_TRANSLATE_NOOP("PlatformText", "Ein-/Ausgabefehler");
    case EBUSY:
        return QT_TRANSLATE_NOOP("PlatformText", "Datei oder Gerät ist belegt");
    case ETXTBSY:
        return QT_TRANSLATE_NOOP("PlatformText", "Datei wird gerade als Programm ausgeführt");
    case EEXIST:
        return QT_TRANSLATE_NOOP("PlatformText", "Datei existiert bereits");
    case ENOTEMPTY:
        return QT_TRANSLATE_NOOP("PlatformText", "Ordner ist nicht leer");
    case EMLINK:
        return QT_TRANSLATE_NOOP("PlatformText", "Zu viele Verknüpfungen");
    case EXDEV:
        return QT_TRANSLATE_NOOP("PlatformText", "Verschieben auf einen anderen Datenträger nicht möglich");
    case EINVAL:
        return QT_TRANSLATE_NOOP("PlatformText", "Ungültiger Dateiname oder ungültiger Zugriff");
    case EILSEQ:
        return QT_TRANSLATE_NOOP("PlatformText", "Ungültiges Zeichen im Dateinamen");
    case EAGAIN:
        return QT_TRANSLATE_NOOP("PlatformText", "Datei vorübergehend nicht verfügbar");
    case ENXIO:
        return QT_TRANSLATE_NOOP("PlatformText", "Gerät oder Adresse nicht vorhanden");
    case ENODEV:
        return QT_TRANSLATE_NOOP("PlatformText", "Gerät nicht vorhanden");
    // ENOTSUP has the same value on Linux; a case of its own would be a duplicate label and not
    // compile. The same holds for EWOULDBLOCK and EAGAIN.
    case EOPNOTSUPP:
        return QT_TRANSLATE_NOOP("PlatformText", "Vom Dateisystem nicht unterstützt");
    case ENOMEM:
        return QT_TRANSLATE_NOOP("PlatformText", "Nicht genügend Arbeitsspeicher");
    case EBADF:
        return QT_TRANSLATE_NOOP("PlatformText", "Datei nicht geöffnet");
    case ESTALE:
        return QT_TRANSLATE_NOOP("PlatformText", "Datei auf dem Netzlaufwerk nicht mehr gültig");
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case ECONNABORTED:
        return QT_TRANSLATE_NOOP("PlatformText", "Verbindung zum Netzlaufwerk unterbrochen");
    default:
        // The number keeps unlisted codes apart: 71 gives "Ein-/Ausgabefehler 71", while EIO has
        // the bare word. Zero and negative codes end here too.
        return "Ein-/Ausgabefehler " + std::to_string(code);
    }
}

}   // namespace platform
