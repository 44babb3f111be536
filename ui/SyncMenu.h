// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Sync" menu's items for JACK transport and MIDI clock: whom to follow (radio items, with
// room for other sources in the same group), leading JACK transport as timebase master, and the
// port the MIDI clock comes from. Remembered in the settings; what is followed and led, and
// whether it is there, goes to the status line when it changes.
#include "engine/Meter.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class JackTransportSource;
class MidiClockSource;
class QAction;
class QActionGroup;
class QMenu;
class TimeSource;

class SyncMenu : public QObject {
    Q_OBJECT

public:
    using ShowStatus = std::function<void(std::function<QString()> text)>;
    SyncMenu(QMenu* menu, ShowStatus showStatus, QObject* parent);
    ~SyncMenu() override;

    void retranslate();
    // The choices as the settings have them (at start-up, after the window is built).
    void restore();

    // What the window does, told to the transport we follow or lead (nothing otherwise).
    void playing(bool on);
    void rewound();
    void tempoChanged(double tempo);
    void meterShown(const Meter& meter);
    // At the program's end: the timebase given back.
    void quit();

    // The source chosen to follow, or nullptr: what the sequencer's follow mode is given.
    TimeSource* followed() const;
    // The bar of the followed transport's timebase master (beats per bar, beat type), or none.
    std::optional<TimeSignature> masterMeter() const;
    // The followed transport rolls on after its timebase master quit.
    bool masterGone() const;
    // What is followed and led, and whether it is there, for the status line.
    QString state() const;

    QActionGroup* FollowGroup;      // the radio items of whom to follow
    QAction* JackFolgen1;           // "JACK-Transport &folgen"
    QAction* MidiClockEmpfangen1;   // "MIDI-Clock &empfangen"
    QAction* JackFuehren1;          // "JACK-Transport f&ühren"
    QMenu* MidiClockVon1;           // "MIDI-Clock empfangen &von", the system's output ports

signals:
    void followChanged();   // another source chosen, or none

private:
    void follow(QAction* chosen);
    void lead(bool on);
    void listSources();
    void chooseSource(const QString& key);
    void showState();

    ShowStatus showStatus_;
    std::unique_ptr<JackTransportSource> jack_;
    std::unique_ptr<MidiClockSource> clock_;
    QString source_;   // "alsa:client:port" or "jack:client:port"
    double tempo_ = 120;
    Meter meter_;
    QTimer poll_;     // the state, looked at now and then while anything is chosen
    QString shown_;   // the state last told
    int polls_ = 0;
};
