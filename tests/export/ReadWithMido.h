// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What another program reads from a MIDI file: python3-mido (Debian's, for the system's Python),
// one line per event (read_midi.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// With options "--ms": the note events at their times in milliseconds as mido plays the file.
inline std::vector<std::string> readWithMido(const std::string& path, const std::string& options = "") {
    const std::string command = BEATLOOM_PYTHON " " BEATLOOM_TEST_DIR "/read_midi.py " + options + " '" +
                                path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::vector<std::string> lines;
    if (!pipe) return lines;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    EXPECT_EQ(::pclose(pipe), 0) << (lines.empty() ? "" : lines.back());
    return lines;
}

inline std::vector<std::string> notesOnly(const std::vector<std::string>& lines) {
    std::vector<std::string> notes;
    for (const std::string& l : lines)
        if (l.find(" note_") != std::string::npos) notes.push_back(l);
    return notes;
}
