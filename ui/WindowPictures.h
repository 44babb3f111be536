// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures of the main window: the program's icon and the transport buttons.
#include <QIcon>

enum class TransportPicture { Rewind, Play, Pause };

QIcon programIcon();
QIcon transportIcon(TransportPicture picture);
