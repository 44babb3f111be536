// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDialogs.h"

#include "ProgramSettings.h"
#include "platform/files/DataFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace {

// Makes the file dialogs, runs them and turns an accepted name into a path in the file system's
// encoding. Both choose functions go through runDialog, which sets the opening folder before each
// run and stores the accepted file's folder after it, so the stored setting carries the place from
// one dialog to the next.
constexpr const char* LastFolderKey = "FileDialogs/LastFolder";

// Compares canonical paths, so symbolic links and ".." cannot hide a match. A folder that does not
// exist has an empty canonical path, which would equal that of an absent data folder; startFolder
// therefore tests isDir() first.
bool isInstalledDataFolder(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    for (const std::string& data : platform::installedDataFolders())
        if (QFileInfo(QFile::decodeName(data.c_str())).canonicalFilePath() == canonical) return true;
    return false;
}

// Where every file dialog opens: the folder used last, else the user's documents folder, else
// the home folder; never the working directory, which may be the installed data folder that
// the desktop entry starts the program in, and never that data folder, which is read-only.
QString startFolder() {
    // In order of preference. A key not yet stored gives an empty string, which the loop skips, as
    // it does a remembered folder that has since been deleted.
    const QString candidates[] = {
        programSettings().value(QLatin1String(LastFolderKey)).toString(),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
    };
    for (const QString& folder : candidates)
        if (!folder.isEmpty() && QFileInfo(folder).isDir() && !isInstalledDataFolder(folder)) return folder;
    return QDir::homePath();
}

// Stores the folder only after an accepted run, so cancelling leaves the remembered one alone. For
// /home/u/a.mid it keeps /home/u.
std::optional<QString> runDialog(QFileDialog& dialog) {
    dialog.setDirectory(startFolder());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString chosen = dialog.selectedFiles().first();
    QSettings settings = programSettings();
    settings.setValue(QLatin1String(LastFolderKey), QFileInfo(chosen).absolutePath());
    return chosen;
}
std::string toPath(const QString& name) { return QFile::encodeName(name).toStdString(); }
}   // namespace

QFileDialog* makeFileDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode,
                            const QString& filter, const QString& defaultSuffix) {
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setAcceptMode(mode);
    dialog->setNameFilter(filter);
    dialog->setDefaultSuffix(defaultSuffix);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    return dialog;
}

std::optional<std::string> chooseFileName(QFileDialog& dialog) {
    if (const auto name = runDialog(dialog)) return toPath(*name);
    return std::nullopt;
}

std::optional<std::string> chooseFileNameOrCreate(QFileDialog& dialog) {
    // Every "No" runs the dialog again, and it opens in the folder just chosen, because runDialog
    // has stored that already. Cancelling the dialog ends the loop with nothing.
    while (const auto name = runDialog(dialog)) {
        if (QFileInfo::exists(*name)) return toPath(*name);
        QMessageBox question(
            QMessageBox::Question, dialog.windowTitle(),
            QCoreApplication::translate("FileDialogs",
                                        "%1\nDiese Datei ist nicht vorhanden.\nSoll sie erstellt werden?")
                .arg(*name),
            QMessageBox::Yes | QMessageBox::No, &dialog);
        question.setObjectName(QStringLiteral("CreateQuestion"));
        if (question.exec() == QMessageBox::Yes) return toPath(*name);
    }
    return std::nullopt;
}
