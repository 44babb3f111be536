// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Undo and redo of the user's edits in the main window. A step holds the window's editable state
// as it was before and after the edit; undoing puts the fields the edit changed back as they were
// before, redoing as they were after. The window
// says how to take and apply a state (losUndo.cpp); this keeps the last state it knows, so an
// edit, reported after its control has moved, still has its state from before.
#include "engine/Meter.h"
#include "ownpatterns/TPreferred.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QUndoStack;

// What an edit changed, named in the menu's captions.
enum class EditKind {
    Grid,
    Pattern,
    Instrument,
    Velocity,
    Tempo,
    Channel,
    Click,
    Intro,
    Groove,
    Meter,
    OwnPatternAdd,
    OwnPatternUpdate,
    OwnPatternDelete,
    OwnPatternRecall,
};
QString editCaption(EditKind kind);

// Everything the user edits in the main window, rows in the grid's order (hi-hat, snare, bass
// drum, accompaniment 1 and 2) and panels left to right.
struct TEditState {
    std::array<uint16_t, 5> masks{};
    std::array<int16_t, 5> notes{};
    std::array<int16_t, 5> velocities{};
    uint16_t tempo = 0;
    double stepInterval = 0;   // kept apart: a recalled own pattern may set Tempo alone
    int16_t channel = 0;
    TMeter meter;
    std::array<int, 3> patternSelections{};      // hi-hat, snare, bass drum
    std::array<int, 5> instrumentSelections{};   // the panels
    std::array<int, 5> volumePositions{};        // the panels
    int tempoControl = 0;
    int channelControl = 0;
    bool click = false;
    bool intro = false;
    int swingPercent = 0;
    bool swingSixteenths = false;
    bool accentOne = false;
    std::vector<TPreferred> ownPatterns;
    int ownPatternHighlight = 0;   // 1..; 0 none. Where the list stands, no edit of its own

    // Equal but for the list's highlight.
    bool sameEdits(const TEditState& other) const;
    // This state with each field a step changed (differing between `from` and `to`) as in `to`:
    // undoing a step leaves what the program changed since (the trainer's tempo) alone.
    TEditState withStep(const TEditState& from, const TEditState& to) const;
};

class TUndoHistory {
public:
    static constexpr int Limit = 100;

    TUndoHistory(std::function<TEditState()> capture, std::function<void(const TEditState&)> apply);
    ~TUndoHistory();

    QUndoStack& stack() { return *stack_; }

    // An edit of the user has happened: a step from the last known state to the state now,
    // when they differ. Steps of tempo, channel or velocity in a row (the same `slot`, as the
    // same panel's velocity) are one step, until endRun.
    void record(EditKind kind, int slot = 0);
    // The program changed the state by itself: no step, the state now is the known one.
    void resync();
    // A user's edit is open (TUndoableEdit) or a change of the program's is being made.
    bool editing() const { return depth_ > 0; }
    // The next tempo, channel or velocity edit starts a step of its own.
    void endRun() { ++run_; }
    // No steps left (a new own-pattern file).
    void clear();

    // Undo and redo: the fields the step changed from `from` go back to `to`; while they do,
    // nothing records.
    void applyStep(const TEditState& from, const TEditState& to);

private:
    friend class TUndoableEdit;
    friend class TProgramEdit;
    std::function<TEditState()> capture_;
    std::function<void(const TEditState&)> apply_;
    std::unique_ptr<QUndoStack> stack_;
    TEditState known_;
    int depth_ = 0;
    bool applying_ = false;
    int run_ = 0;
};

// An edit made of others (recalling an own pattern sets the tempo control): what happens inside
// records nothing; its end records one step of `kind`.
class TUndoableEdit {
public:
    TUndoableEdit(TUndoHistory& history, EditKind kind) : history_(history), kind_(kind) {
        ++history_.depth_;
    }
    ~TUndoableEdit();
    TUndoableEdit(const TUndoableEdit&) = delete;
    TUndoableEdit& operator=(const TUndoableEdit&) = delete;

private:
    TUndoHistory& history_;
    EditKind kind_;
};

// A change the program makes by itself: no step, and the state after it is the known one. Made
// while a user's edit stays open (the name dialog of "Pattern hinzufügen" while the trainer
// plays on), it becomes part of the state that edit started from: the edit's step holds only
// what the user changed, and undoing it leaves the program's change. The history may be null
// (before it exists).
class TProgramEdit {
public:
    explicit TProgramEdit(TUndoHistory* history);
    ~TProgramEdit();
    TProgramEdit(const TProgramEdit&) = delete;
    TProgramEdit& operator=(const TProgramEdit&) = delete;

private:
    TUndoHistory* history_;
    std::optional<TEditState> before_;   // taken only inside an open edit
};
