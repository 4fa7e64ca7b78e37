#pragma once

#include "engine/converter.h"
#include "jobs/cancellable_worker.h"

#include <QString>

namespace gui {

inline const QString OVERWRITE_ALL = QStringLiteral("overwrite_all");
inline const QString SKIP_EXISTING = QStringLiteral("skip_existing");

// What the command-line tool may ask of a batch beyond the window's one song at a time.
struct BatchRunOptions {
    int jobs = 1;                // songs converted at once
    converter::BatchShard shard; // the part of the folder this run converts
    // With skip_existing: a song whose output another run is making right now is skipped, as
    // one whose output exists, instead of failing.
    bool skip_outputs_being_made = false;
};

// Converts every planned MP3 of an input folder, one song at a time unless the options ask for
// more, on its own thread. Created on the GUI thread and moved to a fresh QThread whose started()
// runs run(). Reports through queued signals: progress while it works, then exactly one of
// completed, failed and cancelled, then finished. All signals come from run()'s thread.
class BatchConversionWorker : public CancellableWorker {
    Q_OBJECT

public:
    BatchConversionWorker(QString input_folder, QString output_folder, QString profile_name,
                          QString overwrite_mode = OVERWRITE_ALL, bool use_standard_for_missing = false,
                          BatchRunOptions options = {}, QObject* parent = nullptr);

    const QString input_folder;
    const QString output_folder;
    const QString profile_name;
    const QString overwrite_mode;
    const bool use_standard_for_missing;
    const BatchRunOptions options;

public Q_SLOTS:
    // Worker thread. Never throws; finished() is always the last signal.
    void run();

Q_SIGNALS:
    void progress(int completed, int total);
    // The conversion of this song begins (songs skipped before it would begin give none).
    void song_started(const QString& mp3_file);
    void completed(int success_count, int problem_count, const QString& summary);
    void failed(const QString& message);
    // left_behind: the unfinished MP4s that another program kept from being removed (usually
    // none); the summary names them too.
    void cancelled(int success_count, int remaining_count, const QString& summary, const QStringList& left_behind);
    void finished();

private:
    void convert_all();
};

} // namespace gui
