// SPDX-License-Identifier: GPL-3.0-or-later
// The main window while the sound system changes under it: the built-in synthesizer without a
// SoundFont, its server killed and started again or frozen at start-up, a device that gets ready
// while start-up runs, and MIDI ports that appear after start-up.
#include "tests/support/MainWindow.h"

#include "platform/devices/MidiOut.h"
#include "platform/synth/BuiltinSynth.h"
#include "tests/support/PrivatePulse.h"

#include <QMenu>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

platform::BuiltinSynthOptions synthOptions(std::vector<std::string> places) {
    platform::BuiltinSynthOptions options = platform::BuiltinSynthOptions::systemDefaults();
    options.soundFontPlaces = std::move(places);
    options.audioDrivers = {"pulseaudio"};   // never the user's own sound through ALSA
    return options;
}

std::string systemSoundFont() {
    return platform::findSoundFont(platform::BuiltinSynthOptions::systemDefaults().soundFontPlaces);
}

void installSynth(platform::BuiltinSynthOptions options) {
    std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
    ports.push_back(std::make_unique<platform::BuiltinSynthOutput>(std::move(options)));
    platform::installMidiOutputPorts(std::move(ports));
}

// Opening the menu as a click on its title does; the popup is closed again at once.
void openDeviceMenu() {
    MainForm->DeviceMenu->popup(QPoint(0, 0));
    MainForm->DeviceMenu->hide();
}

}   // namespace

class SoundServerTest : public testsupport::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        writeSmallLibraries();
    }
};

TEST_F(SoundServerTest, WithoutSoundFontTheStatusLineSaysWhyDeviceZeroIsSilent) {
    testsupport::ScratchFolder empty;
    installSynth(synthOptions({empty.path}));
    startInstalled();
    EXPECT_EQ(form->MidiError->text(), textFor(MIDIERR_NOSOUNDFONT));
    // The text is wider than the line: the tooltip holds it whole.
    EXPECT_EQ(form->MidiError->toolTip(), textFor(MIDIERR_NOSOUNDFONT));
    form->El1->trigger();
    EXPECT_EQ(form->MidiError->text(), textFor(MIDIERR_NOSOUNDFONT));
}

TEST_F(SoundServerTest, ShortTextsNeedNoTooltip) {
    start(1);
    EXPECT_EQ(form->MidiError->text(), textFor(MMSYSERR_NOERROR));
    EXPECT_TRUE(form->MidiError->toolTip().isEmpty());
}

TEST_F(SoundServerTest, TheStatusLineFollowsTheSynthesizersServerAwayAndBack) {
    const std::string soundFont = systemSoundFont();
    if (soundFont.empty()) GTEST_SKIP() << "no GM SoundFont installed";
    soundtest::PrivatePulse pulse;
    ASSERT_EQ(pulse.start(44100), "");
    installSynth(synthOptions({soundFont}));
    startInstalled();
    const QString ready = textFor(MMSYSERR_NOERROR);
    // The SoundFont loads in the background: on a busy machine, and under a sanitizer, a while.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->MidiError->text() == ready; }, 30000));

    pulse.kill();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form->MidiError->text() == textFor(MIDIERR_OUTPUTLOST); }, 3000));
    // Choosing the device again tells the truth instead of "no error".
    form->El1->trigger();
    EXPECT_EQ(form->MidiError->text(), textFor(MIDIERR_OUTPUTLOST));

    ASSERT_EQ(pulse.start(44100), "");
    const auto back = Clock::now();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->MidiError->text() == ready; }, 3000));
    EXPECT_LT(Clock::now() - back, std::chrono::seconds(2));
    form->El1->trigger();
    EXPECT_EQ(form->MidiError->text(), ready);
}

// The system's own devices, with the audio server frozen: the window does not wait for it,
// and the program's end does not either.
TEST_F(SoundServerTest, AFrozenServerDelaysNeitherTheWindowNorTheEnd) {
    if (systemSoundFont().empty()) GTEST_SKIP() << "no GM SoundFont installed";
    soundtest::PrivatePulse pulse;
    ASSERT_EQ(pulse.start(44100), "");
    pulse.freeze();
    const auto creating = Clock::now();
    startInstalled();
    EXPECT_LT(Clock::now() - creating, std::chrono::seconds(1));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->MidiError->text(), textFor(MIDIERR_CONNECTING));

    const auto ending = Clock::now();
    DestroyWindows();
    EXPECT_LT(Clock::now() - ending, std::chrono::seconds(2));
    pulse.thaw();
}

