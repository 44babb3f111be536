// SPDX-License-Identifier: GPL-3.0-or-later
#include "PatternGrid.h"

#include "engine/Meter.h"
#include "look/StoredLook.h"

#include <algorithm>

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// A cell of a step the bar plays takes the current cell and clicks; one past the bar is greyed.
void setPlaying(QTableWidgetItem* cell, bool playing) {
    cell->setFlags(playing ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
}

// A cell showing an empty step.
QTableWidgetItem* makeCell(bool playing = true) {
    auto* cell = new QTableWidgetItem(QStringLiteral(" "));
    cell->setTextAlignment(Qt::AlignCenter);
    setPlaying(cell, playing);
    return cell;
}

// Grid lines 3 pixels wide: each cell keeps its right and bottom edge for the lines, which the
// view's own 1-pixel grid cannot draw. The marked column's cells are drawn on its background,
// as on a background of their own.
class StepCellDelegate : public QStyledItemDelegate {
public:
    explicit StepCellDelegate(PatternGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    static constexpr int LineWidth = 3;

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == grid_->markedColumn())
            option->backgroundBrush = grid_->markBrush();
        else if (!grid_->isPlayingColumn(index.column()))
            option->backgroundBrush = QBrush(StoredLook::Silver);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell(option);
        cell.rect = option.rect.adjusted(0, 0, -LineWidth, -LineWidth);
        QStyledItemDelegate::paint(painter, cell, index);
        const QColor& line = StoredLook::Silver;
        const QRect& whole = option.rect;
        painter->fillRect(QRect(cell.rect.right() + 1, whole.top(), LineWidth, whole.height()), line);
        painter->fillRect(QRect(whole.left(), cell.rect.bottom() + 1, whole.width(), LineWidth), line);
    }

private:
    PatternGrid* grid_;
};

bool isNavigationKey(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

}   // namespace

PatternGrid::PatternGrid(QWidget* parent) : QTableWidget(Rows, Steps, parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(false);   // Tab leaves the grid for the next control
    setAutoScroll(false);
    setDragEnabled(false);
    setShowGrid(false);
    QPalette cells = palette();
    cells.setColor(QPalette::Base, StoredLook::White);
    setPalette(cells);
    setItemDelegate(new StepCellDelegate(this));
    for (int row = 0; row < Rows; ++row)
        for (int column = 0; column < Steps; ++column) setItem(row, column, makeCell());
}

QChar PatternGrid::symbolOf(int row) {
    static constexpr char Symbols[Rows] = {'x', '0', '/', '^', '^'};
    return row >= 0 && row < Rows ? QChar(QLatin1Char(Symbols[row])) : QChar();
}

void PatternGrid::fillRow(uint32_t mask, int row) {
    const QChar symbol = symbolOf(row);
    if (symbol.isNull() || row >= rowCount()) return;
    for (int column = 0; column < Steps; ++column) {
        QTableWidgetItem* cell = item(row, column);
        if (!cell) {
            cell = makeCell(isPlayingColumn(column));
            setItem(row, column, cell);
        }
        cell->setText((mask >> column) & 1u ? QString(symbol) : QStringLiteral(" "));
    }
}

void PatternGrid::setPlayingSteps(int steps) {
    steps = std::clamp(steps, MinBarSteps, MaxBarSteps);
    if (steps == playingSteps_) return;
    playingSteps_ = steps;
    for (int row = 0; row < rowCount(); ++row)
        for (int column = 0; column < Steps; ++column)
            if (QTableWidgetItem* cell = item(row, column)) setPlaying(cell, isPlayingColumn(column));
    // The current cell stays in the bar, so that a key moves from a step that plays.
    if (currentColumn() >= playingSteps_)
        selectionModel()->setCurrentIndex(model()->index(std::max(currentRow(), 0), playingSteps_ - 1),
                                          QItemSelectionModel::NoUpdate);
    viewport()->update();
}

void PatternGrid::setMarkedColumn(int column, const QColor& background) {
    if (column == markedColumn_ && (column < 0 || markBrush_.color() == background)) return;
    QRegion changed;
    for (int c : {markedColumn_, column}) {
        if (c >= 0) changed += QRect(columnViewportPosition(c), 0, columnWidth(c), viewport()->height());
    }
    markedColumn_ = column;
    markBrush_ = column >= 0 ? QBrush(background) : QBrush();
    viewport()->update(changed);
}

QString PatternGrid::cellText(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

bool PatternGrid::reachable(const QModelIndex& index) const {
    return index.isValid() && index.row() < Rows && isPlayingColumn(index.column()) &&
           !isRowHidden(index.row()) && !isColumnHidden(index.column());
}

// Dragging moves Qt's current cell along; the click belongs to the pressed one.
void PatternGrid::keepPressedCellCurrent() {
    if (pressed_.isValid() && currentIndex() != QModelIndex(pressed_))
        selectionModel()->setCurrentIndex(pressed_, QItemSelectionModel::NoUpdate);
}

void PatternGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    QTableWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    swallowRelease_ = false;
    const bool extendsRange = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    pressed_ = !extendsRange && reachable(index) ? QPersistentModelIndex(index) : QPersistentModelIndex();
    lastPressed_ = pressed_;
}

void PatternGrid::mouseMoveEvent(QMouseEvent* event) {
    QTableWidget::mouseMoveEvent(event);
    keepPressedCellCurrent();
}

void PatternGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    keepPressedCellCurrent();
    const bool click = pressed_.isValid() && !swallowRelease_;
    pressed_ = QPersistentModelIndex();
    swallowRelease_ = false;
    if (click) emit gridClick();
}

void PatternGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && lastPressed_.isValid() && index == QModelIndex(lastPressed_)) {
        // The first click of the pair has toggled the cell already.
        QTableWidget::mouseDoubleClickEvent(event);
        pressed_ = lastPressed_;
        swallowRelease_ = true;
        return;
    }
    // On another cell the second press counts as a press of its own.
    mousePressEvent(event);
}

// The grid's navigation keys are its own, also where the window has a shortcut on one (Home).
bool PatternGrid::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && isNavigationKey(key->key())) {
            key->accept();
            return true;
        }
    }
    return QTableWidget::event(event);
}

void PatternGrid::keyPressEvent(QKeyEvent* event) {
    const QModelIndex before = currentIndex();
    QTableWidget::keyPressEvent(event);
    if (!isNavigationKey(event->key()) || (event->modifiers() & Qt::ShiftModifier)) return;
    const QModelIndex after = currentIndex();
    if (after != before && reachable(after)) emit gridClick();
}
