#pragma once

#include "engine/converter.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>

// The options that spread a batch over several processes and cores: --shard K/N (batch and
// plan) and --jobs N (batch).
namespace cli {

QCommandLineOption shard_option();
QCommandLineOption jobs_option();

// --shard as given, or the whole folder; nothing (after a message) when the value makes no sense.
std::optional<converter::BatchShard> chosen_shard(const QCommandLineParser& parser);

// The most songs --jobs may convert at once: twice the machine's cores.
int most_jobs();

// --jobs as given, or 1; nothing (after a message) when the value is not a number from 1 to
// most_jobs().
std::optional<int> chosen_jobs(const QCommandLineParser& parser);

// What a shard's conversion log adds to its file name ("shard3of8"), so that the workers of one
// batch that share a log folder never share a file; empty for the whole folder.
QString shard_log_tag(const converter::BatchShard& shard);

} // namespace cli
