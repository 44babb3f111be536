// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real windows, created as the program creates them, in a folder with small pattern
// library files of our own, sounding on recording devices.
#include "engine/MidiDevice.h"
#include "engine/Rhythm.h"
#include "engine/Transport.h"
#include "platform/RecordingMidiOutput.h"
#include "timerlib/tickwell.h"
#include "ui/About.h"
#include "ui/Application.h"
#include "ui/PlatformText.h"
#include "ui/Program.h"
#include "ownpatterns/Prefname.h"
#include "patterns/PatternGrid.h"
#include "ui/los.h"
#include "tests/platform/PrivateUserFolders.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Answers every modal window that opens while it lives: a message box is confirmed (its text
// kept), any other dialog is cancelled, unless `onDialog` handles it and returns true.
// `onModal` sees every modal window first.
class ModalAnswerer {
public:
    std::function<void(QWidget*)> onModal;
    std::function<bool(QDialog*)> onDialog;
    // Answers a message box itself when it returns true; else the box is closed with Ok.
    std::function<bool(QMessageBox*)> onMessage;
    QStringList messages;
    QStringList dialogs;

    ModalAnswerer() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }

private:
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        if (onModal) {
            onModal(modal);
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (box == answered_) {
                return;   // being answered
            }
            messages << box->text();
            if (onMessage && onMessage(box)) {
                answered_ = box;
                return;
            }
            box->done(QMessageBox::Ok);
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            if (dialog != seen_) {
                seen_ = dialog;
                dialogs << dialog->objectName();
            }
            if (!onDialog || !onDialog(dialog)) {
                dialog->reject();
                seen_ = nullptr;
            }
        }
    }

    QTimer timer_;
    QDialog* seen_ = nullptr;
    QPointer<QMessageBox> answered_;
};

class MainFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (TApplication::instance() == nullptr) {
            // Offscreen also when ctest is run by hand, without the test command's environment.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
                qputenv("QT_QPA_PLATFORM", "offscreen");
            }
            testsupport::usePrivateUserFolders();
            static int argc = 1;
            static char name[] = "ui_tests";
            static char* argv[] = {name, nullptr};
            new TApplication(argc, argv);
        }
    }

    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        previous_ = QDir::currentPath();
        QDir::setCurrent(folder_.path());
        writeLibrary("HiHat.Pat", {0x0001, 0x0003, 0x0007});
        writeLibrary("Snare.Pat", {0x0100, 0x0200, 0x0300, 0x0400, 0x0500, 0x0600});
        writeLibrary("BassDrum.Pat", {0x8001, 0x8002});
        SETACTIVE(0);
    }

    void TearDown() override {
        DestroyWindows();
        QDir::setCurrent(previous_);
    }

    static void writeLibrary(const std::string& name, const std::vector<uint16_t>& masks) {
        std::ofstream file(name, std::ios::binary | std::ios::trunc);
        for (uint16_t mask : masks) {
            const char bytes[2] = {static_cast<char>(mask & 0xFF), static_cast<char>(mask >> 8)};
            file.write(bytes, 2);
        }
    }

    // Installs `count` recording devices named "Device 0", "Device 1", ...; the first
    // `failing` of them fail to open.
    void installDevices(int count, MMRESULT failingResult = MMSYSERR_NOERROR, int failing = 0) {
        std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
        devices_.clear();
        for (int i = 0; i < count; ++i) {
            auto port = std::make_unique<platform::RecordingMidiOutput>(
                "Device " + std::to_string(i), i < failing ? failingResult : MMRESULT{MMSYSERR_NOERROR});
            devices_.push_back(port.get());
            ports.push_back(std::move(port));
        }
        platform::installMidiOutputPorts(std::move(ports));
    }

    // Creates the windows as the program does, answering any message box of the start-up.
    void start(int deviceCount = 1) {
        installDevices(deviceCount);
        startInstalled();
    }

    void startInstalled() {
        ModalAnswerer answerer;
        CreateWindows();
        startupMessages_ = answerer.messages;
        ASSERT_NE(MainForm, nullptr);
        form_ = MainForm;
    }

    // Note numbers of the note-ons device `i` received, in order.
    std::vector<int> notesOf(int i) const {
        std::vector<int> notes;
        for (const platform::RecordedMessage& m : devices_[static_cast<size_t>(i)]->messages()) {
            if ((m.message & 0xF0) == 0x90) {
                notes.push_back(static_cast<int>((m.message >> 8) & 0xFF));
            }
        }
        return notes;
    }

    std::vector<int> firstNotesOf(int i, size_t n) const {
        std::vector<int> notes = notesOf(i);
        notes.resize(std::min(n, notes.size()));
        return notes;
    }

    QString gridRow(int row) const;

    static QString textFor(MMRESULT code) { return PlatformText(MidiResultText(code)); }

    TMainForm* form_ = nullptr;
    std::vector<platform::RecordingMidiOutput*> devices_;
    QStringList startupMessages_;

private:
    QTemporaryDir folder_;
    QString previous_;
};
