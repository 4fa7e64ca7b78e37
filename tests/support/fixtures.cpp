#include "support/fixtures.h"

#include "engine/app_paths.h"
#include "engine/process_folders.h"
#include "engine/work_area.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>

#include <mutex>

namespace testing_support {

#ifdef Q_OS_WIN

// The copies beside the test programs: the build's paths are the Linux host's.
QString system_ffmpeg()
{
    return converter::bundled_ffmpeg();
}

QString system_ffprobe()
{
    return QDir(converter::base_dir()).filePath(QStringLiteral("ffmpeg/ffprobe.exe"));
}

// The SDK's ffmpeg.exe writes no MP3: the build made a tone of every length the tests use.
bool make_mp3(const QString& path, double seconds)
{
    // The number is put in its shortest form, so 1.0 asks for tone_1s.mp3 and 2.5 for
    // tone_2.5s.mp3; a length without such a file returns false.
    const QString tone =
        QDir(converter::base_dir()).filePath(QStringLiteral("fixtures/tone_%1s.mp3").arg(seconds));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QFile::copy refuses to overwrite, so an earlier file at the path has to go first.
    QFile::remove(path);
    return QFileInfo(tone).isFile() && QFile::copy(tone, path);
}

// The build made these with the host's FFmpeg as well.
bool make_other_audio_kind(const QString& path, const QString& kind)
{
    const QString made = QDir(converter::base_dir()).filePath(QStringLiteral("fixtures/tone_2s.%1").arg(kind));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    return QFileInfo(made).isFile() && QFile::copy(made, path);
}

#else

QString system_ffmpeg()
{
    // The macro must expand to a quoted string, since QStringLiteral takes only a literal.
    return QStringLiteral(KOVALIN_FFMPEG);
}

QString system_ffprobe()
{
    return QStringLiteral(KOVALIN_FFPROBE);
}

bool make_mp3(const QString& path, double seconds)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(system_ffmpeg(),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
                  QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                  QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k"), path});
    // False both when FFmpeg cannot start and when a minute passes; in the latter case the
    // QProcess destructor kills it on return.
    if (!ffmpeg.waitForFinished(60000))
        return false;
    return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0 &&
           QFileInfo(path).size() > 0;
}

bool make_other_audio_kind(const QString& path, const QString& kind)
{
    // Each kind names its container with -f, so the content follows the kind even when the path
    // has another extension, such as AAC data in a file called song.mp3.
    const QHash<QString, QStringList> encodings{
        {QStringLiteral("mp2"), {QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-f"), QStringLiteral("mp2")}},
        {QStringLiteral("aac"), {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("adts")}},
        {QStringLiteral("wav"),
         {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), QStringLiteral("-f"), QStringLiteral("wav")}}};
    if (!encodings.contains(kind))
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(system_ffmpeg(), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                              QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                              QStringLiteral("lavfi"), QStringLiteral("-i"),
                                              QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2"),
                                              QStringLiteral("-ac"), QStringLiteral("2")} +
                                      encodings.value(kind) + QStringList{path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0 && QFileInfo(path).size() > 0;
}

#endif

// The one-second tone is encoded once per test process and then copied for each caller. The first
// outcome is kept: if that encoding fails, later calls return false without another try.
bool copy_sample_mp3(const QString& path)
{
    static QTemporaryDir cache;
    static std::once_flag made;
    static bool ok = false;
    const QString sample = cache.filePath(QStringLiteral("sample.mp3"));
    std::call_once(made, [&] { ok = make_mp3(sample, 1.0); });
    if (!ok)
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    return QFile::copy(sample, path);
}

bool write_picture(const QString& path, int width, int height, const QColor& color, const char* format)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    // A null format goes by the extension: cover.JPG becomes a JPEG, anything but jpg or jpeg a
    // PNG. A given format wins over the extension, which allows a PNG named cover.jpg.
    const char* chosen = format;
    if (!chosen) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        chosen = (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) ? "JPEG" : "PNG";
    }
    return image.save(path, chosen);
}

QImage noise_picture(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same pixels on every run. Noise hardly compresses, so the encoded
    // file is mostly image data and damage aimed at its middle lands there.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

// The result of the save is not passed on: a format Qt cannot write yields empty bytes.
QByteArray encoded_picture(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// Red rises from left to right and green from top to bottom, while blue changes in blocks of 7 by
// 5 pixels; at x = 14, y = 5 blue is 2 ^ 1 = 3. This mixes smooth areas with edges, without
// randomness.
QImage photo_like_picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 255) / width, (y * 255) / height, ((x / 7) ^ (y / 5)) & 0xff);
    }
    return image;
}

bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

#ifdef Q_OS_WIN
// The steps go into a text file beside the copied program with the same base name: "fake" gives
// fake.exe and fake.txt. Callers must start the returned path, which may have gained the
// extension.
QString write_stand_in_ffmpeg(const QString& path, const QByteArray& steps)
{
    const QString program =
        path.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".exe");
    const QFileInfo info(program);
    QDir().mkpath(info.absolutePath());
    QFile::remove(program);
    QFile::copy(QDir(converter::base_dir()).filePath(QStringLiteral("stand_in_ffmpeg.exe")), program);
    write_bytes(info.dir().filePath(info.completeBaseName() + QStringLiteral(".txt")), steps);
    return program;
}
#endif

// An unreadable file and an empty one both give empty bytes.
QByteArray read_bytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

TempFolder::TempFolder() : dir_(QDir::tempPath() + QStringLiteral("/kovalin-test-XXXXXX"))
{
}

QByteArray tiny_mp4()
{
    // A 16-byte ftyp box and an 8-byte moov box with no content make 24 bytes, passed explicitly
    // because the text holds zeros. The literal is split after \x10 because the f of ftyp would
    // otherwise be read as another hex digit.
    return QByteArray("\0\0\0\x10"
                      "ftypisom\0\0\x02\0"
                      "\0\0\0\x08"
                      "moov",
                      24);
}

// A shell command writing the same 24 bytes as tiny_mp4(), in octal since POSIX printf has no hex
// escapes: \020 is 16 and \010 is 8. The target goes in as it stands, so the caller does any
// quoting.
QByteArray write_tiny_mp4_command(const QByteArray& target)
{
    return "printf '\\000\\000\\000\\020ftypisom\\000\\000\\002\\000\\000\\000\\000\\010moov' > " + target;
}

// The path holds this process's own folder name, so it fits only conversions run inside the test
// program; for another process's videos use unfinished_videos().
QString unfinished_video(const QString& output_folder, const QString& mp3)
{
    return QDir(converter::absolute_path(output_folder))
        .filePath(QStringLiteral("temp/%1/ffmpeg_%2.mp4")
                      .arg(converter::own_process_folder_name(), converter::path_hash(mp3)));
}

// Looks through the folders of all processes, and gives an empty list when the work area does not
// exist.
QStringList unfinished_videos(const QString& output_folder)
{
    QStringList videos;
    const QDir work_area(QDir(output_folder).filePath(QStringLiteral("temp")));
    for (const QString& process : work_area.entryList({QStringLiteral("process_*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(work_area.filePath(process));
        for (const QString& video : folder.entryList({QStringLiteral("ffmpeg_*.mp4")}, QDir::Files))
            videos.append(folder.filePath(video));
    }
    return videos;
}

} // namespace testing_support
