// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures of the own-pattern area: the list's leaf and the three buttons, each with an image
// for the enabled and one for the disabled state.
#include <QIcon>

enum class OwnPatternButton { Add, Update, Delete };

QIcon ownPatternButtonIcon(OwnPatternButton button);
QIcon patternLeafIcon();
// A style sheet that draws the dotted tree line from every item to the root.
QString patternTreeLineStyle();
