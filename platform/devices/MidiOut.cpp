// SPDX-License-Identifier: GPL-3.0-or-later
// The numbered MIDI services over the device list. The list is published as an immutable table
// behind an atomic pointer, so a send on the 1 ms path reads it without a lock; replaced tables
// are kept until the program ends, so a send that raced a replacement never reads freed memory.
#include "MidiOut.h"

#include "platform/core/Log.h"
#include "platform/core/MonotonicClock.h"
#include "platform/core/Translatable.h"
#include "platform/files/ShortText.h"
#include "platform/midi/MidiOutputPort.h"
#include "platform/midi/SystemMidiPorts.h"
#include "platform/synth/BuiltinSynth.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr std::size_t kInstalled = std::size_t(-1);   // not from an API: never rescanned

struct Device {
    std::unique_ptr<MidiOutputPort> port;
    std::size_t api = kInstalled;
    std::string listedName;
    std::atomic<bool> open{false};
};

// Devices keep their numbers for the whole run; a rescan publishes a longer table.
struct DeviceTable {
    std::vector<Device*> devices;
};

std::mutex& tableMutex() {
    static std::mutex m;
    return m;
}
struct Registry {   // guarded by tableMutex
    std::vector<std::unique_ptr<DeviceTable>> tables;
    std::vector<std::unique_ptr<Device>> devices;   // every device ever listed
    std::vector<MidiApi> apis;                      // what a rescan asks
};
Registry& registry() {
    static Registry r;
    return r;
}
std::atomic<DeviceTable*> current{nullptr};

// Where changes of state go; while no window listens (start-up opens and resets the devices
// before the window registers), each device's latest change waits for it, so that a device that
// became ready meanwhile is not shown as still connecting for good.
struct StatusReports {
    std::mutex mutex;
    HWND window = 0;
    uint32_t message = 0;
    std::vector<std::pair<std::size_t, MMRESULT>> waiting;
    bool ended = false;   // the program is ending: nothing is reported any more
};
// Never destroyed: the threads that report (the ALSA watcher, joined at exit; the JACK worker,
// never stopped, as it may wait on a frozen server) can outlive any static object. The end of
// reporting is endMidiOutput's, at a moment of the program's choosing.
StatusReports& statusReports() {
    static auto* r = new StatusReports;
    return *r;
}

void reportStatus(std::size_t number, MMRESULT code) {
    StatusReports& r = statusReports();
    std::lock_guard lock(r.mutex);
    if (r.ended) return;
    if (r.window != 0) {
        PostMessage(r.window, r.message, WPARAM(number), LPARAM(code));
        return;
    }
    for (auto& [device, latest] : r.waiting) {
        if (device != number) continue;
        latest = code;
        return;
    }
    r.waiting.emplace_back(number, code);
}

// A new device list: what its predecessors reported is theirs.
void forgetWaitingReports() {
    StatusReports& r = statusReports();
    std::lock_guard lock(r.mutex);
    r.waiting.clear();
}

// The new table holds the devices of the current one (unless `fresh`), then `added`.
DeviceTable* publish(std::vector<ListedPort> added, bool fresh) {
    auto table = std::make_unique<DeviceTable>();
    DeviceTable* old = current.load(std::memory_order_acquire);
    if (old && !fresh) table->devices = old->devices;
    for (auto& listed : added) {
        auto device = std::make_unique<Device>();
        const std::size_t number = table->devices.size();
        listed.port->setStatusReporter([number](MMRESULT code) { reportStatus(number, code); });
        device->port = std::move(listed.port);
        device->api = listed.api;
        device->listedName = std::move(listed.name);
        table->devices.push_back(device.get());
        registry().devices.push_back(std::move(device));
    }
    DeviceTable* raw = table.get();
    registry().tables.push_back(std::move(table));
    current.store(raw, std::memory_order_release);
    return raw;
}

void closeTable(DeviceTable* table) {
    if (!table) return;
    for (Device* device : table->devices) {
        if (device->open.exchange(false)) device->port->close();
    }
}

// The system's devices are asked for once, on first use: the built-in synthesizer, then the
// ports of every API.
DeviceTable& tableLocked() {
    if (DeviceTable* t = current.load(std::memory_order_acquire)) return *t;
    // A server that goes away closes our sockets; the write that finds out must not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    quietSoundLibraries();
    registry().apis = systemMidiApis();
    std::vector<ListedPort> ports;
    ports.push_back({kInstalled, "", std::make_unique<BuiltinSynthOutput>()});
    for (auto& port : collectMidiOutputPorts(registry().apis)) ports.push_back(std::move(port));
    return *publish(std::move(ports), true);
}

DeviceTable& table() {
    if (DeviceTable* t = current.load(std::memory_order_acquire)) return *t;
    std::lock_guard lock(tableMutex());
    return tableLocked();
}

