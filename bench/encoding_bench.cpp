// What a conversion costs beyond FFmpeg's own work: convert() on a 10-second song against a bare
// FFmpeg run with the identical argument list on the same files (aim: our share under 1 %).
// BM_ConvertBigCover: FFmpeg's run for a 20-second FHD song with a detailed 3000 x 3000 JPEG
// cover (photo-like with noise, 4:2:0, quality 90: the hardest common size of album art bought
// online) against the same song with the same picture at 960 x 960, each with the engine's list
// and with the literal list that reads the cover for every frame. Reported: the big cover's cost
// over the small one's (aim: at most 1.1), and the literal list's cost over the engine's.
// BM_ConvertOverhead reports two shares: own_wall_percent from wall times (meaningful only on an
// idle machine) and own_cpu_percent, our process's CPU time against FFmpeg's, which other load
// on the machine does not distort.
#include "engine/app_paths.h"
#include "engine/encoding/converting_output.h"
#include "engine/encoding/encoding_run.h"
#include "engine/encoding/ffmpeg_command.h"
#include "engine/frame/info_panel.h"
#include "engine/profiles.h"
#include "engine/songs/song_tags.h"
#include "engine/work_area.h"
#include "support/fixtures.h"
#include "support/literal_ffmpeg_list.h"
#include "support/tagging.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <ctime>
#include <map>
#include <string>

namespace {

struct Song {
    testing_support::TempFolder folder;
    QString mp3;
    QString cover;
    QString output;
    bool ready = false;

    Song()
        : mp3(folder.file(QStringLiteral("in/song.mp3"))), cover(folder.file(QStringLiteral("in/cover.jpg"))),
          output(folder.file(QStringLiteral("out/song.mp4")))
    {
        testing_support::Id3Tag tag;
        tag.title = {QStringLiteral("夜明けの歌")};
        tag.artist = {QStringLiteral("山田 花子")};
        tag.album = {QStringLiteral("四季")};
        ready = testing_support::make_mp3(mp3, 10.0) && testing_support::write_id3v2_tag(mp3, tag) &&
                testing_support::write_picture(cover, 1200, 1200) &&
                QDir().mkpath(QDir(folder.path()).filePath("out"));
    }
};

Song& song()
{
    static Song instance;
    return instance;
}

// Mean seconds of the bare FFmpeg run per profile, for the share reported by the convert run.
std::map<QString, double>& bare_seconds()
{
    static std::map<QString, double> seconds;
    return seconds;
}

double seconds_of(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// CPU time (user and system) of the finished child processes so far.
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

// One run of the bundled FFmpeg with its messages going to log; true when it succeeded.
bool run_ffmpeg(const QStringList& arguments, const QString& log)
{
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.setStandardErrorFile(log, QIODevice::Truncate);
    ffmpeg.start(converter::ffmpeg_executable(), arguments);
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

const QString PROFILES[] = {QStringLiteral("FHD"), QStringLiteral("SD")};

void BM_BareFfmpeg(benchmark::State& state)
{
    Song& s = song();
    if (!s.ready) {
        state.SkipWithError("could not make the test song");
        return;
    }
    const converter::VideoProfile profile = converter::get_profile(PROFILES[state.range(0)]);
    converter::set_temp_directory(QDir(s.folder.path()).filePath(QStringLiteral("out")));
    converter::ensure_temp_dir();
    const QString info = converter::info_image_path(profile.name, s.mp3);
    const converter::SongTags tags = converter::get_tags(s.mp3);
    converter::create_info_image(info, tags.title, tags.artist, tags.album, profile);
    const QString log = converter::ffmpeg_log_path(s.mp3);
    const QStringList arguments = converter::ffmpeg_arguments(profile, converter::absolute_path(s.cover),
                                                              info, converter::absolute_path(s.mp3),
                                                              converter::ffmpeg_output_path(s.mp3));
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!run_ffmpeg(arguments, log)) {
            state.SkipWithError("FFmpeg failed");
            break;
        }
        total += timer.nsecsElapsed() / 1e9;
    }
    bare_seconds()[profile.name] = total / double(state.iterations());
    QFile::remove(log);
    QFile::remove(info);
    QFile::remove(converter::ffmpeg_output_path(s.mp3));
    converter::cleanup_temp_files();
}

void BM_ConvertOverhead(benchmark::State& state)
{
    Song& s = song();
    if (!s.ready) {
        state.SkipWithError("could not make the test song");
        return;
    }
    const QString profile = PROFILES[state.range(0)];
    double total = 0;
    double own_cpu = 0;
    double ffmpeg_cpu = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double own_before = own_cpu_seconds();
        const double children_before = children_cpu_seconds();
        converter::convert(s.mp3, s.cover, s.output, profile);
        own_cpu += own_cpu_seconds() - own_before;
        ffmpeg_cpu += children_cpu_seconds() - children_before;
        total += timer.nsecsElapsed() / 1e9;
    }
    converter::cleanup_temp_files();
    const double mean = total / double(state.iterations());
    state.counters["convert_s"] = mean;
    state.counters["own_cpu_s"] = own_cpu / double(state.iterations());
    state.counters["ffmpeg_cpu_s"] = ffmpeg_cpu / double(state.iterations());
    state.counters["own_cpu_percent"] = 100.0 * own_cpu / (own_cpu + ffmpeg_cpu);
    const auto bare = bare_seconds().find(profile);
    if (bare != bare_seconds().end()) {
        state.counters["bare_ffmpeg_s"] = bare->second;
        state.counters["own_wall_percent"] = 100.0 * (mean - bare->second) / mean;
    }
}

