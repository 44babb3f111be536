// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls under the names, places and looks of the stored layout, the
// handlers they are bound to, and the two practice levels, which move and hide some of them.
#include "ui/los.h"

#include "engine/Rhythm.h"
#include "look/FileDialogs.h"
#include "look/StoredLook.h"
#include "patterns/PatternGrid.h"
#include "ui/LayoutParts.h"
#include "ui/StatusLabel.h"
#include "ui/WindowPictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

using namespace StoredLook;
using namespace layout;

namespace {

// The instrument panels' places in the stored layout, left to right.
constexpr int BassDrumLeft = 10;
// From here on each panel stands 98 pixels right of the one before: 109, 207, 305, 403. The first
// three places are only the stored layout's; applyLevel() moves those panels, while the
// accompaniment panels keep their places and are hidden instead.
constexpr int SnareDrumLeft = 109;
constexpr int HiHatLeft = 207;
constexpr int Accomp1Left = 305;
constexpr int Accomp2Left = 403;
// The step grid's height in the stored layout: all five rows.
constexpr int StoredGridHeight = 90;

// The menu owns the action it adds, so nobody has to delete the returned pointer. The callers here
// pass an empty caption and set the text in a translated() block.
QAction* makeAction(QMenu* menu, const char* name, const QString& caption) {
    auto* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}   // namespace

// The order of the steps counts. The create functions fill the control pointers that
// connectHandlers() then reads, so a new control has to be made before that call. Because those
// connections come last, the starting values set during the building, such as tempo 120 and
// channel 10, do not run the handlers bound there.
void TMainForm::buildLayout() {
    setObjectName(QStringLiteral("MainForm"));
    translated([this] { setWindowTitle(tr("Drum Patterns selbstgemacht!")); });
    setWindowIcon(programIcon());
    setFont(pixelFont(MsSansSerif, 11));
    setBackground(this, Silver);

    // The areas are children of this widget, not of the window, so their coordinates start below
    // the menu bar and hold whatever height the bar has.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);

    createMenus();
    auto* Panel4 = make<QFrame>(client, "Panel4", 0, 0, 632, 3);
    Panel4->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    createPatternArea(client);
    createOwnPatternArea(client);
    createInstrumentPanels(client);
    createTransportPanel(client);
    createStatusLine(client);
    orderPatternAreaFocus();
    createFileDialogs();
    connectHandlers();
    setUpWindowKeys();

    // Client area 632 x 347 below the menu bar: the stored 640 x 393 with frame and caption.
    resize(632, 347 + menuBar()->sizeHint().height());
    move(77, 152);
}

// Adds the menus in the order they appear on the bar, left to right. Most of the plain actions are
// only created here and stored in members; connectHandlers() binds them later, so an action added
// here does nothing until it is connected there or in one of the setUp functions.
void TMainForm::createMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    Datei1 = bar->addMenu(QString());
    Datei1->setObjectName(QStringLiteral("Datei1"));
    Export1 = makeAction(Datei1, "Export1", QString());
    Ende = makeAction(Datei1, "Ende", QString());
    // tr() looks a text up at the moment it runs. A caption can therefore follow a change of
    // language only if its block runs again; a text fetched once at creation would stay in the old
    // language.
    translated([this] {
        Datei1->setTitle(tr("&Datei"));
        Export1->setText(tr("MIDI-Datei &exportieren..."));
        Ende->setText(tr("&Beenden"));
    });
    setUpPatternExport();

    QMenu* Edit = bar->addMenu(QString());
    // Edit is a local variable, so the block copies the pointer; a reference to it would dangle if
    // the block ran after this function had returned.
    translated([this, Edit] { Edit->setTitle(tr("&Bearbeiten")); });
    setUpEditMenu(Edit);

