// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A network of the test's own: a new network namespace with only its loopback, up. Link finds
// its peers there as on the machine's interfaces, but no session of another test run, nor a
// musician's real session on the local network, can meet the test's (and have its tempo changed
// by it). Every process the test starts afterwards shares it.
namespace testsupport {

// True when the calling process now has a network of its own. Needs the right to make a network
// namespace (root); without it the machine's network stays and the reason goes to standard error.
// Call it before any thread is started: only the calling thread moves.
bool enterPrivateNetwork();

}   // namespace testsupport
