// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Program.h"

#include "engine/MidiDevice.h"
#include "ownpatterns/Prefname.h"
#include "platform/devices/MidiOut.h"
#include "ui/About.h"
#include "ui/Application.h"
#include "ui/Language.h"
#include "ui/los.h"

#include <unistd.h>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// While the application object is made: the framework ends the program when no window system
// answers (no display, an unreachable one, a missing plugin), after warnings of its own. Then
// the user gets one line and exit code 1 instead; otherwise the held warnings are passed on.
class WindowSystemCheck {
public:
    WindowSystemCheck() { previous_ = qInstallMessageHandler(&WindowSystemCheck::handle); }
    ~WindowSystemCheck() {
        qInstallMessageHandler(previous_);
        for (const Held& m : held_) {
            qt_message_output(m.type, QMessageLogContext(), m.text);
        }
        held_.clear();
    }

private:
    struct Held {
        QtMsgType type;
        QString text;
    };
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtFatalMsg) {
            held_.push_back({type, text});
            return;
        }
        static const char line[] =
            "BeatLoom braucht eine grafische Sitzung (X11 oder Wayland), es wurde keine gefunden.\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
        std::_Exit(1);
    }
    static inline QtMessageHandler previous_ = nullptr;
    static inline std::vector<Held> held_;
};

}   // namespace

void CreateWindows() {
    auto* main = new TMainForm();   // assigns MainForm, runs FormCreate
    main->show();
    Form1 = new TForm1();
    Form2 = new TForm2();   // the own-pattern name dialog, hidden until an add
}

void DestroyWindows() {
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
    if (MainForm != nullptr) {
        if (MainForm->Devices) {
            MainForm->Devices->CloseAll();
        }
        delete MainForm;   // clears MainForm
    }
    platform::closeAllMidiOutputPorts();
}

int RunBeatLoom(int argc, char** argv) {
    std::optional<WindowSystemCheck> check(std::in_place);
    TApplication app(argc, argv);
    check.reset();
    // The framework's own dialogs (files, questions) speak the window's language.
    applyLanguage(storedLanguage());
    CreateWindows();
    const int exitCode = app.exec();
    DestroyWindows();
    platform::endMidiOutput();   // before the static objects go
    return exitCode;
}