    DeviceMenu = bar->addMenu(QString());
    translated([this] { DeviceMenu->setTitle(tr("&Out Device")); });
    DeviceMenu->setObjectName(QStringLiteral("DeviceMenu"));
    // Five items exist from the start, hidden and disabled, so an item without a device can be
    // neither seen nor chosen.
    const char* names[] = {"El1", "El2", "El3", "El4", "El5"};
    for (const char* name : names) {
        QAction* item = makeAction(DeviceMenu, name, QString());
        item->setCheckable(true);
        item->setVisible(false);
        item->setEnabled(false);
        DeviceItems.push_back(item);
    }
    // An item's place in DeviceItems is its device index counted from 0: El4 is place 3, and its
    // handler calls selectDevice(3). The list has to be empty before the loop above, or these five
    // pointers would name older items.
    El1 = DeviceItems[0];
    El2 = DeviceItems[1];
    El3 = DeviceItems[2];
    El4 = DeviceItems[3];
    El5 = DeviceItems[4];
    // Devices found later are listed above the separator, so the clock item stays last.
    DeviceSeparator = DeviceMenu->addSeparator();
    MidiClock1 = makeAction(DeviceMenu, "MidiClock1", QString());
    translated([this] { MidiClock1->setText(tr("MIDI-&Clock senden")); });
    MidiClock1->setCheckable(true);

    QMenu* Level1 = bar->addMenu(QString());
    Level1->setObjectName(QStringLiteral("Level1"));
    Beginner1 = makeAction(Level1, "Beginner1", QString());
    Beginner1->setCheckable(true);
    Experienced1 = makeAction(Level1, "Experienced1", QString());
    translated([this, Level1] {
        //: The menu of the practice levels
        Level1->setTitle(tr("&Level"));
        //: Practice level: the accompaniment is hidden
        Beginner1->setText(tr("Anfänger"));
        //: Practice level: everything shown
        Experienced1->setText(tr("Profi"));
    });
    Experienced1->setCheckable(true);
    // The window is built in the stored layout, which is this level, so only the check mark has to
    // be set. setChecked() does not emit triggered, so no level command runs.
    Experienced1->setChecked(true);

    QMenu* Preferred = bar->addMenu(QString());
    Preferred->setObjectName(QStringLiteral("Preferred"));
    Save1 = makeAction(Preferred, "Save1", QString());
    Load1 = makeAction(Preferred, "Load1", QString());
    translated([this, Preferred] {
        //: The menu of the user's own (preferred) patterns
        Preferred->setTitle(tr("&Eigene Pattern"));
        //: Save the own patterns to a file
        Save1->setText(tr("&Speichern"));
        //: Load own patterns from a file
        Load1->setText(tr("&Laden"));
    });

    QMenu* Groove = bar->addMenu(QString());
    QMenu* Practice = bar->addMenu(QString());
    translated([Groove, Practice] {
        Groove->setTitle(tr("&Groove"));
        //: The practice menu
        Practice->setTitle(tr("&Üben"));
    });
    setUpGrooveMenu(Groove);
    setUpPracticeMenu(Practice);
    setUpSyncMenu(bar->addMenu(QString()));
    setUpSongMenu(bar->addMenu(QString()));

    QMenu* Info1 = bar->addMenu(QString());
    Info1->setObjectName(QStringLiteral("Info1"));
    About1 = makeAction(Info1, "About1", QString());
    translated([this, Info1] {
        Info1->setTitle(tr("&Info"));
        About1->setText(tr("&About"));
    });
    // Below About, in both languages: whoever reads only one of them finds it.
    Info1->addSeparator();
    setUpLanguageMenu(Info1->addMenu(QStringLiteral("&Sprache / Language")));
    setUpShortcuts();
}

