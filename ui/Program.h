// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's life: the windows created once at start and destroyed at the end.

// MainForm (whose creation runs FormCreate, then shows it), then the About window Form1 and the
// own-pattern name dialog Form2, both hidden.
void CreateWindows();
// Destroys the windows and closes the MIDI output devices, so the built-in synthesizer stops
// cleanly.
void DestroyWindows();
// The whole program: application, windows, message loop. Returns the exit code.
int RunBeatLoom(int argc, char** argv);
