// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WavExportRun.h"

#include "platform/files/FileError.h"
#include "ui/Application.h"

#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <stdexcept>

namespace {

constexpr int ProgressSteps = 1000;
constexpr int WatchMs = 20;

// The file's name as the user reads it, then why it failed.
[[noreturn]] void rethrowNamingFile(const std::exception_ptr& error, const std::string& path) {
    const std::string name = QFile::decodeName(path.c_str()).toStdString();
    try {
        std::rethrow_exception(error);
    } catch (const platform::FileError& e) {
        throw platform::FileError(e.code(), name + "\n" + e.what());
    } catch (const std::exception& e) {
        throw std::runtime_error(name + "\n" + e.what());
    }
}

}   // namespace

WavExportRun::WavExportRun(QWidget* window, const QString& title, std::string path, ExportBars bars,
                           const PatternExportOptions& options, const WavFormat& format)
    : QObject(window), window_(window), title_(title), path_(std::move(path)) {
    QTimer::singleShot(ProgressDelayMs, this, [this] { showProgress(); });
    // The window looks for the end and the progress itself: nothing of the worker's goes
    // through the event queue.
    auto* watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [this, watch] {
        if (workerDone_.load(std::memory_order_acquire)) {
            watch->stop();
            finish();
        } else if (bar_) {
            bar_->setValue(static_cast<int>(progress_.done() * ProgressSteps));
        }
    });
    watch->start(WatchMs);
    worker_ = std::thread([this, bars = std::move(bars), options, format] {
        pthread_setname_np(pthread_self(), "wav-export");
        // When the cores are busy, the live synthesizer's audio comes first.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        try {
            writePatternWavFile(path_, bars, options, format, &progress_);
        } catch (...) {
            error_ = std::current_exception();
        }
        workerDone_.store(true, std::memory_order_release);
    });
}

WavExportRun::~WavExportRun() {
    progress_.cancel();
    if (worker_.joinable()) worker_.join();
    delete dialog_;
}

void WavExportRun::showProgress() {
    if (ended_) return;
    dialog_ = new QProgressDialog(window_);
    dialog_->setObjectName(QStringLiteral("PatternWavProgress"));
    dialog_->setWindowTitle(title_);
    dialog_->setLabelText(
        tr("%1 wird geschrieben...").arg(QFileInfo(QFile::decodeName(path_.c_str())).fileName()));
    dialog_->setCancelButtonText(tr("Abbrechen"));
    // Our own bar, set directly: the dialog's setValue would run the event loop from here.
    bar_ = new QProgressBar(dialog_);
    bar_->setRange(0, ProgressSteps);
    dialog_->setBar(bar_);
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    dialog_->setWindowModality(Qt::WindowModal);
    // The cancel button, the close box and Escape all stop the render.
    connect(dialog_, &QProgressDialog::canceled, this, [this] { progress_.cancel(); });
    connect(dialog_, &QDialog::rejected, this, [this] { progress_.cancel(); });
    bar_->setValue(static_cast<int>(progress_.done() * ProgressSteps));
    dialog_->show();
}

void WavExportRun::finish() {
    worker_.join();
    ended_ = true;
    if (dialog_) {
        dialog_->disconnect(this);   // hiding it is no wish to cancel
        dialog_->hide();
        dialog_->deleteLater();
    }
    emit finished();
    if (error_) RunReportingErrors([this] { rethrowNamingFile(error_, path_); });
    deleteLater();
}
