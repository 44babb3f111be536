// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window "Song" (non-modal): the song's entries in a table (pattern, repeats, fill, and the
// bar that plays), the buttons that add, remove and move them, and below the table the chosen
// entry's pattern, repeats and fill. It holds no song of its own: each edit goes to the main
// window as the song it asks for, which comes back through showSong.
#include "engine/Song.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

class SongWindow : public QWidget {
    Q_OBJECT

public:
    explicit SongWindow(QWidget* parent);

    // The song and the own patterns' names (record 1, 2, ...).
    void showSong(const Song& song, const QStringList& names);
    // The entry and bar that play; none while no song plays.
    void showPlaying(SongPlace place, bool playing);

    std::function<void(const Song&)> Edited;   // the user's edit: the song it asks for
    std::function<void(int)> StartAt;          // the user starts the song at an entry (0..)

    QTableWidget* SongTable = nullptr;
    QPushButton* AddButton = nullptr;      // "&Hinzufügen": after the chosen entry
    QPushButton* RemoveButton = nullptr;   // "&Entfernen"
    QPushButton* UpButton = nullptr;       // "Nach &oben"
    QPushButton* DownButton = nullptr;     // "Nach &unten"
    QComboBox* PatternCombo = nullptr;     // the chosen entry's own pattern
    QSpinBox* RepeatsSpin = nullptr;       // its bars, 1..99
    QComboBox* FillCombo = nullptr;        // "(kein Fill)", then the own patterns

    static const QColor PlayingColor;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();
    int chosen() const;   // the table's current row, -1 for none
    void showChosen();    // the editors as the chosen entry has it
    // Hands the song with `change` made to the main window; `row` is chosen afterwards.
    void edit(const std::function<void(Song&)>& change, int row);
    void fillRows();

    QLabel* PatternLabel = nullptr;
    QLabel* RepeatsLabel = nullptr;
    QLabel* FillLabel = nullptr;
    Song song_;
    QStringList names_;
    SongPlace playing_;
    bool showing_ = false;   // the program sets the editors: no edit
};
