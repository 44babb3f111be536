// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The step grid: 16 steps by 5 rows. It raises gridClick() where the user means to toggle the
// current cell: a mouse release after a press on a cell (the pressed cell, however far the
// mouse was dragged), or a navigation key that moves the current cell to another cell. The
// second press of a double-click, range selections (Shift) and hidden rows raise nothing, and
// neither do the steps past the bar's length: they are drawn greyed, their symbols kept.
#include <QBrush>
#include <QPersistentModelIndex>
#include <QTableWidget>

#include <cstdint>

class PatternGrid : public QTableWidget {
    Q_OBJECT

public:
    static constexpr int Steps = 16;
    static constexpr int Rows = 5;

    explicit PatternGrid(QWidget* parent = nullptr);

    // The row's symbol on the set steps of bits 0..15 of `mask`, " " elsewhere. Hidden rows
    // keep their texts, so they come back as drawn.
    void fillRow(uint32_t mask, int row);
    QString cellText(int row, int column) const;

    // The symbol of a set step: "x", "0", "/", "^", "^"; 0 for a row outside the grid.
    static QChar symbolOf(int row);

    // The bar plays the first `steps` columns (2..16, as the meter's steps); the columns after
    // are greyed and take no click or key. 16 at the start.
    void setPlayingSteps(int steps);
    int playingSteps() const { return playingSteps_; }
    bool isPlayingColumn(int column) const { return column >= 0 && column < playingSteps_; }

    // One column drawn on a background of its own behind the symbols (the playhead); -1: none.
    // Only the two columns concerned are painted again, the cells stay as they are.
    void setMarkedColumn(int column, const QColor& background);
    int markedColumn() const { return markedColumn_; }
    const QBrush& markBrush() const { return markBrush_; }

signals:
    void gridClick();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool reachable(const QModelIndex& index) const;
    void keepPressedCellCurrent();

    QPersistentModelIndex pressed_;   // the cell a left press is holding, until its release
    QPersistentModelIndex lastPressed_;
    bool swallowRelease_ = false;   // the release that ends a double-click
    int markedColumn_ = -1;
    int playingSteps_ = Steps;
    QBrush markBrush_;
};

// The step mask with bit `column` flipped.
constexpr uint16_t toggledStep(uint16_t mask, int column) {
    return static_cast<uint16_t>(mask ^ (1u << column));
}
