// The album video against one song as long as the whole album: a 45-minute album of fifteen
// three-minute songs (LAME MP3s, 44.1 kHz stereo, 192 kbit/s, their own tags) in FHD, made the way
// the album command makes it (plan, decode every song to learn its length, one FFmpeg run fed the
// decoded sound), against convert() of one 45-minute MP3 of the same sound with the same cover.
// Aim: the album costs at most 1.05 times the song, in wall time and in CPU time (ours and
// FFmpeg's together).
//
// The same encode varies by some 10 % from one run to the next on a shared machine, more than the
// difference looked for, so the two are measured in rounds, one right after the other, the order
// turned round every round: a round's ratio compares runs that met the same machine. Reported:
// each round's ratio, the ratio of the fastest runs, and the album's own work beyond the encode
// (its decoders and this process), which the machine's noise hardly touches.
// KOVALIN_ALBUM_BENCH_MINUTES sets a shorter album (the songs stay three minutes long),
// KOVALIN_ALBUM_BENCH_ROUNDS the number of rounds (2).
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

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int SONG_SECONDS = 180;

int album_minutes()
{
    const int minutes = qEnvironmentVariableIntValue("KOVALIN_ALBUM_BENCH_MINUTES");
    return minutes > 0 ? minutes : 45;
}

int rounds()
{
    const int count = qEnvironmentVariableIntValue("KOVALIN_ALBUM_BENCH_ROUNDS");
    return count > 0 ? count : 2;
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

// An MP3 of steady tones, SONG_SECONDS each, one after another: a song, or the sound of several.
bool make_tones(const QString& path, const QList<int>& frequencies)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString graph;
    for (qsizetype i = 0; i < frequencies.size(); ++i) {
        graph += QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2[t%3];")
                     .arg(frequencies[i])
                     .arg(SONG_SECONDS)
                     .arg(i);
    }
    for (qsizetype i = 0; i < frequencies.size(); ++i)
        graph += QStringLiteral("[t%1]").arg(i);
    graph += QStringLiteral("concat=n=%1:v=0:a=1[out0]").arg(frequencies.size());
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(testing_support::system_ffmpeg(),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), graph,
                  QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                  QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("192k"), path});
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
}

int frequency_of_song(int number)
{
    return 200 + 40 * number;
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
            ready = make_tones(mp3, {frequency_of_song(i)}) && testing_support::write_id3v2_tag(mp3, tag);
        }
        // The one song has the album's sound, so that both encode the same.
        QList<int> frequencies;
        for (int i = 1; i <= count; ++i)
            frequencies.append(frequency_of_song(i));
        testing_support::Id3Tag tag;
        tag.title = {QStringLiteral("曲 1 — a title of some length")};
        tag.artist = {QStringLiteral("山田 花子")};
        tag.album = {QStringLiteral("四季")};
        ready = ready && make_tones(whole, frequencies) &&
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

double cpu_now()
{
    return own_cpu_seconds() + children_cpu_seconds();
}

Cost one_song(const Album& a)
{
    const QString output = a.folder.file(QStringLiteral("single/whole_FHD.mp4"));
    QElapsedTimer timer;
    timer.start();
    const double cpu_before = cpu_now();
    converter::convert(a.whole, a.cover, output, QStringLiteral("FHD"));
    const Cost cost{timer.nsecsElapsed() / 1e9, cpu_now() - cpu_before};
    converter::cleanup_temp_files();
    return cost;
}

struct AlbumCost {
    Cost whole;
    double measuring_cpu = 0; // the decoders that learn the songs' lengths
    double own_cpu = 0;       // this process: planning, panels, handing the sound on
};

AlbumCost album_video(const Album& a)
{
    const QString output = a.folder.file(QStringLiteral("Album_album_FHD.mp4"));
    AlbumCost cost;
    QElapsedTimer timer;
    timer.start();
    const double own_before = own_cpu_seconds();
    const double children_before = children_cpu_seconds();
    converter::set_temp_directory(a.folder.path());
    converter::AlbumPlan plan = converter::plan_album(a.songs);
    converter::measure_album(plan);
    cost.measuring_cpu = children_cpu_seconds() - children_before;
    converter::convert_album(plan.tracks, converter::album_cover_file(plan, QStringLiteral("FHD")), output,
                             QStringLiteral("FHD"), plan.album_name);
    cost.own_cpu = own_cpu_seconds() - own_before;
    cost.whole = Cost{timer.nsecsElapsed() / 1e9, cost.own_cpu + children_cpu_seconds() - children_before};
    converter::cleanup_temp_files();
    return cost;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_AlbumAgainstOneSong(benchmark::State& state)
{
    const Album& a = album();
    if (!a.ready) {
        state.SkipWithError("could not make the songs");
        return;
    }
    std::vector<Cost> songs;
    std::vector<AlbumCost> albums;
    for (auto _ : state) {
        for (int round = 0; round < rounds(); ++round) {
            if (round % 2 == 0) {
                songs.push_back(one_song(a));
                albums.push_back(album_video(a));
            } else {
                albums.push_back(album_video(a));
                songs.push_back(one_song(a));
            }
            std::printf("round %d: one song %.1f s wall %.1f s CPU, album %.1f s wall %.1f s CPU "
                        "(measuring %.1f s CPU, ours %.1f s CPU): %.3f x wall, %.3f x CPU\n",
                        round + 1, songs.back().wall, songs.back().cpu, albums.back().whole.wall,
                        albums.back().whole.cpu, albums.back().measuring_cpu, albums.back().own_cpu,
                        albums.back().whole.wall / songs.back().wall, albums.back().whole.cpu / songs.back().cpu);
            std::fflush(stdout);
        }
        state.SetIterationTime(albums.back().whole.wall);
    }
    std::vector<double> wall_ratios, cpu_ratios;
    double song_wall = 1e30, song_cpu = 1e30, album_wall = 1e30, album_cpu = 1e30, own_work = 0;
    for (std::size_t i = 0; i < songs.size(); ++i) {
        wall_ratios.push_back(albums[i].whole.wall / songs[i].wall);
        cpu_ratios.push_back(albums[i].whole.cpu / songs[i].cpu);
        song_wall = std::min(song_wall, songs[i].wall);
        song_cpu = std::min(song_cpu, songs[i].cpu);
        album_wall = std::min(album_wall, albums[i].whole.wall);
        album_cpu = std::min(album_cpu, albums[i].whole.cpu);
        // The feeding decoders do the measuring decoders' work once more.
        own_work = std::max(own_work, 2 * albums[i].measuring_cpu + albums[i].own_cpu);
    }
    state.counters["audio_min"] = album_minutes();
    state.counters["rounds"] = double(songs.size());
    state.counters["song_wall_min_s"] = song_wall;
    state.counters["song_cpu_min_s"] = song_cpu;
    state.counters["album_wall_min_s"] = album_wall;
    state.counters["album_cpu_min_s"] = album_cpu;
    state.counters["wall_ratio_of_fastest"] = album_wall / song_wall;
    state.counters["cpu_ratio_of_fastest"] = album_cpu / song_cpu;
    state.counters["wall_ratio_median"] = median(wall_ratios);
    state.counters["cpu_ratio_median"] = median(cpu_ratios);
    state.counters["album_own_work_cpu_s"] = own_work;
    state.counters["album_own_work_share"] = own_work / song_cpu;
}

BENCHMARK(BM_AlbumAgainstOneSong)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

} // namespace
