// SPDX-License-Identifier: GPL-3.0-or-later
// The five instrument panels of the real main window: selectors, volume bars and test buttons.
#include "engine/Rhythm.h"
#include "patterns/Instruments.h"
#include "patterns/TestButtonPicture.h"
#include "tests/support/MainWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using testsupport::noteOn;
using testsupport::pickItem;

namespace {

// Drives the panels with real mouse and key events and checks each action where it takes effect:
// in the note and velocity values of form->Rhythm, in the volume labels and in the messages that
// reach the first MIDI device. scrollBarPart asks the widget's style where an arrow, the track or
// the handle lies, so clicks hit the right part whatever the style. A bar's geometry changes with
// its value, so a part must be looked up again after each move.
QRect scrollBarPart(QScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    // initFrom copies only what every widget has, such as size and state. The style needs range,
    // position and page step as well to place the handle and the track.
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

class InstrumentPanels : public testsupport::MainWindowTest {
protected:
    // The libraries are copied before the window starts. The device is cleared last, so that
    // messages sent during the start do not count in a test.
    void SetUp() override {
        MainWindowTest::SetUp();
        copyShippedLibraries();
        start();
        devices[0]->clear();
    }
    std::vector<uint32_t> sentMessages() const { return messagesOf(0); }
};

TEST_F(InstrumentPanels, SelectorsListTheTableAndStartOnTheDefaultNotes) {
    // The order matters as well as the names: an item's index is what the tests pick by, with
    // Cowbell at 15 and "no Instrument" at 21.
    const QStringList expected = {
        "Bass Drum",     "Snare Drum 1", "Snare Drum 2",  "Side Kick",      "Hand Clap",      "Closed Hi-Hat",
        "Pedal Hi-Hat",  "Open Hi-Hat",  "Splash Cymbal", "Crash Cymbal 1", "Crash Cymbal 2", "Ride Cymbal 1",
        "Ride Cymbal 2", "Ride Bell",    "Tambourine",    "Cowbell",        "Hi Congo",       "Lo Congo",
        "Slap Congo",    "Hi Timbale",   "Lo Timbale",    "no Instrument"};
    // The indexes stand for Bass Drum, Snare Drum 1 and Closed Hi-Hat. Both accompaniment rows
    // start on "no Instrument".
    const std::pair<QComboBox*, int> selectors[] = {{form->BassDrum->Combo, 0},
                                                    {form->SnareDrum->Combo, 1},
                                                    {form->HiHat->Combo, 5},
                                                    {form->Accomp1->Combo, 21},
                                                    {form->Accomp2->Combo, 21}};
    for (auto [selector, preselected] : selectors) {
        SCOPED_TRACE(selector->objectName().toStdString());
        QStringList listed;
        for (int k = 0; k < selector->count(); ++k) listed << selector->itemText(k);
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(selector->currentIndex(), preselected);
    }
    for (QLabel* label : {form->BassDrum->VolumeLabel, form->HiHat->VolumeLabel, form->Accomp2->VolumeLabel})
        EXPECT_EQ(label->text(), "127");
}

TEST_F(InstrumentPanels, CowbellOnTheHiHatRowPlaysNote56AndChoosingIsSilent) {
    pickItem(form->HiHat->Combo, 15);
    EXPECT_EQ(form->HiHat->Combo->currentText(), "Cowbell");
    EXPECT_EQ(form->Rhythm->HiHatNote, 56);
    // Choosing an instrument changes the row's note alone; its pattern and velocity stay as they
    // were.
    EXPECT_EQ(form->Rhythm->HiHatPattern, 0x5555);
    EXPECT_EQ(form->Rhythm->HiHatVelocity, 127);
    EXPECT_TRUE(sentMessages().empty()) << "choosing an instrument made a sound";

    QTest::mouseClick(form->HiHat->Test, Qt::LeftButton);
    // The whole list is compared, so a second message would fail the test too. Channel 10 is in
    // force here, as the test sets no other.
    EXPECT_EQ(sentMessages(), std::vector<uint32_t>{noteOn(10, 56, 127)});

    // The same instrument may serve several rows.
    pickItem(form->Accomp1->Combo, 15);
    EXPECT_EQ(form->Rhythm->Accomp1Note, 56);
}

TEST_F(InstrumentPanels, TestButtonsSendOneNoteOnOfTheirRow) {
    // A channel other than 10 shows that the buttons follow the current setting.
    form->Rhythm->SetChannel(3);
    const std::pair<QToolButton*, uint32_t> buttons[] = {
        {form->BassDrum->Test, noteOn(3, 36, 127)},
        {form->SnareDrum->Test, noteOn(3, 38, 127)},
        {form->HiHat->Test, noteOn(3, 42, 127)},
    };
    for (auto [button, message] : buttons) {
        // Clearing before each click lets the button's message be compared on its own.
        devices[0]->clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(sentMessages(), std::vector<uint32_t>{message}) << button->objectName().toStdString();
    }
    // "no Instrument" plays nothing.
    devices[0]->clear();
    QTest::mouseClick(form->Accomp1->Test, Qt::LeftButton);
    QTest::mouseClick(form->Accomp2->Test, Qt::LeftButton);
    EXPECT_TRUE(sentMessages().empty());
    // 999 lies outside the MIDI note range of 0 to 127, so it cannot be mistaken for a real note.
    EXPECT_EQ(form->Rhythm->Accomp1Note, 999);
}

TEST_F(InstrumentPanels, VolumeBarArrowTrackAndDragToTheBottom) {
    // The bar runs opposite to the volume: its value grows downwards and the velocity is 127 minus
    // that value. One step down gives 126, and a page of ten after it gives 116.
    QScrollBar* bar = form->SnareDrum->Volume;
    QTest::mouseClick(bar, Qt::LeftButton, {}, scrollBarPart(bar, QStyle::SC_ScrollBarAddLine).center());
    EXPECT_EQ(form->Rhythm->SnareVelocity, 126);
    EXPECT_EQ(form->SnareDrum->VolumeLabel->text(), "126");

    const QRect track = scrollBarPart(bar, QStyle::SC_ScrollBarAddPage);
    // The click goes close to the lower end of the track, well away from the handle.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(track.center().x(), track.bottom() - 1));
    EXPECT_EQ(form->Rhythm->SnareVelocity, 116);
    EXPECT_EQ(form->SnareDrum->VolumeLabel->text(), "116");

    // The handle is looked up only now, because the two clicks before have moved it.
    const QPoint handle = scrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, handle);
    // The pointer goes 40 pixels below the bar, and the value must stop at its maximum of 127.
    QTest::mouseMove(bar, QPoint(handle.x(), bar->height() + 40));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(handle.x(), bar->height() + 40));
    EXPECT_EQ(bar->value(), 127);
    EXPECT_EQ(form->Rhythm->SnareVelocity, 0);
    EXPECT_EQ(form->SnareDrum->VolumeLabel->text(), "000");

