// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status line's label: one line, as wide as its stored layout. A text wider than that is
// kept whole as the label's text, drawn cut with an ellipsis, and shown whole in its tooltip.
#include <QLabel>

#include <functional>

class StatusLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    void showText(const QString& text);
    // A text in the window's language: made again when the language changes.
    void showText(std::function<QString()> make);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();
    std::function<QString()> make_;
};
