/*
 * Builds the list of MIDI output devices: the built-in synthesizer first, then the ports that each
 * usable RtMidi API reports. Each API is a pair of functions, one listing port names and one
 * making a port object from a name. Listing uses a short-lived client; a port object connects only
 * in open(), and sends nothing before that. Exceptions from RtMidi stop inside this code and
 * become a skipped entry, a result code or a dropped message.
 */
#include "SystemMidiPorts.h"

#include "BuiltinSynth.h"

#include <rtmidi/RtMidi.h>

#include <cstdlib>

namespace platform {

std::vector<std::unique_ptr<MidiOutputPort>> collectMidiOutputPorts(const std::vector<MidiApi>& apis) {
    std::vector<std::unique_ptr<MidiOutputPort>> ports;
    for (const MidiApi& api : apis) {
        std::vector<std::string> names;
        try {
            names = api.outputPortNames();
        } catch (...) {
            continue;
        }
        for (const std::string& name : names) {
            try {
                // A null port is left out, and one that throws is skipped without losing the
                // others.
                if (auto port = api.makePort(name)) ports.push_back(std::move(port));
            } catch (...) {
            }
        }
    }
    return ports;
}

namespace {

constexpr const char* kClientName = "BeatLoom";
constexpr const char* kPortName = "BeatLoom Out";

// RtMidi prints its warnings (such as "JACK server not running?") to the terminal; an API that
// cannot be used is told by its errors, which still throw.
void quietWarnings(RtMidiOut& out) {
    // With a callback set, RtMidi hands errors to it instead of throwing them itself, so the
    // callback has to throw the real ones.
    out.setErrorCallback(
        [](RtMidiError::Type type, const std::string& text, void*) {
            if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING) throw RtMidiError(text, type);
        },
        nullptr);
}

// A port is found again by its name when it is opened: numbers shift as other programs come
// and go.
class RtMidiOutputPort : public MidiOutputPort {
public:
    RtMidiOutputPort(RtMidi::Api api, std::string portName) : api_(api), portName_(std::move(portName)) {}

    std::string name() const override { return portName_; }

    MMRESULT open() override {
        // A second open() without close() is refused and leaves the existing connection alone.
        if (out_) return MMSYSERR_ALLOCATED;
        try {
            auto out = std::make_unique<RtMidiOut>(api_, kClientName);
            quietWarnings(*out);
            for (unsigned i = 0, n = out->getPortCount(); i < n; ++i) {
                if (out->getPortName(i) == portName_) {
                    out->openPort(i, kPortName);
                    // Stored only after openPort() succeeded; if it throws, the local client is
                    // destroyed and the port stays closed, so open() can be tried again.
                    out_ = std::move(out);
                    return MMSYSERR_NOERROR;
                }
            }
        } catch (...) {
        }
        // Reached both when no port has the name any more and when RtMidi threw.
        return MIDIERR_PORTFAILED;
    }

    void send(uint32_t message) override {
        if (!out_) return;
        const unsigned char bytes[3] = {uint8_t(message), uint8_t(message >> 8), uint8_t(message >> 16)};
        try {
            out_->sendMessage(bytes, shortMessageLength(bytes[0]));
        } catch (...) {
        }
    }

    MMRESULT reset() override {
        if (!out_) return MMSYSERR_INVALHANDLE;
        for (unsigned char ch = 0; ch < 16; ++ch) {
            // The status byte is lowest: for channel 3 the value is 0x7BB3, sent as B3 7B 00.
            send(0xB0u | ch | (123u << 8));   // all notes off
            send(0xB0u | ch | (120u << 8));   // all sound off
        }
        return MMSYSERR_NOERROR;
    }

    void close() override { out_.reset(); }

private:
    static std::size_t shortMessageLength(unsigned char status) {
        if (status < 0x80) return 0;   // running status is not ours to send
        // The high half gives the kind of a channel message: 0x93 takes 3 bytes, 0xC5 takes 2.
        // From 0xF0 up the whole byte decides, so 0xF8 is 1 byte long.
        switch (status & 0xF0) {
        case 0xC0:
        case 0xD0: return 2;
        case 0xF0:
            if (status == 0xF2) return 3;
            if (status == 0xF1 || status == 0xF3) return 2;
            return status == 0xF0 || status == 0xF7 ? 0 : 1;
        default: return 3;
        }
    }

    RtMidi::Api api_;
    std::string portName_;
    std::unique_ptr<RtMidiOut> out_;
};

MidiApi rtMidiApi(RtMidi::Api api) {
    return {
        [api] {
            // The client lives only for this listing. If it cannot be made, the exception reaches
            // collectMidiOutputPorts, which passes over the API.
            RtMidiOut probe(api, kClientName);
            quietWarnings(probe);
            std::vector<std::string> names;
            for (unsigned i = 0, n = probe.getPortCount(); i < n; ++i) names.push_back(probe.getPortName(i));
            return names;
        },
        [api](const std::string& name) -> std::unique_ptr<MidiOutputPort> {
            return std::make_unique<RtMidiOutputPort>(api, name);
        },
    };
}

}  // namespace

std::vector<MidiApi> systemMidiApis() {
    // Set before any JACK client is made, so that looking for ports does not start a server; the
    // final 0 keeps a value the user has already set.
    setenv("JACK_NO_START_SERVER", "1", 0);
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    std::vector<MidiApi> apis;
    // The order comes from this list, not from RtMidi's, and an API that was not compiled in is
    // left out.
    for (RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
        for (RtMidi::Api c : compiled)
            if (c == api) apis.push_back(rtMidiApi(api));
    }
    return apis;
}

std::vector<std::unique_ptr<MidiOutputPort>> systemMidiOutputPorts() {
    std::vector<std::unique_ptr<MidiOutputPort>> ports;
    ports.push_back(std::make_unique<BuiltinSynthOutput>());
    for (auto& port : collectMidiOutputPorts(systemMidiApis())) ports.push_back(std::move(port));
    return ports;
}

}  // namespace platform
