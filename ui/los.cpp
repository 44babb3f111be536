// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/los.h"

#include "engine/MidiDevice.h"
#include "engine/Rhythm.h"
#include "engine/Sequencer.h"
#include "engine/Transport.h"
#include "look/FileDialogs.h"
#include "look/StoredLook.h"
#include "patterns/PatternGrid.h"
#include "patterns/TestButtonPicture.h"
#include "platform/core/WindowRegistry.h"
#include "timerlib/tickwell.h"
#include "ui/About.h"
#include "ui/Application.h"
#include "ui/PanelControls.h"
#include "ui/PlatformText.h"
#include "ui/StatusLabel.h"
#include "ui/WindowPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

TMainForm* MainForm = nullptr;

const QColor TMainForm::PlayheadColor(0xB4, 0xDC, 0xFF);

using namespace StoredLook;

namespace {

// The instrument panels' places in the stored layout, left to right.
constexpr int BassDrumLeft = 10;
constexpr int SnareDrumLeft = 109;
constexpr int HiHatLeft = 207;
constexpr int Accomp1Left = 305;
constexpr int Accomp2Left = 403;
// The step grid's height in the stored layout: all five rows.
constexpr int StoredGridHeight = 90;

// Inside an instrument panel: the left edge of the volume label and bar, and the test button's
// place and style. The bass drum's panel was laid out apart from the other four.
struct PanelInterior {
    int volumeLeft;
    int testLeft;
    Qt::ToolButtonStyle testStyle;
};
constexpr PanelInterior BassDrumInterior{10, 38, Qt::ToolButtonTextUnderIcon};
constexpr PanelInterior OtherPanelsInterior{11, 42, Qt::ToolButtonIconOnly};

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void setBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

template <typename W>
W* make(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

// A panel with both bevels lowered.
QFrame* makePanel(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* panel = make<QFrame>(parent, name, left, top, width, height);
    panel->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setBackground(panel, Silver);
    return panel;
}

QAction* makeAction(QMenu* menu, const char* name, const QString& caption) {
    auto* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QComboBox* makeCombo(QWidget* parent, const char* name, int left, int top, int width,
                     const QString& placeholder) {
    auto* combo = make<TNameSelector>(parent, name, left, top, width, 21);
    combo->setEditText(placeholder);
    return combo;
}

// No modifier key makes a spin control step by 10 (Ctrl with an arrow or the wheel would).
class SingleStepSpinStyle : public QProxyStyle {
public:
    explicit SingleStepSpinStyle(QObject* owner) { setParent(owner); }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_SpinBox_StepModifier) {
            return Qt::NoModifier;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QSpinBox* makeSpin(QWidget* parent, const char* name, int left, int top, int minimum, int maximum, int value,
                   const QString& hint) {
    auto* spin = make<QSpinBox>(parent, name, left, top, 56, 28);
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setSingleStep(1);
    spin->setStyle(new SingleStepSpinStyle(spin));
    // Only the arrows and the arrow keys change it; its text takes no typing.
    if (auto* edit = spin->findChild<QLineEdit*>()) {
        edit->setReadOnly(true);
    }
    spin->setFont(pixelFont(Arial, 16, true));
    setTextColor(spin, Green);
    spin->setToolTip(hint);
    return spin;
}

}   // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Drum Patterns selbstgemacht!"));
    setWindowIcon(programIcon());
    setFont(pixelFont(MsSansSerif, 11));
    setBackground(this, Silver);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);

    createMenus();
    Panel4 = make<QFrame>(client, "Panel4", 0, 0, 632, 3);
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

    FormCreate();
}

TMainForm::~TMainForm() {
    if (TApplication* app = TApplication::instance()) {
        app->setOnMessage({});
    }
    if (Transport) {
        Transport->FormClose();
    }
    if (WindowHandle != 0) {
        midiOutNotifyWindow(0, 0);
        platform::unregisterWindow(WindowHandle);
    }
    if (MainForm == this) {
        MainForm = nullptr;
    }
}

// ---- Building the window ------------------------------------------------------------------

void TMainForm::createMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    Datei1 = bar->addMenu(QStringLiteral("&Datei"));
    Datei1->setObjectName(QStringLiteral("Datei1"));
    Export1 = makeAction(Datei1, "Export1", QStringLiteral("MIDI-Datei &exportieren..."));
    Ende = makeAction(Datei1, "Ende", QStringLiteral("&Beenden"));
    setUpPatternExport();

