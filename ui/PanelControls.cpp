// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PanelControls.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>

NameSelector::NameSelector(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Queued: the line edit places its cursor (at the end) after the change is announced.
    connect(this, &QComboBox::currentIndexChanged, this, &NameSelector::showStart, Qt::QueuedConnection);
    connect(this, &QComboBox::editTextChanged, this, &NameSelector::updateToolTip);
}

void NameSelector::showPopup() {
    // The list, not the box, grows to the longest name, with room for its scroll bar.
    const int names = view()->sizeHintForColumn(0);
    const int scrollBar = count() > maxVisibleItems() ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    view()->setMinimumWidth(qMax(width(), names + scrollBar + 2 * view()->frameWidth()));
    QComboBox::showPopup();
}

// The box holds the focus for its line edit and hands these events on to it.
void NameSelector::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);   // selects all on Tab, with the cursor at the end
    showStart();
}

void NameSelector::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    showStart();
}

void NameSelector::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    updateToolTip();
}

void NameSelector::showStart() {
    QLineEdit* edit = lineEdit();
    if (edit == nullptr) {
        return;
    }
    if (edit->hasFocus() && edit->hasSelectedText() && edit->selectedText() == edit->text()) {
        // Still all selected, so typing replaces the name, but seen from its start.
        edit->setSelection(edit->text().size(), -edit->text().size());
    } else {
        edit->setCursorPosition(0);
    }
}

void NameSelector::updateToolTip() {
    QLineEdit* edit = lineEdit();
    if (edit == nullptr) {
        return;
    }
    const QString name = edit->text();
    const bool cut = edit->fontMetrics().horizontalAdvance(name) > edit->contentsRect().width() - 4;
    setToolTip(cut ? name : QString());
}

VolumeBar::VolumeBar(QWidget* parent) : QScrollBar(parent) {}

void VolumeBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    // Drawn here, not by the style: some styles mark focus only after a key press.
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}
