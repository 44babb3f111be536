#include "ui/Application.h"

#include "platform/WindowRegistry.h"

#include <QMessageBox>
#include <QWidget>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("BeatLoom"));
    setApplicationVersion(QStringLiteral("1.0.0"));
    setOrganizationDomain(QStringLiteral("beatloom.github.io"));
    setDesktopFileName(QStringLiteral("io.github.beatloom.BeatLoom"));
}

TApplication::~TApplication() = default;

TApplication* TApplication::instance() {
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}

void TApplication::setOnMessage(std::function<void()> hook) { onMessage_ = std::move(hook); }

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // A message of the loop: a posted message (whatever delivers it) or an event from the
    // window system. Events that Qt sends while handling one are not messages of their own.
    const bool isMessage = dynamic_cast<platform::PostedMessageEvent*>(event) != nullptr ||
                           (depth_ == 0 && event->spontaneous());
    struct Depth {
        int& d;
        explicit Depth(int& depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    } depth(depth_);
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
    showError(QString::fromUtf8(error.what()));
}

void TApplication::HandleUnknownException() { showError(tr("Unbekannter Fehler")); }

void TApplication::showError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, applicationName(), text, QMessageBox::Ok,
                    activeWindow());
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