    DeviceMenu = bar->addMenu(QStringLiteral("&Out Device"));
    DeviceMenu->setObjectName(QStringLiteral("DeviceMenu"));
    const char* names[] = {"El1", "El2", "El3", "El4", "El5"};
    for (const char* name : names) {
        QAction* item = makeAction(DeviceMenu, name, QString());
        item->setCheckable(true);
        item->setVisible(false);
        item->setEnabled(false);
        DeviceItems.push_back(item);
    }
    El1 = DeviceItems[0];
    El2 = DeviceItems[1];
    El3 = DeviceItems[2];
    El4 = DeviceItems[3];
    El5 = DeviceItems[4];
    // Devices found later are listed above the separator, so the clock item stays last.
    DeviceSeparator = DeviceMenu->addSeparator();
    MidiClock1 = makeAction(DeviceMenu, "MidiClock1", QStringLiteral("MIDI-&Clock senden"));
    MidiClock1->setCheckable(true);

    Level1 = bar->addMenu(QStringLiteral("&Level"));
    Level1->setObjectName(QStringLiteral("Level1"));
    Beginner1 = makeAction(Level1, "Beginner1", QStringLiteral("Anfänger"));
    Beginner1->setCheckable(true);
    Experienced1 = makeAction(Level1, "Experienced1", QStringLiteral("Profi"));
    Experienced1->setCheckable(true);
    Experienced1->setChecked(true);

    Preferred = bar->addMenu(QStringLiteral("&Eigene Pattern"));
    Preferred->setObjectName(QStringLiteral("Preferred"));
    Save1 = makeAction(Preferred, "Save1", QStringLiteral("&Speichern"));
    Load1 = makeAction(Preferred, "Load1", QStringLiteral("&Laden"));

    setUpGrooveMenu(bar->addMenu(QStringLiteral("&Groove")));

    Info1 = bar->addMenu(QStringLiteral("&Info"));
    Info1->setObjectName(QStringLiteral("Info1"));
    About1 = makeAction(Info1, "About1", QStringLiteral("&About"));
    setUpShortcuts();
}

void TMainForm::createPatternArea(QWidget* client) {
    const QFont rowFont = pixelFont(MsSansSerif, 11, true);
    Label5 = makeLabel(client, "Label5", QStringLiteral("HiHat"), 8, 13);
    Label6 = makeLabel(client, "Label6", QStringLiteral("Snare"), 8, 31);
    Label7 = makeLabel(client, "Label7", QStringLiteral("Bass Drum"), 8, 49);
    Label8 = makeLabel(client, "Label8", QStringLiteral("Begleitung"), 8, 76);
    for (QLabel* label : {Label5, Label6, Label7, Label8}) {
        label->setFont(rowFont);
        setTextColor(label, Maroon);
        label->adjustSize();
    }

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
    PatternGrid = make<TPatternGrid>(client, "PatternGrid", 135, 10, 225, StoredGridHeight);
    PatternGrid->horizontalHeader()->hide();
    PatternGrid->verticalHeader()->hide();
    PatternGrid->horizontalHeader()->setMinimumSectionSize(1);
    PatternGrid->verticalHeader()->setMinimumSectionSize(1);
    PatternGrid->horizontalHeader()->setDefaultSectionSize(14);
    PatternGrid->verticalHeader()->setDefaultSectionSize(18);
    PatternGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PatternGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PatternGrid->setFrameStyle(QFrame::NoFrame);
    PatternGrid->setFont(pixelFont(Arial, 13, true));
    setTextColor(PatternGrid, Maroon);
    PatternGrid->setToolTip(QStringLiteral("Hier editieren, um Pattern zu verändern!"));
}

