#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

namespace converter {

// ICU's data (the code-page tables for the texts of older tags) comes from its file beside the
// executable ("icudt72l.dat" for ICU 72). The file is mapped through Qt, which opens it by its
// UTF-16 name: ICU would open it by its ANSI name, which fails for an application folder whose
// name the ANSI code page cannot spell. Call before ICU first needs its data; later calls do
// nothing. Without the file, ICU's converters stay unavailable.
void load_icu_data();

} // namespace converter

#endif