// The labels stand beside the grid's rows. The grid starts at 10 and a row is 18 pixels high, so
// the first three rows begin at 10, 28 and 46 and their labels, at 13, 31 and 49, sit 3 pixels
// lower. Label8 serves two rows, which reach from 64 to 100, and so stands at 76 between them. It
// alone is a member, because applyLevel() hides it.
void TMainForm::createPatternArea(QWidget* client) {
    const QFont rowFont = pixelFont(MsSansSerif, 11, true);
    QLabel* Label5 = makeLabel(client, "Label5", QString(), 8, 13);
    QLabel* Label6 = makeLabel(client, "Label6", QString(), 8, 31);
    QLabel* Label7 = makeLabel(client, "Label7", QString(), 8, 49);
    Label8 = makeLabel(client, "Label8", QString(), 8, 76);
    for (QLabel* label : {Label5, Label6, Label7, Label8}) {
        label->setFont(rowFont);
        setTextColor(label, Maroon);
    }
    translated([=, this] {
        Label5->setText(tr("HiHat"));
        Label6->setText(tr("Snare"));
        Label7->setText(tr("Bass Drum"));
        //: The row of the two accompaniment instruments
        Label8->setText(tr("Begleitung"));
        // makeLabel() sized the labels for an empty caption, so without this the texts would be
        // cut off; a translation may also be longer or shorter than the German text.
        for (QLabel* label : {Label5, Label6, Label7, Label8}) label->adjustSize();
    });

    QFont fixed = pixelFont(MsSansSerif, 11);
    fixed.setFixedPitch(true);
    fixed.setStyleHint(QFont::Monospace);
    HiHatPatternCombo = makeCombo(client, "HiHatPatternCombo", 92, 9, 36, QStringLiteral("HiHatPatternBox"));
    SnarePatternCombo = makeCombo(client, "SnarePatternCombo", 92, 26, 36,
                                  QStringLiteral("SnarePatternCombo"));
    BassDrumPatternCombo = makeCombo(client, "BassDrumPatternCombo", 92, 44, 36,
                                     QStringLiteral("BassDrumPatternCombo"));
    for (QComboBox* combo : {HiHatPatternCombo, SnarePatternCombo, BassDrumPatternCombo}) {
        combo->setFont(fixed);
    }

    // The grid makes its own 5 x 16 cells, every step empty.
    PatternGrid = make<::PatternGrid>(client, "PatternGrid", 135, 10, 225, StoredGridHeight);
    PatternGrid->horizontalHeader()->hide();
    PatternGrid->verticalHeader()->hide();
    // The style's own minimum may be larger than the small cells wanted here; a minimum of 1 keeps
    // it from overriding the sizes set below.
    PatternGrid->horizontalHeader()->setMinimumSectionSize(1);
    PatternGrid->verticalHeader()->setMinimumSectionSize(1);
    // Sixteen steps of 14 pixels take 224 of the grid's 225, and five rows of 18 take exactly the
    // stored height of 90. Everything fits, which is why both scroll bars can be off; a change of
    // cell size needs a change of the grid's size too.
    PatternGrid->horizontalHeader()->setDefaultSectionSize(14);
    PatternGrid->verticalHeader()->setDefaultSectionSize(18);
    PatternGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PatternGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PatternGrid->setFrameStyle(QFrame::NoFrame);
    PatternGrid->setFont(pixelFont(Arial, 13, true));
    setTextColor(PatternGrid, Maroon);
    translated([this] { PatternGrid->setToolTip(tr("Hier editieren, um Pattern zu verändern!")); });
}

// The three buttons are 36 wide and start 38 apart (512, 550, 588), so the last ends at 624, the
// right edge of the list below them (512 + 112).
void TMainForm::createOwnPatternArea(QWidget* client) {
    auto makeButton = [client](const char* name, const QString& caption, int left, const QString& hint) {
        auto* button = make<QToolButton>(client, name, left, 8, 36, 22);
        button->setText(caption);
        button->setToolTip(hint);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return button;
    };
    // The ampersand makes the sign after it a keyboard shortcut. Plus and minus are the same in
    // both languages, so these captions stay out of the translated block; only the letter of the
    // update button is looked up there.
    SpeedButton4 = makeButton("SpeedButton4", QStringLiteral("&+"), 512, QString());
    SpeedButton6 = makeButton("SpeedButton6", QString(), 550, QString());
    SpeedButton5 = makeButton("SpeedButton5", QStringLiteral("&-"), 588, QString());
    translated([this] {
        SpeedButton4->setToolTip(tr("Liste um Pattern erweitern"));
        //: Button: update the chosen own pattern; one letter with its shortcut
        SpeedButton6->setText(tr("&U"));
        SpeedButton6->setToolTip(tr("Pattern aktualisieren"));
        SpeedButton5->setToolTip(tr("Pattern löschen"));
    });
    // Update and delete act on a pattern that is already in the list, so they start disabled,
    // while adding is possible at once.
    SpeedButton6->setEnabled(false);
    SpeedButton5->setEnabled(false);

    PatternList = make<QTreeWidget>(client, "PatternList", 512, 36, 112, 221);
    PatternList->setHeaderHidden(true);
    PatternList->setColumnCount(1);
    PatternList->setRootIsDecorated(true);
    PatternList->setFont(pixelFont(MsSansSerif, 11));
    setTextColor(PatternList, Navy);
    setUpOwnPatternArea();
}

