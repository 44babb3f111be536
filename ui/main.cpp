// SPDX-License-Identifier: GPL-3.0-or-later
// BEATLOOM: the drum-pattern player.
#include "ui/Program.h"

int main(int argc, char** argv) { return RunBeatLoom(argc, argv); }