void TMainForm::createOwnPatternArea(QWidget* client) {
    auto makeButton = [client](const char* name, const QString& caption, int left, const QString& hint) {
        auto* button = make<QToolButton>(client, name, left, 8, 36, 22);
        button->setText(caption);
        button->setToolTip(hint);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return button;
    };
    SpeedButton4 = makeButton("SpeedButton4", QStringLiteral("&+"), 512,
                              QStringLiteral("Liste um Pattern erweitern"));
    SpeedButton6 = makeButton("SpeedButton6", QStringLiteral("&U"), 550,
                              QStringLiteral("Pattern aktualisieren"));
    SpeedButton5 = makeButton("SpeedButton5", QStringLiteral("&-"), 588, QStringLiteral("Pattern löschen"));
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

void TMainForm::createInstrumentPanels(QWidget* client) {
    struct PanelLayout {
        int left;
        const PanelInterior& interior;
        TestButtonPicture picture;
        const char* comboText;   // the layout's, shown until the instrument table fills the selector
        const char* hint;        // the test button's
        const char* panelName;
        QFrame** panel;
        const char* comboName;
        QComboBox** combo;
        const char* volumeName;
        QScrollBar** volume;
        const char* labelName;
        QLabel** label;
        const char* testName;
        QToolButton** test;
    };
    const PanelLayout panels[] = {
        {BassDrumLeft, BassDrumInterior, TestButtonPicture::BassDrum, "Bass Drum", "Test The Bass Drum Sound",
         "BassDrum", &BassDrum, "BassDrumCombo", &BassDrumCombo, "BassDrumVolume", &BassDrumVolume,
         "BassDrumVolumeLabel", &BassDrumVolumeLabel, "SpeedButton1", &SpeedButton1},
        {SnareDrumLeft, OtherPanelsInterior, TestButtonPicture::SnareDrum, "Snare Drum 1",
         "Test The Snare Drum Sound", "SnareDrum", &SnareDrum, "SnareDrumCombo", &SnareDrumCombo,
         "SnareDrumVolume", &SnareDrumVolume, "SnareDrumVolumeLabel", &SnareDrumVolumeLabel, "SpeedButton2",
         &SpeedButton2},
        {HiHatLeft, OtherPanelsInterior, TestButtonPicture::HiHat, "Closed Hi-Hat", "Test The Hi Hat Sound",
         "HiHat", &HiHat, "HiHatCombo", &HiHatCombo, "HiHatVolume", &HiHatVolume, "HiHatVolumeLabel",
         &HiHatVolumeLabel, "SpeedButton3", &SpeedButton3},
        {Accomp1Left, OtherPanelsInterior, TestButtonPicture::Block, "no Instrument", "Test The Sound",
         "Accomp1", &Accomp1, "Accomp1Combo", &Accomp1Combo, "Accomp1Volume", &Accomp1Volume,
         "Accomp1VolumeLabel", &Accomp1VolumeLabel, "SpeedButton7", &SpeedButton7},
        {Accomp2Left, OtherPanelsInterior, TestButtonPicture::Block, "no Instrument", "Test The Sound",
         "Accomp2", &Accomp2, "Accomp2Combo", &Accomp2Combo, "Accomp2Volume", &Accomp2Volume,
         "Accomp2VolumeLabel", &Accomp2VolumeLabel, "SpeedButton8", &SpeedButton8},
    };
    const QFont comboFont = pixelFont(MsSansSerif, 11, true);
    for (const PanelLayout& layout : panels) {
        const PanelInterior& inner = layout.interior;
        QFrame* panel = makePanel(client, layout.panelName, layout.left, 115, 94, 142);

        QComboBox* combo = makeCombo(panel, layout.comboName, 0, 1, 93,
                                     QString::fromLatin1(layout.comboText));
        combo->setFont(comboFont);
        QPalette palette = combo->palette();
        palette.setColor(QPalette::Base, PaleYellow);
        palette.setColor(QPalette::Button, PaleYellow);
        combo->setPalette(palette);

        QLabel* label = make<QLabel>(panel, layout.labelName, inner.volumeLeft, 28, 24, 13);
        label->setText(QStringLiteral("127"));

        auto* volume = make<TVolumeBar>(panel, layout.volumeName, inner.volumeLeft, 44, 17, 87);
        volume->setOrientation(Qt::Vertical);
        volume->setRange(0, VolumeBarMaximum);
        volume->setSingleStep(1);
        volume->setPageStep(10);
        volume->setValue(0);
        volume->setToolTip(QStringLiteral("Hart oder weich?"));

        auto* test = make<QToolButton>(panel, layout.testName, inner.testLeft, 91, 43, 38);
        test->setToolTip(QString::fromLatin1(layout.hint));
        test->setIconSize(QSize(32, 32));
        test->setToolButtonStyle(inner.testStyle);
        setTestButtonPicture(*test, layout.picture);

        *layout.panel = panel;
        *layout.combo = combo;
        *layout.volume = volume;
        *layout.label = label;
        *layout.test = test;
    }
}

void TMainForm::createTransportPanel(QWidget* client) {
    Panel3 = make<QFrame>(client, "Panel3", 0, 261, 632, 62);
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Raised);

    Label4 = makeLabel(Panel3, "Label4", QStringLiteral("Kanal"), 12, 6);
    ChannelSpin = makeSpin(Panel3, "ChannelSpin", 10, 22, 1, 16, 10,
                           QStringLiteral("Auf welchem Midi Kanal ist das Schlagzeug?"));
    Label3 = makeLabel(Panel3, "Label3", QStringLiteral("Tempo"), 76, 6);
    TempoSpin = makeSpin(Panel3, "TempoSpin", 74, 22, 45, 180, 120,
                         QStringLiteral("Schnell oder langsam, daß ist hier die Frage!?"));
    TempoSpin->setFixedWidth(62);

    Panel2 = make<QFrame>(Panel3, "Panel2", 152, 10, 124, 40);
    Panel2->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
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
    Label2->setAttribute(Qt::WA_OpaquePaintEvent);
    Label2->setToolTip(QStringLiteral("Ist das wirklich schon so lang?"));

    IntroCheckBox = make<QCheckBox>(Panel3, "IntroCheckBox", 292, 9, 70, 20);
    IntroCheckBox->setText(QStringLiteral("&Intro"));
    IntroCheckBox->setToolTip(QStringLiteral("Please count up to 4!"));
    CheckBox1 = make<QCheckBox>(Panel3, "CheckBox1", 292, 33, 70, 20);
    CheckBox1->setText(QStringLiteral("&Click"));
    CheckBox1->setToolTip(QStringLiteral("Oops, my timing. Gimme a hand!"));

    auto makeBitBtn = [this](const char* name, int left, TransportPicture picture, const QString& hint) {
        auto* button = make<QPushButton>(Panel3, name, left, 10, 52, 40);
        button->setIcon(transportIcon(picture));
        button->setIconSize(QSize(28, 28));
        button->setToolTip(hint);
        return button;
    };
    ResetButton = makeBitBtn("ResetButton", 376, TransportPicture::Rewind, QStringLiteral("Rewind"));
    BitBtn1 = makeBitBtn("BitBtn1", 432, TransportPicture::Play, QStringLiteral("Play"));
    BitBtn2 = makeBitBtn("BitBtn2", 488, TransportPicture::Pause, QStringLiteral("Pause"));

    Label1 = make<QLabel>(Panel3, "Label1", 548, 14, 80, 30);
    Label1->setFont(pixelFont(Arial, 24, true));
    Label1->hide();
}