Device* deviceIn(DeviceTable& t, HMIDIOUT handle) {
    if (handle == 0 || handle > t.devices.size()) return nullptr;
    Device* d = t.devices[handle - 1];
    return d->open.load(std::memory_order_acquire) ? d : nullptr;
}

// Texts for the caller are in the Windows ANSI code page, like every text of the program.
std::string toAnsi(const std::string& utf8) { return toShortText(utf8); }

std::string errorText(MMRESULT code) {
    switch (code) {
    case MMSYSERR_NOERROR:
        return QT_TRANSLATE_NOOP("PlatformText", "Kein Fehler.");
    case MMSYSERR_ERROR:
        return QT_TRANSLATE_NOOP("PlatformText", "Unbestimmter Fehler.");
    case MMSYSERR_BADDEVICEID:
        return QT_TRANSLATE_NOOP(
            "PlatformText", "Die Gerätenummer ist ungültig: ein MIDI-Gerät mit dieser Nummer gibt es nicht.");
    case MMSYSERR_NOTENABLED:
        return QT_TRANSLATE_NOOP("PlatformText", "Der Treiber konnte nicht geladen werden.");
    case MMSYSERR_ALLOCATED:
        return QT_TRANSLATE_NOOP("PlatformText", "Das MIDI-Gerät ist bereits geöffnet.");
    case MMSYSERR_INVALHANDLE:
        return QT_TRANSLATE_NOOP("PlatformText", "Das MIDI-Gerät ist nicht geöffnet (ungültiges Handle).");
    case MMSYSERR_NODRIVER:
        return QT_TRANSLATE_NOOP("PlatformText", "Es ist kein Treiber installiert.");
    case MMSYSERR_NOMEM:
        return QT_TRANSLATE_NOOP("PlatformText", "Nicht genügend Speicher.");
    case MMSYSERR_INVALPARAM:
        return QT_TRANSLATE_NOOP("PlatformText", "Ein ungültiger Parameter wurde übergeben.");
    case MIDIERR_NOSOUNDFONT:
        return QT_TRANSLATE_NOOP(
            "PlatformText",
            "Keine General-MIDI-SoundFont gefunden (gesucht in /usr/share/sounds/sf2 und "
            "/usr/share/soundfonts; Paket fluid-soundfont-gm).");
    case MIDIERR_NOAUDIO:
        return QT_TRANSLATE_NOOP(
            "PlatformText",
            "Es konnte keine Audioausgabe geöffnet werden (PulseAudio, JACK und ALSA versucht).");
    case MIDIERR_PORTFAILED:
        return QT_TRANSLATE_NOOP("PlatformText", "Der MIDI-Anschluss konnte nicht geöffnet werden.");
    case MIDIERR_PORTGONE:
        return QT_TRANSLATE_NOOP(
            "PlatformText",
            "Der MIDI-Anschluss ist nicht mehr da (sein Programm oder sein Server wurde beendet). "
            "Sobald ein Anschluss dieses Namens wieder da ist, wird er von selbst verbunden.");
    case MIDIERR_OUTPUTLOST:
        return QT_TRANSLATE_NOOP("PlatformText",
                                 "Die Audioausgabe des eingebauten Synthesizers ist verloren; es wird erneut "
                                 "versucht, sie zu verbinden.");
    case MIDIERR_CONNECTING:
        return QT_TRANSLATE_NOOP("PlatformText",
                                 "Der eingebaute Synthesizer verbindet sich noch mit der Audioausgabe.");
    case MIDIERR_QUEUEFULL:
        return QT_TRANSLATE_NOOP("PlatformText",
                                 "Das MIDI-Gerät nimmt gerade nichts an; Nachrichten gingen verloren.");
    default:
        return withValue(UnknownMidiResultText, std::to_string(code));
    }
}

// Names arrive as UTF-8; in the code page every character is one byte, so the cut is clean.
std::string productName(const std::string& utf8, std::size_t max) {
    std::string ansi = toAnsi(utf8);
    if (ansi.size() > max) ansi.resize(max);
    return ansi;
}

}   // namespace

void installMidiOutputPorts(std::vector<std::unique_ptr<MidiOutputPort>> ports, std::vector<MidiApi> apis) {
    std::lock_guard lock(tableMutex());
    closeTable(current.load(std::memory_order_acquire));
    std::vector<ListedPort> listed;
    for (auto& port : ports) listed.push_back({kInstalled, "", std::move(port)});
    registry().apis = std::move(apis);
    forgetWaitingReports();
    publish(std::move(listed), true);
}

void closeAllMidiOutputPorts() {
    std::lock_guard lock(tableMutex());
    closeTable(current.load(std::memory_order_acquire));
}

const char UnknownMidiResultText[] = QT_TRANSLATE_NOOP("PlatformText", "Unbekannter Fehler (Code %1).");

void endMidiOutput() {
    {
        StatusReports& r = statusReports();
        std::lock_guard lock(r.mutex);
        r.ended = true;
        r.window = 0;
        r.waiting.clear();
    }
    closeAllMidiOutputPorts();
    stopSystemMidiThreads();
}

}   // namespace platform

