// A lock file in a shared output folder, as another process or machine may have left it: its
// holder is read to decide whether the lock may be taken over.

#include "engine/file_lock.h"
#include "tests/fuzz/fuzz_support.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::start_qt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzzing::input_file(data, size, QStringLiteral("song.__converting__.lock"));
    try {
        if (std::unique_ptr<QLockFile> lock = converter::try_take_lock(path))
            lock->unlock();
    } catch (const std::exception&) {
    }
    QFile::remove(path);
    return 0;
}