void TMainForm::createStatusLine(QWidget* client) {
    Panel1 = make<QFrame>(client, "Panel1", 1, 325, 624, 19);
    Panel1->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    MidiError = make<TStatusLabel>(Panel1, "MidiError", 5, 3, 421, 12);
    MidiError->setFont(pixelFont(Arial, 8));
    setTextColor(MidiError, Red);
}

void TMainForm::createFileDialogs() {
    ExportSave = makeFileDialog(this, "ExportSave", QFileDialog::AcceptSave,
                                QStringLiteral("MID (MIDI-Files) (*.MID *.mid)"), QStringLiteral("mid"));
    PrefSave = makeFileDialog(this, "PrefSave", QFileDialog::AcceptSave,
                              QStringLiteral("PRF (Preferred Patterns) (*.PRF *.prf)"),
                              QStringLiteral("prf"));
    PrefOpen = makeFileDialog(this, "PrefOpen", QFileDialog::AcceptOpen,
                              QStringLiteral("PRF (Preferred Patterns) (*.prf *.PRF)"), QString());
    PrefOpen->setFileMode(QFileDialog::AnyFile);
}

void TMainForm::connectHandlers() {
    connect(Ende, &QAction::triggered, this, &TMainForm::EndeClick);
    connect(Export1, &QAction::triggered, this, &TMainForm::ExportClick);
    connect(El1, &QAction::triggered, this, &TMainForm::El1Click);
    connect(El2, &QAction::triggered, this, &TMainForm::El2Click);
    connect(El3, &QAction::triggered, this, &TMainForm::El3Click);
    connect(El4, &QAction::triggered, this, [this] { selectDevice(3); });
    connect(El5, &QAction::triggered, this, [this] { selectDevice(4); });
    connect(DeviceMenu, &QMenu::aboutToShow, this, &TMainForm::DeviceMenuShow);
    connect(MidiClock1, &QAction::triggered, this, &TMainForm::MidiClock1Click);
    connect(Beginner1, &QAction::triggered, this, &TMainForm::Beginner1Click);
    connect(Experienced1, &QAction::triggered, this, &TMainForm::Experienced1Click);
    connect(Save1, &QAction::triggered, this, &TMainForm::Save1Click);
    connect(Load1, &QAction::triggered, this, &TMainForm::Load1Click);
    connect(About1, &QAction::triggered, this, &TMainForm::About1Click);

    connect(TempoSpin, &QSpinBox::valueChanged, this, &TMainForm::TempoSpinChange);
    connect(ChannelSpin, &QSpinBox::valueChanged, this, &TMainForm::ChannelSpinChange);
    connect(BitBtn1, &QPushButton::clicked, this, &TMainForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TMainForm::BitBtn2Click);
    connect(ResetButton, &QPushButton::clicked, this, &TMainForm::ResetButtonClick);
    // The Intro box's handler also runs when the program changes its state.
    connect(IntroCheckBox, &QCheckBox::toggled, this, &TMainForm::IntroCheckBoxClick);

    // Selectors run their handlers only on the user's choice, never when the program sets them.
    connect(BassDrumCombo, &QComboBox::activated, this, &TMainForm::BassDrumComboChange);
    connect(SnareDrumCombo, &QComboBox::activated, this, &TMainForm::SnareDrumComboChange);
    connect(HiHatCombo, &QComboBox::activated, this, &TMainForm::HiHatComboChange);
    connect(Accomp1Combo, &QComboBox::activated, this, &TMainForm::Accomp1ComboChange);
    connect(Accomp2Combo, &QComboBox::activated, this, &TMainForm::Accomp2ComboChange);
    connect(BassDrumVolume, &QScrollBar::valueChanged, this, &TMainForm::BassDrumVolumeChange);
    connect(SnareDrumVolume, &QScrollBar::valueChanged, this, &TMainForm::SnareDrumVolumeChange);
    connect(HiHatVolume, &QScrollBar::valueChanged, this, &TMainForm::HiHatVolumeChange);
    connect(Accomp1Volume, &QScrollBar::valueChanged, this, &TMainForm::Accomp1VolumeChange);
    connect(Accomp2Volume, &QScrollBar::valueChanged, this, &TMainForm::Accomp2VolumeChange);
    connect(SpeedButton1, &QToolButton::clicked, this, &TMainForm::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TMainForm::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TMainForm::SpeedButton3Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TMainForm::SpeedButton7Click);
    connect(SpeedButton8, &QToolButton::clicked, this, &TMainForm::SpeedButton8Click);
    connect(HiHatPatternCombo, &QComboBox::activated, this, &TMainForm::HiHatPatternComboChange);
    connect(SnarePatternCombo, &QComboBox::activated, this, &TMainForm::SnarePatternComboChange);
    connect(BassDrumPatternCombo, &QComboBox::activated, this, &TMainForm::BassDrumPatternComboChange);
    connect(PatternGrid, &TPatternGrid::gridClick, this, &TMainForm::PatternGridClick);

    connect(SpeedButton4, &QToolButton::clicked, this, &TMainForm::SpeedButton4Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TMainForm::SpeedButton6Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TMainForm::SpeedButton5Click);
    connect(PatternList, &QTreeWidget::itemDoubleClicked, this, &TMainForm::PatternListClick);
}

