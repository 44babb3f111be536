// SPDX-License-Identifier: GPL-3.0-or-later
// Playback through the real main window: the real tick timer and message posting, the
// window's message hook running the sequencer pass, the labels and the grid's playhead redrawn
// on every step, onto the recording device. Every step sounds (hi-hat on all 16), so every
// step's onset is timed.
//   bench_window_playback [--tempo BPM] [--seconds S]
// Last line: window_playback: steps=<> expected=<> ioi_p50_ms=<> ioi_p99_ms=<> ioi_max_ms=<>
//            drift_ms=<> playhead_moves=<>
#include "engine/Rhythm.h"
#include "engine/Transport.h"
#include "platform/devices/MidiOut.h"
#include "tests/support/RecordingMidiOutput.h"
#include "ui/Application.h"
#include "ui/Program.h"
#include "ui/los.h"

#include "PlaybackOnsets.h"

#include <QDir>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using bench::monotonicNs;

// Presses Play and Stop in the program's own main window from timers in the Qt event loop, while a
// recording port stands in for the sound device. main installs that port first, then builds the
// windows, sets tempo and pattern, and runs the loop for the requested time. Afterwards stepOnsets
// turns the recorded messages into onset times, which are compared with the step length.
// percentile sorts its own copy and returns 0 for an empty list.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

}   // namespace

int main(int argc, char** argv) {
    int tempo = 120, seconds = 20;
    // Options are read in pairs, so a last argument without a partner is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (option == "--tempo")
            tempo = std::clamp(value, 45, 180);
        else if (option == "--seconds")
            seconds = std::max(1, value);
        else {
            std::fprintf(stderr, "usage: %s [--tempo BPM] [--seconds S]\n", argv[0]);
            return 2;
        }
    }
    // Has to happen before TApplication is constructed, because Qt picks its platform plugin
    // there. A platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir::setCurrent(QStringLiteral(BEATLOOM_DATA_DIR));

    std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
    // The vector owns the port; this pointer remains for clearing and reading the messages.
    auto* recorder = new platform::RecordingMidiOutput("Recording");
    ports.emplace_back(recorder);
    platform::installMidiOutputPorts(std::move(ports));

    TApplication app(argc, argv);
    CreateWindows();
    MainForm->TempoSpin->setValue(tempo);
    // One bit for each of the 16 steps, all set.
    MainForm->Rhythm->HiHatPattern = 0xFFFF;
    MainForm->fillPatternGrid(0xFFFF, 0);
    const int32_t stepMs = StepThreshold(MainForm->Rhythm->StepInterval);
    // Drops whatever was sent during set-up, so that the first onset belongs to playback.
    recorder->clear();

    int64_t playNs = 0;
    long playheadMoves = 0;
    int lastColumn = -1;
    QTimer watch;
    // Polled every millisecond and counted on change, so two moves between two polls count as one.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (MainForm->playheadColumn() != lastColumn) {
            lastColumn = MainForm->playheadColumn();
            ++playheadMoves;
        }
    });
    QTimer::singleShot(300, Qt::PreciseTimer, [&] {
        // Taken before the click, so the drift includes the delay of starting.
        playNs = monotonicNs();
        MainForm->BitBtn1->click();
        watch.start(1);
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, [&] {
            MainForm->BitBtn2->click();
            QCoreApplication::quit();
        });
    });
    app.exec();

    const std::vector<int64_t> onsets = bench::stepOnsets(recorder->messages());
    std::vector<double> ioi;
    // Deviation of each interval from the step, in milliseconds; the onsets are in nanoseconds.
    for (std::size_t k = 1; k < onsets.size(); ++k)
        ioi.push_back(std::fabs(double(onsets[k] - onsets[k - 1]) / 1e6 - stepMs));
    // Onset number n is expected n steps after Play, the first one after a full step. With 125 ms
    // steps, the 160th is due at 20000 ms; at 20003 ms the drift is 3.
    const double driftMs = onsets.empty()
                               ? 0
                               : double(onsets.back() - playNs) / 1e6 - double(onsets.size()) * stepMs;
    const long expected = long(double(seconds) * 1000 / stepMs);
    DestroyWindows();

    std::printf("tempo=%d step_ms=%d seconds=%d\n", tempo, stepMs, seconds);
    std::printf(
        "window_playback: steps=%zu expected=%ld ioi_p50_ms=%.3f ioi_p99_ms=%.3f "
        "ioi_max_ms=%.3f drift_ms=%.3f playhead_moves=%ld\n",
        onsets.size(), expected, percentile(ioi, 0.5), percentile(ioi, 0.99),
        ioi.empty() ? 0.0 : *std::max_element(ioi.begin(), ioi.end()), driftMs, playheadMoves);
    return 0;
}
