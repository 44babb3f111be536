// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Application.h"

#include "BeatLoomVersion.h"
#include "platform/core/WindowRegistry.h"
#include "ui/PlatformText.h"
#include "ui/WindowPictures.h"

#include <QMessageBox>
#include <QThread>
#include <QWidget>

#include <utility>

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv),
      windowThread_(QThread::currentThread()),
      windowThreadId_(QThread::currentThreadId()) {
    setApplicationName(QStringLiteral("BeatLoom"));
    setApplicationVersion(QStringLiteral(BEATLOOM_VERSION));
    setOrganizationDomain(QStringLiteral("beatloom.github.io"));
    setDesktopFileName(QStringLiteral("io.github.beatloom.beatloom"));
    // Every window, the framework's dialogs and message boxes too, shows the program's icon.
    setWindowIcon(programIcon());
}

TApplication::~TApplication() = default;

TApplication* TApplication::instance() { return qobject_cast<TApplication*>(QCoreApplication::instance()); }

void TApplication::setOnMessage(std::function<void()> hook) { onMessage_ = std::move(hook); }

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // Other threads run event loops of their own (D-Bus, accessibility, portals); the hook
    // and the loop levels belong to the window thread, so their events go straight on.
    if (QThread::currentThreadId() != windowThreadId_) {
        return QApplication::notify(receiver, event);
    }
    // A message of the loop: a posted message (however it is delivered), or any event that a
    // loop dispatches itself rather than one Qt sends while it handles another. The socket
    // activation that delivers posted messages is only their carrier.
    const int loopLevel = windowThread_->loopLevel();
    const QEvent::Type type = event->type();
    const bool isMessage = (type >= int(platform::kFirstApplicationMessage) &&
                            dynamic_cast<platform::PostedMessageEvent*>(event)) ||
                           (innerLoopLevel_ < loopLevel && type != QEvent::SockAct);
    // The loop level of the innermost notify in progress, given back when this one returns.
    struct Nesting {
        int& inner;
        int outer;
        Nesting(int& i, int level) : inner(i), outer(std::exchange(i, level)) {}
        ~Nesting() { inner = outer; }
    } nesting(innerLoopLevel_, loopLevel);
    try {
        if (isMessage && onMessage_) {
            onMessage_();
        }
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        HandleException(error);
    } catch (...) {
        HandleUnknownException();
    }
    return true;
}

void TApplication::HandleException(const std::exception& error) {
    showError(translatedPlatformText(QString::fromUtf8(error.what())));
}

void TApplication::HandleUnknownException() { showError(tr("Unbekannter Fehler")); }

void TApplication::showError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, applicationName(), text, QMessageBox::Ok, activeWindow());
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

void RunReportingErrors(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& error) {
        if (TApplication* app = TApplication::instance()) {
            app->HandleException(error);
        } else {
            throw;
        }
    } catch (...) {
        if (TApplication* app = TApplication::instance()) {
            app->HandleUnknownException();
        } else {
            throw;
        }
    }
}