TEST_F(SoundServerTest, PortsThatAppearLaterAreOfferedWhenTheMenuOpens) {
    auto names = std::make_shared<std::vector<std::string>>();
    std::vector<platform::RecordingMidiOutput*> made;
    platform::MidiApi api{[names] { return *names; },
                          [&made](const std::string& name) -> std::unique_ptr<platform::MidiOutputPort> {
                              auto port = std::make_unique<platform::RecordingMidiOutput>(name);
                              made.push_back(port.get());
                              return port;
                          }};
    std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
    ports.push_back(std::make_unique<platform::RecordingMidiOutput>("Device 0"));
    platform::installMidiOutputPorts(std::move(ports), {api});
    startInstalled();
    EXPECT_FALSE(form->El2->isVisible());

    *names = {"Late Synth", "Later Synth"};
    openDeviceMenu();
    openDeviceMenu();   // a second look adds nothing twice
    ASSERT_EQ(made.size(), 2u);
    EXPECT_TRUE(form->El2->isVisible());
    EXPECT_EQ(form->El2->text(), QStringLiteral("Late Synth"));
    EXPECT_EQ(form->El3->text(), QStringLiteral("Later Synth"));
    EXPECT_FALSE(form->El4->isVisible());

    form->El2->trigger();
    EXPECT_EQ(made[0]->resetCount(), 1);
    EXPECT_EQ(form->MidiError->text(), textFor(MMSYSERR_NOERROR));
    QTest::mouseClick(form->BassDrum->Test, Qt::LeftButton);
    ASSERT_EQ(made[0]->messages().size(), 1u);
    EXPECT_EQ(made[0]->messages()[0].message & 0xFFFF, 0x2499u);
}

// A device that is still connecting when start-up opens and resets it, and gets ready at a
// chosen moment, as the built-in synthesizer does when its server answers: before start-up's
// reset asks, while it asks, just after (before the window listens), or later.
enum class ReadyAt { InOpen, InReset, JustAfterReset, Later };

class LateReadyDevice : public platform::RecordingMidiOutput {
public:
    explicit LateReadyDevice(ReadyAt when) : RecordingMidiOutput("Late Synth"), when_(when) {}
    ~LateReadyDevice() override {
        if (later_.joinable()) later_.join();
    }
    void setStatusReporter(StatusReporter reporter) override { reporter_ = std::move(reporter); }
    MMRESULT open() override {
        if (when_ == ReadyAt::InOpen) ready();
        return MMSYSERR_NOERROR;
    }
    MMRESULT reset() override {
        RecordingMidiOutput::reset();
        const MMRESULT answer = state_.load();
        if (when_ == ReadyAt::InReset) ready();
        if (when_ == ReadyAt::JustAfterReset || when_ == ReadyAt::Later) {
            const auto delay = when_ == ReadyAt::Later ? std::chrono::milliseconds(200)
                                                       : std::chrono::milliseconds(0);
            if (!later_.joinable())
                later_ = std::thread([this, delay] {
                    std::this_thread::sleep_for(delay);
                    ready();
                });
        }
        return answer;
    }

private:
    void ready() {
        if (state_.exchange(MMSYSERR_NOERROR) != MMSYSERR_NOERROR && reporter_) reporter_(MMSYSERR_NOERROR);
    }
    const ReadyAt when_;
    std::atomic<MMRESULT> state_{MIDIERR_CONNECTING};
    StatusReporter reporter_;
    std::thread later_;
};

struct ReadyCase {
    const char* what;
    ReadyAt when;
};
void PrintTo(const ReadyCase& c, std::ostream* out) { *out << c.what; }

class DeviceReadyDuringStartUpTest : public SoundServerTest,
                                     public ::testing::WithParamInterface<ReadyCase> {};

TEST_P(DeviceReadyDuringStartUpTest, TheStatusLineEndsSayingItIsReady) {
    for (int round = 0; round < 5; ++round) {
        std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
        ports.push_back(std::make_unique<LateReadyDevice>(GetParam().when));
        platform::installMidiOutputPorts(std::move(ports));
        startInstalled();
        EXPECT_TRUE(waitFor([&] { return form->MidiError->text() == textFor(MMSYSERR_NOERROR); }, 2000))
            << "round " << round << ": " << form->MidiError->text().toStdString();
        DestroyWindows();
        platform::installMidiOutputPorts({});
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, DeviceReadyDuringStartUpTest,
                         ::testing::Values(ReadyCase{"InOpen", ReadyAt::InOpen},
                                           ReadyCase{"InReset", ReadyAt::InReset},
                                           ReadyCase{"JustAfterReset", ReadyAt::JustAfterReset},
                                           ReadyCase{"Later", ReadyAt::Later}),
                         [](const auto& info) { return std::string(info.param.what); });
