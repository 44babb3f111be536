// SPDX-License-Identifier: GPL-3.0-or-later
#include "PreferredCompanion.h"

#include "platform/files/FileError.h"
#include "platform/files/ShortText.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

constexpr int CompanionFormat = 1;

const QString FormatKey = QStringLiteral("format");
const QString NameKey = QStringLiteral("name");
const QString StepsKey = QStringLiteral("steps");
const QString UnitKey = QStringLiteral("unit");
const QString TripletsKey = QStringLiteral("triplets");

QString nameOf(const TPreferred& entry) {
    return QString::fromStdString(platform::fromShortText(entry.Name));
}

// The INI text of the meters: QSettings writes it to a scratch file beside the target, from where
// it goes into the file that replaces the target whole.
std::vector<std::uint8_t> companionText(const std::string& path, const TPreferredPatterns& table) {
    QTemporaryFile scratch(QString::fromStdString(path) + QStringLiteral(".XXXXXX"));
    if (!scratch.open()) throw platform::FileError(EIO);
    scratch.close();
    {
        QSettings ini(scratch.fileName(), QSettings::IniFormat);
        ini.setValue(FormatKey, CompanionFormat);
        for (int slot = 1; slot <= table.count(); ++slot) {
            const TPreferred& entry = *table[slot];
            if (entry.Meter == TMeter{}) continue;
            ini.beginGroup(QString::number(slot));
            ini.setValue(NameKey, nameOf(entry));
            ini.setValue(StepsKey, int(entry.Meter.Steps));
            ini.setValue(UnitKey, int(entry.Meter.Unit));
            ini.setValue(TripletsKey, entry.Meter.Triplets);
            ini.endGroup();
        }
        ini.sync();
        if (ini.status() != QSettings::NoError) throw platform::FileError(EIO);
    }
    QFile written(scratch.fileName());
    if (!written.open(QIODevice::ReadOnly)) throw platform::FileError(EIO);
    const QByteArray bytes = written.readAll();
    return {bytes.begin(), bytes.end()};
}

bool anyMeter(const TPreferredPatterns& table) {
    for (int slot = 1; slot <= table.count(); ++slot)
        if (!(table[slot]->Meter == TMeter{})) return true;
    return false;
}

// A whole number in lo..hi, or nothing.
std::optional<int> numberIn(const QSettings& ini, const QString& key, int lo, int hi) {
    bool ok = false;
    const int n = ini.value(key).toString().toInt(&ok);
    return ok && n >= lo && n <= hi ? std::optional<int>(n) : std::nullopt;
}

}   // namespace

std::string companionPath(const std::string& preferredPath) { return preferredPath + ".beatloom"; }

std::string damagedCompanionText(const std::string& companion) {
    return "Die Taktarten der eigenen Pattern in " + companion +
           " sind nicht lesbar oder beschädigt und wurden übergangen: die Pattern sind im "
           "4/4-Takt geladen.";
}

CompanionWriter::CompanionWriter(const std::string& preferredPath, const TPreferredPatterns& table)
    : path_(companionPath(preferredPath)) {
    if (!anyMeter(table)) return;
    // Opened first: a folder that takes no file says so with the system's own reason.
    file_ = std::make_unique<platform::AtomicFileWriter>(path_);
    file_->write(companionText(path_, table));
}

void CompanionWriter::commit() {
    if (file_) file_->commit();
}

void CompanionWriter::removeUnneeded() {
    if (file_) return;
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path_, error)))
        std::filesystem::remove(path_, error);
}

std::optional<std::string> readCompanion(const std::string& preferredPath, std::vector<TPreferred>& entries) {
    const std::string path = companionPath(preferredPath);
    const QString file = QString::fromStdString(path);
    if (!QFileInfo::exists(file)) return std::nullopt;
    if (!QFileInfo(file).isFile() || !QFileInfo(file).isReadable()) return damagedCompanionText(path);
    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError ||
        numberIn(ini, FormatKey, CompanionFormat, CompanionFormat) == std::nullopt)
        return damagedCompanionText(path);

    // All groups are checked before any meter is given: a damaged one discards the companion.
    std::vector<std::pair<std::size_t, TMeter>> meters;
    for (const QString& group : ini.childGroups()) {
        bool ok = false;
        const int slot = group.toInt(&ok);
        if (!ok || slot < 1 || slot > TPreferredPatterns::Capacity) return damagedCompanionText(path);
        ini.beginGroup(group);
        const auto steps = numberIn(ini, StepsKey, MinBarSteps, MaxBarSteps);
        const auto unit = numberIn(ini, UnitKey, 4, 16);
        const QString triplets = ini.value(TripletsKey).toString();
        const QString name = ini.value(NameKey).toString();
        const bool hasName = ini.contains(NameKey);
        ini.endGroup();
        const TMeter meter{static_cast<int8_t>(steps.value_or(0)), static_cast<int8_t>(unit.value_or(0)),
                           triplets == QStringLiteral("true")};
        if (!steps || !unit || !hasName ||
            (triplets != QStringLiteral("true") && triplets != QStringLiteral("false")) ||
            !IsPlayableMeter(meter))
            return damagedCompanionText(path);
        // A record the companion names by another name is not the one it was written for.
        if (std::size_t(slot) <= entries.size() && nameOf(entries[std::size_t(slot) - 1]) == name)
            meters.emplace_back(std::size_t(slot) - 1, meter);
    }
    for (const auto& [index, meter] : meters) entries[index].Meter = meter;
    return std::nullopt;
}
