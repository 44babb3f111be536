// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/InstrumentPanel.h"

#include "engine/EditState.h"
#include "engine/MidiDevice.h"
#include "engine/Rhythm.h"
#include "look/StoredLook.h"
#include "ui/LayoutParts.h"
#include "ui/PanelControls.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QToolButton>

using namespace StoredLook;
using namespace layout;

namespace {

// Inside a panel: the left edge of the volume label and bar, and the test button's place and
// style.
struct PanelInterior {
    int volumeLeft;
    int testLeft;
    Qt::ToolButtonStyle testStyle;
};
constexpr PanelInterior BassDrumInterior{10, 38, Qt::ToolButtonTextUnderIcon};
constexpr PanelInterior OtherPanelsInterior{11, 42, Qt::ToolButtonIconOnly};

}   // namespace

// Both bevels lowered.
InstrumentPanel::InstrumentPanel(QWidget* parent, const Layout& layout, const RhythmRow& row)
    : QFrame(parent), note_(row.Note), velocity_(row.Velocity) {
    const QString name = QString::fromLatin1(layout.name);
    // The combo, volume label and volume bar put their suffix after this name; the test button
    // brings its own from the layout.
    setObjectName(name);
    setGeometry(layout.left, 115, 94, 142);
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setBackground(this, Silver);
    const PanelInterior& inner = layout.bassDrumInterior ? BassDrumInterior : OtherPanelsInterior;

    Combo = makeCombo(this, name + QLatin1String("Combo"), 0, 1, 93, QString::fromLatin1(layout.comboText));
    Combo->setFont(pixelFont(MsSansSerif, 11, true));
    QPalette palette = Combo->palette();
    palette.setColor(QPalette::Base, PaleYellow);
    palette.setColor(QPalette::Button, PaleYellow);
    Combo->setPalette(palette);

    VolumeLabel = make<QLabel>(this, name + QLatin1String("VolumeLabel"), inner.volumeLeft, 28, 24, 13);
    // No rhythm is at hand in the constructor, so this caption and the bar's position 0 are plain
    // start values. The first moveVolume derives velocity and caption from the bar.
    VolumeLabel->setText(QStringLiteral("127"));

    auto* volume = make<VolumeBar>(this, name + QLatin1String("Volume"), inner.volumeLeft, 44, 17, 87);
    volume->setOrientation(Qt::Vertical);
    volume->setRange(0, VolumeBarMaximum);
    volume->setSingleStep(1);
    volume->setPageStep(10);
    volume->setValue(0);
    volume->setToolTip(tr("Hart oder weich?"));
    Volume = volume;

    Test = make<QToolButton>(this, QString::fromLatin1(layout.testName), inner.testLeft, 91, 43, 38);
    // Keeps the pointer to the untranslated hint, not a copy, so that changeEvent can translate it
    // again. The string must outlive the panel.
    hint_ = layout.hint;
    Test->setToolTip(tr(hint_));
    Test->setIconSize(QSize(32, 32));
    Test->setToolButtonStyle(inner.testStyle);
    setTestButtonPicture(*Test, layout.picture);
}

// note_ is a pointer to a member of TRhythm, so one panel can write its own instrument's note into
// whichever rhythm is passed. If instrumentAt returns null, the rhythm keeps its old note.
void InstrumentPanel::chooseInstrument(const InstrumentTable& instruments, TRhythm& rhythm) const {
    if (const TInstrument* instrument = instrumentAt(instruments, Combo->currentIndex())) {
        rhythm.*note_ = instrument->Note;
    }
}

// Writes the note itself instead of relying on a signal of the combo, which reports no index
// change when entry is already the current one.
void InstrumentPanel::startOn(const InstrumentTable& instruments, int entry, TRhythm& rhythm) const {
    Combo->setCurrentIndex(entry);
    if (const TInstrument* instrument = instrumentAt(instruments, entry)) {
        rhythm.*note_ = instrument->Note;
    }
}

void InstrumentPanel::moveVolume(TRhythm& rhythm) const {
    // The velocity is stored first, because the caption is made from the stored value and so shows
    // what sound will send.
    rhythm.*velocity_ = static_cast<int16_t>(velocityForVolumePosition(Volume->value()));
    VolumeLabel->setText(QString::fromStdString(volumeCaption(rhythm.*velocity_)));
}

void InstrumentPanel::sound(MidiDeviceTable& devices, const TRhythm& rhythm) const {
    // Reads channel, note and velocity at the moment of the call, so it plays the latest choice of
    // chooseInstrument and moveVolume. It sends no note-off itself.
    devices.NoteOn(rhythm.Channel, rhythm.*note_, rhythm.*velocity_);
}

void InstrumentPanel::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // The literal must stay the same as in the constructor, since it is the translation key.
        Volume->setToolTip(tr("Hart oder weich?"));
        Test->setToolTip(tr(hint_));
    }
}
