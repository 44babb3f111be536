// SPDX-License-Identifier: GPL-3.0-or-later
// The "Üben" menu through the real window: its dialog, the tempo trainer in the tempo field
// with Pause and Home, the silent bars on the grid, the trainer's settings from run to run,
// and the last state restored at start-up.
#include "tests/support/MainWindow.h"

#include "look/ProgramSettings.h"
#include "ui/PracticeDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>

using testsupport::ModalDriver;
using testsupport::pickItem;

namespace {

// What the dialog is to show when it closes with OK.
struct Choice {
    bool trainer = false;
    int step = 5, every = 2, target = 120;
    bool silent = false;
    int play = 2, mute = 2;
    bool keepClick = false;
};

void setBox(QCheckBox* box, bool on) {
    if (box->isChecked() != on) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
}

ModalDriver::Step answer(const Choice& c, Choice* offered = nullptr) {
    return [=](QWidget* w) {
        auto* d = qobject_cast<PracticeDialog*>(w);
        ASSERT_NE(d, nullptr);
        if (offered) {
            *offered = {d->TrainerBox->isChecked(), d->StepSpin->value(),        d->EverySpin->value(),
                        d->TargetSpin->value(),     d->SilentBox->isChecked(),   d->PlaySpin->value(),
                        d->MuteSpin->value(),       d->KeepClickBox->isChecked()};
        }
        setBox(d->TrainerBox, c.trainer);
        d->StepSpin->setValue(c.step);
        d->EverySpin->setValue(c.every);
        d->TargetSpin->setValue(c.target);
        setBox(d->SilentBox, c.silent);
        d->PlaySpin->setValue(c.play);
        d->MuteSpin->setValue(c.mute);
        setBox(d->KeepClickBox, c.keepClick);
        QTest::keyClick(d, Qt::Key_Return);
    };
}

}   // namespace

class PracticeWindowTest : public testsupport::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        forget();
        writeSmallLibraries();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        forget();
    }
    static void forget() {
        for (const char* group : {"Practice", "LastState", "Groove"})
            programSettings().remove(QLatin1String(group));
    }

    void choose(const Choice& c, Choice* offered = nullptr) {
        ModalDriver driver;
        driver.then(QStringLiteral("PracticeDialog"), answer(c, offered));
        run(form->UebenEinstellen1);
        EXPECT_TRUE(driver.done());
    }

    // The window ended with its close box and started again.
    void restart(int deviceCount = 1) {
        ASSERT_TRUE(form->close());
        DestroyWindows();
        form = nullptr;
        start(deviceCount);
    }
};

TEST_F(PracticeWindowTest, TheMenuOffersTheDialogAndTheLastStateItemOffAndKeepsTheChoices) {
    start();
    QStringList items;
    for (QAction* a : form->Ueben1->actions()) items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, (QStringList{"Tempo-Trainer und stille &Takte...", "-",
                                  "Beim Start den letzten Stand &laden"}));
    EXPECT_TRUE(form->LetzterStand1->isCheckable());
    EXPECT_FALSE(form->LetzterStand1->isChecked());

    Choice offered;
    const Choice chosen{true, 3, 4, 150, true, 3, 1, true};
    choose(chosen, &offered);
    // first both off, with the model's defaults
    EXPECT_FALSE(offered.trainer);
    EXPECT_FALSE(offered.silent);
    EXPECT_EQ(offered.step, 5);
    EXPECT_EQ(offered.target, 120);
    EXPECT_TRUE(form->Practice.Trainer.On);
    EXPECT_EQ(form->Practice.Trainer.StartTempo, 120);   // the tempo now
    EXPECT_EQ(form->Practice.SilentBars.MuteBars, 1);

    restart();
    choose(Choice{}, &offered);   // the next run offers what was chosen
    EXPECT_EQ(offered.trainer, chosen.trainer);
    EXPECT_EQ(offered.step, chosen.step);
    EXPECT_EQ(offered.every, chosen.every);
    EXPECT_EQ(offered.target, chosen.target);
    EXPECT_EQ(offered.silent, chosen.silent);
    EXPECT_EQ(offered.play, chosen.play);
    EXPECT_EQ(offered.mute, chosen.mute);
    EXPECT_EQ(offered.keepClick, chosen.keepClick);
}