    QTest::mouseClick(form->SnareDrum->Test, Qt::LeftButton);
    // At velocity 0 the button still sends its Note On. As the list was not cleared since set-up,
    // this also shows that moving the bar sent nothing.
    EXPECT_EQ(sentMessages(), std::vector<uint32_t>{noteOn(10, 38, 0)});
    EXPECT_EQ(form->Rhythm->BassDrumVelocity, 127) << "another row moved";
}

// Tab runs through the drum panels, the pattern selectors, the grid and the accompaniment
// panels; a volume bar takes the focus and then its arrow and page keys, and the test buttons
// never take it.
TEST_F(InstrumentPanels, TabOrderReachesTheVolumeBarsAndPassesTheTestButtons) {
    const std::vector<std::string> expected = {
        "BassDrumCombo", "BassDrumVolume",    "SnareDrumCombo",    "SnareDrumVolume",      "HiHatCombo",
        "HiHatVolume",   "HiHatPatternCombo", "SnarePatternCombo", "BassDrumPatternCombo", "PatternGrid",
        "Accomp1Combo",  "Accomp1Volume",     "Accomp2Combo",      "Accomp2Volume"};
    const QStringList testButtons = {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton7",
                                     "SpeedButton8"};
    form->BassDrum->Combo->setFocus();
    // Lets pending focus events take effect before the focus widget is read.
    QApplication::processEvents();
    std::vector<std::string> reached;
    // 40 presses are more than the 14 expected stops, which leaves room for other controls in the
    // tab order.
    for (int press = 0; press < 40; ++press) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        const std::string name = focused->objectName().toStdString();
        if (testButtons.contains(focused->objectName())) ADD_FAILURE() << name << " took the focus";
        // Only the first visit to an expected control is noted. Other widgets and further rounds
        // are passed over, so reached holds the order of the first round.
        if (std::count(expected.begin(), expected.end(), name) &&
            !std::count(reached.begin(), reached.end(), name))
            reached.push_back(name);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(reached, expected);

    form->HiHat->Volume->setFocus();
    // The keys act on the bar's value, which counts downwards: Down lowers the volume by 1 to 126,
    // Page Down by 10 more to 116.
    QTest::keyClick(form->HiHat->Volume, Qt::Key_Down);
    EXPECT_EQ(form->Rhythm->HiHatVelocity, 126);
    QTest::keyClick(form->HiHat->Volume, Qt::Key_PageDown);
    EXPECT_EQ(form->Rhythm->HiHatVelocity, 116);
    EXPECT_EQ(form->HiHat->VolumeLabel->text(), "116");
}

