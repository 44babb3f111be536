#pragma once
// Runs one of the main window's file dialogs and gives the chosen name as a path for the file
// services (the file system's encoding), or nothing when the user cancelled.
#include <optional>
#include <string>

class QFileDialog;

std::optional<std::string> chooseFileName(QFileDialog& dialog);
// The open dialog's rule: a name that does not exist is returned only when the user agrees to
// create it; "No" goes back to the dialog.
std::optional<std::string> chooseFileNameOrCreate(QFileDialog& dialog);
