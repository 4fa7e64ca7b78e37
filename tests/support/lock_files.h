#pragma once

// Lock files as other processes and other machines leave them, written by hand the way
// QLockFile writes them: pid, application name, host name, machine id and boot id, one a line.

#include <QByteArray>
#include <QString>

#include <chrono>

namespace testing_support {

// The id of a process that has ended.
qint64 ended_process_id();

QByteArray lock_of_this_machine(qint64 pid);

// A machine called "living-room-pc", with machine and boot ids of its own.
QByteArray lock_of_another_machine(qint64 pid);

// As Qt before 5.10 wrote it, without the machine's ids: only the host name tells.
QByteArray lock_of_another_host_without_ids(qint64 pid);

// Sets the file's modification time that far into the past.
void make_old(const QString& path, std::chrono::seconds age);

// How long ago the file was last modified.
std::chrono::seconds age_of(const QString& path);

} // namespace testing_support
