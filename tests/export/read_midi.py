#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints a MIDI file as mido reads it: one line per event with its absolute tick.

With --ms, the note events only, each at its time in milliseconds as mido plays the file
(rounded to thousandths)."""
import sys

import mido

if sys.argv[1] == "--ms":
    f = mido.MidiFile(sys.argv[2])
    now = 0.0
    for msg in f:   # playing order; msg.time is in seconds here
        now += msg.time
        if msg.type in ("note_on", "note_off"):
            print(f"{now * 1000:.3f} {msg.type} {msg.note}")
    sys.exit(0)

f = mido.MidiFile(sys.argv[1])
print(f"type {f.type} tracks {len(f.tracks)} ticks_per_beat {f.ticks_per_beat}")
for track in f.tracks:
    now = 0
    for msg in track:
        now += msg.time
        if msg.type in ("note_on", "note_off"):
            print(f"{now} {msg.type} {msg.channel} {msg.note} {msg.velocity}")
        elif msg.type == "set_tempo":
            print(f"{now} tempo {msg.tempo}")
        elif msg.type == "time_signature":
            print(f"{now} time_signature {msg.numerator}/{msg.denominator}")
        elif msg.type == "track_name":
            print(f"{now} track_name {msg.name}")
        elif msg.type == "end_of_track":
            print(f"{now} end_of_track")
        else:
            print(f"{now} {msg.type}")
