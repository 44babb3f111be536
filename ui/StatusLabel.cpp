// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StatusLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include <utility>

// Keeps the full text in the label and draws only what fits. Both forms of showText and each
// resize check the tooltip again; a text given as a function is made anew on a language change,
// while a plain text drops that function.
void StatusLabel::showText(const QString& text) {
    make_ = nullptr;
    setText(text);
    updateToolTip();
}

void StatusLabel::showText(std::function<QString()> make) {
    make_ = std::move(make);
    setText(make_());
    updateToolTip();
}

void StatusLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && make_) {
        setText(make_());
        updateToolTip();
    }
}

void StatusLabel::updateToolTip() {
    const bool cut = fontMetrics().horizontalAdvance(text()) > contentsRect().width();
    setToolTip(cut ? text() : QString());
}

// QLabel's own painting is not called, as it would draw the uncut text.
void StatusLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

void StatusLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateToolTip();
}
