// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/UndoState.h"

#include <QUndoCommand>
#include <QUndoStack>

// Edits become pairs of whole states on a QUndoStack, yet undo and redo write back just the fields
// in which the pair differs, so other changes made since then survive. record compares a fresh
// capture with known_ and pushes an EditStep, whose undo and redo come back through applyStep. The
// guard classes share depth_ with record: while it is above zero, or applying_ is set, nothing is
// recorded. known_ has to be current after a change, or the next step would start from a stale
// state.
QString editCaption(EditKind kind) { return QString::fromUtf8(EditCaption(kind)); }

bool EditState::sameEdits(const EditState& o) const {
    return EditFields::sameEdits(o) && ownPatterns == o.ownPatterns && song == o.song;
}

EditState EditState::withStep(const EditState& from, const EditState& to) const {
    EditState s = *this;
    // The cast assigns the base part alone, so this state's own patterns and song stay unless the
    // step changed them.
    static_cast<EditFields&>(s) = EditFields::withStep(from, to);
    if (from.ownPatterns != to.ownPatterns) s.ownPatterns = to.ownPatterns;
    if (from.song != to.song) s.song = to.song;
    s.ownPatternHighlight = to.ownPatternHighlight;
    return s;
}

namespace {

bool runsTogether(EditKind kind) {
    return kind == EditKind::Tempo || kind == EditKind::Channel || kind == EditKind::Velocity;
}

class EditStep : public QUndoCommand {
public:
    EditStep(UndoHistory& history, EditKind kind, int slot, int run, EditState before, EditState after)
        : QUndoCommand(editCaption(kind)),
          history_(history),
          kind_(kind),
          slot_(slot),
          run_(run),
          before_(std::move(before)),
          after_(std::move(after)) {}

    // Steps that may run together share an id; mergeWith tells runs and slots apart.
    int id() const override { return runsTogether(kind_) ? 1 : -1; }

    // Velocity 80 to 90, then 90 to 100 in the same slot and run, becomes one step from 80 to 100.
    // The cast relies on any command with id 1 in this stack being an EditStep.
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const EditStep*>(other);
        if (next->kind_ != kind_ || next->slot_ != slot_ || next->run_ != run_) return false;
        after_ = next->after_;
        setObsolete(before_.sameEdits(after_));   // back where the run began: no step
        return true;
    }

    void undo() override { history_.applyStep(after_, before_); }

    // The first redo is the push: the edit is in place already.
    void redo() override {
        if (pushed_) history_.applyStep(before_, after_);
        pushed_ = true;
    }

private:
    UndoHistory& history_;
    EditKind kind_;
    int slot_;
    int run_;
    EditState before_;
    EditState after_;
    bool pushed_ = false;
};

}   // namespace

UndoHistory::UndoHistory(std::function<EditState()> capture, std::function<void(const EditState&)> apply)
    : capture_(std::move(capture)), apply_(std::move(apply)), stack_(std::make_unique<QUndoStack>()) {
    // QUndoStack accepts a limit only while it is empty, so this comes before any push.
    stack_->setUndoLimit(Limit);
    known_ = capture_();
}

UndoHistory::~UndoHistory() = default;

void UndoHistory::record(EditKind kind, int slot) {
    if (depth_ > 0 || applying_) return;
    EditState now = capture_();
    if (now.sameEdits(known_)) {
        // No step, but known_ still takes the highlight, which sameEdits leaves out.
        known_ = std::move(now);
        return;
    }
    EditState before = std::move(known_);
    known_ = now;
    // Other kinds take a new run number, which also ends a run in progress. push calls redo at
    // once, and pushed_ makes that first call do nothing.
    stack_->push(new EditStep(*this, kind, slot, runsTogether(kind) ? run_ : ++run_, std::move(before),
                              std::move(now)));
}

void UndoHistory::resync() {
    if (depth_ == 0 && !applying_) known_ = capture_();
}

void UndoHistory::clear() {
    stack_->clear();
    endRun();
    resync();
}

UndoableEdit::~UndoableEdit() {
    if (--history_.depth_ == 0) history_.record(kind_);
}

ProgramEdit::ProgramEdit(UndoHistory* history) : history_(history) {
    if (!history_) return;
    // Looked at before depth_ is raised, so that this object does not count itself as the open
    // edit.
    if (history_->depth_ > 0 && !history_->applying_) before_ = history_->capture_();
    ++history_->depth_;
}

ProgramEdit::~ProgramEdit() {
    if (!history_) return;
    if (--history_->depth_ == 0) {
        history_->resync();
    } else if (before_) {
        // The open edit's state from before takes what the program changed meanwhile.
        history_->known_ = history_->known_.withStep(*before_, history_->capture_());
    }
}

void UndoHistory::applyStep(const EditState& from, const EditState& to) {
    applying_ = true;
    apply_(capture_().withStep(from, to));
    applying_ = false;
    known_ = capture_();
    // A tempo edit after an undo must not merge into the step that is now on top.
    endRun();
}
