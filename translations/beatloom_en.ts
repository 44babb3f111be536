<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>FileDialogs</name>
    <message>
        <source>%1
Diese Datei ist nicht vorhanden.
Soll sie erstellt werden?</source>
        <translation>%1
This file does not exist.
Create it?</translation>
    </message>
</context>
<context>
    <name>InstrumentPanel</name>
    <message>
        <source>Hart oder weich?</source>
        <translation>Hard or soft?</translation>
    </message>
    <message>
        <source>Test The Bass Drum Sound</source>
        <translation>Test The Bass Drum Sound</translation>
    </message>
    <message>
        <source>Test The Snare Drum Sound</source>
        <translation>Test The Snare Drum Sound</translation>
    </message>
    <message>
        <source>Test The Hi Hat Sound</source>
        <translation>Test The Hi Hat Sound</translation>
    </message>
    <message>
        <source>Test The Sound</source>
        <translation>Test The Sound</translation>
    </message>
</context>
<context>
    <name>PatternLibrary</name>
    <message>
        <source>Die Datei &quot;%1&quot; enthält mehr Pattern, als die Liste fasst. Die ersten %2 wurden geladen, die übrigen %3 wurden ausgelassen.</source>
        <translation>The file &quot;%1&quot; holds more patterns than the list can take. The first %2 were loaded, the other %3 were left out.</translation>
    </message>
