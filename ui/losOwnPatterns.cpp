// The main window's own-pattern list with its buttons, and the own-pattern file.
#include "ui/los.h"

void TMainForm::SpeedButton4Click() {}
void TMainForm::SpeedButton6Click() {}
void TMainForm::SpeedButton5Click() {}
void TMainForm::PatternListClick() {}
void TMainForm::deletePrefPat() {}
void TMainForm::Save1Click() {}
void TMainForm::Load1Click() {}
