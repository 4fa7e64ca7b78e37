#pragma once

#include "jobs/cancellable_worker.h"

#include <QString>
#include <QStringList>

namespace gui {

// Converts one song on its own QThread. Created on the GUI thread, then moved to the thread whose
// started signal runs run(). Reports exactly one of completed, failed or cancelled, then finished.
class ConversionWorker : public CancellableWorker {
    Q_OBJECT

public:
    ConversionWorker(QString mp3_file, QString cover_file, QString output_file, QString profile_name,
                     QObject* parent = nullptr);

    const QString mp3_file;
    const QString cover_file;
    const QString output_file;
    const QString profile_name;

public Q_SLOTS:
    // Worker thread. Blocks in the engine until FFmpeg has ended; never throws.
    void run();

Q_SIGNALS:
    void completed(const QString& output_path, const QString& title, const QString& artist,
                   const QString& album, const QString& profile_name);
    void failed(const QString& message);
    // The unfinished MP4s that another program kept from being removed (usually none).
    void cancelled(const QStringList& left_behind);
    void finished();
};

} // namespace gui