</context>
<context>
    <name>PlatformText</name>
    <message>
        <source>Schritt</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>Pattern</source>
        <translation>Pattern</translation>
    </message>
    <message>
        <source>Instrument</source>
        <translation>Instrument</translation>
    </message>
    <message>
        <source>Lautstärke</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Tempo</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>Kanal</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>Click</source>
        <translation>Click</translation>
    </message>
    <message>
        <source>Intro</source>
        <translation>Intro</translation>
    </message>
    <message>
        <source>Groove</source>
        <translation>Groove</translation>
    </message>
    <message>
        <source>Takt</source>
        <translation>Time Signature</translation>
    </message>
    <message>
        <source>Pattern hinzufügen</source>
        <translation>Add Pattern</translation>
    </message>
    <message>
        <source>Pattern aktualisieren</source>
        <translation>Update Pattern</translation>
    </message>
    <message>
        <source>Pattern löschen</source>
        <translation>Delete Pattern</translation>
    </message>
    <message>
        <source>Pattern abrufen</source>
        <translation>Recall Pattern</translation>
    </message>
    <message>
        <source>Kein Fehler.</source>
        <translation>No error.</translation>
    </message>
    <message>
        <source>Unbestimmter Fehler.</source>
        <translation>Unspecified error.</translation>
    </message>
    <message>
        <source>Die Gerätenummer ist ungültig: ein MIDI-Gerät mit dieser Nummer gibt es nicht.</source>
        <translation>Invalid device number: there is no MIDI device with this number.</translation>
    </message>
    <message>
        <source>Der Treiber konnte nicht geladen werden.</source>
        <translation>The driver could not be loaded.</translation>
    </message>
    <message>
        <source>Das MIDI-Gerät ist bereits geöffnet.</source>
        <translation>The MIDI device is already open.</translation>
    </message>
    <message>
        <source>Das MIDI-Gerät ist nicht geöffnet (ungültiges Handle).</source>
        <translation>The MIDI device is not open (invalid handle).</translation>
    </message>
    <message>
        <source>Es ist kein Treiber installiert.</source>
        <translation>No driver is installed.</translation>
    </message>
    <message>
        <source>Nicht genügend Speicher.</source>
        <translation>Not enough memory.</translation>
    </message>
    <message>
        <source>Ein ungültiger Parameter wurde übergeben.</source>
        <translation>An invalid parameter was passed.</translation>
    </message>
    <message>
        <source>Keine General-MIDI-SoundFont gefunden (gesucht in /usr/share/sounds/sf2 und /usr/share/soundfonts; Paket fluid-soundfont-gm).</source>
        <translation>No General MIDI SoundFont found (searched /usr/share/sounds/sf2 and /usr/share/soundfonts; package fluid-soundfont-gm).</translation>
    </message>
    <message>
        <source>Es konnte keine Audioausgabe geöffnet werden (PulseAudio, JACK und ALSA versucht).</source>
        <translation>No audio output could be opened (tried PulseAudio, JACK and ALSA).</translation>
    </message>
    <message>
        <source>Der MIDI-Anschluss konnte nicht geöffnet werden.</source>
        <translation>The MIDI port could not be opened.</translation>
    </message>
    <message>
        <source>Der MIDI-Anschluss ist nicht mehr da (sein Programm oder sein Server wurde beendet). Sobald ein Anschluss dieses Namens wieder da ist, wird er von selbst verbunden.</source>
        <translation>The MIDI port is gone (its program or server has quit). As soon as a port of this name is back, it is connected again by itself.</translation>
    </message>
    <message>
        <source>Die Audioausgabe des eingebauten Synthesizers ist verloren; es wird erneut versucht, sie zu verbinden.</source>
        <translation>The built-in synthesizer lost its audio output; trying to connect it again.</translation>
    </message>
    <message>
        <source>Der eingebaute Synthesizer verbindet sich noch mit der Audioausgabe.</source>
        <translation>The built-in synthesizer is still connecting to the audio output.</translation>
    </message>
    <message>
        <source>Das MIDI-Gerät nimmt gerade nichts an; Nachrichten gingen verloren.</source>
        <translation>The MIDI device takes nothing right now; messages were lost.</translation>
    </message>
    <message>
        <source>Lesen nach Dateiende (EOF)</source>
        <translation>Read past the end of the file (EOF)</translation>
    </message>
    <message>
        <source>Pfad nicht gefunden</source>
        <translation>Path not found</translation>
    </message>
    <message>
        <source>Keine gewöhnliche Datei (ein Gerät, eine benannte Pipe oder ein Socket)</source>
        <translation>Not a regular file (a device, a named pipe or a socket)</translation>
    </message>
    <message>
        <source>Ungültiges Dateiformat</source>
        <translation>Invalid file format</translation>
    </message>
    <message>
        <source>Datei nicht gefunden</source>
        <translation>File not found</translation>
    </message>
    <message>
        <source>Dateizugriff verweigert</source>
        <translation>File access denied</translation>
    </message>
    <message>
        <source>Zu viele symbolische Verknüpfungen hintereinander (eine Schleife?)</source>
        <translation>Too many symbolic links in a row (a loop?)</translation>
    </message>
    <message>
        <source>Kapazität des Datenträgers erschöpft</source>
        <translation>The disk is full</translation>
    </message>
    <message>
        <source>Speicherkontingent auf dem Datenträger erschöpft</source>
        <translation>Disk quota exceeded</translation>
    </message>
    <message>
        <source>Datenträger ist schreibgeschützt</source>
        <translation>The disk is read-only</translation>
    </message>
    <message>
        <source>Zu viele geöffnete Dateien</source>
        <translation>Too many open files</translation>
    </message>
    <message>
        <source>Zu viele geöffnete Dateien im System</source>
        <translation>Too many open files in the system</translation>
    </message>
    <message>
        <source>Dateiname zu lang</source>
        <translation>File name too long</translation>
    </message>
    <message>
        <source>Datei zu groß</source>
        <translation>File too large</translation>
    </message>
    <message>
        <source>Datei zu groß für diesen Zugriff</source>
        <translation>File too large for this access</translation>
    </message>
    <message>
        <source>Ein-/Ausgabefehler</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>Datei oder Gerät ist belegt</source>
        <translation>File or device is busy</translation>
    </message>
    <message>
        <source>Datei wird gerade als Programm ausgeführt</source>
        <translation>The file is being run as a program</translation>
    </message>
    <message>
        <source>Datei existiert bereits</source>
        <translation>The file already exists</translation>
    </message>
    <message>
        <source>Ordner ist nicht leer</source>
        <translation>The folder is not empty</translation>
    </message>
    <message>
        <source>Zu viele Verknüpfungen</source>
        <translation>Too many links</translation>
    </message>
    <message>
        <source>Verschieben auf einen anderen Datenträger nicht möglich</source>
        <translation>Cannot move to another disk</translation>
    </message>
    <message>
        <source>Ungültiger Dateiname oder ungültiger Zugriff</source>
        <translation>Invalid file name or invalid access</translation>
    </message>
    <message>
        <source>Ungültiges Zeichen im Dateinamen</source>
        <translation>Invalid character in the file name</translation>
    </message>
    <message>
        <source>Datei vorübergehend nicht verfügbar</source>
        <translation>File temporarily unavailable</translation>
    </message>
    <message>
        <source>Gerät oder Adresse nicht vorhanden</source>
        <translation>No such device or address</translation>
    </message>
    <message>
        <source>Gerät nicht vorhanden</source>
        <translation>No such device</translation>
    </message>
    <message>
        <source>Vom Dateisystem nicht unterstützt</source>
        <translation>Not supported by the file system</translation>
    </message>
    <message>
        <source>Nicht genügend Arbeitsspeicher</source>
        <translation>Not enough memory</translation>
    </message>
    <message>
        <source>Datei nicht geöffnet</source>
        <translation>File not open</translation>
    </message>
    <message>
        <source>Datei auf dem Netzlaufwerk nicht mehr gültig</source>
        <translation>The file on the network drive is no longer valid</translation>
    </message>
    <message>
        <source>Verbindung zum Netzlaufwerk unterbrochen</source>
        <translation>Connection to the network drive lost</translation>
    </message>
    <message>
        <source>Der Synthesizer konnte nicht gestartet werden.</source>
        <translation>The synthesizer could not be started.</translation>
    </message>
    <message>
        <source>Die SoundFont %1 konnte nicht gelesen werden.</source>
        <translation>The SoundFont %1 could not be read.</translation>
    </message>
    <message>
        <source>Unbekannter Fehler (Code %1).</source>
        <translation>Unknown error (code %1).</translation>
    </message>
    <message>
        <source>Song</source>
        <translation>Song</translation>
    </message>
