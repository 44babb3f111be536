// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TForm1: the About window, a fixed German text about BeatLoom in a yellow box. Created hidden
// at start-up and reused, so what the user types into the box stays for the run.
#include <QDialog>

class QPlainTextEdit;

class TForm1 : public QDialog {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;

    static const char* const AboutText;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

extern TForm1* Form1;
