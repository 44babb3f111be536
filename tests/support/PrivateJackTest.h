// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A test against a private dummy JACK server of its own (256 frames a period), under a time
// limit; skipped where no server can be had.
#include "platform/core/Log.h"
#include "tests/support/PrivateJack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

namespace privatejack {

class PrivateJackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = whyNoServer(); !why.empty()) GTEST_SKIP() << why;
        std::signal(SIGPIPE, SIG_IGN);
        platform::quietSoundLibraries();
        ASSERT_TRUE(server_.haveName());
        ASSERT_TRUE(server_.start(256)) << server_.log();
    }
    Watchdog watchdog_{std::chrono::seconds(60)};
    JackServer server_;
};

}   // namespace privatejack
