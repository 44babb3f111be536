// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TMainForm: the main window "Drum Patterns selbstgemacht!". It creates the program's objects at
// start-up (FormCreate), holds the controls of its stored layout that its handlers and tests
// read under the layout's names, and carries the handlers of all subsystems that live in it.
// The bodies are spread over files by subsystem: MainFormLayout.cpp (the controls, their places
// and the two levels), los.cpp (start-up, shutdown, tempo, channel, transport, About),
// losDevices.cpp (device menu and status line), losPatterns.cpp (instrument panels, pattern
// library, step grid), losOwnPatterns.cpp (own-pattern list and its file), losExport.cpp (MIDI
// and WAV exports), losGroove.cpp (the Groove menu and tap tempo), losKeys.cpp (the window's
// keys), losUndo.cpp (undo and redo). Each instrument panel is an InstrumentPanel.
#include "engine/EditState.h"
#include "engine/Following.h"
#include "engine/Groove.h"
#include "engine/Practice.h"
#include "engine/Song.h"
#include "engine/TapTempo.h"
#include "patterns/Instruments.h"
#include "patterns/PatternLibrary.h"
#include "platform/core/Messages.h"
#include "platform/devices/MidiOut.h"
#include "sync/LinkSession.h"
#include "ui/InstrumentPanel.h"
#include "ui/Language.h"
#include "ui/StatusLabel.h"

#include <QColor>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;
class QTreeWidget;

class OwnPatternWindow;
class SongWindow;
class OwnPatterns;
class PatternGrid;
struct Meter;
struct LevelLayout;
class TRhythm;
class MidiDeviceTable;
class UndoHistory;
class UndoableEdit;
struct EditState;

class Transport;
class SyncMenu;
namespace platform {
class PostedMessageEvent;
}

