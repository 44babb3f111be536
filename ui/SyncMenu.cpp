// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SyncMenu.h"

#include "look/ProgramSettings.h"
#include "platform/core/MonotonicClock.h"
#include "platform/midi/AlsaMidiInput.h"
#include "platform/midi/JackMidiInput.h"
#include "sync/JackTransportSource.h"
#include "sync/MidiClockSource.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <cmath>

namespace {

// Lets the user follow the JACK transport or a MIDI clock, or lead the JACK transport, and tells
// the result through showStatus_. follow and lead create and drop the sources; both use jack_, so
// each looks at the other's item before dropping it. A choice is stored at once, and restore
// repeats it through the same two methods. While something is chosen, the timer calls showState,
// which also looks for a missing server. tempo_ and meter_ keep the values last told, for a jack_
// made later.
constexpr const char* FollowKey = "Sync/Follow";   // "jack", "midiclock" or nothing
constexpr const char* LeadJackKey = "Sync/LeadJack";
constexpr const char* MidiClockFromKey = "Sync/MidiClockFrom";
constexpr int PollMs = 250;
constexpr int RetryPolls = 8;   // every 2 s

// Both prefixes are five characters long, and the mid(5) in listSources and chooseSource relies on
// it: "alsa:Keys" gives "Keys".
const QString AlsaPrefix = QStringLiteral("alsa:");
const QString JackPrefix = QStringLiteral("jack:");

}   // namespace

SyncMenu::SyncMenu(QMenu* menu, ShowStatus showStatus, QObject* parent)
    : QObject(parent), showStatus_(std::move(showStatus)) {
    FollowGroup = new QActionGroup(this);
    // At most one of the two items is checked, and a click on the checked one clears it, which a
    // plainly exclusive group would not allow.
    FollowGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    JackFolgen1 = menu->addAction(QString());
    JackFolgen1->setObjectName(QStringLiteral("JackFolgen1"));
    MidiClockEmpfangen1 = menu->addAction(QString());
    MidiClockEmpfangen1->setObjectName(QStringLiteral("MidiClockEmpfangen1"));
    for (QAction* item : {JackFolgen1, MidiClockEmpfangen1}) {
        item->setCheckable(true);
        FollowGroup->addAction(item);
    }
    MidiClockVon1 = menu->addMenu(QString());
    MidiClockVon1->setObjectName(QStringLiteral("MidiClockVon1"));
    menu->addSeparator();
    JackFuehren1 = menu->addAction(QString());
    JackFuehren1->setObjectName(QStringLiteral("JackFuehren1"));
    JackFuehren1->setCheckable(true);
    retranslate();

    // An item clicked off arrives unchecked and becomes null, which ends the following. setChecked
    // does not fire triggered, which is why restore calls follow and lead itself.
    connect(FollowGroup, &QActionGroup::triggered, this,
            [this](QAction* item) { follow(item->isChecked() ? item : nullptr); });
    connect(JackFuehren1, &QAction::triggered, this, [this](bool on) { lead(on); });
    connect(MidiClockVon1, &QMenu::aboutToShow, this, &SyncMenu::listSources);
    connect(&poll_, &QTimer::timeout, this, &SyncMenu::showState);
    poll_.setInterval(PollMs);
}

SyncMenu::~SyncMenu() = default;

void SyncMenu::retranslate() {
    JackFolgen1->setText(tr("JACK-Transport &folgen"));
    MidiClockEmpfangen1->setText(tr("MIDI-Clock &empfangen"));
    MidiClockVon1->setTitle(tr("MIDI-Clock empfangen &von"));
    JackFuehren1->setText(tr("JACK-Transport f&ühren"));
}

void SyncMenu::restore() {
    QSettings settings = programSettings();
    // Read before follow is called, which connects the inputs to source_.
    source_ = settings.value(QLatin1String(MidiClockFromKey)).toString();
    const QString followed = settings.value(QLatin1String(FollowKey)).toString();
    if (followed == QLatin1String("jack")) {
        JackFolgen1->setChecked(true);
        follow(JackFolgen1);
    } else if (followed == QLatin1String("midiclock")) {
        MidiClockEmpfangen1->setChecked(true);
        follow(MidiClockEmpfangen1);
    }
    if (storedFlag(settings, LeadJackKey).value_or(false)) {
        JackFuehren1->setChecked(true);
        lead(true);
    }
}

