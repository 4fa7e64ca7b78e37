/*
 * Runs the batch worker on a thread of its own, with a fake FFmpeg as encoder, and checks the
 * exact sequence of its signals, its summary or error text and the files left in the output
 * folder. The two summary functions are first tested alone with hand-filled values. A worker test
 * sets up the fake encoder, temporary folders and songs, then creates the worker and its
 * WorkerRecorder and passes both to run_on_thread, which returns after "finished" has reached the
 * recorder. The recorder has to be connected before the thread starts, or early signals would be
 * missing from its list.
 */
#include "batch_test_support.h"
#include "engine/app_paths.h"
#include "engine/songs/song_tags.h"
#include "jobs/batch_conversion_worker.h"
#include "jobs/batch_summary.h"
#include "window_test_support.h"

#include "support/fixtures.h"
#include "support/tagging.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

#include <functional>

using batch_testing::FakeFfmpeg;
using batch_testing::WorkerRecorder;
using gui::BatchConversionWorker;
using gui::BatchTally;

// Makes BatchTally known to Qt's meta-type system, through which addColumn and QFETCH store a
// column and check its type. The macro belongs outside the namespaces.
Q_DECLARE_METATYPE(gui::BatchTally)

namespace {

// Runs the worker on its own thread as the window does and waits for its last signal.
// `while_running` is called repeatedly on the test's thread until the worker has finished.
void run_on_thread(BatchConversionWorker& worker, WorkerRecorder& recorder,
                   const std::function<void()>& while_running = {})
{
    QThread thread;
    // The move comes before start(), so that run executes on the new thread and not on the test's.
    // The worker still belongs to the caller and outlives the thread object.
    worker.moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, &worker, &BatchConversionWorker::run);
    // The QThread object lives on the test's thread, so a queued quit would need that thread's
    // event loop. It could still be undelivered when thread.wait() blocks below, and both threads
    // would then wait for ever. A direct call ends the worker's event loop from its own thread.
    QObject::connect(&worker, &BatchConversionWorker::finished, &thread, &QThread::quit,
                     Qt::DirectConnection);
    thread.start();
    // The recorder lives on the test's thread and gets the worker's signals as queued events, so
    // is_finished() can only become true while events are processed here. The callback runs before
    // each check.
    window_testing::wait_for([&] {
        if (while_running)
            while_running();
        return recorder.is_finished();
    });
    // Destroying a QThread that still runs aborts the program, so it is joined before it leaves
    // scope. The callers' checks then also see files that the worker no longer touches.
    thread.wait();
}

// Builds numbered paths from 1 upwards: "/out", "s", 2 and ".mp4" give "/out/s1.mp4" and
// "/out/s2.mp4". The later arg() calls search the text already filled in, so folder and prefix
// must not contain place markers such as "%3".
QStringList paths(const QString& folder, const QString& prefix, int count, const QString& suffix)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list.append(QStringLiteral("%1/%2%3%4").arg(folder, prefix).arg(i).arg(suffix));
    return list;
}

// Joins without a final line break, and an entry of several lines gets a single bullet at its
// start.
QString bullets(const QStringList& entries)
{
    QStringList lines;
    for (const QString& entry : entries)
        lines.append(QStringLiteral("・") + entry);
    return lines.join(QLatin1Char('\n'));
}

// The eight counting lines appear even when they are all zero, while the optional sections after
// them are left out entirely.
const QString EMPTY_COUNTS =
    QStringLiteral("変換成功：0曲\n既存MP4をスキップ：0曲\n個別ジャケット使用：0曲\n"
                   "共通ジャケット使用：0曲\n埋め込みジャケット使用：0曲\n"
                   "標準ジャケット使用：0曲\n画像なしでスキップ：0曲\n変換エラー：0曲");

} // namespace

class BatchWorkerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { window_testing::isolate_test_environment(); }

    void completed_summary_data()
    {
        QTest::addColumn<BatchTally>("tally");
        QTest::addColumn<QString>("expected");

        QTest::newRow("nothing counted") << BatchTally{} << EMPTY_COUNTS;

        // The line about the detected common cover depends on the path being set, not on the
        // number of songs that used it, which is 0 here. Only the file name is shown.
        BatchTally unused_common;
        unused_common.success = 2;
        unused_common.individual = 2;
        unused_common.common_cover = QStringLiteral("/music/album/cover.png");
        QTest::newRow("common cover that no song used")
            << unused_common
            << QStringLiteral(
                   "変換成功：2曲\n既存MP4をスキップ：0曲\n個別ジャケット使用：2曲\n共通ジャケット使用：0曲\n"
                   "埋め込みジャケット使用：0曲\n標準ジャケット使用：0曲\n画像なしでスキップ：0曲\n"
                   "変換エラー：0曲\n\n検出した共通ジャケット：cover.png");

        // One entry for each optional section fixes their order: skipped files, common cover,
        // missing pictures, failures. The counts of skipped, missing and failed songs come from
        // the list lengths. Paths are cut to file names, but a failure text is printed as it is,
        // including its blank line.
        BatchTally everything;
        everything.success = 3;
        everything.individual = 1;
        everything.embedded = 1;
        everything.standard = 1;
        everything.skipped_outputs = {QStringLiteral("/out/s1_FHD.mp4")};
        everything.missing = {QStringLiteral("/music/m1.mp3")};
        everything.failures = {QStringLiteral("f1.mp3：MP4変換に失敗しました。\n\nbad data")};
        everything.common_cover = QStringLiteral("/music/folder.jpg");
        QTest::newRow("every optional part, in order")
            << everything
            << QStringLiteral(
                   "変換成功：3曲\n既存MP4をスキップ：1曲\n個別ジャケット使用：1曲\n共通ジャケット使用：0曲\n"
                   "埋め込みジャケット使用：1曲\n標準ジャケット使用：1曲\n画像なしでスキップ：1曲\n"
                   "変換エラー：1曲\n\n既存MP4のためスキップしたファイル：\n・s1_FHD.mp4\n\n"
                   "検出した共通ジャケット：folder.jpg\n\n画像が見つからなかったMP3：\n・m1.mp3\n\n"
                   "変換できなかったMP3：\n・f1.mp3：MP4変換に失敗しました。\n\nbad data");

        // The counting lines must give the full lengths 22, 25 and 12, although the lists below
        // them stop at 20, 20 and 10 entries.
        BatchTally long_lists;
        long_lists.skipped_outputs =
            paths(QStringLiteral("/out"), QStringLiteral("s"), 22, QStringLiteral(".mp4"));
        long_lists.missing = paths(QStringLiteral("/music"), QStringLiteral("m"), 25, QStringLiteral(".mp3"));
        for (int i = 1; i <= 12; ++i)
            long_lists.failures.append(QStringLiteral("f%1.mp3：error %1").arg(i));
        QStringList failures_shown = long_lists.failures.mid(0, 10);
        // The expected bullets hold bare file names: paths() with an empty folder gives "/s1.mp4",
        // and replaceInStrings then removes the slash.
        QTest::newRow("lists cut at 20, 20 and 10 without a note")
            << long_lists
            << QStringLiteral(
                   "変換成功：0曲\n既存MP4をスキップ：22曲\n個別ジャケット使用：0曲\n共通ジャケット使用：0曲"
                   "\n"
                   "埋め込みジャケット使用：0曲\n標準ジャケット使用：0曲\n画像なしでスキップ：25曲\n"
                   "変換エラー：12曲\n\n既存MP4のためスキップしたファイル：\n") +
                   bullets(paths(QStringLiteral(""), QStringLiteral("s"), 20, QStringLiteral(".mp4"))
                               .replaceInStrings(QStringLiteral("/"), QString())) +
                   QStringLiteral("\n\n画像が見つからなかったMP3：\n") +
                   bullets(paths(QStringLiteral(""), QStringLiteral("m"), 20, QStringLiteral(".mp3"))
                               .replaceInStrings(QStringLiteral("/"), QString())) +
                   QStringLiteral("\n\n変換できなかったMP3：\n") + bullets(failures_shown);
    }

    void completed_summary()
    {
        QFETCH(BatchTally, tally);
        QFETCH(QString, expected);
        QCOMPARE(gui::completed_batch_summary(tally), expected);
    }

    void cancelled_summary_names_the_interrupted_song_only_when_there_is_one()
    {
        // The numbers are successes, processed songs and total. The unprocessed count is the total
        // less the processed songs: 5 - 0 = 5 here and 5 - 2 = 3 below.
        QCOMPARE(
            gui::cancelled_batch_summary(0, 0, 5),
            QStringLiteral("一括変換をキャンセルしました。\n\n変換成功：0曲\n処理済み：0/5曲\n未処理：5曲"));
        // The file name contains "%1" on purpose. It has to appear unchanged, which would fail if
        // a later arg() call filled in a number after the name had been inserted.
        QCOMPARE(gui::cancelled_batch_summary(2, 2, 5, QStringLiteral("/music/100%1 c.mp3")),
                 QStringLiteral("一括変換をキャンセルしました。\n\n変換成功：2曲\n処理済み：2/5曲\n"
                                "キャンセルした曲：100%1 c.mp3\n未処理：3曲"));
    }

    void five_songs_are_converted_one_after_another()
    {
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder input;
        testing_support::TempFolder output;
        // Songs a to c have a picture of their own, while d and e can only use cover.png. That
        // gives the 3 individual and 2 common covers in the summary.
        QVERIFY(batch_testing::make_songs(input.path(), {"a", "b", "c"}));
        QVERIFY(batch_testing::make_songs(input.path(), {"d", "e"}, false));
        QVERIFY(testing_support::write_picture(input.file("cover.png"), 40, 40));
        const QString output_folder = output.file("new/MP4");

        BatchConversionWorker worker(input.path(), output_folder, QStringLiteral("FHD"));
        WorkerRecorder recorder(&worker);
        run_on_thread(worker, recorder);

        // A converted song reports progress before and after its work, so the values between the
        // ends come twice: 0/5, 1/5, 1/5, 2/5 and so on up to a single 5/5. The numbers after
        // "completed" are successes and problems.
        QCOMPARE(recorder.events,
                 (batch_testing::converted_progress(5) + QStringList{"completed 5 0", "finished"}));
        QCOMPARE(
            recorder.summary,
            QStringLiteral(
                "変換成功：5曲\n既存MP4をスキップ：0曲\n個別ジャケット使用：3曲\n共通ジャケット使用：2曲\n"
                "埋め込みジャケット使用：0曲\n標準ジャケット使用：0曲\n画像なしでスキップ：0曲\n"
                "変換エラー：0曲\n\n検出した共通ジャケット：cover.png"));
        for (const char* name : {"a", "b", "c", "d", "e"})
            QVERIFY(QFileInfo::exists(QDir(output_folder).filePath(QString::fromLatin1(name) + "_FHD.mp4")));
    }

    void a_title_of_a_million_characters_does_not_hold_up_the_batch()
    {
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder input;
        testing_support::TempFolder output;
        QVERIFY(batch_testing::make_songs(input.path(), {"a", "b", "c"}));
        // Kerned pairs without a blank: the info panel must shorten the title from its start.
        testing_support::Id3Tag tag;
        // Two characters repeated 500000 times make the million. The long title sits on the middle
        // song, so c also shows that the batch carries on after it.
        tag.title = {QStringLiteral("AV").repeated(500000)};
        tag.artist = {QStringLiteral("Kovalin")};
        QVERIFY(testing_support::write_id3v2_tag(input.file("b.mp3"), tag));
        // Proves that the tag reader returns the title uncut. Otherwise the worker might only get
        // a short title and the test would show nothing.
        QCOMPARE(converter::get_tags(input.file("b.mp3")).title.size(), 1000000);

        BatchConversionWorker worker(input.path(), output.path(), QStringLiteral("FHD"));
        WorkerRecorder recorder(&worker);
        run_on_thread(worker, recorder);

        QCOMPARE(recorder.events,
                 (batch_testing::converted_progress(3) + QStringList{"completed 3 0", "finished"}));
        for (const char* name : {"a", "b", "c"})
            QVERIFY(QFileInfo::exists(output.file(QString::fromLatin1(name) + "_FHD.mp4")));
    }

    void skip_existing_leaves_every_present_output_alone()
    {
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder input;
        testing_support::TempFolder output;
        const QStringList names{"a", "b", "c", "d", "e"};
        QVERIFY(batch_testing::make_songs(input.path(), names));
        // The profile is part of the output name, so these files must end in "_SD.mp4" to match
        // the batch started below.
        for (const QString& name : names)
            QVERIFY(testing_support::write_bytes(output.file(name + "_SD.mp4"), "old video"));

        BatchConversionWorker worker(input.path(), output.path(), QStringLiteral("SD"), gui::SKIP_EXISTING);
        WorkerRecorder recorder(&worker);
        run_on_thread(worker, recorder);

        // A skipped song reports only once, after it has been counted, so there is no 0/5 and no
        // value comes twice. Skipped songs are neither successes nor problems, hence "completed 0
        // 0".
        QCOMPARE(recorder.events, (QStringList{"progress 1/5", "progress 2/5", "progress 3/5", "progress 4/5",
                                               "progress 5/5", "completed 0 0", "finished"}));
        QVERIFY(recorder.summary.startsWith(QStringLiteral("変換成功：0曲\n既存MP4をスキップ：5曲\n")));
        QVERIFY(
            recorder.summary.endsWith(QStringLiteral("\n\n既存MP4のためスキップしたファイル：\n・a_SD."
                                                     "mp4\n・b_SD.mp4\n・c_SD.mp4\n・d_SD.mp4\n・e_SD.mp4")));
        // The file names alone would not reveal an overwrite; the old bytes do, since the fake
        // encoder writes different ones.
        for (const QString& name : names)
            QCOMPARE(testing_support::read_bytes(output.file(name + "_SD.mp4")), QByteArray("old video"));
    }

    void failed_songs_and_songs_without_a_picture_are_problems()
    {
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder input;
        testing_support::TempFolder output;
        // "broken" in a name makes the fake encoder fail. These two songs have covers, so they get
        // as far as the encoder, unlike x1 to x3 below.
        QVERIFY(batch_testing::make_songs(input.path(), {"a", "b_broken", "c_broken"}));
        QVERIFY(batch_testing::make_songs(input.path(), {"e_emb", "x1", "x2", "x3"}, false));
        QVERIFY(testing_support::embed_cover(input.file("e_emb.mp3"),
                                             testing_support::picture_bytes(60, 60, "JPEG"), "image/jpeg"));
        // An output from an earlier run for a song that is going to fail; the failure must not
        // cost the user this file.
        QVERIFY(testing_support::write_bytes(output.file("b_broken_FHD.mp4"), "old video"));

        BatchConversionWorker worker(input.path(), output.path(), QStringLiteral("FHD"));
        WorkerRecorder recorder(&worker);
        run_on_thread(worker, recorder);

        // Of the seven songs, the three without a picture are left out of the progress total,
        // which leaves 4. The problems are those 3 plus the 2 failed ones, and a and e_emb are the
        // 2 successes.
        QCOMPARE(recorder.events,
                 (batch_testing::converted_progress(4) + QStringList{"completed 2 5", "finished"}));
        const QString failure = QStringLiteral("MP4変換に失敗しました。\n\nfake encoder: invalid data");
        // Only successful songs count towards the covers used: a, b_broken and c_broken each have
        // their own picture, but the individual count is 1. The single arg() call fills both "%1"
        // markers with the same failure text.
        QCOMPARE(
            recorder.summary,
            QStringLiteral(
                "変換成功：2曲\n既存MP4をスキップ：0曲\n個別ジャケット使用：1曲\n共通ジャケット使用：0曲\n"
                "埋め込みジャケット使用：1曲\n標準ジャケット使用：0曲\n画像なしでスキップ：3曲\n"
                "変換エラー：2曲\n\n画像が見つからなかったMP3：\n・x1.mp3\n・x2.mp3\n・x3.mp3\n\n"
                "変換できなかったMP3：\n・b_broken.mp3：%1\n・c_broken.mp3：%1")
                .arg(failure));
        QCOMPARE(testing_support::read_bytes(output.file("b_broken_FHD.mp4")), QByteArray("old video"));
        QVERIFY(!QFileInfo::exists(output.file("c_broken_FHD.mp4")));
    }

    void songs_without_a_picture_get_standard_covers_when_asked()
    {
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder input;
        testing_support::TempFolder output;
        QVERIFY(batch_testing::make_songs(input.path(), {"x1", "x2"}, false));

        // The last argument asks for standard covers. The songs without a picture then take part
        // in the progress total and count as successes, where the same kind of folder would
        // otherwise fail the batch.
        BatchConversionWorker worker(input.path(), output.path(), QStringLiteral("FHD"), gui::OVERWRITE_ALL,
                                     true);
        WorkerRecorder recorder(&worker);
        run_on_thread(worker, recorder);

        QCOMPARE(recorder.events,
                 (batch_testing::converted_progress(2) + QStringList{"completed 2 0", "finished"}));
        QVERIFY(recorder.summary.contains(
            QStringLiteral("\n標準ジャケット使用：2曲\n画像なしでスキップ：0曲\n")));
    }

    void a_folder_without_any_picture_fails_listing_the_first_twenty()
    {
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder input;
        testing_support::TempFolder output;
        QStringList names;
        // The numbers 10 to 34 all have two digits, so sorting by name equals sorting by number.
        // Of these 25 songs the message must list the first 20, song10 to song29.
        for (int i = 10; i < 35; ++i)
            names.append(QStringLiteral("song%1").arg(i));
        QVERIFY(batch_testing::make_songs(input.path(), names, false));
        const QString output_folder = output.file("made");

        BatchConversionWorker worker(input.path(), output_folder, QStringLiteral("FHD"));
        WorkerRecorder recorder(&worker);
        run_on_thread(worker, recorder);

        // The batch fails before a song is started, so not even "progress 0/25" is sent.
        QCOMPARE(recorder.events, (QStringList{"failed", "finished"}));
        QStringList shown;
        for (int i = 10; i < 30; ++i)
            shown.append(QStringLiteral("song%1.mp3").arg(i));
        QCOMPARE(recorder.message,
                 QStringLiteral(
                     "変換可能な組み合わせがありません。\n\nMP3と同名の画像、cover・folder・albumという名前の"
                     "共通画像、またはMP3埋め込みジャケットが必要です。\n\n") +
                     bullets(shown));
        // The output folder exists in spite of the failure, but nothing may be left in it.
        QVERIFY(QFileInfo(output_folder).isDir());
        QCOMPARE(QDir(output_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // The message column holds only the beginning of the text, because the last row goes on with
    // details that this table does not fix.
    void failures_before_the_first_song_data()
    {
        QTest::addColumn<QString>("input_name");
        QTest::addColumn<QString>("output_name");
        QTest::addColumn<QString>("message_start");
        QTest::newRow("missing input folder") << "missing"
                                              << "out" << QStringLiteral("入力フォルダーが見つかりません。");
        QTest::newRow("no MP3 in the input folder")
            << "pictures"
            << "out" << QStringLiteral("入力フォルダーにMP3ファイルがありません。");
        // "a file" is written as a regular file, so no folder can be created beneath it. This
        // reaches the handler for unexpected errors, which names the exception type in its
        // message.
        QTest::newRow("output folder cannot be created")
            << "songs"
            << "a file/out"
            << QStringLiteral("一括変換中に予期しないエラーが発生しました。\n\nFileSystemError: ");
    }

    void failures_before_the_first_song()
    {
        QFETCH(QString, input_name);
        QFETCH(QString, output_name);
        QFETCH(QString, message_start);
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder root;
        // All rows share this tree: "songs" is a usable input, "pictures" has an image but no MP3,
        // and "missing" is not set up at all.
        QVERIFY(batch_testing::make_songs(root.file("songs"), {"a"}));
        QVERIFY(testing_support::write_picture(root.file("pictures/a.png"), 10, 10));
        QVERIFY(testing_support::write_bytes(root.file("a file"), "not a folder"));

        BatchConversionWorker worker(root.file(input_name), root.file(output_name), QStringLiteral("FHD"));
        WorkerRecorder recorder(&worker);
        run_on_thread(worker, recorder);

        QCOMPARE(recorder.events, (QStringList{"failed", "finished"}));
        // Prints the message that did arrive when the comparison fails, which a plain QVERIFY
        // would not show.
        QVERIFY2(recorder.message.startsWith(message_start), qPrintable(recorder.message));
    }

    // One message for the whole batch, naming the file, instead of one failure per song.
    void a_missing_font_fails_the_batch_once()
    {
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder input;
        testing_support::TempFolder output;
        QVERIFY(batch_testing::make_songs(input.path(), {"a", "b", "c"}));
        const QString font = input.file(QStringLiteral("no such font.ttc"));
        // This override applies to the whole process, not to one worker, so it has to be taken
        // back before another test draws text.
        converter::set_font_file_for_testing(font);

        BatchConversionWorker worker(input.path(), output.path(), QStringLiteral("FHD"));
        WorkerRecorder recorder(&worker);
        run_on_thread(worker, recorder);
        // The reset stands before the checks because a failing QCOMPARE returns from the test at
        // once and would leave the missing font set for the tests after it.
        converter::set_font_file_for_testing({});

        QCOMPARE(recorder.events, (QStringList{"failed", "finished"}));
        QCOMPARE(recorder.message,
                 QStringLiteral("日本語フォントが見つかりません。\n確認場所：%1").arg(QDir::toNativeSeparators(font)));
        QCOMPARE(QDir(output.path()).entryList({"*.mp4"}, QDir::Files), QStringList());
    }

    void a_cancel_before_the_first_song_converts_nothing()
    {
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder input;
        testing_support::TempFolder output;
        QVERIFY(batch_testing::make_songs(input.path(), {"a", "b", "c", "d", "e"}));

        BatchConversionWorker worker(input.path(), output.path(), QStringLiteral("FHD"));
        WorkerRecorder recorder(&worker);
        // The request is made before the thread starts, so run() must respect a flag that is
        // already set and must not clear it on entry.
        worker.request_cancel();
        run_on_thread(worker, recorder);

        // No progress is reported at all, and all 5 songs count as remaining.
        QCOMPARE(recorder.events, (QStringList{"cancelled 0 5", "finished"}));
        QCOMPARE(
            recorder.summary,
            QStringLiteral("一括変換をキャンセルしました。\n\n変換成功：0曲\n処理済み：0/5曲\n未処理：5曲"));
        QCOMPARE(QDir(output.path()).entryList({"*.mp4"}, QDir::Files), QStringList());
    }

    void a_cancel_during_the_third_song_stops_its_encoder_and_keeps_finished_videos()
    {
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder input;
        testing_support::TempFolder output;
        // For "c_slow" the fake encoder writes its output and then sleeps for 60 seconds, which
        // holds the batch in the third song until the encoder is stopped.
        QVERIFY(batch_testing::make_songs(input.path(), {"a", "b", "c_slow", "d", "e"}));
        QVERIFY(testing_support::write_bytes(output.file("c_slow_FHD.mp4"), "old video"));
        // The batch never gets to d, so its earlier output must stay as it is even though this run
        // does not skip existing files.
        QVERIFY(testing_support::write_bytes(output.file("d_FHD.mp4"), "old video"));
        const QString unfinished = testing_support::unfinished_video(output.path(), input.file("c_slow.mp3"));

        BatchConversionWorker worker(input.path(), output.path(), QStringLiteral("FHD"));
        WorkerRecorder recorder(&worker);
        // The unfinished video is the sign that the third song's encoder has started. The callback
        // is polled on the test's thread, so the request crosses threads, and the check of the
        // flag keeps it to a single request.
        run_on_thread(worker, recorder, [&] {
            if (!worker.is_cancel_requested() && QFileInfo::exists(unfinished))
                worker.request_cancel();
        });

        // The first five progress events are 0/5, 1/5, 1/5, 2/5 and 2/5, the last one sent as
        // c_slow begins. The interrupted song counts as remaining, so "cancelled 2 3" covers
        // c_slow, d and e.
        QCOMPARE(recorder.events,
                 (batch_testing::converted_progress(5).mid(0, 5) + QStringList{"cancelled 2 3", "finished"}));
        QCOMPARE(recorder.summary,
                 QStringLiteral("一括変換をキャンセルしました。\n\n変換成功：2曲\n処理済み：2/5曲\n"
                                "キャンセルした曲：c_slow.mp3\n未処理：3曲"));
        // The new bytes in a and b show that a cancel keeps finished videos, while c_slow still
        // has its old one because the encoder was writing to a separate file.
        QCOMPARE(testing_support::read_bytes(output.file("a_FHD.mp4")), testing_support::tiny_mp4());
        QCOMPARE(testing_support::read_bytes(output.file("b_FHD.mp4")), testing_support::tiny_mp4());
        QCOMPARE(testing_support::read_bytes(output.file("c_slow_FHD.mp4")), QByteArray("old video"));
        QCOMPARE(testing_support::read_bytes(output.file("d_FHD.mp4")), QByteArray("old video"));
        // The partial file must be removed with the cancelled song, or it would stay behind in the
        // user's output folder.
        QVERIFY(!QFileInfo::exists(unfinished));
        QVERIFY(!QFileInfo::exists(output.file("e_FHD.mp4")));
    }

    void a_cancel_after_the_last_song_changes_nothing()
    {
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder input;
        testing_support::TempFolder output;
        QVERIFY(batch_testing::make_songs(input.path(), {"a", "b", "c"}));

        BatchConversionWorker worker(input.path(), output.path(), QStringLiteral("FHD"));
        WorkerRecorder recorder(&worker);
        // On the worker's thread, right after the last song and before the outcome.
        connect(
            &worker, &BatchConversionWorker::progress, &worker,
            [&worker](int done, int total) {
                // The final 3/3 is sent only once, so the request is made exactly at the end, when
                // no song is left to stop.
                if (done == total)
                    worker.request_cancel();
            },
            Qt::DirectConnection);
        run_on_thread(worker, recorder);

        // With all the work done, the late request must not turn the result into "cancelled"; the
        // batch still reports 3 successes.
        QCOMPARE(recorder.events,
                 (batch_testing::converted_progress(3) + QStringList{"completed 3 0", "finished"}));
    }
};

// Supplies main() and runs the private slots as tests. The .moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(BatchWorkerTest)
#include "batch_worker_test.moc"
