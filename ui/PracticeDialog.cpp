// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PracticeDialog.h"

#include "look/ProgramSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace {

// Moves the practice choices between the settings file, the dialog's controls and a caller's
// Practice. restore fills a Practice from the settings, the constructor shows one, apply copies
// the controls back, and remember writes one to the settings. The steps are separate: apply stores
// nothing in the settings and remember reads no control, so a choice is kept only when both run,
// apply first. restore and remember share the keys below, so a renamed key loses what was saved
// under it.
constexpr const char* TrainerKey = "Practice/Trainer";
constexpr const char* StepKey = "Practice/StepBpm";
constexpr const char* EveryKey = "Practice/EveryBars";
constexpr const char* TargetKey = "Practice/TargetTempo";
constexpr const char* SilentKey = "Practice/SilentBars";
constexpr const char* PlayKey = "Practice/PlayBars";
constexpr const char* MuteKey = "Practice/MuteBars";
constexpr const char* KeepClickKey = "Practice/KeepClick";

// The ranges the dialog offers.
constexpr int MaxStepBpm = 20;
// Limits the bars per tempo move as well as the bars played and muted, both when the settings are
// read and in the spin boxes.
constexpr int MaxBars = 16;

// The fallback counts only when storedNumber gives no value, and it is not held to the bounds
// here. Both bounds must fit 16 bits, since the cast would cut a larger number without notice.
uint16_t storedCount(const QSettings& settings, const char* key, int low, int high, uint16_t fallback) {
    return static_cast<uint16_t>(storedNumber(settings, key, low, high).value_or(fallback));
}

QSpinBox* makeSpin(QWidget* parent, const char* name, int low, int high, int value, const QString& suffix) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    // The range comes before the value: a new QSpinBox goes from 0 to 99, so a target tempo of 120
    // set first would be held at 99.
    spin->setRange(low, high);
    // A value outside the range is shown at the nearer end, and apply then hands back that end: a
    // StepBpm of 25 appears as 20 and returns as 20.
    spin->setValue(std::clamp(value, low, high));
    spin->setSuffix(suffix);
    return spin;
}

}   // namespace

void PracticeDialog::restore(Practice& practice) {
    const QSettings settings = programSettings();
    // A default-made Practice supplies what the settings lack, so no default is written down a
    // second time here.
    const Practice defaults;
    TempoTrainer& t = practice.Trainer;
    // value_or asks whether a flag is there, not whether it is true: a stored false stays false
    // whatever the default.
    t.On = storedFlag(settings, TrainerKey).value_or(defaults.Trainer.On);
    t.StepBpm = storedCount(settings, StepKey, 1, MaxStepBpm, defaults.Trainer.StepBpm);
    t.EveryBars = storedCount(settings, EveryKey, 1, MaxBars, defaults.Trainer.EveryBars);
    // The same bounds as TargetSpin's, so a tempo taken from the dialog still fits when it is read
    // again.
    t.TargetTempo = storedCount(settings, TargetKey, PracticeMinTempo, PracticeMaxTempo,
                                defaults.Trainer.TargetTempo);
    SilentBars& s = practice.SilentBars;
    s.On = storedFlag(settings, SilentKey).value_or(defaults.SilentBars.On);
    s.PlayBars = storedCount(settings, PlayKey, 1, MaxBars, defaults.SilentBars.PlayBars);
    s.MuteBars = storedCount(settings, MuteKey, 1, MaxBars, defaults.SilentBars.MuteBars);
    s.KeepClick = storedFlag(settings, KeepClickKey).value_or(defaults.SilentBars.KeepClick);
}

