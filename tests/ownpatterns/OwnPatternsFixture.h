// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The own-pattern operations against a fake window, and with a scratch folder for their files:
// the fixtures of the list's tests and of its companion's.
#include "ownpatterns/OwnPatterns.h"
#include "ownpatterns/PreferredCompanion.h"

#include "engine/Rhythm.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The window as the operations see it: a list with a highlight, selectors, and a tempo control
// that keeps what it was asked to show. The real control's range and handler are the window's,
// tested with it; here its handler only marks the rhythm, so that what the operation does after
// the control shows.
class FakeWindow : public OwnPatternWindow {
public:
    explicit FakeWindow(TRhythm& rhythm) : rhythm_(rhythm) {}

    std::optional<std::string> nextName;   // nothing: the dialog is cancelled
    std::vector<std::string> messages;
    std::vector<std::string> items;
    int highlighted = 0;   // 0: none
    int topRow = 1;
    bool editButtons = false;
    int patternSelections[3] = {1, 4, 0};
    int instrumentSelections[5] = {5, 1, 0, 21, 21};
    std::vector<std::pair<int, std::uint16_t>> gridFills;
    std::vector<int> tempoControl;   // every value the control was asked to show
    std::vector<Row> selectorOrder;

    std::optional<std::string> askPatternName() override { return nextName; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void appendListItem(const std::string& text) override { items.push_back(text); }
    int listItemCount() const override { return int(items.size()); }
    void deleteListItem(int item) override {
        items.erase(items.begin() + (item - 1));
        if (highlighted > int(items.size())) highlighted = 0;
    }
    int selectedListItem() override {
        if (items.empty()) return 0;
        if (highlighted == 0) highlighted = std::min(topRow, int(items.size()));
        return highlighted;
    }
    void setEditButtonsEnabled(bool enabled) override { editButtons = enabled; }
    int patternSelection(Row row) const override { return patternSelections[int(row)]; }
    int instrumentSelection(Row row) const override { return instrumentSelections[int(row)]; }
    void selectInstrument(Row row, int index) override {
        instrumentSelections[int(row)] = index;
        selectorOrder.push_back(row);
    }
    std::optional<std::int16_t> instrumentNote(int index) const override {
        if (index < 0 || index > 21) return std::nullopt;
        return std::int16_t(100 + index);
    }
    void fillPatternGrid(std::uint16_t mask, int row) override { gridFills.emplace_back(row, mask); }
    std::vector<Meter> meters;   // every meter the window was asked to show
    void showMeter(const Meter& meter) override { meters.push_back(meter); }
    void setTempoControl(int value) override {
        tempoControl.push_back(value);
        rhythm_.Tempo = 1;
        rhythm_.StepInterval = HandlerInterval;
    }
    static constexpr double HandlerInterval = 99.5;

private:
    TRhythm& rhythm_;
};

class OwnPatternsTest : public ::testing::Test {
protected:
    TRhythm rhythm;
    FakeWindow window{rhythm};
    bool saved = true;
    OwnPatterns own{window, rhythm, saved};

    void add(const std::string& name) {
        window.nextName = name;
        own.add();
    }
    std::vector<std::string> tableNames() const {
        std::vector<std::string> names;
        for (int slot = 1; own.PreferredPatterns[slot]; ++slot)
            names.push_back(own.PreferredPatterns[slot]->Name);
        return names;
    }
};


constexpr Meter SixEight{12, 8, false};

class OwnPatternMeterTest : public OwnPatternsTest {
protected:
    testsupport::ScratchFolder folder;
    const std::string path = folder.file("list.prf");

    // "Sechs" in 6/8, then "Vier" in 4/4, saved.
    void saveTwo() {
        rhythm.SetMeter(SixEight);
        add("Sechs");
        rhythm.SetMeter({});
        add("Vier");
        own.save(path);
    }
    std::vector<Meter> tableMeters() const {
        std::vector<Meter> meters;
        for (int slot = 1; own.PreferredPatterns[slot]; ++slot)
            meters.push_back(own.PreferredPatterns[slot]->Meter);
        return meters;
    }
};
