#pragma once

#include "jobs/cancellable_worker.h"

#include <QString>

namespace gui {

inline const QString OVERWRITE_ALL = QStringLiteral("overwrite_all");
inline const QString SKIP_EXISTING = QStringLiteral("skip_existing");

// Converts every planned MP3 of an input folder, one song at a time, on its own thread.
// Created on the GUI thread and moved to a fresh QThread whose started() runs run(). Reports
// through queued signals: progress while it works, then exactly one of completed, failed and
// cancelled, then finished.
class BatchConversionWorker : public CancellableWorker {
    Q_OBJECT

public:
    BatchConversionWorker(QString input_folder, QString output_folder, QString profile_name,
                          QString overwrite_mode = OVERWRITE_ALL, bool use_standard_for_missing = false,
                          QObject* parent = nullptr);

    const QString input_folder;
    const QString output_folder;
    const QString profile_name;
    const QString overwrite_mode;
    const bool use_standard_for_missing;

public Q_SLOTS:
    // Worker thread. Never throws; finished() is always the last signal.
    void run();

Q_SIGNALS:
    void progress(int completed, int total);
    void completed(int success_count, int problem_count, const QString& summary);
    void failed(const QString& message);
    void cancelled(int success_count, int remaining_count, const QString& summary);
    void finished();

private:
    void convert_all();
};

} // namespace gui