</context>
<context>
    <name>PracticeDialog</name>
    <message>
        <source>Üben</source>
        <extracomment>Title of the practice settings</extracomment>
        <translation>Practice</translation>
    </message>
    <message>
        <source>Tempo-&amp;Trainer</source>
        <extracomment>Raises the tempo step by step while playing</extracomment>
        <translation>Tempo &amp;trainer</translation>
    </message>
    <message>
        <source> Takte</source>
        <extracomment>Unit after a number: bars</extracomment>
        <translation> bars</translation>
    </message>
    <message>
        <source>&amp;Stille Takte</source>
        <extracomment>Bars that play muted, to keep time alone</extracomment>
        <translation>&amp;Silent bars</translation>
    </message>
    <message>
        <source>&amp;Klick bleibt</source>
        <extracomment>The click goes on in the silent bars</extracomment>
        <translation>&amp;Keep the click</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Tempo ändern um:</source>
        <translation>Change tempo by:</translation>
    </message>
    <message>
        <source>alle:</source>
        <extracomment>&quot;every ... bars&quot;</extracomment>
        <translation>every:</translation>
    </message>
    <message>
        <source>bis zum Zieltempo:</source>
        <translation>up to the target tempo:</translation>
    </message>
    <message>
        <source>Takte spielen:</source>
        <translation>Bars playing:</translation>
    </message>
    <message>
        <source>Takte stumm:</source>
        <translation>Bars silent:</translation>
    </message>
