// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WavExportDialog.h"

#include "look/ProgramSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace {

// Carries the export format from the settings into the controls and back. storedFormat reads and
// checks the stored values, the constructor selects them, format reads the controls, and remember
// writes the result under the same three keys. Accepting the dialog stores nothing by itself; that
// takes a call to remember. For a song, showSong is called on the finished dialog and changes the
// rows already built.
constexpr const char* RateKey = "WavExport/SampleRate";
constexpr const char* BitsKey = "WavExport/Bits";
constexpr const char* SeamlessKey = "WavExport/Seamless";

// A stored number that the dialog offers, else `fallback`.
template <std::size_t N>
int storedChoice(const QSettings& settings, const char* key, const int (&offered)[N], int fallback) {
    bool ok = false;
    const int value = settings.value(QLatin1String(key)).toString().toInt(&ok);
    // With 44100 and 48000 offered, a stored 8000 gives the fallback, just as a missing key or
    // text that is no number does. A value not offered would make findData return -1 and leave the
    // box without a selection.
    return ok && std::find(std::begin(offered), std::end(offered), value) != std::end(offered) ? value
                                                                                               : fallback;
}

}   // namespace

WavFormat WavExportDialog::storedFormat() {
    const QSettings settings = programSettings();
    const WavFormat defaults;
    WavFormat format;
    format.sampleRate = storedChoice(settings, RateKey, WavSampleRates, defaults.sampleRate);
    format.bits = storedChoice(settings, BitsKey, WavBitDepths, defaults.bits);
    const QString seamless = settings.value(QLatin1String(SeamlessKey)).toString();
    // Compared as text, so a missing key or an unknown word gives the default; toBool would read
    // an unknown word as true.
    format.seamless = seamless == QLatin1String("false")  ? false
                      : seamless == QLatin1String("true") ? true
                                                          : defaults.seamless;
    return format;
}

WavExportDialog::WavExportDialog(QWidget* parent, const QString& title, int bars) : QDialog(parent) {
    setObjectName(QStringLiteral("PatternWavDialog"));
    setWindowTitle(title);
    BarsSpin = new QSpinBox(this);
    BarsSpin->setObjectName(QStringLiteral("BarsSpin"));
    BarsSpin->setRange(PatternExportMinBars, PatternExportMaxBars);
    // A count outside the range is moved to its nearer end.
    BarsSpin->setValue(bars);
    RateBox = new QComboBox(this);
    RateBox->setObjectName(QStringLiteral("RateBox"));
    // %L1 groups the digits as the locale does, so the caption is for reading only. The plain
    // number goes along as item data, which findData and format() use.
    for (int rate : WavSampleRates) RateBox->addItem(QStringLiteral("%L1 Hz").arg(rate), rate);
    DepthBox = new QComboBox(this);
    DepthBox->setObjectName(QStringLiteral("DepthBox"));
    //: Bit depth of the WAV file
    for (int bits : WavBitDepths) DepthBox->addItem(tr("%1 Bit").arg(bits), bits);
    //: The WAV file loops without a gap
    SeamlessBox = new QCheckBox(tr("&Nahtlose Schleife"), this);
    SeamlessBox->setObjectName(QStringLiteral("SeamlessBox"));
    SeamlessBox->setToolTip(
        tr("Die Datei ist genau so lang wie die Takte; was über das Ende hinaus klingt, "
           "klingt an ihrem Anfang weiter. So lässt sie sich lückenlos wiederholen."));

    const WavFormat format = storedFormat();
    RateBox->setCurrentIndex(RateBox->findData(format.sampleRate));
    DepthBox->setCurrentIndex(DepthBox->findData(format.bits));
    SeamlessBox->setChecked(format.seamless);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(tr("Anzahl der &Takte (1 bis 64):"), BarsSpin);
    // The label has its row from the start but stays hidden until showSong puts it in place of the
    // bar count.
    SongLabel = new QLabel(this);
    SongLabel->setObjectName(QStringLiteral("SongLabel"));
    SongLabel->hide();
    form->addRow(SongLabel);
    form->addRow(tr("&Abtastrate:"), RateBox);
    form->addRow(tr("&Bittiefe:"), DepthBox);
    form->addRow(SeamlessBox);
    form->addRow(buttons);
}

int WavExportDialog::bars() const { return BarsSpin->value(); }

// The spin box is hidden, not updated: bars() goes on returning its value, not the song's count
// passed here.
void WavExportDialog::showSong(int bars, bool stopsAtEnd) {
    SongLabel->setText(tr("Der ganze Song, Takte: %1").arg(bars));
    SongLabel->show();
    BarsSpin->hide();
    // Hiding the field does not hide the caption the form made for it, so that is looked up and
    // hidden too.
    if (auto* form = qobject_cast<QFormLayout*>(layout()))
        if (QWidget* label = form->labelForField(BarsSpin)) label->hide();
    // A song that stops at its end leaves the box unchecked, one that repeats checks it. Disabled,
    // the box can't be changed by the user, but format() still reads it.
    SeamlessBox->setChecked(!stopsAtEnd);
    SeamlessBox->setEnabled(false);
}

// The numbers come from the item data, not the captions. With nothing selected, toInt would give
// 0.
WavFormat WavExportDialog::format() const {
    WavFormat format;
    format.sampleRate = RateBox->currentData().toInt();
    format.bits = DepthBox->currentData().toInt();
    format.seamless = SeamlessBox->isChecked();
    return format;
}

// Goes through format(), so the settings get the same values a caller of format() gets.
void WavExportDialog::remember() const {
    const WavFormat f = format();
    QSettings settings = programSettings();
    settings.setValue(QLatin1String(RateKey), f.sampleRate);
    settings.setValue(QLatin1String(BitsKey), f.bits);
    settings.setValue(QLatin1String(SeamlessKey), f.seamless);
}