// Makes the panels from a table and stores each in the member its entry names. The table is gone
// when the function returns, but its strings are literals, so a panel may keep a pointer such as
// its hint. QT_TRANSLATE_NOOP only marks a hint for the translation files under the context
// "InstrumentPanel"; the text passed on is still untranslated.
void TMainForm::createInstrumentPanels(QWidget* client) {
    using P = TestButtonPicture;
    struct PanelPlace {
        InstrumentPanel* TMainForm::*panel;
        InstrumentPanel::Layout layout;
    };
    // clang-format off
    const PanelPlace panels[] = {
        {&TMainForm::BassDrum, {"BassDrum", "SpeedButton1", BassDrumLeft, true, P::BassDrum, "Bass Drum",
                                QT_TRANSLATE_NOOP("InstrumentPanel", "Test The Bass Drum Sound")}},
        {&TMainForm::SnareDrum, {"SnareDrum", "SpeedButton2", SnareDrumLeft, false, P::SnareDrum,
                                 "Snare Drum 1", QT_TRANSLATE_NOOP("InstrumentPanel", "Test The Snare Drum Sound")}},
        {&TMainForm::HiHat, {"HiHat", "SpeedButton3", HiHatLeft, false, P::HiHat, "Closed Hi-Hat",
                             QT_TRANSLATE_NOOP("InstrumentPanel", "Test The Hi Hat Sound")}},
        {&TMainForm::Accomp1, {"Accomp1", "SpeedButton7", Accomp1Left, false, P::Block, "no Instrument",
                               QT_TRANSLATE_NOOP("InstrumentPanel", "Test The Sound")}},
        {&TMainForm::Accomp2, {"Accomp2", "SpeedButton8", Accomp2Left, false, P::Block, "no Instrument",
                               QT_TRANSLATE_NOOP("InstrumentPanel", "Test The Sound")}},
    };
    // clang-format on
    // Left to right, each with the row the rows' table places there.
    for (std::size_t place = 0; place < std::size(panels); ++place) {
        // An entry's position in the table is the panel number looked for: the third entry, HiHat,
        // is place 2 and gets the row whose Panel is 2. Reordering the table would therefore give
        // panels the wrong rows. The result is dereferenced at once, so RhythmRows has to hold a
        // row for every place from 0 to 4.
        const auto* row = std::find_if(RhythmRows.begin(), RhythmRows.end(), [place](const RhythmRow& r) {
            return r.Panel == static_cast<int>(place);
        });
        this->*panels[place].panel = new InstrumentPanel(client, panels[place].layout, *row);
    }
}