</context>
<context>
    <name>PreferredCompanion</name>
    <message>
        <source>Die Taktarten der eigenen Pattern in %1 sind nicht lesbar oder beschädigt und wurden übergangen: die Pattern sind im 4/4-Takt geladen.</source>
        <translation>The time signatures of the own patterns in %1 are unreadable or damaged and were skipped: the patterns are loaded in 4/4.</translation>
    </message>
    <message>
        <source>Die Taktarten der eigenen Pattern in %1 gehören zu einer anderen Fassung der Datei und wurden übergangen: die Pattern sind im 4/4-Takt geladen.</source>
        <translation>The time signatures of the own patterns in %1 belong to another version of the file and were skipped: the patterns are loaded in 4/4.</translation>
    </message>
    <message>
        <source>Der Song in %1 ist nicht lesbar oder beschädigt und wurde nicht geladen; die eigenen Pattern sind geladen.</source>
        <translation>The song in %1 cannot be read or is damaged and was not loaded; the own patterns are loaded.</translation>
    </message>
    <message>
        <source>Der Song nennt eigene Pattern, die es nicht mehr gibt oder die umbenannt wurden: %1. Diese Einträge wurden aus dem Song entfernt.</source>
        <translation>The song names own patterns that no longer exist or were renamed: %1. These entries were removed from the song.</translation>
    </message>
</context>
<context>
    <name>PreferredFile</name>
    <message>
        <source>Keine Datei mit eigenen Pattern, oder sie ist beschädigt: Datensatz %1 ist kein eigenes Pattern</source>
        <translation>Not a file of own patterns, or it is damaged: record %1 is not an own pattern</translation>
    </message>
</context>
<context>
    <name>SongWindow</name>
    <message>
        <source>Song</source>
        <translation>Song</translation>
    </message>
    <message>
        <source>Pattern</source>
        <translation>Pattern</translation>
    </message>
    <message>
        <source>Wiederholungen</source>
        <translation>Repeats</translation>
    </message>
    <message>
        <source>Fill</source>
        <translation>Fill</translation>
    </message>
    <message>
        <source>&amp;Hinzufügen</source>
        <translation>&amp;Add</translation>
    </message>
    <message>
        <source>&amp;Entfernen</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>Nach &amp;oben</source>
        <translation>Move &amp;up</translation>
    </message>
    <message>
        <source>Nach &amp;unten</source>
        <translation>Move &amp;down</translation>
    </message>
    <message>
        <source>&amp;Pattern:</source>
        <translation>&amp;Pattern:</translation>
    </message>
    <message>
        <source>&amp;Wiederholungen (Takte):</source>
        <translation>&amp;Repeats (bars):</translation>
    </message>
    <message>
        <source>&amp;Fill im letzten Takt:</source>
        <translation>&amp;Fill in the last bar:</translation>
    </message>
    <message>
        <source>(kein Fill)</source>
        <translation>(no fill)</translation>
    </message>
    <message>
        <source>Takt</source>
        <comment>the bar that plays</comment>
        <translation>Bar</translation>
    </message>
</context>
<context>
    <name>SyncMenu</name>
    <message>
        <source>JACK-Transport &amp;folgen</source>
        <translation>&amp;Follow JACK transport</translation>
    </message>
    <message>
        <source>MIDI-Clock &amp;empfangen</source>
        <translation>&amp;Receive MIDI clock</translation>
    </message>
    <message>
        <source>MIDI-Clock empfangen &amp;von</source>
        <translation>Receive MIDI clock &amp;from</translation>
    </message>
    <message>
        <source>JACK-Transport f&amp;ühren</source>
        <translation>&amp;Lead JACK transport</translation>
    </message>
    <message>
        <source>%1 (nicht da)</source>
        <translation>%1 (not there)</translation>
    </message>
    <message>
        <source>Folgt JACK-Transport</source>
        <translation>Following JACK transport</translation>
    </message>
    <message>
        <source>JACK-Transport folgen: kein JACK-Server</source>
        <translation>Follow JACK transport: no JACK server</translation>
    </message>
    <message>
        <source>Folgt MIDI-Clock (%1 bpm)</source>
        <translation>Following MIDI clock (%1 bpm)</translation>
    </message>
    <message>
        <source>MIDI-Clock empfangen: keine Clock</source>
        <translation>Receive MIDI clock: no clock</translation>
    </message>
    <message>
        <source>BeatLoom führt den JACK-Transport</source>
        <translation>BeatLoom leads the JACK transport</translation>
    </message>
    <message>
        <source>Ein anderer Timebase-Master führt den JACK-Transport</source>
        <translation>Another timebase master leads the JACK transport</translation>
    </message>
    <message>
        <source>JACK-Transport führen: kein JACK-Server</source>
        <translation>Lead JACK transport: no JACK server</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Unbekannter Fehler</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>BeatLoom - Drum Patterns selbstgemacht!