// ---- Start-up and shutdown ------------------------------------------------------------------

namespace {

// The records the pattern selectors start on: the patterns the rhythm starts with, which the
// library files keep at these places.
constexpr int StartHiHatPattern = 1;      // eighths
constexpr int StartSnarePattern = 4;      // the backbeat on two and four
constexpr int StartBassDrumPattern = 0;   // four on the floor

}   // namespace

void TMainForm::FormCreate() {
    // Each step reports its own failure through the standard error handler; the later steps
    // still run, so the hook and the timer are in place and the default rhythm can play.
    Saved = true;
    Devices = std::make_unique<TMidiDeviceTable>();
    Devices->Init();   // DeviceCount := midiOutGetNumDevs(), CurrentDevice := 99
    Rhythm = std::make_unique<TRhythm>();

    for (int i = 0; i < Devices->DeviceCount; ++i) {
        RunReportingErrors([&] { ShowResult(addDevice(i)); });
    }

    RunReportingErrors([&] { ActivateInstruments(); });
    RunReportingErrors([&] { ActivateHiHatPatterns(); });
    RunReportingErrors([&] { ActivateSnarePatterns(); });
    RunReportingErrors([&] { ActivateBassDrumPatterns(); });

    RunReportingErrors([&] { El1Click(); });

    RunReportingErrors([&] {
        HiHatPatternCombo->setCurrentIndex(StartHiHatPattern);
        SnarePatternCombo->setCurrentIndex(StartSnarePattern);
        BassDrumPatternCombo->setCurrentIndex(StartBassDrumPattern);
        // Selector and note from the same entry of the instrument table.
        auto startOn = [this](QComboBox* selector, int entry, int16_t& note) {
            selector->setCurrentIndex(entry);
            if (const TInstrument* instrument = instrumentAt(Instruments, entry)) {
                note = instrument->Note;
            }
        };
        startOn(HiHatCombo, ClosedHiHatEntry, Rhythm->HiHatNote);
        startOn(SnareDrumCombo, SnareDrum1Entry, Rhythm->SnareNote);
        startOn(BassDrumCombo, BassDrumEntry, Rhythm->BassDrumNote);
        startOn(Accomp1Combo, NoInstrumentEntry, Rhythm->Accomp1Note);
        startOn(Accomp2Combo, NoInstrumentEntry, Rhythm->Accomp2Note);
    });
    RunReportingErrors([&] {
        fillPatternGrid(Rhythm->HiHatPattern, HiHatRow);
        fillPatternGrid(Rhythm->SnarePattern, SnareRow);
        fillPatternGrid(Rhythm->BassDrumPattern, BassDrumRow);
    });

    if (TApplication* app = TApplication::instance()) {
        app->setOnMessage([this] { AppMessage(); });
    }
    WindowHandle = platform::registerWindow(this);
    midiOutNotifyWindow(WindowHandle, WM_MIDISTATUS);
    RESETTICKNUM();
    StartTimer();
}

