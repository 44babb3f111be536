// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowPictures.h"

// The pictures are built into this static library; nothing would pull them in otherwise.
// Registered once, with the first picture. (Outside any namespace: the macro declares the
// resource's initializer where it stands.)
static void initResources() {
    [[maybe_unused]] static const bool done = [] {
        Q_INIT_RESOURCE(ui);
        return true;
    }();
}

namespace {

QIcon picture(const char* name) {
    initResources();
    return QIcon(QStringLiteral(":/ui/icons/%1.svg").arg(QLatin1String(name)));
}

}   // namespace

QIcon programIcon() { return picture("beatloom"); }

QIcon transportIcon(TransportPicture which) {
    switch (which) {
    case TransportPicture::Rewind:
        return picture("rewind");
    case TransportPicture::Play:
        return picture("play");
    case TransportPicture::Pause:
        break;
    }
    return picture("pause");
}
