// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackServerGone.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

using ServerDir = char* (*)(const char* serverName, char* dir);

// JACK 1's library tells where the server's socket is; JACK 2's and PipeWire's have
// jack_get_version_string and no jack_server_dir.
ServerDir jack1ServerDir() {
    if (dlsym(RTLD_DEFAULT, "jack_get_version_string") != nullptr) return nullptr;
    return reinterpret_cast<ServerDir>(dlsym(RTLD_DEFAULT, "jack_server_dir"));
}

}   // namespace

bool deadJackClientClosable() {
    // Looked up on the first call only; the answer, null included, is kept for the whole run.
    static const ServerDir serverDir = jack1ServerDir();
    if (!serverDir) return false;
    char dir[PATH_MAX + 1] = "";
    serverDir(nullptr, dir);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf returns the length it wanted without the terminator, so a result equal to the size
    // is already cut: of 108 bytes, 107 characters fit. A cut path would name another socket,
    // whose absence would pass for a dead server.
    if (std::snprintf(address.sun_path, sizeof address.sun_path, "%s/jack_0", dir) >=
        int(sizeof address.sun_path))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Only a socket nobody listens on, or none at all, counts as a dead server; other failures,
    // such as EACCES, leave that open and answer false. The errno is judged here because close may
    // overwrite it.
    const bool refused = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                         (errno == ECONNREFUSED || errno == ENOENT);
    ::close(fd);
    return refused;
}

}   // namespace platform
