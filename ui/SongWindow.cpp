// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SongWindow.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

// Shows a song as table rows and turns each click or choice into a changed copy of that song. edit
// hands the copy to Edited; song_ itself changes only in showSong, so an edit becomes visible once
// the receiver calls showSong with it. showSong rebuilds the rows and lists, then showChosen loads
// the chosen entry into the editors. showing_ is set meanwhile, so that the repeats box does not
// report the program's own values as edits. Rows count from 0, own patterns' records from 1.
const QColor SongWindow::PlayingColor(0xB4, 0xDC, 0xFF);

namespace {

// The order is also that of the header labels in retranslate and of the texts in fillRows, so a
// column moved or added must change in all three. Columns stands last and is thereby their number,
// 4.
enum Column { PatternColumn, RepeatsColumn, FillColumn, BarColumn, Columns };

}   // namespace

SongWindow::SongWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("SongForm"));
    SongTable = new QTableWidget(0, Columns, this);
    SongTable->setObjectName(QStringLiteral("SongTable"));
    SongTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    SongTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells only show the song: a text typed there would not reach song_.
    SongTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SongTable->setTabKeyNavigation(false);   // Tab goes on to the buttons and editors
    SongTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    SongTable->horizontalHeader()->setSectionResizeMode(PatternColumn, QHeaderView::Stretch);
    SongTable->horizontalHeader()->setSectionResizeMode(FillColumn, QHeaderView::Stretch);
    SongTable->installEventFilter(this);

    auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    AddButton = button("AddButton");
    RemoveButton = button("RemoveButton");
    UpButton = button("UpButton");
    DownButton = button("DownButton");
    PatternCombo = new QComboBox(this);
    PatternCombo->setObjectName(QStringLiteral("PatternCombo"));
    RepeatsSpin = new QSpinBox(this);
    RepeatsSpin->setObjectName(QStringLiteral("RepeatsSpin"));
    RepeatsSpin->setRange(MinSongRepeats, MaxSongRepeats);
    // As every spin control of the program: its arrows and the arrow keys, no typing.
    if (auto* field = RepeatsSpin->findChild<QLineEdit*>()) field->setReadOnly(true);
    FillCombo = new QComboBox(this);
    FillCombo->setObjectName(QStringLiteral("FillCombo"));
    PatternLabel = new QLabel(this);
    RepeatsLabel = new QLabel(this);
    FillLabel = new QLabel(this);
    PatternLabel->setBuddy(PatternCombo);
    RepeatsLabel->setBuddy(RepeatsSpin);
    FillLabel->setBuddy(FillCombo);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {AddButton, RemoveButton, UpButton, DownButton}) buttons->addWidget(b);
    buttons->addStretch();
    auto* editors = new QGridLayout;
    editors->addWidget(PatternLabel, 0, 0);
    editors->addWidget(PatternCombo, 0, 1);
    editors->addWidget(RepeatsLabel, 1, 0);
    editors->addWidget(RepeatsSpin, 1, 1);
    editors->addWidget(FillLabel, 2, 0);
    editors->addWidget(FillCombo, 2, 1);
    editors->setColumnStretch(1, 1);
    auto* all = new QVBoxLayout(this);
    all->addWidget(SongTable);
    all->addLayout(buttons);
    all->addLayout(editors);
    setTabOrder(SongTable, AddButton);
    setTabOrder(AddButton, RemoveButton);
    setTabOrder(RemoveButton, UpButton);
    setTabOrder(UpButton, DownButton);
    setTabOrder(DownButton, PatternCombo);
    setTabOrder(PatternCombo, RepeatsSpin);
    setTabOrder(RepeatsSpin, FillCombo);

    connect(SongTable, &QTableWidget::currentCellChanged, this, [this] { showChosen(); });
    connect(SongTable, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        if (StartAt) StartAt(row);
    });
    connect(AddButton, &QPushButton::clicked, this, [this] {
        // Without a chosen entry chosen() is -1, so the new entry goes to position 0; with row 2
        // chosen it goes to 3, right after it.
        const int at = chosen() + 1;
        // The list counts from 0 and the records from 1, so the third name is record 3. A list
        // without a current name gives -1 and so 0, which max raises to 1.
        const int record = std::max(PatternCombo->currentIndex() + 1, 1);
        edit([&](Song& s) { s.Entries.insert(s.Entries.begin() + at, SongEntry{record, 1, 0}); }, at);
    });
    connect(RemoveButton, &QPushButton::clicked, this, [this] {
        const int row = chosen();
        if (row < 0) return;
        // The entry above is chosen next, or else the new first one: removing row 3 chooses 2,
        // removing row 0 chooses 0. Once the last entry is gone, edit finds no such row and
        // chooses none.
        edit([&](Song& s) { s.Entries.erase(s.Entries.begin() + row); }, std::max(row - 1, 0));
    });
    auto move = [this](int by) {
        const int row = chosen();
        const int to = row + by;
        if (row < 0 || to < 0 || to >= int(song_.Entries.size())) return;
        edit([&](Song& s) { std::swap(s.Entries[std::size_t(row)], s.Entries[std::size_t(to)]); }, to);
    };
    connect(UpButton, &QPushButton::clicked, this, [move] { move(-1); });
    connect(DownButton, &QPushButton::clicked, this, [move] { move(1); });
    // activated comes only from the user, so showSong and showChosen can set this list without a
    // guard here, unlike the repeats box.
    connect(PatternCombo, &QComboBox::activated, this, [this](int index) {
        const int row = chosen();
        if (row >= 0) edit([&](Song& s) { s.Entries[std::size_t(row)].Record = index + 1; }, row);
    });
    connect(FillCombo, &QComboBox::activated, this, [this](int index) {
        const int row = chosen();
        if (row >= 0) edit([&](Song& s) { s.Entries[std::size_t(row)].Fill = index; }, row);
    });
    // valueChanged also fires when showChosen sets the value; without the test of showing_,
    // choosing another entry could send an edit.
    connect(RepeatsSpin, &QSpinBox::valueChanged, this, [this](int repeats) {
        const int row = chosen();
        if (row >= 0 && !showing_) edit([&](Song& s) { s.Entries[std::size_t(row)].Repeats = repeats; }, row);
    });
    retranslate();
    resize(460, 340);
}

