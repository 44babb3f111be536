// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One of the main window's five instrument panels: a selector, a volume label and bar and a
// test button, which set and sound one row of the rhythm (its note and velocity).
#include "patterns/Instruments.h"
#include "patterns/TestButtonPicture.h"

#include <QFrame>

#include <cstdint>

class QComboBox;
class QLabel;
class QScrollBar;
class QToolButton;
class MidiDeviceTable;
class TRhythm;
struct RhythmRow;

class InstrumentPanel : public QFrame {
    Q_OBJECT

public:
    // A panel as the stored layout has it.
    struct Layout {
        const char* name;   // the panel's; its selector, bar and label are named after it
        const char* testName;
        int left;
        bool bassDrumInterior;   // laid out apart from the other four
        TestButtonPicture picture;
        const char* comboText;   // the layout's, shown until the instrument table fills the selector
        const char* hint;        // the test button's
    };

    // The panel of `row`, whose note and velocity it sets.
    InstrumentPanel(QWidget* parent, const Layout& layout, const RhythmRow& row);

    QComboBox* Combo;
    QScrollBar* Volume;
    QLabel* VolumeLabel;
    QToolButton* Test;

    // The user's choice in the selector: item k stands for entry k; typed text with no item
    // selected changes nothing.
    void chooseInstrument(const InstrumentTable& instruments, TRhythm& rhythm) const;
    // The program's choice: the selector shows the entry (no change handler runs) and the row
    // plays its note.
    void startOn(const InstrumentTable& instruments, int entry, TRhythm& rhythm) const;
    void moveVolume(TRhythm& rhythm) const;
    // A note-on once, no note-off; the device table sends nothing without a device or for
    // "no Instrument".
    void sound(MidiDeviceTable& devices, const TRhythm& rhythm) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    const char* hint_;
    int16_t TRhythm::*note_;
    int16_t TRhythm::*velocity_;
};