BeatLoom ist für alle, die Musik machen, aber weder mit Drumcomputern noch mit einem Schlagzeug vertraut sind. Das Programm spielt einen Takt aus sechzehn Schritten in der Schleife: Hi-Hat, Snare, Bass Drum und zwei Begleitstimmen, dazu auf Wunsch ein Klick und ein Takt zum Einzählen. Wählen Sie fertige Pattern aus den Bibliotheken, ändern Sie einzelne Schritte im Raster, stellen Sie Instrumente, Lautstärke, Tempo und MIDI-Kanal ein und speichern Sie Ihre Lieblingskombinationen als eigene Pattern.

Gemacht wird BeatLoom vom BeatLoom-Team, einer kleinen Gruppe von Musikern und Entwicklern. Es ist freie Software unter der GNU General Public License, Version 3 oder (nach Ihrer Wahl) jeder späteren Version, und kommt ohne jede Gewährleistung.

Anregungen, Wünsche und Fehlerberichte sind uns immer willkommen: Schreiben Sie uns auf der Projektseite https://github.com/beatloom/beatloom unter &quot;Issues&quot;. Viel Spaß beim Grooven!</source>
        <translation>BeatLoom - Home-made drum patterns!

BeatLoom is for everyone who makes music but knows neither drum machines nor a drum kit. The program loops a bar of sixteen steps: hi-hat, snare, kick drum and two backing parts, with a click and a count-in bar if you like. Pick ready-made patterns from the libraries, change single steps in the grid, set the instruments, volume, tempo and MIDI channel, and save your favourite combinations as your own patterns.

BeatLoom is made by the BeatLoom team, a small group of musicians and developers. It is free software under the GNU General Public License, version 3 or (at your option) any later version, and comes with no warranty at all.