void SongWindow::retranslate() {
    setWindowTitle(tr("Song"));
    SongTable->setHorizontalHeaderLabels(
        {tr("Pattern"), tr("Wiederholungen"), tr("Fill"), tr("Takt", "the bar that plays")});
    AddButton->setText(tr("&Hinzufügen"));
    RemoveButton->setText(tr("&Entfernen"));
    UpButton->setText(tr("Nach &oben"));
    DownButton->setText(tr("Nach &unten"));
    PatternLabel->setText(tr("&Pattern:"));
    RepeatsLabel->setText(tr("&Wiederholungen (Takte):"));
    FillLabel->setText(tr("&Fill im letzten Takt:"));
    // The line for no fill is an entry of a list, so the lists are made again from the song and
    // names already held.
    showSong(song_, names_);
}

void SongWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Enter on an entry starts the song there, as a double click does.
bool SongWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SongTable && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && chosen() >= 0) {
            if (StartAt) StartAt(chosen());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The table's row is checked against song_, since showSong takes over the new song before the rows
// follow it.
int SongWindow::chosen() const {
    const int row = SongTable->currentRow();
    return row >= 0 && row < int(song_.Entries.size()) ? row : -1;
}

void SongWindow::edit(const std::function<void(Song&)>& change, int row) {
    Song song = song_;
    change(song);
    if (Edited) Edited(song);
    // Chosen only after Edited, when the table may have gained the row just added. The row is
    // checked against the table, because the receiver need not have taken the edit over.
    if (row >= 0 && row < SongTable->rowCount()) SongTable->setCurrentCell(row, PatternColumn);
}

void SongWindow::showSong(const Song& song, const QStringList& names) {
    song_ = song;
    names_ = names;
    // The old value is kept and put back at the end, so an inner call that ends first does not
    // clear the flag for an outer one.
    const bool was = std::exchange(showing_, true);
    {
        const QSignalBlocker noChoice(SongTable);
        // Read before fillRows changes the number of rows. The clamp below then keeps it within
        // the new song: row 4 with three entries becomes 2, and -1 for no row becomes 0.
        const int row = SongTable->currentRow();
        fillRows();
        if (SongTable->rowCount() > 0)
            SongTable->setCurrentCell(std::clamp(row, 0, SongTable->rowCount() - 1), PatternColumn);
    }
    PatternCombo->clear();
    PatternCombo->addItems(names);
    FillCombo->clear();
    FillCombo->addItem(tr("(kein Fill)"));
    FillCombo->addItems(names);
    AddButton->setEnabled(!names.isEmpty());
    showing_ = was;
    // The table's signals were held back above, so the editors are brought up to date by this call
    // instead.
    showChosen();
}

void SongWindow::fillRows() {
    // A record beyond the names held shows as a question mark instead of reading outside the list.
    const auto nameOf = [this](int record) {
        return record >= 1 && record <= names_.size() ? names_[record - 1] : QStringLiteral("?");
    };
    SongTable->setRowCount(int(song_.Entries.size()));
    for (int row = 0; row < SongTable->rowCount(); ++row) {
        const SongEntry& e = song_.Entries[std::size_t(row)];
        const QString texts[Columns] = {
            nameOf(e.Record), QString::number(e.Repeats), e.Fill ? nameOf(e.Fill) : QString(),
            playing_.Entry == row ? QStringLiteral("%1/%2").arg(playing_.Bar).arg(e.Repeats) : QString()};
        for (int column = 0; column < Columns; ++column) {
            QTableWidgetItem* item = SongTable->item(row, column);
            // An item is made once for each cell and reused afterwards; setItem hands it to the
            // table, which deletes it.
            if (!item) {
                item = new QTableWidgetItem;
                SongTable->setItem(row, column, item);
            }
            item->setText(texts[column]);
            item->setBackground(playing_.Entry == row ? QBrush(PlayingColor) : QBrush());
        }
    }
}

void SongWindow::showChosen() {
    const int row = chosen();
    const bool any = row >= 0;
    for (QWidget* w : std::initializer_list<QWidget*>{RemoveButton, PatternCombo, RepeatsSpin, FillCombo})
        w->setEnabled(any);
    UpButton->setEnabled(any && row > 0);
    DownButton->setEnabled(any && row + 1 < int(song_.Entries.size()));
    if (!any) return;
    const SongEntry& e = song_.Entries[std::size_t(row)];
    const bool was = std::exchange(showing_, true);
    // Record 3 stands at index 2 here, but a fill of 3 at index 3 of its list, where the line for
    // no fill comes first.
    PatternCombo->setCurrentIndex(e.Record - 1);
    RepeatsSpin->setValue(e.Repeats);
    FillCombo->setCurrentIndex(e.Fill);
    showing_ = was;
}

void SongWindow::showPlaying(SongPlace place, bool playing) {
    // A stopped song counts as the default place, whatever place came along with it, so the mark
    // leaves the table.
    if (!playing) place = {};
    if (place == playing_) return;
    playing_ = place;
    const QSignalBlocker noChoice(SongTable);
    fillRows();
}
