/*
 * Runs one song's conversion in the engine and turns its result into signals. The engine call
 * blocks the worker thread, and the cancel flag handed to it is how a request from the GUI thread
 * gets through.
 */
#include "jobs/conversion_worker.h"

#include "engine/converter.h"
#include "engine/errors.h"
#include "jobs/outcome_texts.h"

namespace gui {
ConversionWorker::ConversionWorker(QString mp3, QString cover, QString output, QString profile,
                                   QObject* parent)
    : CancellableWorker(parent), mp3_file(std::move(mp3)), cover_file(std::move(cover)),
      output_file(std::move(output)), profile_name(std::move(profile))
{
}

void ConversionWorker::run()
{
    try {
        const converter::SongTags tags =
            converter::convert(mp3_file, cover_file, output_file, profile_name, &cancel_event);
        Q_EMIT completed(output_file, tags.title, tags.artist, tags.album, profile_name);
    } catch (const converter::ConversionCancelled& cancellation) {
        Q_EMIT cancelled(cancellation.left_behind());
    } catch (const converter::ConversionError& error) {
        Q_EMIT failed(error.message());
    } catch (...) {
        // The error text is fetched inside the handler, while the exception is still the current
        // one.
        Q_EMIT failed(unexpected_error_message(converter::current_general_error_text()));
    }
    // Stands after the handlers, so it follows whichever outcome was reported.
    Q_EMIT finished();
}

} // namespace gui