struct BigCoverSong {
    testing_support::TempFolder folder;
    QString mp3;
    QString covers[2];
    QString info;
    bool ready = false;

    BigCoverSong()
        : mp3(folder.file(QStringLiteral("song.mp3"))), covers{folder.file(QStringLiteral("big.jpg")),
                                                               folder.file(QStringLiteral("small.jpg"))},
          info(folder.file(QStringLiteral("info.png")))
    {
        // Photo-like, with a noise that leaves the encoder and the decoder no easy blocks.
        QImage detailed = testing_support::photo_like_picture(3000, 3000);
        const QImage noise = testing_support::noise_picture(3000, 3000, 5);
        {
            QPainter painter(&detailed);
            painter.setOpacity(0.25);
            painter.drawImage(0, 0, noise);
        }
        ready = testing_support::make_mp3(mp3, 20.0) && detailed.save(covers[0], "JPEG", 90) &&
                detailed.scaled(960, 960, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .save(covers[1], "JPEG", 90);
        if (ready)
            converter::create_info_image(info, QStringLiteral("夜明けの歌"), QStringLiteral("山田 花子"),
                                         QStringLiteral("四季"),
                                         converter::get_profile(QStringLiteral("FHD")));
    }
};

enum BigCover { BIG = 0, SMALL = 1 };
enum ArgumentList { ENGINE = 0, LITERAL = 1 };

// Wall and FFmpeg CPU seconds per run of the big-cover song, by cover and list.
std::map<std::pair<int64_t, int64_t>, std::pair<double, double>>& big_cover_seconds()
{
    static std::map<std::pair<int64_t, int64_t>, std::pair<double, double>> seconds;
    return seconds;
}

void BM_ConvertBigCover(benchmark::State& state)
{
    static BigCoverSong s;
    if (!s.ready) {
        state.SkipWithError("could not make the test song");
        return;
    }
    const int64_t cover = state.range(0);
    const int64_t list = state.range(1);
    const QString output = s.folder.file(QStringLiteral("out.mp4"));
    QStringList arguments = converter::ffmpeg_arguments(converter::get_profile(QStringLiteral("FHD")),
                                                        s.covers[cover], s.info, s.mp3, output);
    if (list == LITERAL)
        arguments = testing_support::literal_ffmpeg_list(arguments);
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double children_before = children_cpu_seconds();
        if (!run_ffmpeg(arguments, QProcess::nullDevice())) {
            state.SkipWithError("FFmpeg failed");
            break;
        }
        wall += timer.nsecsElapsed() / 1e9;
        cpu += children_cpu_seconds() - children_before;
    }
    QFile::remove(output);
    const double runs = double(state.iterations());
    big_cover_seconds()[{cover, list}] = {wall / runs, cpu / runs};
    state.counters["wall_s"] = wall / runs;
    state.counters["ffmpeg_cpu_s"] = cpu / runs;
    state.SetLabel(std::string(cover == BIG ? "3000x3000 cover" : "960x960 cover") +
                   (list == ENGINE ? ", engine's list" : ", literal list"));
    // The big cover against the small one with the same list, and the literal list against the
    // engine's with the same cover.
    const auto small = big_cover_seconds().find({SMALL, list});
    if (cover == BIG && small != big_cover_seconds().end()) {
        state.counters["big_over_small_wall"] = (wall / runs) / small->second.first;
        state.counters["big_over_small_cpu"] = (cpu / runs) / small->second.second;
    }
    const auto engine = big_cover_seconds().find({cover, ENGINE});
    if (list == LITERAL && engine != big_cover_seconds().end()) {
        state.counters["literal_over_engine_wall"] = (wall / runs) / engine->second.first;
        state.counters["literal_over_engine_cpu"] = (cpu / runs) / engine->second.second;
    }
}

// The bare runs go first: the convert runs report their share against them.
BENCHMARK(BM_BareFfmpeg)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertOverhead)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// First argument: the cover (0 the 3000 x 3000 picture, 1 the same at 960 x 960). Second: 0 the
// engine's list, 1 the literal list. Each run reports against the runs before it.
BENCHMARK(BM_ConvertBigCover)
    ->Args({SMALL, ENGINE})
    ->Args({BIG, ENGINE})
    ->Args({SMALL, LITERAL})
    ->Args({BIG, LITERAL})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