// Posted by the platform when a MIDI device changes state on its own (its server went away or
// came back): wParam the device number, lParam the code its reset would answer now.
constexpr uint32_t WM_MIDISTATUS = 0x7181;

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    // Builds the controls of the stored layout, then runs FormCreate.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // ---- Program state created at start-up and kept for the whole run --------------------
    bool Saved = true;                          // own patterns have no unsaved changes
    std::unique_ptr<TRhythm> Rhythm;            // the rhythm being played and edited
    std::unique_ptr<MidiDeviceTable> Devices;   // MidiDevices, DeviceCount, CurrentDevice
    std::unique_ptr<::Transport> Transport;     // Clock and TimerId, from StartTimer on
    HWND WindowHandle = 0;                      // receives WM_TIMERTICK
    InstrumentTable Instruments;                // item i of each instrument selector
    PatternTable HiHatPatterns;                 // item k of each pattern selector
    PatternTable SnarePatterns;
    PatternTable BassDrumPatterns;

    // ---- Menu bar -------------------------------------------------------------------------
    // Only the controls that handlers or tests read are kept here; the rest of the layout (the
    // panels behind the controls, their captions, the menus not read) are found by their names.
    QMenu* Datei1;       // "&Datei"
    QAction* Export1;    // "MIDI-Datei &exportieren..."
    QAction* Ende;       // "&Beenden"
    QMenu* DeviceMenu;   // "&Out Device"
    QAction* El1;
    QAction* El2;
    QAction* El3;
    QAction* El4;
    QAction* El5;
    std::vector<QAction*> DeviceItems;     // El1..El5, then one more per further device
    QAction* MidiClock1;                   // "MIDI-&Clock senden", unchecked at start
    QAction* Beginner1;                    // "Anfänger"
    QAction* Experienced1;                 // "Profi"
    QAction* Save1;                        // "&Speichern"
    QAction* Load1;                        // "&Laden"
    QMenu* Groove1 = nullptr;              // "&Groove" (losGroove.cpp)
    QAction* Gerade1 = nullptr;            // "&Gerade", checked at start
    QAction* Swing551 = nullptr;           // "Swing &55 %"
    QAction* Swing601 = nullptr;           // "Swing &60 %"
    QAction* Shuffle671 = nullptr;         // "Shuffle (&67 %)"
    QAction* Achteln1 = nullptr;           // "auf &Achteln", checked at start
    QAction* Sechzehnteln1 = nullptr;      // "auf &Sechzehnteln"
    QAction* BetonungAufEins1 = nullptr;   // "&Betonung auf Eins"
    QAction* TempoTippen1 = nullptr;       // "Tempo &tippen", key T
    QAction* Rewind1 = nullptr;            // the Rewind button's key, Home
    QAction* PlayPause1 = nullptr;         // Space: Play, or Pause while playing
    QAction* About1;                       // "&About"

    // ---- Pattern area -----------------------------------------------------------------------
    QLabel* Label8;   // "Begleitung", hidden at the beginner level
    QComboBox* HiHatPatternCombo;
    QComboBox* SnarePatternCombo;
    QComboBox* BassDrumPatternCombo;
    ::PatternGrid* PatternGrid = nullptr;

    // ---- Own-pattern area -------------------------------------------------------------------
    QToolButton* SpeedButton4;   // "&+" add
    QToolButton* SpeedButton6;   // "&U" update
    QToolButton* SpeedButton5;   // "&-" delete
    QTreeWidget* PatternList;

    // ---- Instrument panels, left to right ---------------------------------------------------
    InstrumentPanel* BassDrum;    // SpeedButton1
    InstrumentPanel* SnareDrum;   // SpeedButton2
    InstrumentPanel* HiHat;       // SpeedButton3
    InstrumentPanel* Accomp1;     // SpeedButton7
    InstrumentPanel* Accomp2;     // SpeedButton8

    // ---- Transport panel ----------------------------------------------------------------------
    QSpinBox* ChannelSpin;
    QSpinBox* TempoSpin;
    QLabel* Label2;             // elapsed playing time
    QCheckBox* IntroCheckBox;   // "&Intro"
    QCheckBox* CheckBox1;       // "&Click"
    QPushButton* ResetButton;   // Rewind
    QPushButton* BitBtn1;       // Play
    QPushButton* BitBtn2;       // Pause
    QLabel* Label1;             // step counter, never shown

    // ---- Status line --------------------------------------------------------------------------
    StatusLabel* MidiError;

    // ---- File dialogs -------------------------------------------------------------------------
    QFileDialog* ExportSave;
    QFileDialog* PrefSave;
    QFileDialog* PrefOpen;

    // ---- Start-up and shutdown (los.cpp) --------------------------------------------------
    void FormCreate();
    void EndeClick();
    void FormClose();
    void StartTimer();
    // The message hook: one sequencer pass, run for every message the loop takes.
    void AppMessage();

    // ---- Device menu and status line (losDevices.cpp) -----------------------------------------
    void setMenuItem(int Index, bool Flag, const std::string& Caption);
    void El1Click();
    void El2Click();
    void El3Click();
    // El3 and every further device item: select device k without a reset.
    void selectDevice(int k);
    // The platform's text for a MIDI result code into the status line.
    void ShowResult(MMRESULT code);
    // The device menu opens: devices whose server went away look for their ports again, and
    // ports that appeared since start-up are opened and listed after the others.
    void DeviceMenuShow();
    // The clock item was chosen: the MIDI clock goes on or off as it shows.
    void MidiClock1Click();

    // ---- Tempo, channel, About (los.cpp) --------------------------------------------------
    void TempoSpinChange();
    void ChannelSpinChange();
    void About1Click();

    // ---- Levels (MainFormLayout.cpp) -------------------------------------------------------
    void Beginner1Click();
    void Experienced1Click();

    // ---- Transport (los.cpp) -------------------------------------------------------------
    void BitBtn1Click();
    void BitBtn2Click();
    void ResetButtonClick();
    void IntroCheckBoxClick();

    // ---- Instrument panels (losPatterns.cpp) ----------------------------------------------
    // Left to right.
    std::array<InstrumentPanel*, 5> instrumentPanels() const {
        return {BassDrum, SnareDrum, HiHat, Accomp1, Accomp2};
    }
    // The panel of a row of the rhythm (RhythmRows' order: the grid's).
    InstrumentPanel* rowPanel(std::size_t row) const { return instrumentPanels()[RhythmRows[row].Panel]; }
    void ActivateInstruments();
    void BassDrumComboChange();
    void SnareDrumComboChange();
    void HiHatComboChange();
    void Accomp1ComboChange();
    void Accomp2ComboChange();
    void BassDrumVolumeChange();
    void SnareDrumVolumeChange();
    void HiHatVolumeChange();
    void Accomp1VolumeChange();
    void Accomp2VolumeChange();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    // Tab order of the panels, pattern selectors and grid; volume bars take the focus, test
    // buttons never do.
    void orderPatternAreaFocus();

    // ---- Pattern library (losPatterns.cpp) ------------------------------------------------
    void ActivateHiHatPatterns();
    void ActivateSnarePatterns();
    void ActivateBassDrumPatterns();
    void HiHatPatternComboChange();
    void SnarePatternComboChange();
    void BassDrumPatternComboChange();
    // The library selectors in the grid's order.
    std::array<QComboBox*, PatternPickCount> patternSelectors() const {
        return {HiHatPatternCombo, SnarePatternCombo, BassDrumPatternCombo};
    }

    // ---- Step grid (losPatterns.cpp) ------------------------------------------------------
    // The grid's rows, top to bottom.
    enum GridRow : int16_t { HiHatRow, SnareRow, BassDrumRow, Accomp1Row, Accomp2Row };
    void fillPatternGrid(uint32_t mask, int16_t row);
    void PatternGridClick();

    // ---- Own patterns (losOwnPatterns.cpp) ------------------------------------------------
    void SpeedButton4Click();
    void SpeedButton6Click();
    void SpeedButton5Click();
    void PatternListClick();
    void deletePrefPat();
    void Save1Click();
    void Load1Click();
    // Before the list could be lost (exit, close, load over it): when it has unsaved changes,
    // asks whether to save it first. True when the caller may go on (saved, or the user lets
    // the changes go), false when it is to stay; a save that fails throws, and the caller
    // stays too.
    bool offerToSaveOwnPatterns();
    // The own-pattern list with its table, made on first use (it needs Rhythm).
    ::OwnPatterns& ownPatterns();
    // Pictures and look of the buttons and the list, and a double click beside the items.
    void setUpOwnPatternArea();
    std::shared_ptr<OwnPatternWindow> OwnPatternHost;   // shared_ptr: los.cpp needs no full type
    std::shared_ptr<::OwnPatterns> OwnPatterns;         // PreferredPatterns lives here

    // ---- File exports (losExport.cpp) ----------------------------------------------------
    void ExportClick();
    // The rhythm as notes, for a chosen number of bars, into a MIDI file.
    void PatternExportClick();
    // The same bars as audio into a WAV file, rendered on a worker thread while playback goes on.
    void PatternWavExportClick();
    void setUpPatternExport();              // their menu items below Export1, and their dialogs
    QAction* PatternExport1 = nullptr;      // "Pattern als MIDI-Datei exportieren..."
    QAction* PatternWavExport1 = nullptr;   // "Pattern als WAV-Datei exportieren...",
                                            // off while a render runs
    QFileDialog* PatternExportSave = nullptr;
    QFileDialog* PatternWavExportSave = nullptr;
    int PatternExportBars = 4;   // the last number of bars chosen (first 4)

    // ---- Groove, tap tempo (losGroove.cpp) -----------------------------------------------
    ::Groove Groove;   // what the Groove menu shows; the sequencer and the export play it
                       // (kept in the settings file)
    ::TapTempo TapTempo;
    void setUpGrooveMenu(QMenu* menu);
    void GrooveClick();         // a swing, swung-notes or accent item was chosen: kept
    void grooveFromMenu();      // Groove := what the menu shows
    void restoreGroove();       // the menu as the settings file has it, else as at first
    void TempoTippen1Click();   // a tap

    // ---- Undo and redo (losUndo.cpp) -----------------------------------------------------
    // Every edit of the user is a step; the program's own changes (start-up, undoing, a change
    // it makes while playing) are none: code that changes edited state by itself runs inside
    // a ProgramEdit (UndoState.h).
    QMenu* Bearbeiten1 = nullptr;                 // "&Bearbeiten"
    QAction* Undo1 = nullptr;                     // "&Rückgängig", Ctrl+Z; its caption names the step
    QAction* Redo1 = nullptr;                     // "&Wiederholen", Ctrl+Shift+Z and Ctrl+Y
    std::shared_ptr<::UndoHistory> UndoHistory;   // from the end of start-up on
    void setUpEditMenu(QMenu* menu);
    void startUndoHistory();   // the state after start-up is the first one
    EditState editState() const;
    void applyEditState(const EditState& state);
    // A user's edit made of several changes, recorded as one step when it ends.
    UndoableEdit undoableEdit(EditKind kind);
    void showGroove(int swingPercent, bool sixteenths, bool accentOne);   // the menu, then kept

    // ---- Practice (losPractice.cpp), the last state (losLastState.cpp) ----------------------
    ::Practice Practice;                   // what the "Üben" menu sets; the sequencer plays it
    QMenu* Ueben1 = nullptr;               // "&Üben"
    QAction* UebenEinstellen1 = nullptr;   // "Tempo-Trainer und stille &Takte..."
    QAction* LetzterStand1 = nullptr;      // "Beim Start den letzten Stand laden", off at first
    void setUpPracticeMenu(QMenu* menu);
    void UebenEinstellenClick();
    void LetzterStandClick();
    void practiceStopped();     // Pause: the trainer holds its tempo
    void practiceRestarted();   // Home: the trainer from its start tempo again
    // A pass's tempo from the trainer into the tempo control, not taken as the user's edit.
    void showTrainerTempo(uint16_t tempo);
    void saveLastState() const;   // at the end, when the item is checked
    void restoreLastState();      // at start-up, when the item is checked
    bool trainerSetsTempo_ = false;

    // ---- Sync (losSync.cpp) ----------------------------------------------------------------
    // Whose beat the steps follow: none (their own whole-millisecond steps), a Link session, or
    // a DAW's JACK transport or MIDI clock (their items in ui/SyncMenu).
    QMenu* Sync1 = nullptr;              // "Sync", after "Üben"
    QAction* AbletonLink1 = nullptr;     // "Ableton &Link", off at first, remembered
    QAction* StartStopSync1 = nullptr;   // "&Start/Stop synchronisieren", with Link
    SyncMenu* Sync = nullptr;            // JACK transport and MIDI clock, followed or led
    StatusLabel* SyncStatus = nullptr;   // "Link: 2 Teilnehmer", beside the MIDI status
    LinkSession Link;
    ::Following Following;   // handed to every sequencer pass
    void setUpSyncMenu(QMenu* menu);
    void startSync();   // the end of start-up: the status line, and joining when remembered
    void AbletonLinkClick();
    void StartStopSyncClick();
    void switchLink();     // joins or leaves as the item is checked
    void followChosen();   // whom the steps follow, after a choice in the menu
    void watchSync();      // every few ms while joined: tempo, peers, Play and Stop
    void showSyncStatus();
    QString syncStatus() const;
    void proposeTempo(int tempo);   // a tempo set here, to the session
    void syncPlayed();              // Play, Pause and Home, to the session
    void syncStopped();
    void syncRewound();
    // Each pass while a DAW is followed: its start, stop and tempo into the window.
    void followDaw();
    TimeSource* followedDaw() const;   // the JACK transport or MIDI clock followed, or nullptr
    QTimer* syncWatch_ = nullptr;
    QTimer* dawWatch_ = nullptr;   // the DAW's start while nothing plays (the ticks then are few)
    uint32_t linkChangesSeen_ = 0;
    bool linkSetsTempo_ = false;
    bool linkPlaying_ = false;
    double linkRatio_ = 1.0;   // folded / session tempo
    double linkTempo_ = 0;
    // ---- Song (losSong.cpp) ---------------------------------------------------------------
    // The own patterns' song (OwnPatterns::Song), edited in its window and played bar by bar
    // when "Song spielen" is checked; off, playback is the loop it always was.
    ::SongPlayer SongPlayer;
    QMenu* Song1 = nullptr;               // "&Song"
    QAction* SongBearbeiten1 = nullptr;   // "Song &bearbeiten..."
    QAction* SongSpielen1 = nullptr;      // "Song &spielen", Ctrl+G, off at start
    QAction* AmEndeAnhalten1 = nullptr;   // "Am &Ende anhalten": the song's end choice
    SongWindow* SongForm = nullptr;       // made on first use
    QLabel* SongPosition = nullptr;       // "Song 2/5 · Takt 3/4", shown while the song is on
    void setUpSongMenu(QMenu* menu);
    void SongBearbeitenClick();
    void SongSpielenClick();
    void AmEndeAnhaltenClick();
    // The song or the own patterns changed: the player, the window and the menu take them.
    void songChanged();
    // The user's edit of the song, one undo step.
    void editSong(const ::Song& song);
    // The double click on an entry: the song plays from there, from its first bar.
    void startSongAt(int entry);
    // A pass's bar line took an own pattern: the grid, the instrument selectors and the meter
    // show what plays.
    void showSongBar();
    void songEnded();          // "Am Ende anhalten": stopped and back at the top
    void showSongPosition();   // the position display and the window's highlight
    SongPlace shownSongPlace_;
    bool dawPlaying_ = false;     // the followed DAW's transport, as seen last
    bool dawMissing_ = false;     // it went while playing: free-running at its last tempo
    int64_t dawTakeOverNs_ = 0;   // it came back: followed again from this bar line on

    // ---- Meter (losMeter.cpp) -------------------------------------------------------------
    QMenu* Takt1 = nullptr;             // "&Takt" in the Groove menu: the menu meters, then
    std::vector<QAction*> MeterItems;   // "2/4" ... "12/8", as engine/Meter's MenuMeters
    QAction* AndererTakt1 = nullptr;    // "&Anderer Takt...": a bar of any 2..16 steps
    QAction* Triolen1 = nullptr;        // "T&riolen": a step is an eighth-note triplet
    void setUpMeterMenu(QMenu* menu);
    void AndererTakt1Click();
    void Triolen1Click();
    void setMeter(const Meter& meter);   // the rhythm's meter, then showMeter
    void showMeter();                    // the menu and the grid as the rhythm's meter is
    void showMeter(const Meter& meter);

    // ---- Playhead (los.cpp) -------------------------------------------------------------
    // The column of the step sounding now, drawn behind the symbols; -1 when none.
    int playheadColumn() const;
    static const QColor PlayheadColor;
    static const QColor SilentPlayheadColor;   // the playhead in a silent bar

    // ---- The window's keys (losKeys.cpp) -------------------------------------------------
    // Space: Play when stopped or paused, Pause while playing.
    void togglePlayback();

    // ---- Language (losLanguage.cpp) -------------------------------------------------------
    QAction* Deutsch1 = nullptr;
    QAction* English1 = nullptr;
    void chooseLanguage(Language language);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // ---- Building the window (MainFormLayout.cpp) ----------------------------------------
    void buildLayout();
    void createMenus();
    void createPatternArea(QWidget* client);
    void createOwnPatternArea(QWidget* client);
    void createInstrumentPanels(QWidget* client);
    void createTransportPanel(QWidget* client);
    void createStatusLine(QWidget* client);
    void createFileDialogs();
    void connectHandlers();
    void applyLevel(const LevelLayout& level);
    void setUpLanguageMenu(QMenu* menu);
    // Runs setText now and again whenever the language changes: each text is written once.
    void translated(std::function<void()> setText);
    std::vector<std::function<void()>> Retranslations;
    QAction* DeviceSeparator = nullptr;   // below the device items

    // ---- Keys (losKeys.cpp) ----------------------------------------------------------------
    // The standard shortcuts of the menu items, and Space, T and Home from every control of
    // the window.
    void setUpShortcuts();
    void setUpWindowKeys();

    // ---- Devices (losDevices.cpp) ----------------------------------------------------------
    void setDeviceCheckMark(int k);
    // Before device k becomes the current one: the clock stops a receiver on the old one.
    void deviceChanging(int k);
    // Opens device i into the next slot of the table and lists it in the menu; the open's result.
    MMRESULT addDevice(int i);
    // A device changed state on its own (WM_MIDISTATUS).
    void midiStatusChanged(const platform::PostedMessageEvent& status);

    void showPlayhead();

    // The window paints at most once a frame of the display.
    QElapsedTimer lastPaint_;
    QTimer* paintLater_ = nullptr;
    bool paintDeferred(QEvent* updateRequest);
};

// The main window, assigned before its creation handler runs.
extern TMainForm* MainForm;
