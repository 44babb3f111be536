#include "AlsaMidiPorts.h"

#include <stdexcept>

namespace platform {

// Placeholder until the real client lands: the API offers no ports.
MidiApi alsaMidiApi() {
    return {[]() -> std::vector<std::string> { throw std::runtime_error("not built yet"); },
            [](const std::string&) -> std::unique_ptr<MidiOutputPort> { return nullptr; }};
}

}  // namespace platform
