// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The own-pattern operations: add, update, delete, recall and clear on the list and its table,
// and saving and loading the own-pattern file.
#include "OwnPatternWindow.h"
#include "PreferredPatterns.h"
#include "engine/Song.h"

#include <string>
#include <vector>

class TRhythm;

class OwnPatterns {
public:
    // `saved` is the program's flag for unsaved own-pattern changes.
    OwnPatterns(OwnPatternWindow& window, TRhythm& rhythm, bool& saved);

    ::PreferredPatterns PreferredPatterns;
    // The song of these own patterns, saved and loaded with them; deleting a record removes
    // its entries.
    ::Song Song;

    void add();
    void update();
    void remove();   // the caller asks first when the song uses the entry
    void recall();
    // What each entry gives a song bar (parts[slot - 1]): what recall takes, the tempo excepted.
    std::vector<SongPart> songParts() const;
    void clear();
    // The list and its table hold `entries` instead (undo and redo); the saved flag is left
    // to the caller.
    void replaceAll(const std::vector<TPreferred>& entries);

    // Throw platform::FileError; see the file's rules in PreferredFile.h. A load that fails
    // leaves the list, the table and the saved flag as they were.
    void save(const std::string& path);
    void load(const std::string& path);
    // Update and delete are enabled exactly while the list holds entries.
    void syncEditButtons();

    static constexpr const char* ListFullMessage =
        "Die Liste ist voll: sie fasst höchstens 255 eigene Pattern.";
    static constexpr const char* LeftOutMessage =
        "Die Datei enthält mehr als 255 Pattern. Nur die ersten 255 wurden geladen.";

private:
    void capture(TPreferred& entry) const;
    void appendEntry(std::unique_ptr<TPreferred> entry);

    OwnPatternWindow& window_;
    TRhythm& rhythm_;
    bool& saved_;
};
