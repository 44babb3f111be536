// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lets a test run as root see the permission checks an ordinary user gets.
#include <sys/fsuid.h>
#include <unistd.h>

namespace testsupport {

// While alive, this thread's file accesses are checked as an ordinary user's, so that a test
// run as root still sees "access denied". Does nothing when not root.
class AsUnprivileged {
public:
    AsUnprivileged() : active_(::geteuid() == 0)
    {
        if (active_)
            ::setfsuid(65534);
    }
    ~AsUnprivileged()
    {
        if (active_)
            ::setfsuid(0);
    }
    AsUnprivileged(const AsUnprivileged&) = delete;
    AsUnprivileged& operator=(const AsUnprivileged&) = delete;

private:
    bool active_;
};

}  // namespace testsupport
