#include "support/lock_files.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>

#include <filesystem>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

fs::path native(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

} // namespace

qint64 ended_process_id()
{
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    shell.waitForFinished();
    return shell.readAllStandardOutput().trimmed().toLongLong();
}

QByteArray lock_of_this_machine(qint64 pid)
{
    return QByteArray::number(pid) + "\nkovalin\n" + QSysInfo::machineHostName().toUtf8() + "\n" +
           QSysInfo::machineUniqueId() + "\n" + QSysInfo::bootUniqueId() + "\n";
}

QByteArray lock_of_another_machine(qint64 pid)
{
    return QByteArray::number(pid) + "\nkovalin\nliving-room-pc\n0f1e2d3c4b5a69788796a5b4c3d2e1f0\n9a8b7c6d-"
                                     "0000-4000-8000-000000000000\n";
}

QByteArray lock_of_another_host_without_ids(qint64 pid)
{
    return QByteArray::number(pid) + "\nkovalin\nliving-room-pc\n";
}

void make_old(const QString& path, std::chrono::seconds age)
{
    fs::last_write_time(native(path), fs::file_time_type::clock::now() - age);
}

std::chrono::seconds age_of(const QString& path)
{
    return std::chrono::duration_cast<std::chrono::seconds>(fs::file_time_type::clock::now() -
                                                            fs::last_write_time(native(path)));
}

} // namespace testing_support
