// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackClientHooks.h"

#include <thread>

namespace platform {

bool JackCycleListeners::add(JackCycleListener* listener) {
    for (auto& slot : slots_) {
        JackCycleListener* empty = nullptr;
        if (slot.compare_exchange_strong(empty, listener)) return true;
    }
    return false;
}

void JackCycleListeners::remove(JackCycleListener* listener) {
    for (auto& slot : slots_) {
        JackCycleListener* was = listener;
        slot.compare_exchange_strong(was, nullptr);
    }
    // A cycle that loaded it before has counted itself in first.
    while (inCycle_.load() != 0) std::this_thread::yield();
}

void JackCycleListeners::forEach(const std::function<void(JackCycleListener&)>& tell) {
    for (auto& slot : slots_)
        if (JackCycleListener* listener = slot.load()) tell(*listener);
}

void JackCycleListeners::cycle(jack_client_t* client, const JackCycle& cycle, uint64_t nowNs) {
    inCycle_.fetch_add(1);
    for (auto& slot : slots_)
        if (JackCycleListener* listener = slot.load()) listener->cycle(client, cycle, nowNs);
    inCycle_.fetch_sub(1);
}

}   // namespace platform
