// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A client whose JACK server died holds that server's sockets and shared memory until it is
// closed. Closing it is safe with JACK 1's library once the server is really gone; JACK 2's
// library crashes doing so, and JACK 1's waits for ever closing a client that a live server
// dropped.

namespace platform {

// True only with JACK 1's library when the server the program's clients connect to (the
// default one) refuses connections: then a client of it that shut down may be closed.
bool deadJackClientClosable();

}   // namespace platform
