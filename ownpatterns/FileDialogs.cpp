/*
 * Makes file dialogs, runs them and gives the accepted name as a path in the file system's
 * encoding. Both choose functions share runDialog, which reduces a run to one name or nothing; the
 * variant for opening adds a question when the name does not exist yet. No folder is set or
 * remembered here.
 */
#include "FileDialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

namespace {
std::optional<QString> runDialog(QFileDialog& dialog)
{
    // The empty check guards first() below, which needs at least one entry.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}
std::string toPath(const QString& name) { return QFile::encodeName(name).toStdString(); }
}  // namespace

QFileDialog* makeFileDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode,
                            const QString& filter, const QString& defaultSuffix)
{
    // A parent deletes the dialog along with itself; with a null parent the caller has to.
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setAcceptMode(mode);
    dialog->setNameFilter(filter);
    dialog->setDefaultSuffix(defaultSuffix);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    return dialog;
}

std::optional<std::string> chooseFileName(QFileDialog& dialog)
{
    if (const auto name = runDialog(dialog))
        return toPath(*name);
    return std::nullopt;
}

std::optional<std::string> chooseFileNameOrCreate(QFileDialog& dialog)
{
    // Leaves the loop in three ways: an existing name, a "Yes" to creating a new one, or a
    // cancelled dialog, which gives nothing.
    while (const auto name = runDialog(dialog)) {
        if (QFileInfo::exists(*name))
            return toPath(*name);
        QMessageBox question(QMessageBox::Question, dialog.windowTitle(),
                             QStringLiteral("%1\nDiese Datei ist nicht vorhanden.\nSoll sie erstellt werden?")
                                 .arg(*name),
                             QMessageBox::Yes | QMessageBox::No, &dialog);
        question.setObjectName(QStringLiteral("CreateQuestion"));
        // Agreeing only returns the name; the file itself is not created here.
        if (question.exec() == QMessageBox::Yes)
            return toPath(*name);
    }
    return std::nullopt;
}