void TMainForm::StartTimer() {
    Transport = std::make_unique<TTransport>(*Rhythm);
    Transport->StartTimer(WindowHandle);
}

void TMainForm::EndeClick() {
    // Cancelled, or the save failed (its error is shown): the program keeps running.
    if (!offerToSaveOwnPatterns()) {
        return;
    }
    FormClose();
    PostQuitMessage(0);
}

void TMainForm::FormClose() {
    if (Transport) {
        // A receiver that runs would otherwise wait for clocks that never come.
        Transport->MidiClock.Pause(Devices->Current());
        Transport->FormClose();
    }
}

// While playing, the time label changes a hundred times a second and every change would be
// painted at once; the screen shows no more than its refresh rate, so an update that comes
// sooner waits for the rest of the frame. What the controls hold is never held up.
bool TMainForm::paintDeferred(QEvent* updateRequest) {
    if (updateRequest->type() != QEvent::UpdateRequest) {
        return false;
    }
    const double rate = screen() != nullptr && screen()->refreshRate() > 1 ? screen()->refreshRate() : 60.0;
    const auto frameMs = static_cast<qint64>(1000.0 / rate);
    const qint64 since = lastPaint_.isValid() ? lastPaint_.elapsed() : frameMs;
    if (since >= frameMs) {
        lastPaint_.start();
        return false;
    }
    if (paintLater_ == nullptr) {
        paintLater_ = new QTimer(this);
        paintLater_->setSingleShot(true);
        connect(paintLater_, &QTimer::timeout, this, [this] {
            QEvent request(QEvent::UpdateRequest);
            lastPaint_.start();
            QMainWindow::event(&request);
        });
    }
    if (!paintLater_->isActive()) {
        paintLater_->start(static_cast<int>(frameMs - since));
    }
    return true;
}