// The controls are children of Panel3 or of Panel2 inside it, so their coordinates count from that
// frame's corner and not from the client area's.
void TMainForm::createTransportPanel(QWidget* client) {
    auto* Panel3 = make<QFrame>(client, "Panel3", 0, 261, 632, 62);
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Raised);

    QLabel* Label4 = makeLabel(Panel3, "Label4", QString(), 12, 6);
    // Channels are counted from 1 to 16 as musicians do, not from 0 as in the MIDI bytes; 10 is
    // the percussion channel of General MIDI.
    ChannelSpin = makeSpin(Panel3, "ChannelSpin", 10, 22, 1, 16, 10, QString());
    QLabel* Label3 = makeLabel(Panel3, "Label3", QString(), 76, 6);
    TempoSpin = makeSpin(Panel3, "TempoSpin", 74, 22, 45, 180, 120, QString());
    translated([=, this] {
        //: The MIDI channel
        Label4->setText(tr("Kanal"));
        Label4->adjustSize();
        ChannelSpin->setToolTip(tr("Auf welchem Midi Kanal ist das Schlagzeug?"));
        Label3->setText(tr("Tempo"));
        Label3->adjustSize();
        TempoSpin->setToolTip(tr("Schnell oder langsam, daß ist hier die Frage!?"));
    });
    // Wider than the 56 pixels makeSpin() gives, as the tempo can have three digits. It now ends
    // at 136, still clear of the time display at 152.
    TempoSpin->setFixedWidth(62);

    auto* Panel2 = make<QFrame>(Panel3, "Panel2", 152, 10, 124, 40);
    Panel2->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    // 120 by 36 inside a frame of 124 by 40 leaves 2 pixels on each side for the sunken border.
    Label2 = make<QLabel>(Panel2, "Label2", 2, 2, 120, 36);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setFont(pixelFont(Arial, 16, true));
    setTextColor(Label2, Blue);
    Label2->setText(QStringLiteral("00:00:00"));
    // Set a hundred times a second while playing: a fixed size, so no change of text asks
    // the panel for a new layout.
    Label2->setFixedSize(Label2->size());
    // Painted a hundred times a second while playing: its own background, so the panels
    // behind it need no repaint each time.
    Label2->setAutoFillBackground(true);
    // Promises Qt that the label paints all of its area, so nothing is cleared beneath it first.
    // The fill set above keeps that promise; without it, old digits could show through the new
    // ones.
    Label2->setAttribute(Qt::WA_OpaquePaintEvent);
    translated([this] {
        //: Tooltip of the playing time
        Label2->setToolTip(tr("Ist das wirklich schon so lang?"));
    });

    IntroCheckBox = make<QCheckBox>(Panel3, "IntroCheckBox", 292, 9, 70, 20);
    CheckBox1 = make<QCheckBox>(Panel3, "CheckBox1", 292, 33, 70, 20);
    translated([this] {
        //: A bar of count-in before the pattern
        IntroCheckBox->setText(tr("&Intro"));
        IntroCheckBox->setToolTip(tr("Please count up to 4!"));
        //: The metronome click
        CheckBox1->setText(tr("&Click"));
        CheckBox1->setToolTip(tr("Oops, my timing. Gimme a hand!"));
    });

    // The buttons are 52 wide and placed 56 apart (376, 432, 488), which leaves gaps of 4 pixels;
    // the last ends at 540, just before the song position at 546.
    auto makeBitBtn = [Panel3](const char* name, int left, TransportPicture picture, const QString& hint) {
        auto* button = make<QPushButton>(Panel3, name, left, 10, 52, 40);
        button->setIcon(transportIcon(picture));
        button->setIconSize(QSize(28, 28));
        button->setToolTip(hint);
        return button;
    };
    ResetButton = makeBitBtn("ResetButton", 376, TransportPicture::Rewind, QString());
    BitBtn1 = makeBitBtn("BitBtn1", 432, TransportPicture::Play, QString());
    BitBtn2 = makeBitBtn("BitBtn2", 488, TransportPicture::Pause, QString());
    translated([this] {
        ResetButton->setToolTip(tr("Rewind"));
        BitBtn1->setToolTip(tr("Play"));
        BitBtn2->setToolTip(tr("Pause"));
    });

    // Where the song plays; hidden unless it is on, where the loop leaves the panel empty.
    SongPosition = make<QLabel>(Panel3, "SongPosition", 546, 8, 82, 46);
    SongPosition->setFont(pixelFont(Arial, 11, true));
    SongPosition->setWordWrap(true);
    setTextColor(SongPosition, Blue);
    SongPosition->hide();

    // Covers nearly the same place as SongPosition (548 to 628 against 546 to 628). Both start
    // hidden; shown together they would be drawn over each other.
    Label1 = make<QLabel>(Panel3, "Label1", 548, 14, 80, 30);
    Label1->setFont(pixelFont(Arial, 24, true));
    Label1->hide();
}

// Lowest strip of the client area: Panel3 ends at 323, this one reaches from 325 to 344, and the
// window's client height of 347 leaves 3 pixels below. Making either taller means changing the
// resize() in buildLayout() too.
void TMainForm::createStatusLine(QWidget* client) {
    auto* Panel1 = make<QFrame>(client, "Panel1", 1, 325, 624, 19);
    Panel1->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    MidiError = make<StatusLabel>(Panel1, "MidiError", 5, 3, 421, 12);
    MidiError->setFont(pixelFont(Arial, 8));
    setTextColor(MidiError, Red);
}

// The dialogs are made once and kept in members instead of being built for each use. The two for
// saving are given an ending, "mid" or "prf"; the one for opening gets none.
void TMainForm::createFileDialogs() {
    ExportSave = makeFileDialog(this, "ExportSave", QFileDialog::AcceptSave, QString(),
                                QStringLiteral("mid"));
    PrefSave = makeFileDialog(this, "PrefSave", QFileDialog::AcceptSave, QString(), QStringLiteral("prf"));
    PrefOpen = makeFileDialog(this, "PrefOpen", QFileDialog::AcceptOpen, QString(), QString());
    // AnyFile also accepts a name that does not exist, so the code that loads the chosen file has
    // to expect that it cannot be opened.
    PrefOpen->setFileMode(QFileDialog::AnyFile);
    // The filters list the ending in capitals and in small letters, because matching can depend on
    // case.
    translated([this] {
        //: File type filter; keep the patterns in brackets
        ExportSave->setNameFilter(tr("MID (MIDI-Files) (*.MID *.mid)"));
        //: File type filter; keep the patterns in brackets
        PrefSave->setNameFilter(tr("PRF (Preferred Patterns) (*.PRF *.prf)"));
        //: File type filter; keep the patterns in brackets
        PrefOpen->setNameFilter(tr("PRF (Preferred Patterns) (*.prf *.PRF)"));
    });
}

