// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a picture of the real main window, as the program starts it offscreen, to the PNG file
// named by its argument: the screenshot of the README and the AppStream metainfo.
// scripts/make-screenshot.sh runs it in the folder of the built pattern libraries.
#include "ui/Application.h"
#include "ui/Program.h"
#include "ui/los.h"

#include <QPixmap>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <picture.png>\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    CreateWindows();
    bool written = false;
    // Once start-up has settled (the synthesizer's SoundFont loads in the background).
    QTimer::singleShot(2000, [&] {
        written = MainForm->grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
        app.quit();
    });
    app.exec();
    DestroyWindows();
    if (!written) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
