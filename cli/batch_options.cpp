/*
 * Builds the two options that spread a batch over processes and cores, and checks the values given
 * for them. The builder functions supply the parser with names and help texts; the chosen_
 * functions read the parsed command line afterwards. An absent option gives a default, a valid one
 * its value, and an invalid one a printed message and nullopt, which the caller must test before
 * using the result.
 */
#include "cli/batch_options.h"

#include "cli/console.h"

#include <QThread>

#include <algorithm>

namespace cli {

QCommandLineOption shard_option()
{
    return {QStringLiteral("shard"),
            QStringLiteral("フォルダーの曲をN個に分けたうちのK番目だけを扱います（1 ≤ K ≤ N）。"
                           "曲の分け方はファイル名だけで決まるので、1/N～N/N を別々のプロセスや"
                           "マシンで実行すると、全曲をちょうど1回ずつ変換します。"),
            QStringLiteral("K/N")};
}

QCommandLineOption jobs_option()
{
    return {QStringLiteral("jobs"), QStringLiteral("同時に変換する曲の数（既定：1、上限：このマシンのコア数の2倍）。"), QStringLiteral("N")};
}

int most_jobs()
{
    // The max() keeps the limit at 2 or more whatever core count is reported; 8 reported cores
    // give 16.
    return 2 * std::max(1, QThread::idealThreadCount());
}

std::optional<converter::BatchShard> chosen_shard(const QCommandLineParser& parser)
{
    if (!parser.isSet(QStringLiteral("shard")))
        return converter::BatchShard{};
    const QString value = parser.value(QStringLiteral("shard"));
    if (const std::optional<converter::BatchShard> shard = converter::parse_batch_shard(value))
        return shard;
    print_err(QStringLiteral("--shard の値が正しくありません：%1\n"
                             "K/N の形で、1 ≤ K ≤ N の整数を指定してください（例：--shard 2/8）。")
                  .arg(field(value)));
    return std::nullopt;
}

std::optional<int> chosen_jobs(const QCommandLineParser& parser)
{
    if (!parser.isSet(QStringLiteral("jobs")))
        return 1;
    const QString value = parser.value(QStringLiteral("jobs"));
    bool is_number = false;
    const int jobs = value.toInt(&is_number);
    // Each song runs its own FFmpeg, which keeps about two cores busy: more songs at once than
    // twice the cores only make every one of them slower, and many more exhaust the machine.
    const int most = most_jobs();
    // toInt() accepts a leading plus sign, so "+4" is turned away separately. On 4 cores, 8 passes
    // and 9 does not.
    if (is_number && jobs >= 1 && jobs <= most && !value.startsWith(QLatin1Char('+')))
        return jobs;
    print_err(QStringLiteral("--jobs の値が正しくありません：%1\n"
                             "1以上%2以下の整数を指定してください（上限はこのマシンのコア数の2倍です）。")
                  .arg(field(value))
                  .arg(most));
    return std::nullopt;
}

QString shard_log_tag(const converter::BatchShard& shard)
{
    if (shard.is_whole())
        return {};
    return QStringLiteral("shard%1of%2").arg(shard.index).arg(shard.count);
}

} // namespace cli
