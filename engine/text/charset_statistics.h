#pragma once

#include "engine/text/legacy_text.h"

#include <QByteArray>

#include <map>

namespace converter {

// ICU's charset detection over the bytes: for each encoding it recognises among Kovalin's
// candidates, its confidence from 0 to 100 that the bytes are text in that encoding, from the
// frequencies of characters (multi-byte encodings) and of letter triples (single-byte ones).
// Encodings that ICU does not name for the bytes are missing.
std::map<LegacyEncoding, int> charset_confidences(const QByteArray& text);

} // namespace converter