Ideas, wishes and bug reports are always welcome: write to us on the project page https://github.com/beatloom/beatloom under &quot;Issues&quot;. Have fun grooving!</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>Preferred Pattern</source>
        <extracomment>Title of the dialog that names a new own pattern</extracomment>
        <translation>Preferred Pattern</translation>
    </message>
    <message>
        <source>Pattern Beschreibung:</source>
        <extracomment>The name of the own pattern</extracomment>
        <translation>Pattern name:</translation>
    </message>
    <message>
        <source>Übernehmen</source>
        <extracomment>Button: take the name</extracomment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Drum Patterns selbstgemacht!</source>
        <translation>Home-made drum patterns!</translation>
    </message>
    <message>
        <source>&amp;Datei</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>MIDI-Datei &amp;exportieren...</source>
        <translation>&amp;Export MIDI file...</translation>
    </message>
    <message>
        <source>&amp;Beenden</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>&amp;Bearbeiten</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>&amp;Out Device</source>
        <translation>&amp;Out Device</translation>
    </message>
    <message>
        <source>MIDI-&amp;Clock senden</source>
        <translation>Send MIDI &amp;clock</translation>
    </message>
    <message>
        <source>&amp;Level</source>
        <extracomment>The menu of the practice levels</extracomment>
        <translation>&amp;Level</translation>
    </message>
    <message>
        <source>Anfänger</source>
        <extracomment>Practice level: the accompaniment is hidden</extracomment>
        <translation>Beginner</translation>
    </message>
    <message>
        <source>Profi</source>
        <extracomment>Practice level: everything shown</extracomment>
        <translation>Professional</translation>
    </message>
    <message>
        <source>&amp;Eigene Pattern</source>
        <extracomment>The menu of the user&apos;s own (preferred) patterns</extracomment>
        <translation>&amp;My Patterns</translation>
    </message>
    <message>
        <source>&amp;Speichern</source>
        <extracomment>Save the own patterns to a file</extracomment>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>&amp;Laden</source>
        <extracomment>Load own patterns from a file</extracomment>
        <translation>&amp;Load</translation>
    </message>
    <message>
        <source>&amp;Groove</source>
        <translation>&amp;Groove</translation>
    </message>
    <message>
        <source>&amp;Üben</source>
        <extracomment>The practice menu</extracomment>
        <translation>&amp;Practice</translation>
    </message>
    <message>
        <source>&amp;Info</source>
        <translation>&amp;Info</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>HiHat</source>
        <translation>HiHat</translation>
    </message>
    <message>
        <source>Snare</source>
        <translation>Snare</translation>
    </message>
    <message>
        <source>Bass Drum</source>
        <translation>Bass Drum</translation>
    </message>
    <message>
        <source>Begleitung</source>
        <extracomment>The row of the two accompaniment instruments</extracomment>
        <translation>Backing</translation>
    </message>
    <message>
        <source>Hier editieren, um Pattern zu verändern!</source>
        <translation>Edit here to change the pattern!</translation>
    </message>
    <message>
        <source>Liste um Pattern erweitern</source>
        <translation>Add the pattern to the list</translation>
    </message>
    <message>
        <source>&amp;U</source>
        <extracomment>Button: update the chosen own pattern; one letter with its shortcut</extracomment>
        <translation>&amp;U</translation>
    </message>
    <message>
        <source>Pattern aktualisieren</source>
        <translation>Update the pattern</translation>
    </message>
    <message>
        <source>Pattern löschen</source>
        <translation>Delete the pattern</translation>
    </message>
    <message>
        <source>Kanal</source>
        <extracomment>The MIDI channel</extracomment>
        <translation>Channel</translation>
    </message>
    <message>
        <source>Auf welchem Midi Kanal ist das Schlagzeug?</source>
        <translation>Which MIDI channel are the drums on?</translation>
    </message>
    <message>
        <source>Tempo</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>Schnell oder langsam, daß ist hier die Frage!?</source>
        <translation>Fast or slow, that is the question!?</translation>
    </message>
    <message>
        <source>Ist das wirklich schon so lang?</source>
        <extracomment>Tooltip of the playing time</extracomment>
        <translation>Has it really been that long?</translation>
    </message>
    <message>
        <source>&amp;Intro</source>
        <extracomment>A bar of count-in before the pattern</extracomment>
        <translation>&amp;Intro</translation>
    </message>
    <message>
        <source>Please count up to 4!</source>
        <translation>Please count up to 4!</translation>
    </message>
    <message>
        <source>&amp;Click</source>
        <extracomment>The metronome click</extracomment>
        <translation>&amp;Click</translation>
    </message>
    <message>
        <source>Oops, my timing. Gimme a hand!</source>
        <translation>Oops, my timing. Gimme a hand!</translation>
    </message>
    <message>
        <source>Rewind</source>
        <translation>Rewind</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>MID (MIDI-Files) (*.MID *.mid)</source>
        <extracomment>File type filter; keep the patterns in brackets</extracomment>
        <translation>MID (MIDI-Files) (*.MID *.mid)</translation>
    </message>
    <message>
        <source>PRF (Preferred Patterns) (*.PRF *.prf)</source>
        <extracomment>File type filter; keep the patterns in brackets</extracomment>
        <translation>PRF (Preferred Patterns) (*.PRF *.prf)</translation>
    </message>
    <message>
        <source>PRF (Preferred Patterns) (*.prf *.PRF)</source>
        <extracomment>File type filter; keep the patterns in brackets</extracomment>
        <translation>PRF (Preferred Patterns) (*.prf *.PRF)</translation>
    </message>
    <message>
        <source>Kein MIDI-Ausgabegerät gefunden</source>
        <translation>No MIDI output device found</translation>
    </message>
    <message>
        <source>Anzahl der Takte (1 bis 64):</source>
        <translation>Number of bars (1 to 64):</translation>
    </message>
    <message>
        <source>&amp;Pattern als MIDI-Datei exportieren...</source>
        <translation>Export &amp;pattern as MIDI file...</translation>
    </message>
    <message>
        <source>Pattern als &amp;WAV-Datei exportieren...</source>
        <translation>Export pattern as &amp;WAV file...</translation>
    </message>
    <message>
        <source>WAV (Wave-Dateien) (*.WAV *.wav)</source>
        <extracomment>File type filter; keep the patterns in brackets</extracomment>
        <translation>WAV (Wave files) (*.WAV *.wav)</translation>
    </message>
    <message>
        <source>Pattern als MIDI-Datei exportieren</source>
        <translation>Export pattern as MIDI file</translation>
    </message>
    <message>
        <source>Pattern als WAV-Datei exportieren</source>
        <translation>Export pattern as WAV file</translation>
    </message>
    <message>
        <source>&amp;Gerade</source>
        <extracomment>No swing: even eighths or sixteenths</extracomment>
        <translation>&amp;Straight</translation>
    </message>
    <message>
        <source>auf &amp;Achteln</source>
        <extracomment>Swing the eighth notes</extracomment>
        <translation>on &amp;eighths</translation>
    </message>
    <message>
        <source>auf &amp;Sechzehnteln</source>
        <extracomment>Swing the sixteenth notes</extracomment>
        <translation>on &amp;sixteenths</translation>
    </message>
    <message>
        <source>&amp;Betonung auf Eins</source>
        <translation>&amp;Accent on one</translation>
    </message>
    <message>
        <source>Tempo &amp;tippen</source>
        <translation>&amp;Tap tempo</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>Das Ausgabegerät „%1“ ist nicht da; es spielt Gerät 0.</source>
        <translation>The output device “%1” is not there; device 0 plays.</translation>
    </message>
    <message>
        <source>&amp;Takt</source>
        <extracomment>The menu of the time signatures (meter)</extracomment>
        <translation>&amp;Time Signature</translation>
    </message>
    <message>
        <source>T&amp;riolen</source>
        <translation>T&amp;riplets</translation>
    </message>
    <message>
        <source>Anderer Takt</source>
        <translation>Other time signature</translation>
    </message>
    <message>
        <source>Schritte im Takt (2 bis 16):</source>
        <translation>Steps per bar (2 to 16):</translation>
    </message>
    <message>
        <source>&amp;Anderer Takt...</source>
        <translation>&amp;Other...</translation>
    </message>
    <message>
        <source>&amp;Anderer Takt (%1)...</source>
        <translation>&amp;Other (%1)...</translation>
    </message>
    <message>
        <source>Die eigenen Pattern sind geändert und noch nicht gespeichert.