void PracticeDialog::remember(const Practice& practice) {
    QSettings settings = programSettings();
    settings.setValue(QLatin1String(TrainerKey), practice.Trainer.On);
    settings.setValue(QLatin1String(StepKey), practice.Trainer.StepBpm);
    settings.setValue(QLatin1String(EveryKey), practice.Trainer.EveryBars);
    settings.setValue(QLatin1String(TargetKey), practice.Trainer.TargetTempo);
    settings.setValue(QLatin1String(SilentKey), practice.SilentBars.On);
    settings.setValue(QLatin1String(PlayKey), practice.SilentBars.PlayBars);
    settings.setValue(QLatin1String(MuteKey), practice.SilentBars.MuteBars);
    settings.setValue(QLatin1String(KeepClickKey), practice.SilentBars.KeepClick);
}

PracticeDialog::PracticeDialog(QWidget* parent, const Practice& practice) : QDialog(parent) {
    setObjectName(QStringLiteral("PracticeDialog"));
    //: Title of the practice settings
    setWindowTitle(tr("Üben"));
    const TempoTrainer& t = practice.Trainer;
    const SilentBars& s = practice.SilentBars;
    //: Raises the tempo step by step while playing
    TrainerBox = new QCheckBox(tr("Tempo-&Trainer"), this);
    TrainerBox->setObjectName(QStringLiteral("TrainerBox"));
    TrainerBox->setChecked(t.On);
    StepSpin = makeSpin(this, "StepSpin", 1, MaxStepBpm, t.StepBpm, QStringLiteral(" bpm"));
    //: Unit after a number: bars
    const QString bars = tr(" Takte");
    EverySpin = makeSpin(this, "EverySpin", 1, MaxBars, t.EveryBars, bars);
    TargetSpin = makeSpin(this, "TargetSpin", PracticeMinTempo, PracticeMaxTempo, t.TargetTempo,
                          QStringLiteral(" bpm"));
    //: Bars that play muted, to keep time alone
    SilentBox = new QCheckBox(tr("&Stille Takte"), this);
    SilentBox->setObjectName(QStringLiteral("SilentBox"));
    SilentBox->setChecked(s.On);
    PlaySpin = makeSpin(this, "PlaySpin", 1, MaxBars, s.PlayBars, bars);
    MuteSpin = makeSpin(this, "MuteSpin", 1, MaxBars, s.MuteBars, bars);
    //: The click goes on in the silent bars
    KeepClickBox = new QCheckBox(tr("&Klick bleibt"), this);
    KeepClickBox->setObjectName(QStringLiteral("KeepClickBox"));
    KeepClickBox->setChecked(s.KeepClick);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Abbrechen"));
    // Either button only closes the dialog with its result; the Practice it was given is const
    // here and changes only through apply.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(TrainerBox);
    form->addRow(tr("Tempo ändern um:"), StepSpin);
    //: "every ... bars"
    form->addRow(tr("alle:"), EverySpin);
    form->addRow(tr("bis zum Zieltempo:"), TargetSpin);
    form->addRow(SilentBox);
    form->addRow(tr("Takte spielen:"), PlaySpin);
    form->addRow(tr("Takte stumm:"), MuteSpin);
    form->addRow(KeepClickBox);
    form->addRow(buttons);
}

void PracticeDialog::apply(Practice& practice) const {
    practice.Trainer.On = TrainerBox->isChecked();
    // value() is the bare number without the suffix, and the spin's range keeps it within 1 to 20,
    // so the cast loses nothing; the bar counts likewise stay within 1 to 16.
    practice.Trainer.StepBpm = static_cast<uint16_t>(StepSpin->value());
    practice.Trainer.EveryBars = static_cast<uint16_t>(EverySpin->value());
    practice.Trainer.TargetTempo = static_cast<uint16_t>(TargetSpin->value());
    practice.SilentBars.On = SilentBox->isChecked();
    practice.SilentBars.PlayBars = static_cast<uint16_t>(PlaySpin->value());
    practice.SilentBars.MuteBars = static_cast<uint16_t>(MuteSpin->value());
    practice.SilentBars.KeepClick = KeepClickBox->isChecked();
}
