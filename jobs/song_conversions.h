#pragma once

#include "engine/profiles.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace gui {

// How one song's conversion ended.
struct SongOutcome {
    enum class Kind {
        Converted,
        Failed,      // error_text says why
        OutputInUse, // another run holds the output and is making it; error_text says so
        Cancelled,
    };
    std::size_t position = 0; // the song's place in the plan
    Kind kind = Kind::Converted;
    QString error_text;
    QStringList left_behind; // Cancelled: its unfinished MP4 when another program kept it
};

// Runs the engine's convert for up to `slots` songs at once and hands their outcomes back in the
// order the songs end. With more than one slot each song runs on a thread of its own; with one
// slot a song runs on the caller's thread inside start(), exactly as a plain call would. Every
// run polls the same cancel flag, so setting it stops them all. The destructor waits for the runs
// still going, which have removed their unfinished MP4s by the time it returns.
class SongConversions {
public:
    SongConversions(int slots, QString profile_name, const std::atomic<bool>* cancel_event);
    ~SongConversions();
    SongConversions(const SongConversions&) = delete;
    SongConversions& operator=(const SongConversions&) = delete;

    bool has_free_slot() const { return running_ < slots_; }
    int running() const { return running_; }

    // Starts the song; call only while a slot is free.
    void start(std::size_t position, const converter::BatchItem& item);

    // Blocks until a started song has ended and returns its outcome; call only while one runs.
    SongOutcome wait_for_next();

private:
    void finish(SongOutcome outcome);

    const int slots_;
    const QString profile_name_;
    const std::atomic<bool>* const cancel_event_;
    int running_ = 0; // started and not yet handed back; touched by the caller's thread only

    std::mutex mutex_;
    std::condition_variable ended_;
    std::deque<SongOutcome> outcomes_;           // ended, not yet handed back
    std::map<std::size_t, std::unique_ptr<QThread>> threads_; // by position
};

} // namespace gui