Sollen sie jetzt gespeichert werden?</source>
        <translation>Your own patterns have changed and are not saved yet.
Save them now?</translation>
    </message>
    <message>
        <source>&amp;Ja</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>&amp;Nein</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Tempo-Trainer und stille &amp;Takte...</source>
        <translation>Tempo trainer and silent &amp;bars...</translation>
    </message>
    <message>
        <source>Beim Start den letzten Stand &amp;laden</source>
        <translation>&amp;Load the last session at start-up</translation>
    </message>
    <message>
        <source>&amp;Rückgängig</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>&amp;Wiederholen</source>
        <translation>&amp;Redo</translation>
    </message>
    <message>
        <source>Sync</source>
        <extracomment>The menu of whose time the program follows or leads</extracomment>
        <translation>Sync</translation>
    </message>
    <message>
        <source>Ableton &amp;Link</source>
        <translation>Ableton &amp;Link</translation>
    </message>
    <message>
        <source>&amp;Start/Stop synchronisieren</source>
        <translation>&amp;Sync Start/Stop</translation>
    </message>
    <message>
        <source>Link: allein</source>
        <translation>Link: alone</translation>
    </message>
    <message>
        <source>Link: %1 Teilnehmer</source>
        <translation>Link: %1 peers</translation>
    </message>
    <message>
        <source>, %1 bpm als %2</source>
        <extracomment>The session&apos;s tempo lies outside 45..180: played an octave (or more) slower or faster</extracomment>
        <translation>, %1 bpm played as %2</translation>
    </message>
    <message>
        <source>Der Song spielt das Pattern „%1“.