bool TMainForm::event(QEvent* event) {
    if (paintDeferred(event)) {
        return true;
    }
    if (event->type() == static_cast<QEvent::Type>(WM_MIDISTATUS)) {
        const auto* status = static_cast<platform::PostedMessageEvent*>(event);
        // Only the device that plays speaks; another one tells its state when it is chosen.
        if (Devices && status->wParam == Devices->CurrentDevice) {
            ShowResult(static_cast<MMRESULT>(status->lParam));
        }
        return true;
    }
    return QMainWindow::event(event);
}

// The close box, Alt+F4, the session ending: unsaved own patterns are offered for saving as
// "&Beenden" does. Refused until the user lets the window go, also when the save fails.
void TMainForm::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (!offerToSaveOwnPatterns()) {
        return;
    }
    FormClose();
    event->accept();
}

void TMainForm::AppMessage() {
    if (!Transport) {
        return;   // the hook must not run before the clock exists
    }
    const SequencerPassResult pass = AppMessagePass(*Rhythm, Transport->Clock, CheckBox1->isChecked(),
                                                    IntroCheckBox->isChecked(), Devices->Current(), Groove,
                                                    &Transport->MidiClock);
    if (pass.UncheckIntro) {
        IntroCheckBox->setChecked(false);
    }
    // Runs for every tick: the captions (digits and ASCII only) are compared in place, and a
    // new string is made only when one has changed.
    const QLatin1String time(pass.TimeText.data(), static_cast<qsizetype>(pass.TimeText.size()));
    if (Label2->text() != time) {
        Label2->setText(QString(time));
    }
    const QLatin1String count(pass.CountText.data(), static_cast<qsizetype>(pass.CountText.size()));
    if (Label1->text() != count) {
        Label1->setText(QString(count));
    }
    showPlayhead();
}

int TMainForm::playheadColumn() const { return PatternGrid->markedColumn(); }

// The playhead follows the sequencer's Step: it moves with each step, stays while paused and
// goes when a rewind sets Step back to 0. The grid draws it behind the symbols, one repaint of
// two columns a step; no cell changes.
void TMainForm::showPlayhead() {
    const int column = Rhythm && Rhythm->Step >= 1 && Rhythm->Step <= 16 ? Rhythm->Step - 1 : -1;
    PatternGrid->setMarkedColumn(column, PlayheadColor);
}

// ---- Device menu and status line ------------------------------------------------------------

