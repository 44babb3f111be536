// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the own-pattern operations need of the main window: its list control, the selectors, the
// grid, the tempo control and the name dialog. The window implements it; tests use a fake.
#include "engine/Meter.h"

#include <cstdint>
#include <optional>
#include <string>

class OwnPatternWindow {
public:
    // Rows in the rhythm's order; the pattern selectors exist for the first three only.
    enum class Row { HiHat, Snare, BassDrum, Accomp1, Accomp2 };

    virtual ~OwnPatternWindow() = default;

    // The name dialog; nothing when it was cancelled. UTF-8.
    virtual std::optional<std::string> askPatternName() = 0;
    virtual void showMessage(const std::string& textUtf8) = 0;

    // The list, items numbered 1..n from the top.
    virtual void appendListItem(const std::string& textUtf8) = 0;
    virtual int listItemCount() const = 0;
    virtual void deleteListItem(int item) = 0;
    // The highlighted item; else the one in the top visible row, which becomes highlighted;
    // 0 when the list is empty.
    virtual int selectedListItem() = 0;
    virtual void setEditButtonsEnabled(bool enabled) = 0;   // update and delete

    // Selected entry of a selector, -1 for none.
    virtual int patternSelection(Row row) const = 0;
    virtual int instrumentSelection(Row row) const = 0;
    // Positions an instrument selector without running its change handler.
    virtual void selectInstrument(Row row, int index) = 0;
    // The MIDI note of an instrument table entry; nothing outside the table.
    virtual std::optional<std::int16_t> instrumentNote(int index) const = 0;

    virtual void fillPatternGrid(std::uint16_t mask, int row) = 0;
    // Sets the tempo control, which keeps 45..180 and runs its handler only on a change.
    virtual void setTempoControl(int value) = 0;
    // A recalled pattern's meter, already in the rhythm: the meter menu and the grid's playing
    // steps show it (PatternGrid::setPlayingSteps).
    virtual void showMeter(const Meter&) {}
};