using namespace platform;

uint16_t midiOutGetNumDevs() { return uint16_t(std::min<std::size_t>(table().devices.size(), 0xFFFF)); }

MMRESULT midiOutGetDevCaps(uint16_t deviceId, uint8_t* caps, uint16_t size) {
    if (!caps || size <= MIDIOUTCAPS_NAME_OFFSET) return MMSYSERR_INVALPARAM;
    DeviceTable& t = table();
    if (deviceId >= t.devices.size()) return MMSYSERR_BADDEVICEID;
    std::memset(caps, 0, std::min<uint16_t>(size, MIDIOUTCAPS_SIZE));
    const std::size_t room = std::min<std::size_t>(MAXPNAMELEN, size - MIDIOUTCAPS_NAME_OFFSET) - 1;
    const std::string name = productName(t.devices[deviceId]->port->name(), room);
    std::memcpy(caps + MIDIOUTCAPS_NAME_OFFSET, name.data(), name.size());
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(HMIDIOUT* handle, uint16_t deviceId, uintptr_t, uintptr_t, uint32_t) {
    if (!handle) return MMSYSERR_INVALPARAM;
    *handle = 0;
    std::lock_guard lock(tableMutex());
    DeviceTable& t = tableLocked();
    if (deviceId >= t.devices.size()) return MMSYSERR_BADDEVICEID;
    Device& d = *t.devices[deviceId];
    if (d.open.load()) return MMSYSERR_ALLOCATED;
    const MMRESULT result = d.port->open();
    if (result != MMSYSERR_NOERROR) return result;
    d.open.store(true, std::memory_order_release);
    *handle = HMIDIOUT(deviceId + 1);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutShortMsg(HMIDIOUT handle, uint32_t message) {
    Device* d = deviceIn(table(), handle);
    if (!d) return MMSYSERR_INVALHANDLE;
    return d->port->send(message);
}

MMRESULT midiOutShortMsgLate(HMIDIOUT handle, uint32_t message, uint32_t lateNs) {
    Device* d = deviceIn(table(), handle);
    if (!d) return MMSYSERR_INVALHANDLE;
    return d->port->sendStamped(message, monotonicNowNs() - lateNs);
}

uint64_t midiOutLatencyNs(HMIDIOUT handle) {
    Device* d = deviceIn(table(), handle);
    return d ? d->port->outputLatencyNs() : 0;
}

MMRESULT midiOutReset(HMIDIOUT handle) {
    Device* d = deviceIn(table(), handle);
    if (!d) return MMSYSERR_INVALHANDLE;
    return d->port->reset();
}

MMRESULT midiOutClose(HMIDIOUT handle) {
    std::lock_guard lock(tableMutex());
    Device* d = deviceIn(tableLocked(), handle);
    if (!d) return MMSYSERR_INVALHANDLE;
    d->open.store(false, std::memory_order_release);
    d->port->close();
    return MMSYSERR_NOERROR;
}

uint16_t midiOutRescan() {
    std::lock_guard lock(tableMutex());
    DeviceTable& t = tableLocked();
    for (Device* device : t.devices) {
        if (device->open.load()) device->port->refresh();
    }
    auto known = [&t](std::size_t api, const std::string& name) {
        for (const Device* device : t.devices)
            if (device->api == api && device->listedName == name) return true;
        return false;
    };
    auto added = collectMidiOutputPorts(registry().apis, known);
    DeviceTable& now = added.empty() ? t : *publish(std::move(added), false);
    return uint16_t(std::min<std::size_t>(now.devices.size(), 0xFFFF));
}

void midiOutNotifyWindow(HWND window, uint32_t message) {
    StatusReports& r = statusReports();
    std::lock_guard lock(r.mutex);
    if (r.ended) return;
    r.window = window;
    r.message = message;
    if (window == 0) return;
    for (const auto& [device, code] : r.waiting) PostMessage(window, message, WPARAM(device), LPARAM(code));
    r.waiting.clear();
}

MMRESULT midiOutGetErrorText(MMRESULT code, char* text, uint16_t size) {
    if (!text || size == 0) return MMSYSERR_INVALPARAM;
    const std::string message = toAnsi(errorText(code));
    const std::size_t n = std::min<std::size_t>(message.size(), size - 1u);
    std::memcpy(text, message.data(), n);
    text[n] = '\0';
    return MMSYSERR_NOERROR;
}

// No MIDI input devices are offered; the timer library's input export asks for one all the same.
MMRESULT midiInOpen(HMIDIIN* handle, uint16_t, uintptr_t, uintptr_t, uint32_t) {
    if (handle) *handle = 0;
    return MMSYSERR_BADDEVICEID;
}

MMRESULT midiInClose(HMIDIIN) { return MMSYSERR_INVALHANDLE; }
