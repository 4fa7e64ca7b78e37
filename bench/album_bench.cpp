// The album video against one song as long as the whole album: a 45-minute album of fifteen
// three-minute songs (LAME MP3s, 44.1 kHz stereo, 192 kbit/s, their own tags) in FHD, made the way
// the album command makes it (plan, decode every song to learn its length, one FFmpeg run fed the
// decoded sound), against convert() of one 45-minute MP3 with the same cover. Aim: the album
// costs at most 1.05 times the song, in wall time and in CPU time (ours and FFmpeg's together).
// KOVALIN_ALBUM_BENCH_MINUTES sets a shorter album (the songs stay three minutes long).
#include "engine/app_paths.h"
#include "engine/encoding/album_run.h"
#include "engine/encoding/encoding_run.h"
#include "engine/planning/album_planning.h"
#include "engine/work_area.h"
#include "support/fixtures.h"
#include "support/tagging.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <ctime>

namespace {

constexpr int SONG_SECONDS = 180;

int album_minutes()
{
    const int minutes = qEnvironmentVariableIntValue("KOVALIN_ALBUM_BENCH_MINUTES");
    return minutes > 0 ? minutes : 45;
}

double seconds_of(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double children_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
}

double own_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

bool make_tone(const QString& path, int seconds, int frequency)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(
        testing_support::system_ffmpeg(),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(frequency).arg(seconds),
         QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
         QStringLiteral("-b:a"), QStringLiteral("192k"), path});
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
}

struct Album {
    testing_support::TempFolder folder;
    QString songs = folder.file(QStringLiteral("Album"));
    QString whole = folder.file(QStringLiteral("single/whole.mp3"));
    QString cover = folder.file(QStringLiteral("Album/cover.jpg"));
    bool ready = true;

    Album()
    {
        const int count = album_minutes() * 60 / SONG_SECONDS;
        for (int i = 1; i <= count && ready; ++i) {
            const QString mp3 =
                QDir(songs).filePath(QStringLiteral("%1 song.mp3").arg(i, 2, 10, QLatin1Char('0')));
            testing_support::Id3Tag tag;
            tag.title = {QStringLiteral("曲 %1 — a title of some length").arg(i)};
            tag.artist = {QStringLiteral("山田 花子")};
            tag.album = {QStringLiteral("四季")};
            tag.raw_latin1_frames = {{"TRCK", QByteArray::number(i)}};
            ready = make_tone(mp3, SONG_SECONDS, 200 + 40 * i) && testing_support::write_id3v2_tag(mp3, tag);
        }
        testing_support::Id3Tag tag;
        tag.title = {QStringLiteral("曲 1 — a title of some length")};
        tag.artist = {QStringLiteral("山田 花子")};
        tag.album = {QStringLiteral("四季")};
        ready = ready && make_tone(whole, count * SONG_SECONDS, 440) &&
                testing_support::write_id3v2_tag(whole, tag) &&
                testing_support::photo_like_picture(1200, 1200).save(cover, "JPEG", 90);
    }
};

Album& album()
{
    static Album instance;
    return instance;
}

struct Cost {
    double wall = 0;
    double cpu = 0; // ours and FFmpeg's
};

Cost& one_song_cost()
{
    static Cost cost;
    return cost;
}

void report(benchmark::State& state, const Cost& cost)
{
    state.counters["wall_s"] = cost.wall;
    state.counters["cpu_s"] = cost.cpu;
    state.counters["audio_min"] = album_minutes();
}

void BM_OneSongAsLongAsTheAlbum(benchmark::State& state)
{
    Album& a = album();
    if (!a.ready) {
        state.SkipWithError("could not make the songs");
        return;
    }
    const QString output = a.folder.file(QStringLiteral("single/whole_FHD.mp4"));
    Cost cost;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpu_before = own_cpu_seconds() + children_cpu_seconds();
        converter::convert(a.whole, a.cover, output, QStringLiteral("FHD"));
        cost.cpu = own_cpu_seconds() + children_cpu_seconds() - cpu_before;
        cost.wall = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(cost.wall);
    }
    converter::cleanup_temp_files();
    one_song_cost() = cost;
    report(state, cost);
}

void BM_AlbumVideo(benchmark::State& state)
{
    Album& a = album();
    if (!a.ready) {
        state.SkipWithError("could not make the songs");
        return;
    }
    const QString output = a.folder.file(QStringLiteral("Album_album_FHD.mp4"));
    Cost cost;
    double measuring = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpu_before = own_cpu_seconds() + children_cpu_seconds();
        converter::set_temp_directory(a.folder.path());
        converter::AlbumPlan plan = converter::plan_album(a.songs);
        converter::measure_album(plan);
        measuring = timer.nsecsElapsed() / 1e9;
        converter::convert_album(plan.tracks, converter::album_cover_file(plan, QStringLiteral("FHD")),
                                 output, QStringLiteral("FHD"), plan.album_name);
        cost.cpu = own_cpu_seconds() + children_cpu_seconds() - cpu_before;
        cost.wall = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(cost.wall);
    }
    converter::cleanup_temp_files();
    report(state, cost);
    state.counters["measuring_s"] = measuring;
    if (one_song_cost().wall > 0) {
        state.counters["over_one_song_wall"] = cost.wall / one_song_cost().wall;
        state.counters["over_one_song_cpu"] = cost.cpu / one_song_cost().cpu;
    }
}

// The song goes first: the album reports against it.
BENCHMARK(BM_OneSongAsLongAsTheAlbum)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(BM_AlbumVideo)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

} // namespace
