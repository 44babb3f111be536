// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestButtonPicture.h"

#include <QAbstractButton>
#include <QIcon>
#include <QImage>

// The pictures are built into this static library; nothing would pull them in otherwise.
// Registered once, with the first picture. (Outside any namespace: the macro declares the
// resource's initializer where it stands.)
static void initPatternResources() {
    // The static's initializer runs on the first call only; later calls pass straight through.
    [[maybe_unused]] static const bool done = [] {
        Q_INIT_RESOURCE(patterns);
        return true;
    }();
}

namespace {

const char* resourceOf(TestButtonPicture picture) {
    switch (picture) {
    case TestButtonPicture::BassDrum:
        return ":/patterns/pictures/BassDrum.xpm";
    case TestButtonPicture::SnareDrum:
        return ":/patterns/pictures/SnareDrum.xpm";
    case TestButtonPicture::HiHat:
        return ":/patterns/pictures/HiHat.xpm";
    case TestButtonPicture::Block:
        // Block leaves the switch for the return below, which also gives any value outside the
        // enum a valid path.
        break;
    }
    return ":/patterns/pictures/Block.xpm";
}

const QRgb Olive = qRgb(0x80, 0x80, 0x00);

QImage stripOf(TestButtonPicture picture) {
    initPatternResources();
    return QImage(QString::fromLatin1(resourceOf(picture)));
}

QPixmap imageOfStrip(const QImage& strip, int image) {
    // An unreadable strip ends here as a null pixmap, so callers need no check of their own.
    if (strip.isNull() || image < 0 || image > 2) return {};
    // Image 2 is cut from x = 64 to 95. The conversion has to come before the loop, because
    // setPixel can store a transparent colour only in a format with alpha; in an indexed image it
    // would expect a palette index.
    QImage part = strip.copy(image * TestButtonImageSize, 0, TestButtonImageSize, TestButtonImageSize)
                      .convertToFormat(QImage::Format_ARGB32);
    // The mask leaves alpha out of the comparison, so just red, green and blue decide what counts
    // as background.
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            if ((part.pixel(x, y) & 0xffffff) == (Olive & 0xffffff)) part.setPixel(x, y, qRgba(0, 0, 0, 0));
    return QPixmap::fromImage(part);
}

}   // namespace

QPixmap testButtonImage(TestButtonPicture picture, int image) {
    return imageOfStrip(stripOf(picture), image);
}

void setTestButtonPicture(QAbstractButton& button, TestButtonPicture picture) {
    // The strip is read once for its three images.
    const QImage strip = stripOf(picture);
    const QPixmap disabled = imageOfStrip(strip, 1);
    QIcon normal;
    normal.addPixmap(imageOfStrip(strip, 0), QIcon::Normal);
    // Both icons carry the disabled image, so a button disabled while it is held down shows it as
    // well.
    normal.addPixmap(disabled, QIcon::Disabled);
    QIcon pressed;
    pressed.addPixmap(imageOfStrip(strip, 2), QIcon::Normal);
    pressed.addPixmap(disabled, QIcon::Disabled);
    button.setIconSize(QSize(TestButtonImageSize, TestButtonImageSize));
    button.setIcon(normal);
    // The icon is captured by value because it has to outlive this function. The button is also
    // the connection's context, so the connection ends with it and the captured reference is not
    // used afterwards.
    QObject::connect(&button, &QAbstractButton::pressed, &button,
                     [&button, pressed] { button.setIcon(pressed); });
    // Qt emits released also when the mouse is dragged off the held button, so the normal image
    // returns then too.
    QObject::connect(&button, &QAbstractButton::released, &button,
                     [&button, normal] { button.setIcon(normal); });
}
