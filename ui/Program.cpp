#include "ui/Program.h"

#include "engine/MidiDevice.h"
#include "ownpatterns/Prefname.h"
#include "platform/MidiOutputPort.h"
#include "ui/About.h"
#include "ui/Application.h"
#include "ui/los.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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
    TApplication app(argc, argv);
    // The window speaks German, so the framework's own dialogs (files, questions) do too.
    QTranslator frameworkTexts;
    if (frameworkTexts.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&frameworkTexts);
    CreateWindows();
    const int exitCode = app.exec();
    DestroyWindows();
    return exitCode;
}