// Binds the controls to their handlers and needs all of them to exist already. The menu items use
// triggered, which a user's choice emits but setChecked() does not; that lets applyLevel() set the
// check marks without calling a level command again.
void TMainForm::connectHandlers() {
    connect(Ende, &QAction::triggered, this, &TMainForm::EndeClick);
    connect(Export1, &QAction::triggered, this, &TMainForm::ExportClick);
    connect(El1, &QAction::triggered, this, &TMainForm::El1Click);
    connect(El2, &QAction::triggered, this, &TMainForm::El2Click);
    connect(El3, &QAction::triggered, this, &TMainForm::El3Click);
    // selectDevice() is given the item's place in DeviceItems, counted from 0, so the fourth item
    // passes 3 and the fifth 4.
    connect(El4, &QAction::triggered, this, [this] { selectDevice(3); });
    connect(El5, &QAction::triggered, this, [this] { selectDevice(4); });
    connect(DeviceMenu, &QMenu::aboutToShow, this, &TMainForm::DeviceMenuShow);
    connect(MidiClock1, &QAction::triggered, this, &TMainForm::MidiClock1Click);
    connect(Beginner1, &QAction::triggered, this, &TMainForm::Beginner1Click);
    connect(Experienced1, &QAction::triggered, this, &TMainForm::Experienced1Click);
    connect(Save1, &QAction::triggered, this, &TMainForm::Save1Click);
    connect(Load1, &QAction::triggered, this, &TMainForm::Load1Click);
    connect(About1, &QAction::triggered, this, &TMainForm::About1Click);

    // Unlike triggered, valueChanged also comes when the program sets a different value, so these
    // two handlers run then as well; setting the value already shown emits nothing.
    connect(TempoSpin, &QSpinBox::valueChanged, this, &TMainForm::TempoSpinChange);
    connect(ChannelSpin, &QSpinBox::valueChanged, this, &TMainForm::ChannelSpinChange);
    connect(BitBtn1, &QPushButton::clicked, this, &TMainForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TMainForm::BitBtn2Click);
    connect(ResetButton, &QPushButton::clicked, this, &TMainForm::ResetButtonClick);
    // The Intro box's handler also runs when the program changes its state.
    connect(IntroCheckBox, &QCheckBox::toggled, this, &TMainForm::IntroCheckBoxClick);

    // Selectors run their handlers only on the user's choice, never when the program sets them.
    struct PanelHandlers {
        // Pointers to members let one loop wire the five panels. The handlers take no argument: Qt
        // lets a slot accept fewer arguments than its signal sends, so the new index or volume is
        // dropped and a handler has to read it from the control.
        InstrumentPanel* TMainForm::*panel;
        void (TMainForm::*comboChange)();
        void (TMainForm::*volumeChange)();
        void (TMainForm::*testClick)();
    };
    const PanelHandlers panelHandlers[] = {
        {&TMainForm::BassDrum, &TMainForm::BassDrumComboChange, &TMainForm::BassDrumVolumeChange,
         &TMainForm::SpeedButton1Click},
        {&TMainForm::SnareDrum, &TMainForm::SnareDrumComboChange, &TMainForm::SnareDrumVolumeChange,
         &TMainForm::SpeedButton2Click},
        {&TMainForm::HiHat, &TMainForm::HiHatComboChange, &TMainForm::HiHatVolumeChange,
         &TMainForm::SpeedButton3Click},
        {&TMainForm::Accomp1, &TMainForm::Accomp1ComboChange, &TMainForm::Accomp1VolumeChange,
         &TMainForm::SpeedButton7Click},
        {&TMainForm::Accomp2, &TMainForm::Accomp2ComboChange, &TMainForm::Accomp2VolumeChange,
         &TMainForm::SpeedButton8Click},
    };
    for (const PanelHandlers& h : panelHandlers) {
        const InstrumentPanel* panel = this->*h.panel;
        connect(panel->Combo, &QComboBox::activated, this, h.comboChange);
        // The volume bar differs from the selector in this: valueChanged also follows a change
        // made by the program, while activated comes only from the user.
        connect(panel->Volume, &QScrollBar::valueChanged, this, h.volumeChange);
        connect(panel->Test, &QToolButton::clicked, this, h.testClick);
    }
    connect(HiHatPatternCombo, &QComboBox::activated, this, &TMainForm::HiHatPatternComboChange);
    connect(SnarePatternCombo, &QComboBox::activated, this, &TMainForm::SnarePatternComboChange);
    connect(BassDrumPatternCombo, &QComboBox::activated, this, &TMainForm::BassDrumPatternComboChange);
    // Before "::" the compiler looks only for types and so finds the class, although a member has
    // the same name. As the template argument in createPatternArea() the plain name would find the
    // member, hence the leading "::" there.
    connect(PatternGrid, &PatternGrid::gridClick, this, &TMainForm::PatternGridClick);

    connect(SpeedButton4, &QToolButton::clicked, this, &TMainForm::SpeedButton4Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TMainForm::SpeedButton6Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TMainForm::SpeedButton5Click);
    // Despite the handler's name it takes a double click to run it; a single click only selects
    // the item.
    connect(PatternList, &QTreeWidget::itemDoubleClicked, this, &TMainForm::PatternListClick);
}

