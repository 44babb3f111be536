// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One WAV export under way. The render runs on a thread of its own, so the window and playback
// go on meanwhile; when it takes longer than half a second, a progress dialog with "Abbrechen"
// shows how far it is. An error is shown by the standard error handler once the render has
// ended, naming the file, since the user may be doing something else by then.
#include "engine/Rhythm.h"
#include "export/PatternWavFile.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <exception>
#include <string>
#include <thread>

class QProgressBar;
class QProgressDialog;
class QWidget;

class WavExportRun : public QObject {
    Q_OBJECT

public:
    // Starts at once; `window` owns the run and its dialog. The bars are copies, so editing
    // and playing on does not change what is written.
    WavExportRun(QWidget* window, const QString& title, std::string path, ExportBars bars,
                 const PatternExportOptions& options, const WavFormat& format);
    // A render still under way is cancelled and waited for: it leaves no file.
    ~WavExportRun() override;

    static constexpr int ProgressDelayMs = 500;

signals:
    // The render has ended (written, cancelled or failed); the run deletes itself after it.
    void finished();

private:
    void showProgress();
    void finish();

    QWidget* window_;
    QString title_;
    const std::string path_;
    WavExportProgress progress_;
    std::exception_ptr error_;   // the worker's, read after it has ended
    bool ended_ = false;
    std::atomic<bool> workerDone_{false};   // set by the worker as its last act
    QPointer<QProgressDialog> dialog_;
    QProgressBar* bar_ = nullptr;
    std::thread worker_;
};
