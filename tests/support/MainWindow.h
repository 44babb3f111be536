// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real windows, driven as the user drives them: created as the program creates them, in a
// working folder of the test's own that holds the pattern library files the test chose, sounding
// on recording devices in place of the system's, offscreen.
#include "Dialogs.h"
#include "Files.h"
#include "RecordingDevices.h"

// The window's parts that its tests read.
#include "engine/MidiDevice.h"
#include "engine/Rhythm.h"
#include "engine/Transport.h"
#include "ownpatterns/OwnPatterns.h"
#include "ownpatterns/PreferredPatterns.h"
#include "ownpatterns/Prefname.h"
#include "patterns/PatternGrid.h"
#include "platform/devices/MidiOut.h"
#include "ui/About.h"
#include "ui/Application.h"
#include "ui/Program.h"
#include "ui/los.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QComboBox;

namespace testsupport {

class MainWindowTest : public ::testing::Test {
protected:
    // The application, and a new working folder as the current one.
    void SetUp() override;
    // The windows destroyed as the program destroys them, the devices removed, the working
    // folder gone and the earlier current folder back.
    void TearDown() override;

    // ---- before the start -------------------------------------------------------------------
    std::string workingFolder() const { return working_->path; }
    std::string inWorkingFolder(const std::string& name) const { return working_->file(name); }
    // The libraries the build makes from data/.
    void copyShippedLibraries();
    // Small libraries: 3 hi-hat, 6 snare and 2 bass drum patterns.
    void writeSmallLibraries();
    void writeLibrary(const std::string& name, const std::vector<uint8_t>& bytes);
    // `count` recording devices "Device 0", "Device 1", ...; the first `failing` fail to open.
    void installDevices(int count, MMRESULT failure = MMSYSERR_NOERROR, int failing = 0);

    // ---- the start --------------------------------------------------------------------------
    // The windows as the program creates them (the main window shown, About and the name dialog
    // hidden), on `deviceCount` new recording devices or on the devices installed already. The
    // message boxes of the start-up are confirmed and their texts kept.
    void start(int deviceCount = 1);
    void startInstalled();
    // The windows on one recording device ("Device 0") and the system's ports of `api`, the
    // device menu opened once as a click on its title does, so that those ports are offered.
    void startWithSystemPorts(platform::MidiApi api);

    TMainForm* form = nullptr;
    std::vector<platform::RecordingMidiOutput*> devices;
    QStringList startupMessages;
    QStringList startupMessagesOf(const QString& kind) const { return textsOf(startupBoxes_, kind); }

    // ---- what the window shows and the devices received -------------------------------------
    std::vector<int> notesOf(int device) const { return testsupport::notesOf(*devices[std::size_t(device)]); }
    std::vector<int> firstNotesOf(int device, std::size_t n) const;
    std::vector<uint32_t> messagesOf(int device) const;
    QString gridRow(int row) const;   // the symbols of a row of the step grid
    QStringList items() const;        // the own-pattern list
    PreferredPatterns& table() { return form->ownPatterns().PreferredPatterns; }
    static QString textFor(MMRESULT code);   // the status line's text of a result code

    // ---- driving ----------------------------------------------------------------------------
    // Runs a command from the event loop, as the user's click does, so that an error reaches
    // the application's standard error handler; returns when the command has returned and the
    // last modal window it opened has closed.
    void run(const std::function<void()>& command);
    void run(QAction* action);
    void click(QAbstractButton* button);
    // Runs the application's own loop (which ends on the quit message) with `started` begun in
    // it; its exit code, or -1 when it did not end within `limitMs`.
    int runLoop(const std::function<void()>& started, int limitMs = 3000);
    static bool waitFor(const std::function<bool()>& done, int limitMs);

    void addPattern(const QString& name);   // "+" and the name dialog
    void highlight(int item);               // a click on the list's item (from 1)
    void doubleClickAt(QPoint where);       // as the user's double click comes
    void doubleClickItem(int item);

private:
    std::unique_ptr<ScratchFolder> working_;
    QString previousFolder_;
    std::vector<std::pair<QString, QString>> startupBoxes_;
};

// Picks an item the way a user does: open the list, click the entry.
void pickItem(QComboBox* selector, int index);

// Shortcuts answer only in the active window; a dialog that just closed may hold that place
// for a moment.
void activate(TMainForm* form);

}   // namespace testsupport
