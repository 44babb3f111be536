#include "JackMidiPorts.h"

#include <stdexcept>

namespace platform {

// Placeholder until the real client lands: the API offers no ports.
MidiApi jackMidiApi() {
    return {[]() -> std::vector<std::string> { throw std::runtime_error("not built yet"); },
            [](const std::string&) -> std::unique_ptr<MidiOutputPort> { return nullptr; }};
}

}  // namespace platform
