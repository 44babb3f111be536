// The main window's MIDI file export.
#include "ui/los.h"

void TMainForm::ExportClick() {}