// The source stays owned here and follow may delete it, so a caller must not keep the pointer past
// followChanged but ask again. Null means that nothing is followed.
TimeSource* SyncMenu::followed() const {
    if (JackFolgen1->isChecked()) return jack_.get();
    if (MidiClockEmpfangen1->isChecked()) return clock_.get();
    return nullptr;
}

bool SyncMenu::masterGone() const { return JackFolgen1->isChecked() && jack_ && jack_->MasterGone(); }

std::optional<TimeSignature> SyncMenu::masterMeter() const {
    if (!JackFolgen1->isChecked() || !jack_) return std::nullopt;
    const double beats = jack_->MasterBeatsPerBar();
    const double type = jack_->MasterBeatType();
    // Tested before rounding, so that the results fit uint8_t: 7.5 beats become 8, while 0.6 is
    // refused rather than rounded up to 1.
    if (beats < 1 || beats > 255 || type < 1 || type > 255) return std::nullopt;
    return TimeSignature{uint8_t(std::lround(beats)), uint8_t(std::lround(type))};
}

void SyncMenu::follow(QAction* chosen) {
    programSettings().setValue(QLatin1String(FollowKey), chosen == JackFolgen1 ? QStringLiteral("jack")
                                                         : chosen == MidiClockEmpfangen1
                                                             ? QStringLiteral("midiclock")
                                                             : QString());
    if (chosen == JackFolgen1 && !jack_) {
        jack_ = std::make_unique<JackTransportSource>();
        jack_->ProposeTempo(tempo_, 0);
        jack_->Open();
    }
    if (chosen == MidiClockEmpfangen1) {
        if (!clock_)
            clock_ = std::make_unique<MidiClockSource>(std::array<platform::MidiInputPort*, 2>{
                &platform::alsaMidiInput(), &platform::jackMidiInput()});
        platform::alsaMidiInput().open();
        platform::jackMidiInput().open();
        // Comes after clock_ is made, since chooseSource returns early without it, and after both
        // inputs are opened, since it connects them.
        chooseSource(source_);
    } else if (clock_) {
        platform::alsaMidiInput().close();
        platform::jackMidiInput().close();
        clock_.reset();
    }
    if (!chosen && !JackFuehren1->isChecked()) jack_.reset();
    showState();
    // Sent last, when the sources are settled: a receiver that calls followed() gets the new one.
    emit followChanged();
}

void SyncMenu::lead(bool on) {
    programSettings().setValue(QLatin1String(LeadJackKey), on);
    if (on && !jack_) {
        jack_ = std::make_unique<JackTransportSource>();
        jack_->Open();
    }
    if (jack_) {
        // Tempo and meter go in before SetLeading, so that the lead starts with the values last
        // told here.
        jack_->ProposeTempo(tempo_, 0);
        const TimeSignature signature = TimeSignatureOf(meter_);
        jack_->SetLeadMeter(signature.Numerator, signature.Denominator);
        jack_->SetLeading(on);
    }
    if (!on && !JackFolgen1->isChecked()) jack_.reset();
    showState();
}

void SyncMenu::listSources() {
    // Built anew each time the menu opens, so the ports and the check mark are current; clear also
    // deletes the old actions, which belong to this menu.
    MidiClockVon1->clear();
    const auto add = [this](const QString& key, const QString& text) {
        QAction* item = MidiClockVon1->addAction(text);
        item->setCheckable(true);
        item->setChecked(key == source_);
        connect(item, &QAction::triggered, this, [this, key] { chooseSource(key); });
    };
    bool listed = false;
    for (const auto& [prefix, input] : {std::pair{AlsaPrefix, &platform::alsaMidiInput()},
                                        std::pair{JackPrefix, &platform::jackMidiInput()}}) {
        for (const std::string& name : input->sourcePorts().value_or(std::vector<std::string>{})) {
            const QString text = QString::fromStdString(name);
            add(prefix + text, text);
            listed = listed || prefix + text == source_;
        }
        MidiClockVon1->addSeparator();
    }
    // The one chosen before, while it is away: it is taken again when it comes back.
    if (!listed && !source_.isEmpty()) add(source_, tr("%1 (nicht da)").arg(source_.mid(5)));
}

void SyncMenu::chooseSource(const QString& key) {
    source_ = key;
    programSettings().setValue(QLatin1String(MidiClockFromKey), key);
    // Without a clock source the choice is only stored; follow calls this again once the MIDI
    // clock is chosen.
    if (!clock_) return;
    const std::string name = key.mid(5).toStdString();
    // The input named by the prefix gets the port's name and the other an empty one: with
    // "jack:Keys", ALSA gets the empty name and JACK gets "Keys".
    platform::alsaMidiInput().connectTo(key.startsWith(AlsaPrefix) ? name : std::string());
    platform::jackMidiInput().connectTo(key.startsWith(JackPrefix) ? name : std::string());
}

