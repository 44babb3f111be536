// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the WAV export asks before the file: the number of bars and the file's format (sample
// rate, bit depth, seamless loop). The format is kept in the settings file from run to run.
#include "export/PatternWavFile.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

class WavExportDialog : public QDialog {
    Q_OBJECT

public:
    // Offers `bars` and the format the settings file has (the defaults where it has none).
    WavExportDialog(QWidget* parent, const QString& title, int bars);

    int bars() const;
    WavFormat format() const;
    // Keeps the format shown in the settings file.
    void remember() const;

    static WavFormat storedFormat();
    // The export is a song's, of `bars` bars: the count is shown, not asked, and the song's end
    // choice decides the loop (seamless when it repeats).
    void showSong(int bars, bool stopsAtEnd);

    QSpinBox* BarsSpin = nullptr;
    QLabel* SongLabel = nullptr;        // "Der ganze Song, Takte: ..." in place of the bars, for a song
    QCheckBox* SeamlessBox = nullptr;   // "Nahtlose Schleife"
    QComboBox* RateBox = nullptr;       // 44.100 Hz, 48.000 Hz
    QComboBox* DepthBox = nullptr;      // 16 Bit, 24 Bit
};