// 170 bpm, +5 every bar up to 180: bars of 1.4 s.
TEST_F(PracticeWindowTest, TheTempoFieldFollowsTheTrainerPauseStopsItAndHomeRestartsIt) {
    start();
    form->TempoSpin->setValue(170);
    choose({true, 5, 1, 180});
    std::vector<int> shown;
    QObject::connect(form->TempoSpin, &QSpinBox::valueChanged, [&](int v) { shown.push_back(v); });
    click(form->BitBtn1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->TempoSpin->value() == 180; }, 6000))
        << form->TempoSpin->value();
    QTest::qWait(1600);   // one more bar: held
    click(form->BitBtn2);
    EXPECT_EQ(shown, (std::vector<int>{175, 180}));
    EXPECT_EQ(form->Rhythm->Tempo, 180);

    click(form->ResetButton);   // Home: back to the start tempo
    EXPECT_EQ(form->TempoSpin->value(), 170);
    EXPECT_EQ(form->Rhythm->Tempo, 170);
    click(form->BitBtn1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->TempoSpin->value() == 175; }, 4000));
    click(form->BitBtn2);   // Pause in bar 2: the trainer holds 175
    click(form->BitBtn1);
    QTest::qWait(3200);
    click(form->BitBtn2);
    EXPECT_EQ(form->TempoSpin->value(), 175);
    EXPECT_EQ(shown, (std::vector<int>{175, 180, 170, 175}));
}

TEST_F(PracticeWindowTest, ASilentBarGreysThePlayheadAndSendsNoNotes) {
    start();
    form->TempoSpin->setValue(180);
    choose({false, 5, 2, 120, true, 1, 1, false});
    click(form->BitBtn1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Practice.Bar() == 2 && form->Rhythm->Step >= 2; }, 4000));
    EXPECT_EQ(form->PatternGrid->markBrush().color(), TMainForm::SilentPlayheadColor);
    devices[0]->clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Practice.Bar() == 2 && form->Rhythm->Step >= 12; }, 2000));
    EXPECT_TRUE(notesOf(0).empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Practice.Bar() == 3 && form->Rhythm->Step >= 2; }, 2000));
    EXPECT_EQ(form->PatternGrid->markBrush().color(), TMainForm::PlayheadColor);
    click(form->BitBtn2);
    EXPECT_FALSE(notesOf(0).empty());
}

namespace {

// Every field the last state holds, as the window shows it.
struct Shown {
    QString hiHat, snare, bassDrum, accomp1;
    int picks[3];
    int instruments[5];
    int volumes[5];
    int tempo, channel;
    bool click, intro;
    int device;
    int swing;
    Meter meter;
    bool operator==(const Shown& o) const {
        return hiHat == o.hiHat && snare == o.snare && bassDrum == o.bassDrum && accomp1 == o.accomp1 &&
               std::equal(picks, picks + 3, o.picks) &&
               std::equal(instruments, instruments + 5, o.instruments) &&
               std::equal(volumes, volumes + 5, o.volumes) && tempo == o.tempo && channel == o.channel &&
               click == o.click && intro == o.intro && device == o.device && swing == o.swing &&
               meter == o.meter;
    }
};

std::ostream& operator<<(std::ostream& os, const Shown& s) {
    os << s.hiHat.toStdString() << "|" << s.snare.toStdString() << "|" << s.bassDrum.toStdString() << "|"
       << s.accomp1.toStdString() << " picks";
    for (int p : s.picks) os << " " << p;
    os << " instruments";
    for (int i : s.instruments) os << " " << i;
    os << " volumes";
    for (int v : s.volumes) os << " " << v;
    return os << " tempo " << s.tempo << " channel " << s.channel << " click " << s.click << " intro "
              << s.intro << " device " << s.device << " swing " << s.swing << " meter "
              << MeterCaption(s.meter) << (s.meter.Triplets ? " triplets" : "");
}

}   // namespace

