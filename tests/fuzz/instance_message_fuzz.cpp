// The message by which a later start of Kovalin hands its paths to the running one (WM_COPYDATA on
// Windows): any program of the user's session can send the running window such a message.

#include "app/instance_message.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QStringList paths =
        paths_from_message_data(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    // The paths a message carried come back whole from the message made of them.
    if (paths_from_message_data(paths_message_data(paths)) != paths)
        std::abort();
    return 0;
}
