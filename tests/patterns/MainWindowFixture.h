// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drives the real main window: a TApplication, a recording MIDI device in place of the system's,
// a working folder holding the library files, and a watcher that closes the message boxes the
// window opens and keeps their texts.
#include "platform/RecordingMidiOutput.h"
#include "ui/Application.h"
#include "ui/los.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class MainWindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A library file in the working folder, written from bytes.
    void writeLibrary(const std::string& name, const std::vector<uint8_t>& bytes);
    // The shipped library files, copied into the working folder.
    void copyShippedLibraries();
    // Creates the main window in the working folder (its loaders open bare names).
    TMainForm& openWindow();

    // Note-on messages the recording device has received since the last clear.
    std::vector<uint32_t> sentMessages() const;
    // The texts of the message boxes closed so far, by object name.
    std::vector<std::string> boxTexts(const QString& objectName) const;

    std::filesystem::path folder_;
    platform::RecordingMidiOutput* device_ = nullptr;
    std::unique_ptr<TMainForm> window_;

private:
    void closeMessageBoxes();
    std::filesystem::path previousFolder_;
    QTimer boxWatcher_;
    std::vector<std::pair<QString, std::string>> boxes_;
};

uint32_t noteOn(int channel, int note, int velocity);
// Picks an item the way a user does: open the list, click the entry.
void pickItem(QComboBox* selector, int index);