TEST_F(InstrumentPanels, TypedTextWithoutAnItemChangesNoNote) {
    QComboBox* selector = form->BassDrum->Combo;
    // With the old text selected, typing replaces it instead of adding to it.
    selector->lineEdit()->selectAll();
    QTest::keyClicks(selector->lineEdit(), "Gong");
    QTest::keyClick(selector->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(form->Rhythm->BassDrumNote, 36);
    // An editable QComboBox by default adds typed text as a new item on Return, so the count must
    // be checked as well as the note.
    EXPECT_EQ(selector->count(), InstrumentCount);
}

TEST_F(InstrumentPanels, TestButtonsShowTheirPicturesOnATransparentBackground) {
    const std::pair<QToolButton*, TestButtonPicture> buttons[] = {
        {form->BassDrum->Test, TestButtonPicture::BassDrum},
        {form->SnareDrum->Test, TestButtonPicture::SnareDrum},
        {form->HiHat->Test, TestButtonPicture::HiHat},
        {form->Accomp1->Test, TestButtonPicture::Block},
        {form->Accomp2->Test, TestButtonPicture::Block}};
    for (auto [button, picture] : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        const QImage normal = testButtonImage(picture, 0).toImage();
        // An ASSERT, because the pixel reads below rely on coordinates up to 31 being inside the
        // image.
        ASSERT_EQ(normal.size(), QSize(32, 32));
        EXPECT_EQ(qAlpha(normal.pixel(0, 31)), 0) << "the olive background shows";
        // QImage comparison can fail on a differing pixel format alone, so both sides are
        // converted to the same one first.
        EXPECT_EQ(button->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
                  normal.convertToFormat(QImage::Format_ARGB32));
        // Counts the pixels that are not fully transparent. More than 150 of the 1024 must be
        // drawn, which a blank picture would not reach.
        int drawn = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) drawn += qAlpha(normal.pixel(x, y)) != 0;
        EXPECT_GT(drawn, 150) << "an empty picture";
        const QImage disabled = testButtonImage(picture, 1).toImage();
        EXPECT_EQ(qAlpha(disabled.pixel(16, 16)), 0);
        // The pressed image is the normal one moved down and right by a pixel.
        EXPECT_EQ(testButtonImage(picture, 2).toImage().pixel(17, 17), normal.pixel(16, 16));
    }
    // The loop compares each button with its own picture only, so it would not notice if two kinds
    // shared one image.
    EXPECT_NE(testButtonImage(TestButtonPicture::BassDrum, 0).toImage(),
              testButtonImage(TestButtonPicture::HiHat, 0).toImage());
}

}   // namespace
