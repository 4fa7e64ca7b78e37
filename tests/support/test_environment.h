#pragma once

// What the test programs set up alike on every system, with the Windows differences kept here.

#include <QString>

namespace testing_support {

// Makes folder the system temporary folder of this process and of the programs it starts
// (TMPDIR on Linux, TMP and TEMP on Windows).
void use_temporary_folder(const QString& folder);

// On Windows, where Meiryo may be missing (Wine), draws with the test font the build names
// (Noto Sans CJK) when it exists; elsewhere the system's font file stays.
void use_test_font();

} // namespace testing_support
