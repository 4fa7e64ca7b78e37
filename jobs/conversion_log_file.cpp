/*
 * Writes the outcome of one conversion as a text file of its own. The whole content is put
 * together in memory first; only then is a free name claimed and the file written in one go. A
 * single end time serves the text, the elapsed time and the file name, so the three agree.
 * Failures, exceptions included, come back as an empty result, and a file that was not written
 * completely is removed.
 */
#include "jobs/conversion_log_file.h"

#include "engine/file_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace gui {
namespace {

const QString UNKNOWN = QStringLiteral("不明");
const QString LOG_TIME_FORMAT = QStringLiteral("yyyy/MM/dd HH:mm:ss");

QString or_unknown(const QString& text)
{
    return text.isEmpty() ? UNKNOWN : text;
}

// Line breaks of any origin become the system's own line end.
QByteArray with_native_line_ends(QString text)
{
    // The pairs must go first: replacing lone carriage returns before them would turn one "\r\n"
    // into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
#ifdef Q_OS_WIN
    // Each break is a single "\n" by now, so no carriage return gets doubled.
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
#endif
    return text.toUtf8();
}

// Creates "{stamp}.log", or the first free "{stamp}_{n}.log", exclusively, so that two writers
// that end in the same second never share a file. Returns the open file's path, or nothing.
std::optional<QString> create_log_file(const QString& folder, const QString& stamp, QFile& file)
{
    for (int n = 1;; ++n) {
        const QString name =
            n == 1 ? QStringLiteral("%1.log").arg(stamp) : QStringLiteral("%1_%2.log").arg(stamp).arg(n);
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(path))
            continue;
        file.setFileName(path);
        // NewOnly makes the open fail when the file exists, which covers a writer that took the
        // name after the check above.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        // If the name exists now, another writer won it and the next number is tried. Otherwise
        // the folder itself refuses the file, and trying further numbers would never end.
        if (!QFileInfo::exists(path))
            return std::nullopt;
    }
}

} // namespace

std::optional<QString> write_conversion_log_file(const QString& folder, const ConversionLogInfo& info,
                                                 const QString& result, const QString& details,
                                                 const QString& name_tag)
{
    try {
        const QDateTime ended_at = QDateTime::currentDateTime();
        QString started_text = UNKNOWN;
        QString elapsed_text = UNKNOWN;
        if (info.started_at) {
            started_text = info.started_at->toString(LOG_TIME_FORMAT);
            // The clock may have been set back during the run.
            const double seconds = std::max(0.0, info.started_at->msecsTo(ended_at) / 1000.0);
            // One decimal place: 12340 ms is written as "12.3秒".
            elapsed_text = QStringLiteral("%1秒").arg(seconds, 0, 'f', 1);
        }
        const QString trimmed_details = converter::trim_white_space(details);
        const QStringList lines = {
            QStringLiteral("Kovalin Ver.1.0"),
            QString(48, QLatin1Char('=')),
            QString(),
            QStringLiteral("結果：%1").arg(result),
            QStringLiteral("変換開始：%1").arg(started_text),
            QStringLiteral("変換終了：%1").arg(ended_at.toString(LOG_TIME_FORMAT)),
            QStringLiteral("処理時間：%1").arg(elapsed_text),
            QStringLiteral("変換モード：%1").arg(or_unknown(info.mode)),
            QStringLiteral("出力サイズ：%1").arg(or_unknown(info.profile)),
            QString(),
            QStringLiteral("【入力】"),
            or_unknown(info.input),
            QString(),
            QStringLiteral("【出力先】"),
            or_unknown(info.output),
            QString(),
            QStringLiteral("【詳細】"),
            trimmed_details.isEmpty() ? QStringLiteral("なし") : trimmed_details,
            QString(),
        };
        // The UTF-8 byte order mark goes in front of the converted text.
        const QByteArray content =
            QByteArray("\xEF\xBB\xBF") + with_native_line_ends(lines.join(QLatin1Char('\n')));

        QFile file;
        QString stem = ended_at.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
        if (!name_tag.isEmpty())
            stem += QLatin1Char('_') + name_tag;
        const std::optional<QString> path = create_log_file(folder, stem, file);
        if (!path)
            return std::nullopt;
        // write() may only fill a buffer, so the flush is needed to learn whether the system took
        // the bytes.
        const bool written = file.write(content) == content.size() && file.flush();
        file.close();
        // The error is read after close(), so that a failure while closing counts as well.
        if (!written || file.error() != QFileDevice::NoError) {
            file.remove();
            return std::nullopt;
        }
        return path;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace gui