class LastStateWindowTest : public PracticeWindowTest {
protected:
    Shown shown() const {
        Shown s{gridRow(0), gridRow(1), gridRow(2), gridRow(3), {}, {}, {}, 0, 0, false, false, 0, 0, {}};
        const QComboBox* picks[] = {form->HiHatPatternCombo, form->SnarePatternCombo,
                                    form->BassDrumPatternCombo};
        for (int k = 0; k < 3; ++k) s.picks[k] = picks[k]->currentIndex();
        const auto panels = form->instrumentPanels();
        for (int k = 0; k < 5; ++k) {
            s.instruments[k] = panels[std::size_t(k)]->Combo->currentIndex();
            s.volumes[k] = panels[std::size_t(k)]->Volume->value();
        }
        s.tempo = form->TempoSpin->value();
        s.channel = form->ChannelSpin->value();
        s.click = form->CheckBox1->isChecked();
        s.intro = form->IntroCheckBox->isChecked();
        s.device = form->Devices->CurrentDevice;
        s.swing = form->Groove.SwingPercent;
        s.meter = form->Rhythm->Meter;
        return s;
    }
    // The user changes every field.
    void changeEverything() {
        pickItem(form->HiHatPatternCombo, 2);
        pickItem(form->SnarePatternCombo, 5);
        pickItem(form->BassDrumPatternCombo, 1);
        QTest::mouseClick(form->PatternGrid->viewport(), Qt::LeftButton, {},
                          form->PatternGrid->visualRect(form->PatternGrid->model()->index(3, 6)).center());
        const auto panels = form->instrumentPanels();
        for (std::size_t k = 0; k < panels.size(); ++k) {
            pickItem(panels[k]->Combo, int(k) + 3);
            panels[k]->Volume->setValue(int(k) * 10 + 5);
        }
        form->TempoSpin->setValue(93);
        form->ChannelSpin->setValue(4);
        click(form->CheckBox1);
        click(form->IntroCheckBox);
        form->Swing601->trigger();
        run(form->MeterItems[1]);   // 3/4
        run(form->Triolen1);        // 9/8 in triplets
        run(form->El2);
    }
};

TEST_F(LastStateWindowTest, WithTheItemCheckedTheNextStartShowsEveryFieldAsAtTheEnd) {
    start(3);
    run(form->LetzterStand1);
    ASSERT_TRUE(form->LetzterStand1->isChecked());
    changeEverything();
    const Shown atEnd = shown();
    EXPECT_EQ(atEnd.accomp1, "      ^         ");
    EXPECT_EQ(atEnd.device, 1);
    EXPECT_EQ(MeterCaption(atEnd.meter), "9/8");
    EXPECT_TRUE(atEnd.meter.Triplets);
    restart(3);
    EXPECT_TRUE(form->LetzterStand1->isChecked());
    EXPECT_EQ(shown(), atEnd);
    EXPECT_EQ(form->Rhythm->Tempo, 93);
    EXPECT_EQ(form->Rhythm->Channel, 4);
    EXPECT_EQ(form->Rhythm->Accomp1Pattern, 1u << 6);
    EXPECT_EQ(form->Rhythm->Accomp1Note, form->Instruments[6]->Note);
}

TEST_F(LastStateWindowTest, WithTheItemOffTheStartIsAsEver) {
    start(3);
    const Shown atFirst = shown();
    changeEverything();
    restart(3);
    Shown expected = atFirst;
    expected.swing = 60;   // the Groove menu keeps its choices on its own
    EXPECT_EQ(shown(), expected);
}

TEST_F(LastStateWindowTest, ADeviceThatHasGoneFallsBackToDeviceZeroWithAText) {
    start(3);
    run(form->LetzterStand1);
    run(form->El3);
    ASSERT_EQ(form->Devices->CurrentDevice, 2);
    form->TempoSpin->setValue(77);
    restart(1);   // "Device 2" is not there
    EXPECT_EQ(form->Devices->CurrentDevice, 0);
    EXPECT_TRUE(form->El1->isChecked());
    EXPECT_EQ(form->TempoSpin->value(), 77);
    EXPECT_EQ(form->MidiError->text(), "Das Ausgabegerät „Device 2“ ist nicht da; es spielt Gerät 0.");
}