void TMainForm::setMenuItem(int Index, bool Flag, const std::string& Caption) {
    if (Index < 0 || Index >= static_cast<int>(DeviceItems.size())) {
        return;
    }
    QAction* item = DeviceItems[static_cast<size_t>(Index)];
    item->setVisible(Flag);
    item->setEnabled(Flag);
    // A device name may hold '&', which would otherwise mark an access key.
    item->setText(PlatformText(Caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

MMRESULT TMainForm::addDevice(int i) {
    const MMRESULT result = Devices->AddAndOpen();
    if (i >= static_cast<int>(DeviceItems.size())) {
        auto* item = new QAction(DeviceMenu);
        DeviceMenu->insertAction(DeviceSeparator, item);
        item->setObjectName(QStringLiteral("El%1").arg(i + 1));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, i] { selectDevice(i); });
        DeviceItems.push_back(item);
    }
    setMenuItem(i, true, Devices->Device(i)->Name);
    return result;
}

void TMainForm::DeviceMenuShow() {
    if (!Devices) {
        return;
    }
    const int count = midiOutRescan();
    // New ports take the numbers after the last device, so the items keep their order.
    for (int i = static_cast<int>(Devices->MidiDevices.size()); i < count; ++i) {
        addDevice(i);
    }
    Devices->DeviceCount = static_cast<uint16_t>(Devices->MidiDevices.size());
}

void TMainForm::setDeviceCheckMark(int k) {
    for (size_t i = 0; i < DeviceItems.size(); ++i) {
        DeviceItems[i]->setChecked(static_cast<int>(i) == k);
    }
}

void TMainForm::El1Click() {
    deviceChanging(0);
    setDeviceCheckMark(0);
    const MMRESULT result = Devices->SelectAndReset(0);
    if (Devices->DeviceCount == 0) {
        MidiError->showText(QStringLiteral("Kein MIDI-Ausgabegerät gefunden"));
        return;
    }
    ShowResult(result);
}

void TMainForm::El2Click() {
    deviceChanging(1);
    setDeviceCheckMark(1);
    ShowResult(Devices->SelectAndReset(1));
}

void TMainForm::El3Click() { selectDevice(2); }

void TMainForm::selectDevice(int k) {
    deviceChanging(k);
    Devices->CurrentDevice = static_cast<int16_t>(k);
    setDeviceCheckMark(k);
}

void TMainForm::deviceChanging(int k) {
    if (Transport && Devices && k != Devices->CurrentDevice) {
        Transport->MidiClock.DeviceChanging(Devices->Current());
    }
}

void TMainForm::MidiClock1Click() {
    if (Transport) {
        Transport->MidiClock.SetEnabled(MidiClock1->isChecked(), Devices->Current());
    }
}

void TMainForm::ShowResult(MMRESULT code) { MidiError->showText(PlatformText(MidiResultText(code))); }

// ---- Tempo, channel, levels, About ---------------------------------------------------------

void TMainForm::TempoSpinChange() { Rhythm->SetTempo(static_cast<uint16_t>(TempoSpin->value())); }

void TMainForm::ChannelSpinChange() { Rhythm->SetChannel(static_cast<int16_t>(ChannelSpin->value())); }

// The two practice levels, as the level commands set them. "Profi" is the stored layout; the
// beginner's has no accompaniment (its panels and grid rows go) and the drum panels move in.
struct LevelLayout {
    bool professional;   // accompaniment shown and enabled, check mark on "Profi"
    int gridHeight;
    int bassDrumLeft, snareDrumLeft, hiHatLeft;
};
static constexpr LevelLayout BeginnerLevel{
    .professional = false, .gridHeight = 55, .bassDrumLeft = 81, .snareDrumLeft = 183, .hiHatLeft = 284};
static constexpr LevelLayout ProfessionalLevel{.professional = true,
                                               .gridHeight = StoredGridHeight,
                                               .bassDrumLeft = BassDrumLeft,
                                               .snareDrumLeft = SnareDrumLeft,
                                               .hiHatLeft = HiHatLeft};

// The grid keeps the texts of the accompaniment rows while they are cut off: the rows are
// hidden, not removed, so they come back with their contents.
void TMainForm::applyLevel(const LevelLayout& level) {
    Label8->setVisible(level.professional);
    for (QFrame* panel : {Accomp1, Accomp2}) {
        panel->setEnabled(level.professional);
        panel->setVisible(level.professional);
    }
    PatternGrid->setRowHidden(Accomp1Row, !level.professional);
    PatternGrid->setRowHidden(Accomp2Row, !level.professional);
    PatternGrid->resize(PatternGrid->width(), level.gridHeight);
    BassDrum->move(level.bassDrumLeft, BassDrum->y());
    SnareDrum->move(level.snareDrumLeft, SnareDrum->y());
    HiHat->move(level.hiHatLeft, HiHat->y());
    Beginner1->setChecked(!level.professional);
    Experienced1->setChecked(level.professional);
}

void TMainForm::Beginner1Click() { applyLevel(BeginnerLevel); }

void TMainForm::Experienced1Click() { applyLevel(ProfessionalLevel); }

void TMainForm::About1Click() {
    if (Form1 != nullptr) {
        Form1->exec();
    }
}

// ---- Transport ------------------------------------------------------------------------------

void TMainForm::BitBtn1Click() {
    if (Transport) {
        Transport->BitBtn1Click(Devices->Current());
    }
}

void TMainForm::BitBtn2Click() {
    if (Transport) {
        Transport->BitBtn2Click(Devices->Current());
    }
}

void TMainForm::ResetButtonClick() {
    if (Transport) {
        Transport->ResetButtonClick(Devices->Current());
    }
    showPlayhead();
}

void TMainForm::IntroCheckBoxClick() {
    if (!Transport) {
        return;
    }
    const bool checked = IntroCheckBox->isChecked();
    const bool keep = Transport->IntroCheckBoxClick(checked, Devices->Current());
    if (keep != checked) {
        IntroCheckBox->setChecked(keep);   // runs this handler once more, which changes nothing
    }
}
