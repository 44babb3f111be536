// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's selectors and volume bars, as they read at first look with a font that
// fontconfig substitutes for the stored one.
#include <QComboBox>
#include <QScrollBar>

// A selector of the stored size whose drop-down list is as wide as its longest name. It always
// shows the start of its name, also when the Tab key passes through it, and the whole name in
// its tooltip when the box cuts it.
class NameSelector : public QComboBox {
    Q_OBJECT

public:
    explicit NameSelector(QWidget* parent = nullptr);
    void showPopup() override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showStart();
    void updateToolTip();
};

// A volume bar that shows a focus mark while it has the keyboard focus.
class VolumeBar : public QScrollBar {
    Q_OBJECT

public:
    explicit VolumeBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
