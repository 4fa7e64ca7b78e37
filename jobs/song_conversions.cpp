#include "jobs/song_conversions.h"

#include "engine/converter.h"
#include "engine/errors.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>

namespace gui {
namespace {

// The text a failed song leaves in the summary: the error's own message. Call inside a catch
// block only.
QString current_song_error_text()
{
    try {
        throw;
    } catch (const converter::ConversionError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

SongOutcome convert_song(std::size_t position, const converter::BatchItem& item, const QString& profile_name,
                         const std::atomic<bool>* cancel_event)
{
    QString extracted_cover;
    // An embedded picture is extracted for its song alone, and goes with it.
    const auto remove_extracted = qScopeGuard([&] {
        if (!extracted_cover.isEmpty())
            QFile::remove(extracted_cover);
    });
    try {
        const QString cover = converter::extract_item_cover(item);
        if (item.cover_type == converter::COVER_TYPE_EMBEDDED)
            extracted_cover = cover;
        converter::convert(item.mp3_file, cover, item.output_file, profile_name, cancel_event);
        return {position, SongOutcome::Kind::Converted, {}, {}};
    } catch (const converter::ConversionCancelled& cancellation) {
        return {position, SongOutcome::Kind::Cancelled, {}, cancellation.left_behind()};
    } catch (const converter::OutputInUse& error) {
        return {position, SongOutcome::Kind::OutputInUse, error.message(), {}};
    } catch (...) {
        return {position, SongOutcome::Kind::Failed, current_song_error_text(), {}};
    }
}

} // namespace

SongConversions::SongConversions(int slots, QString profile_name, const std::atomic<bool>* cancel_event)
    : slots_(std::max(1, slots)), profile_name_(std::move(profile_name)), cancel_event_(cancel_event)
{
}

SongConversions::~SongConversions()
{
    std::map<std::size_t, std::unique_ptr<QThread>> threads;
    {
        const std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (auto& [position, thread] : threads)
        thread->wait();
}

void SongConversions::start(std::size_t position, const converter::BatchItem& item)
{
    ++running_;
    if (slots_ == 1) {
        finish(convert_song(position, item, profile_name_, cancel_event_));
        return;
    }
    // The thread records its own outcome; the map entry exists before the thread can end. A
    // QThread rather than a plain one: the engine's QProcess needs the thread data that Qt keeps
    // for threads it started itself (on Windows, Qt frees what it keeps for a foreign thread on
    // a watcher thread of its own, at a moment the run does not control).
    const std::lock_guard lock(mutex_);
    auto& thread = threads_[position];
    thread.reset(QThread::create(
        [this, position, item] { finish(convert_song(position, item, profile_name_, cancel_event_)); }));
    thread->start();
}

SongOutcome SongConversions::wait_for_next()
{
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return !outcomes_.empty(); });
    SongOutcome outcome = std::move(outcomes_.front());
    outcomes_.pop_front();
    std::unique_ptr<QThread> thread;
    if (const auto found = threads_.find(outcome.position); found != threads_.end()) {
        thread = std::move(found->second);
        threads_.erase(found);
    }
    lock.unlock();
    if (thread)
        thread->wait();
    --running_;
    return outcome;
}

void SongConversions::finish(SongOutcome outcome)
{
    {
        const std::lock_guard lock(mutex_);
        outcomes_.push_back(std::move(outcome));
    }
    ended_.notify_one();
}

} // namespace gui
