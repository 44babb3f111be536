// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures of the instrument panels' test buttons: each a strip of three 32 x 32 images
// (normal, disabled and pressed) in 16 colours on an olive background that is drawn transparent.
#include <QPixmap>

class QAbstractButton;

enum class TestButtonPicture { BassDrum, SnareDrum, HiHat, Block };

constexpr int TestButtonImageSize = 32;

// One of the three images, the olive background made transparent: 0 normal, 1 disabled (empty),
// 2 pressed. A null pixmap when the picture cannot be read.
QPixmap testButtonImage(TestButtonPicture picture, int image);

// Shows the normal image, the disabled one while the button is disabled and the pressed one
// while it is held down.
void setTestButtonPicture(QAbstractButton& button, TestButtonPicture picture);