// Followed or led, the transport is everyone's: Play, Pause and Home here move it.
void SyncMenu::playing(bool on) {
    if (jack_) jack_->ProposePlaying(on, int64_t(platform::monotonicNowNs()));
}

void SyncMenu::rewound() {
    if (jack_) jack_->ProposeBeatAtTime(0, int64_t(platform::monotonicNowNs()), 4);
}

void SyncMenu::tempoChanged(double tempo) {
    tempo_ = tempo;
    if (jack_) jack_->ProposeTempo(tempo, int64_t(platform::monotonicNowNs()));
}

void SyncMenu::meterShown(const Meter& meter) {
    meter_ = meter;
    const TimeSignature signature = TimeSignatureOf(meter);
    if (jack_) jack_->SetLeadMeter(signature.Numerator, signature.Denominator);
}

void SyncMenu::quit() {
    // Gives up the lead but leaves the setting alone. lead(false) would also store the choice as
    // off, and restore would not lead again at the next start.
    if (jack_) jack_->SetLeading(false);
}

// Told when it changes: a clock's tempo in whole bpm, so that jitter does not keep the line
// moving.
QString SyncMenu::state() const {
    const int64_t now = int64_t(platform::monotonicNowNs());
    QStringList parts;
    if (JackFolgen1->isChecked() && jack_) {
        // A master gone, the transport is still followed (its Stop); the window tells the rest.
        parts << (jack_->Capture(now).Present || jack_->MasterGone()
                      ? tr("Folgt JACK-Transport")
                      : tr("JACK-Transport folgen: kein JACK-Server"));
    }
    if (MidiClockEmpfangen1->isChecked() && clock_) {
        const Timeline t = clock_->Capture(now);
        // Tempos of 119.8 and 120.3 both read 120, so showState finds the same text and tells
        // nothing.
        parts << (t.Present ? tr("Folgt MIDI-Clock (%1 bpm)").arg(std::lround(clock_->Tempo()))
                            : tr("MIDI-Clock empfangen: keine Clock"));
    }
    if (JackFuehren1->isChecked() && jack_) {
        jack_->Capture(now);   // a master that took the timebase from us is noticed here
        switch (jack_->Leading()) {
        case JackTransportSource::Lead::Leading:
            parts << tr("BeatLoom führt den JACK-Transport");
            break;
        case JackTransportSource::Lead::OtherMaster:
            parts << tr("Ein anderer Timebase-Master führt den JACK-Transport");
            break;
        default:
            parts << tr("JACK-Transport führen: kein JACK-Server");
            break;
        }
    }
    return parts.join(QStringLiteral(" · "));
}

// Called by the timer and directly by follow and lead. polls_ counts only the calls with jack_ in
// use, as the tests before it in the condition end it first; of those, every eighth may try to
// open the client again.
void SyncMenu::showState() {
    // A JACK server started (or started again) later is taken: the client looked for now and
    // then, the timebase asked for again.
    if (jack_ && (JackFolgen1->isChecked() || JackFuehren1->isChecked()) && ++polls_ % RetryPolls == 0 &&
        !jack_->Capture(int64_t(platform::monotonicNowNs())).Present && !jack_->MasterGone()) {
        jack_->Open();
    }
    // Only NoServer asks again. With OtherMaster the request is not repeated, so the timebase of
    // another program is not fought over.
    if (jack_ && JackFuehren1->isChecked() && jack_->Leading() == JackTransportSource::Lead::NoServer &&
        jack_->Capture(int64_t(platform::monotonicNowNs())).Present) {
        jack_->SetLeading(true);
    }
    const QString now = state();
    if (now.isEmpty()) {
        // Forgotten, so that the same choice made again later is told again even if its text is
        // the same.
        shown_.clear();
        poll_.stop();
    } else if (!poll_.isActive()) {
        poll_.start();
    }
    // Nothing chosen any more: the line keeps what the devices told last.
    if (now == shown_ || now.isEmpty()) return;
    // Compared at the next poll: an unchanged state is not told again every 250 ms, which leaves
    // other messages in the line standing.
    shown_ = now;
    // Made again in the other language from what stands now.
    showStatus_([this] { return state(); });
}