Soll es gelöscht und aus dem Song entfernt werden?</source>
        <translation>The song plays the pattern “%1”.
Delete it and remove it from the song?</translation>
    </message>
    <message>
        <source>Song &amp;bearbeiten...</source>
        <translation>&amp;Edit song...</translation>
    </message>
    <message>
        <source>Song &amp;spielen</source>
        <translation>&amp;Play song</translation>
    </message>
    <message>
        <source>Am &amp;Ende anhalten</source>
        <translation>&amp;Stop at the end</translation>
    </message>
    <message>
        <source>Song</source>
        <translation>Song</translation>
    </message>
    <message>
        <source>Song %1/%2 · Takt %3/%4</source>
        <translation>Song %1/%2 · Bar %3/%4</translation>
    </message>
    <message>
        <source>&amp;Song</source>
        <extracomment>The menu of the song: own patterns played one after another</extracomment>
        <translation>&amp;Song</translation>
    </message>
    <message>
        <source>Der Song hat keinen Eintrag, der gespielt werden kann.</source>
        <translation>The song has no entry that can be played.</translation>
    </message>
    <message>
        <source>Song als MIDI-Datei exportieren</source>
        <translation>Export song as MIDI file</translation>
    </message>
    <message>
        <source>Song als WAV-Datei exportieren</source>
        <translation>Export song as WAV file</translation>
    </message>
    <message>
        <source>JACK-Transport fehlt: läuft mit %1 bpm weiter</source>
        <translation>JACK transport gone: playing on at %1 bpm</translation>
    </message>
    <message>
        <source>MIDI-Clock fehlt: läuft mit %1 bpm weiter</source>
        <translation>MIDI clock gone: playing on at %1 bpm</translation>
    </message>
    <message>
        <source>Tempo-Trainer und Tempo tippen aus</source>
        <translation>tempo trainer and tap tempo off</translation>
    </message>
    <message>
        <source>Timebase-Master fehlt: läuft mit %1 bpm weiter</source>
        <translation>timebase master gone: playing on at %1 bpm</translation>
    </message>
</context>
<context>
    <name>WavExportDialog</name>
    <message>
        <source>%1 Bit</source>
        <extracomment>Bit depth of the WAV file</extracomment>
        <translation>%1-bit</translation>
    </message>
    <message>
        <source>&amp;Nahtlose Schleife</source>
        <extracomment>The WAV file loops without a gap</extracomment>
        <translation>&amp;Seamless loop</translation>
    </message>
    <message>
        <source>Die Datei ist genau so lang wie die Takte; was über das Ende hinaus klingt, klingt an ihrem Anfang weiter. So lässt sie sich lückenlos wiederholen.</source>
        <translation>The file is exactly as long as the bars; whatever rings on past the end goes on at its start. So it loops without a gap.</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Anzahl der &amp;Takte (1 bis 64):</source>
        <translation>Number of &amp;bars (1 to 64):</translation>
    </message>
    <message>
        <source>&amp;Abtastrate:</source>
        <translation>Sample &amp;rate:</translation>
    </message>
    <message>
        <source>&amp;Bittiefe:</source>
        <translation>Bit &amp;depth:</translation>
    </message>
    <message>
        <source>Der ganze Song, Takte: %1</source>
        <translation>The whole song, bars: %1</translation>
    </message>
</context>
<context>
    <name>WavExportRun</name>
    <message>
        <source>%1 wird geschrieben...</source>
        <translation>Writing %1...</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
