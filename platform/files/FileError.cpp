// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileError.h"

#include <cerrno>

namespace platform {

FileError::FileError(int code) : FileError(code, fileErrorText(code)) {}

FileError::FileError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}

std::string FileError::fileErrorText(int code) {
    // The run time's own codes are looked at first: ReadBeyondEnd lies within errno's range.
    switch (code) {
    case ReadBeyondEnd:
        return "Lesen nach Dateiende (EOF)";
    case PathNotFound:
        return "Pfad nicht gefunden";
    case NotARegularFile:
        return "Keine gewöhnliche Datei (ein Gerät, eine benannte Pipe oder ein Socket)";
    case InvalidFormat:
        return "Ungültiges Dateiformat";
    default:
        break;
    }
    // Every error that file operations give on Linux, each with a text of its own.
    switch (code) {
    case ENOENT:
        return "Datei nicht gefunden";
    case ENOTDIR:
        return "Pfad nicht gefunden";
    case EACCES:
    case EPERM:
    case EISDIR:   // the original platform refuses a folder opened as a file the same way
        return "Dateizugriff verweigert";
    case ELOOP:
        return "Zu viele symbolische Verknüpfungen hintereinander (eine Schleife?)";
    case ENOSPC:
        return "Kapazität des Datenträgers erschöpft";
    case EDQUOT:
        return "Speicherkontingent auf dem Datenträger erschöpft";
    case EROFS:
        return "Datenträger ist schreibgeschützt";
    case EMFILE:
        return "Zu viele geöffnete Dateien";
    case ENFILE:
        return "Zu viele geöffnete Dateien im System";
    case ENAMETOOLONG:
        return "Dateiname zu lang";
    case EFBIG:
        return "Datei zu groß";
    case EOVERFLOW:
        return "Datei zu groß für diesen Zugriff";
    case EIO:
        return "Ein-/Ausgabefehler";
    case EBUSY:
        return "Datei oder Gerät ist belegt";
    case ETXTBSY:
        return "Datei wird gerade als Programm ausgeführt";
    case EEXIST:
        return "Datei existiert bereits";
    case ENOTEMPTY:
        return "Ordner ist nicht leer";
    case EMLINK:
        return "Zu viele Verknüpfungen";
    case EXDEV:
        return "Verschieben auf einen anderen Datenträger nicht möglich";
    case EINVAL:
        return "Ungültiger Dateiname oder ungültiger Zugriff";
    case EILSEQ:
        return "Ungültiges Zeichen im Dateinamen";
    case EAGAIN:
        return "Datei vorübergehend nicht verfügbar";
    case ENXIO:
        return "Gerät oder Adresse nicht vorhanden";
    case ENODEV:
        return "Gerät nicht vorhanden";
    case EOPNOTSUPP:
        return "Vom Dateisystem nicht unterstützt";
    case ENOMEM:
        return "Nicht genügend Arbeitsspeicher";
    case EBADF:
        return "Datei nicht geöffnet";
    case ESTALE:
        return "Datei auf dem Netzlaufwerk nicht mehr gültig";
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case ECONNABORTED:
        return "Verbindung zum Netzlaufwerk unterbrochen";
    default:
        return "Ein-/Ausgabefehler " + std::to_string(code);
    }
}

}   // namespace platform
