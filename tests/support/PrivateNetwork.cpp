// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivateNetwork.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

// Moves the calling thread into a fresh network namespace, then raises its loopback through a
// short-lived datagram socket. When only the second step fails it returns false with the thread
// already moved.
bool enterPrivateNetwork() {
    if (::unshare(CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "Link tests share this machine's network (no network namespace: %s)\n",
                     std::strerror(errno));
        return false;
    }
    // A new namespace's loopback is down.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The flags are read first so that IFF_UP joins those already set; a failed step skips the
    // later ones.
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (!up)
        std::fprintf(stderr, "the private network's loopback did not come up: %s\n", std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return up;
}

}   // namespace testsupport
