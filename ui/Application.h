// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object: the message loop with its hook and the standard error handler.
// Every message the window thread's loop takes (posted messages such as WM_TIMERTICK, and the
// user's input) runs the hook once before it is dispatched; an exception that leaves any
// handler ends up in HandleException, which shows its message in a message box, and the
// program goes on.
#include <QApplication>

#include <exception>
#include <functional>

class QThread;

class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // The standard error handler.
    void HandleException(const std::exception& error);
    void HandleUnknownException();

    // The message hook (TMainForm.AppMessage); an empty function removes it.
    void setOnMessage(std::function<void()> hook);

    // The running TApplication, nullptr when the application object is another kind.
    static TApplication* instance();

private:
    void showError(const QString& text);

    std::function<void()> onMessage_;
    QThread* windowThread_;   // the thread that made the application and runs its loop
    Qt::HANDLE windowThreadId_;
    int innerLoopLevel_ = -1;   // loop level of the innermost notify in progress, -1: none
};

// Runs one step and sends what it throws to the standard error handler (start-up runs its
// steps through this, so a failing step does not keep the later ones from running).
void RunReportingErrors(const std::function<void()>& step);
