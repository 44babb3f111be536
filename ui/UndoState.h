// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Undo and redo of the user's edits in the main window. A step holds the window's editable state
// as it was before and after the edit; undoing puts the fields the edit changed back as they were
// before, redoing as they were after. The window
// says how to take and apply a state (losUndo.cpp); this keeps the last state it knows, so an
// edit, reported after its control has moved, still has its state from before.
#include "engine/EditState.h"
#include "engine/Song.h"
#include "ownpatterns/TPreferred.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QUndoStack;

QString editCaption(EditKind kind);

// Everything the user edits in the main window: the fields of engine/EditState.h, the own
// patterns' list and their song.
struct EditState : EditFields {
    std::vector<TPreferred> ownPatterns;
    ::Song song;
    int ownPatternHighlight = 0;   // 1..; 0 none. Where the list stands, no edit of its own

    // Equal but for the list's highlight.
    bool sameEdits(const EditState& other) const;
    // As EditFields::withStep, with the list's highlight as in `to`.
    EditState withStep(const EditState& from, const EditState& to) const;
};

class UndoHistory {
public:
    static constexpr int Limit = 100;

    UndoHistory(std::function<EditState()> capture, std::function<void(const EditState&)> apply);
    ~UndoHistory();

    QUndoStack& stack() { return *stack_; }

    // An edit of the user has happened: a step from the last known state to the state now,
    // when they differ. Steps of tempo, channel or velocity in a row (the same `slot`, as the
    // same panel's velocity) are one step, until endRun.
    void record(EditKind kind, int slot = 0);
    // The program changed the state by itself: no step, the state now is the known one.
    void resync();
    // A user's edit is open (UndoableEdit) or a change of the program's is being made.
    bool editing() const { return depth_ > 0; }
    // The next tempo, channel or velocity edit starts a step of its own.
    void endRun() { ++run_; }
    // No steps left (a new own-pattern file).
    void clear();

    // Undo and redo: the fields the step changed from `from` go back to `to`; while they do,
    // nothing records.
    void applyStep(const EditState& from, const EditState& to);

private:
    friend class UndoableEdit;
    friend class ProgramEdit;
    std::function<EditState()> capture_;
    std::function<void(const EditState&)> apply_;
    std::unique_ptr<QUndoStack> stack_;
    EditState known_;
    int depth_ = 0;
    bool applying_ = false;
    int run_ = 0;
};

// An edit made of others (recalling an own pattern sets the tempo control): what happens inside
// records nothing; its end records one step of `kind`.
class UndoableEdit {
public:
    UndoableEdit(UndoHistory& history, EditKind kind) : history_(history), kind_(kind) { ++history_.depth_; }
    ~UndoableEdit();
    UndoableEdit(const UndoableEdit&) = delete;
    UndoableEdit& operator=(const UndoableEdit&) = delete;

private:
    UndoHistory& history_;
    EditKind kind_;
};

// A change the program makes by itself: no step, and the state after it is the known one. Made
// while a user's edit stays open (the name dialog of "Pattern hinzufügen" while the trainer
// plays on), it becomes part of the state that edit started from: the edit's step holds only
// what the user changed, and undoing it leaves the program's change. The history may be null
// (before it exists).
class ProgramEdit {
public:
    explicit ProgramEdit(UndoHistory* history);
    ~ProgramEdit();
    ProgramEdit(const ProgramEdit&) = delete;
    ProgramEdit& operator=(const ProgramEdit&) = delete;

private:
    UndoHistory* history_;
    std::optional<EditState> before_;   // taken only inside an open edit
};
