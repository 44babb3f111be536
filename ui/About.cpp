// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/About.h"

#include "look/StoredLook.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>

// Builds the About window and keeps its text in step with the language and its box in step with
// the window size. The constructor sets the look and fills the box; changeEvent later fetches
// title and text again from the same untranslated AboutText, and resizeEvent refits the box. The
// pointer starts null and the constructor does not set it, so whoever creates the window has to.
TForm1* Form1 = nullptr;

// Only marked for translation here; tr(AboutText) looks it up at run time. The German text is
// itself the key, so changing a word makes existing translations miss.
const char* const TForm1::AboutText = QT_TRANSLATE_NOOP(
    "TForm1",
    "BeatLoom - Drum Patterns selbstgemacht!\n"
    "\n"
    "BeatLoom ist für alle, die Musik machen, aber weder mit Drumcomputern noch mit einem "
    "Schlagzeug vertraut sind. Das Programm spielt einen Takt aus sechzehn Schritten in der "
    "Schleife: Hi-Hat, Snare, Bass Drum und zwei Begleitstimmen, dazu auf Wunsch ein Klick "
    "und ein Takt zum Einzählen. Wählen Sie fertige Pattern aus den Bibliotheken, ändern Sie "
    "einzelne Schritte im Raster, stellen Sie Instrumente, Lautstärke, Tempo und MIDI-Kanal "
    "ein und speichern Sie Ihre Lieblingskombinationen als eigene Pattern.\n"
    "\n"
    "Gemacht wird BeatLoom vom BeatLoom-Team, einer kleinen Gruppe von Musikern und "
    "Entwicklern. Es ist freie Software unter der GNU General Public License, Version 3 oder "
    "(nach Ihrer Wahl) jeder späteren Version, und kommt ohne jede Gewährleistung.\n"
    "\n"
    "Anregungen, Wünsche und Fehlerberichte sind uns immer willkommen: Schreiben Sie uns "
    "auf der Projektseite https://github.com/beatloom/beatloom unter \"Issues\". "
    "Viel Spaß beim Grooven!");

TForm1::TForm1(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tr("About"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, StoredLook::Teal);
    setPalette(palette);
    setAutoFillBackground(true);
    setFont(StoredLook::pixelFont(StoredLook::System, 13));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(5, 5, 620, 308);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setFont(StoredLook::pixelFont(StoredLook::System, 13, true));
    QPalette memo = Memo1->palette();
    memo.setColor(QPalette::Base, StoredLook::PaleYellow);
    memo.setColor(QPalette::Text, StoredLook::Maroon);
    Memo1->setPalette(memo);
    Memo1->setPlainText(tr(AboutText));

    // 640 x 347 with frame and caption: a client area of 632 x 320.
    resize(632, 320);
    move(77, 175);
}

// The 12 pixels match the start geometry: 632 x 320 gives 620 x 308. qMax keeps a tiny window from
// giving a negative size.
void TForm1::resizeEvent(QResizeEvent* event) {
    // The box fills the window, 5 pixels from its edges.
    Memo1->setGeometry(5, 5, qMax(0, event->size().width() - 12), qMax(0, event->size().height() - 12));
    QDialog::resizeEvent(event);
}

void TForm1::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The constructor's setPalette and setFont already send change events before Memo1 is set, so
    // only a language change may touch the box.
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("About"));
        // Replaces the whole content, typed text included.
        Memo1->setPlainText(tr(AboutText));
    }
}
