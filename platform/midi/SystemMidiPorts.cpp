// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemMidiPorts.h"

#include "AlsaMidiPorts.h"
#include "JackMidiPorts.h"

namespace platform {

std::vector<ListedPort> collectMidiOutputPorts(const std::vector<MidiApi>& apis, const KnownPort& known) {
    std::vector<ListedPort> ports;
    for (std::size_t api = 0; api < apis.size(); ++api) {
        std::vector<std::string> names;
        try {
            names = apis[api].outputPortNames();
        } catch (...) {
            continue;
        }
        for (const std::string& name : names) {
            if (known && known(api, name)) continue;
            try {
                if (auto port = apis[api].makePort(name)) ports.push_back({api, name, std::move(port)});
            } catch (...) {}
        }
    }
    return ports;
}

std::vector<MidiApi> systemMidiApis() { return {alsaMidiApi(), jackMidiApi()}; }

// The JACK worker is not stopped: it may wait on a frozen server. Its reports end with the
// registry's.
void stopSystemMidiThreads() { stopAlsaWatcher(); }

}   // namespace platform
