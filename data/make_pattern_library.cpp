// SPDX-License-Identifier: GPL-3.0-or-later
// Turns a readable pattern list (one pattern a line, drawn as 16 steps) into a library file of
// 16-bit little-endian step masks. A malformed line stops the build with its line number.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

// Checks the whole source first, gathering two bytes per pattern in memory, and opens the library
// only when every line has passed. A malformed line therefore leaves an existing library
// untouched. Patterns keep the order of their lines.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_pattern_library <source> <library file>\n";
        return 2;
    }
    std::ifstream source(argv[1]);
    if (!source) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string line;
    for (int number = 1; std::getline(source, line); ++number) {
        const auto hash = line.find('#');
        // A bare # is not enough: something other than blanks and further # signs must follow it.
        const bool commented = hash != std::string::npos &&
                               line.find_first_not_of(" \t#", hash) != std::string::npos;
        std::string steps;
        for (char c : line.substr(0, hash)) {
            if (c == 'x' || c == '.')
                steps += c;
            else if (c != ' ' && c != '\t' && c != '\r') {
                std::cerr << argv[1] << ":" << number << ": '" << c << "' is no step (x or .)\n";
                return 1;
            }
        }
        // Blank lines and lines with only a comment are skipped, yet still count in the line
        // numbers.
        if (steps.empty()) continue;
        if (steps.size() != 16) {
            std::cerr << argv[1] << ":" << number << ": " << steps.size() << " steps, a bar has 16\n";
            return 1;
        }
        if (!commented) {
            std::cerr << argv[1] << ":" << number << ": name the pattern's style in a comment\n";
            return 1;
        }
        // The first step is bit 0: "x.......x..x...." sets bits 0, 8 and 11, giving 0x0901, stored
        // as 01 09.
        uint16_t mask = 0;
        for (int step = 0; step < 16; ++step)
            if (steps[step] == 'x') mask |= static_cast<uint16_t>(1u << step);
        bytes.push_back(static_cast<uint8_t>(mask & 0xff));
        bytes.push_back(static_cast<uint8_t>(mask >> 8));
    }
    std::ofstream library(argv[2], std::ios::binary | std::ios::trunc);
    library.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk shows up in the check below.
    library.close();
    if (!library) {
        std::cerr << argv[2] << ": cannot be written\n";
        // A partial library must not stay behind and pass for a finished one.
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