// ---- Levels -------------------------------------------------------------------------------

// The two practice levels, as the level commands set them. "Profi" is the stored layout; the
// beginner's has no accompaniment (its panels and grid rows go) and the drum panels move in.
struct LevelLayout {
    // This one flag also decides whether the accompaniment label and the last two grid rows are
    // shown, so the other fields need to hold only numbers.
    bool professional;   // accompaniment shown and enabled, check mark on "Profi"
    int gridHeight;
    int bassDrumLeft, snareDrumLeft, hiHatLeft;
};
// Three rows of 18 pixels need 54, so a height of 55 shows the drum rows whole and nothing of the
// accompaniment. The panels stand 102 and 101 pixels apart here, against 99 and 98 in the stored
// layout.
constexpr LevelLayout BeginnerLevel{
    .professional = false, .gridHeight = 55, .bassDrumLeft = 81, .snareDrumLeft = 183, .hiHatLeft = 284};
constexpr LevelLayout ProfessionalLevel{.professional = true,
                                        .gridHeight = StoredGridHeight,
                                        .bassDrumLeft = BassDrumLeft,
                                        .snareDrumLeft = SnareDrumLeft,
                                        .hiHatLeft = HiHatLeft};

// The grid keeps the texts of the accompaniment rows while they are cut off: the rows are
// hidden, not removed, so they come back with their contents.
void TMainForm::applyLevel(const LevelLayout& level) {
    // Every value is set outright and none is derived from the current state, so applying a level
    // twice gives the same window. Only the display changes: nothing here writes to the rhythm.
    Label8->setVisible(level.professional);
    for (QFrame* panel : {Accomp1, Accomp2}) {
        panel->setEnabled(level.professional);
        panel->setVisible(level.professional);
    }
    PatternGrid->setRowHidden(Accomp1Row, !level.professional);
    PatternGrid->setRowHidden(Accomp2Row, !level.professional);
    // Hiding the rows does not shrink the grid widget, so its height is set too; the width stays
    // as it is.
    PatternGrid->resize(PatternGrid->width(), level.gridHeight);
    // Levels differ only in the horizontal place; each panel keeps the height at which it already
    // stands.
    BassDrum->move(level.bassDrumLeft, BassDrum->y());
    SnareDrum->move(level.snareDrumLeft, SnareDrum->y());
    HiHat->move(level.hiHatLeft, HiHat->y());
    // Clicking a checkable item flips its mark before the handler runs, so choosing the level
    // already set would clear it. Setting both marks from the level restores it and leaves exactly
    // one checked.
    Beginner1->setChecked(!level.professional);
    Experienced1->setChecked(level.professional);
}

void TMainForm::Beginner1Click() { applyLevel(BeginnerLevel); }

void TMainForm::Experienced1Click() { applyLevel(ProfessionalLevel); }
