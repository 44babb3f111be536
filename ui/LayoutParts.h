// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pieces the main window's layout is built of: controls under their stored names and
// places, and the colours of the stored look.
#include <QColor>
#include <QString>
#include <QWidget>

class QComboBox;
class QFrame;
class QLabel;
class QSpinBox;

namespace layout {

void setTextColor(QWidget* widget, const QColor& color);
void setBackground(QWidget* widget, const QColor& color);

template <typename W>
W* make(QWidget* parent, const QString& name, int left, int top, int width, int height) {
    auto* widget = new W(parent);
    widget->setObjectName(name);
    widget->setGeometry(left, top, width, height);
    return widget;
}
template <typename W>
W* make(QWidget* parent, const char* name, int left, int top, int width, int height) {
    return make<W>(parent, QString::fromLatin1(name), left, top, width, height);
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top);
// A name selector of the stored height, showing the layout's text until it is filled.
QComboBox* makeCombo(QWidget* parent, const QString& name, int left, int top, int width,
                     const QString& placeholder);
// A spin control that steps by one and takes no typing.
QSpinBox* makeSpin(QWidget* parent, const char* name, int left, int top, int minimum, int maximum, int value,
                   const QString& hint);

}   // namespace layout
