// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's file dialogs: how each is made, and running one to give the chosen name as a
// path for the file services (the file system's encoding), or nothing when the user cancelled.
// Every dialog opens in the folder a dialog was last accepted in, kept in the program's settings
// (QSettings "BeatLoom"/"BeatLoom", under the user's config folder) from run to run; the first
// time in the user's documents folder.
#include <QFileDialog>

#include <optional>
#include <string>

// Qt's own dialog rather than the desktop's, so it behaves alike everywhere and tests can drive
// it; `parent` owns it.
QFileDialog* makeFileDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode,
                            const QString& filter, const QString& defaultSuffix);

std::optional<std::string> chooseFileName(QFileDialog& dialog);
// The open dialog's rule: a name that does not exist is returned only when the user agrees to
// create it; "No" goes back to the dialog.
std::optional<std::string> chooseFileNameOrCreate(QFileDialog& dialog);
