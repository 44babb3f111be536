// The main window's MIDI file export of the tempo.
#include "ui/los.h"

#include "engine/Rhythm.h"
#include "export/TempoMidiFile.h"
#include "ownpatterns/FileDialogs.h"

#include <QMessageBox>

void TMainForm::ExportClick()
{
    // A tempo of 0 (only from an own-pattern file made elsewhere) has no beat length to write.
    if (Rhythm->Tempo == 0) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), QString::fromUtf8(ZeroTempoMessage),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("ExportNotice"));
        box.exec();
        return;
    }
    if (const auto path = chooseFileName(*ExportSave))
        writeTempoMidiFile(*path, Rhythm->Tempo);
}
