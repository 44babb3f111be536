// SPDX-License-Identifier: GPL-3.0-or-later
// The meter in the Groove menu, driven through the real window: its items, the triplet grid,
// the dialog for any other bar, the grid's playing steps, and an own pattern's meter recalled.
#include "tests/support/Dialogs.h"
#include "tests/support/MainWindow.h"

#include "engine/Meter.h"
#include "engine/Rhythm.h"
#include "ownpatterns/PreferredPatterns.h"
#include "patterns/PatternGrid.h"

#include <QInputDialog>
#include <QMenu>

namespace {

class MeterWindowTest : public testsupport::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        writeSmallLibraries();
        start();
    }

    QAction* item(const char* caption) const {
        for (QAction* a : form->MeterItems)
            if (a->text() == QLatin1String(caption)) return a;
        ADD_FAILURE() << "no meter item " << caption;
        return form->MeterItems.front();
    }

    // The rhythm plays `meter`, the grid plays its steps and the menu shows it.
    void expectMeter(const Meter& meter, const char* checkedCaption) const {
        EXPECT_EQ(form->Rhythm->Meter, meter);
        EXPECT_EQ(form->PatternGrid->playingSteps(), meter.Steps);
        QStringList checked;
        for (QAction* a : form->Takt1->actions())
            if (a->isChecked()) checked << a->text();
        EXPECT_EQ(checked, QStringList{QString::fromLatin1(checkedCaption)});
        EXPECT_EQ(form->Triolen1->isChecked(), meter.Triplets);
        for (QAction* swing : {form->Gerade1, form->Swing551, form->Shuffle671, form->Sechzehnteln1})
            EXPECT_EQ(swing->isEnabled(), !meter.Triplets) << swing->text().toStdString();
    }
};

}   // namespace

TEST_F(MeterWindowTest, StartsInFourFourAndEachMenuMeterPlaysItsSteps) {
    QStringList captions;
    for (QAction* a : form->Takt1->actions()) captions << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(captions,
              (QStringList{"2/4", "3/4", "4/4", "5/8", "6/8", "7/8", "12/8", "-", "&Anderer Takt..."}));
    expectMeter(Meter{}, "4/4");
    struct Case {
        const char* caption;
        int steps;
        bool triplets;
    };
    const Case cases[] = {{"2/4", 8, false},  {"3/4", 12, false}, {"5/8", 10, false}, {"6/8", 12, false},
                          {"7/8", 14, false}, {"12/8", 12, true}, {"4/4", 16, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        run(item(c.caption));
        EXPECT_EQ(form->Rhythm->Meter.Steps, c.steps);
        expectMeter(form->Rhythm->Meter, c.caption);
        EXPECT_EQ(form->Rhythm->Meter.Triplets, c.triplets);
    }
}

TEST_F(MeterWindowTest, TheTripletGridKeepsTheBarAndComesBackToItsMeter) {
    run(item("3/4"));
    run(form->Triolen1);
    expectMeter(MeterOfSteps(9, true), "&Anderer Takt (9/8)...");
    run(form->Triolen1);
    expectMeter(MeterOfSteps(12), "3/4");
    run(form->Triolen1);   // from 3/4 ...
    run(item("4/4"));      // ... a listed meter leaves the grid
    expectMeter(Meter{}, "4/4");
}

TEST_F(MeterWindowTest, AnyOtherBarFromTheDialogAndCancelLeavesTheMeter) {
    run(item("7/8"));
    {
        testsupport::ModalDriver driver;
        driver.then(QStringLiteral("MeterStepsDialog"), [](QWidget* w) {
            auto* dialog = qobject_cast<QInputDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->intValue(), 14) << "offers the bar played now";
            dialog->reject();
        });
        run(form->AndererTakt1);
        EXPECT_TRUE(driver.done());
    }
    expectMeter(MeterOfSteps(14), "7/8");
    {
        testsupport::ModalDriver driver;
        driver.then(QStringLiteral("MeterStepsDialog"), testsupport::enterNumber(9));
        run(form->AndererTakt1);
        EXPECT_TRUE(driver.done());
    }
    expectMeter(MeterOfSteps(9), "&Anderer Takt (9/16)...");
}

TEST_F(MeterWindowTest, ARecalledOwnPatternShowsItsMeter) {
    run(item("6/8"));
    addPattern("waltz");
    run(item("4/4"));
    doubleClickItem(1);
    expectMeter(Meter{12, 8, false}, "6/8");
}
