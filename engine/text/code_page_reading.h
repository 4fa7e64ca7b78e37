#pragma once

#include "engine/text/legacy_text.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace converter {

// The bytes read in the encoding, strictly: nothing when a byte sequence is no character of
// it, or when a character is none that a tag shows (a control other than white space, a
// private-use or unassigned code point). With TextEnd::MayBeCut a last character that the
// field's end cut in half is left out. Reads every encoding but Ascii (which needs no reading).
std::optional<QString> strict_reading(const QByteArray& bytes, LegacyEncoding encoding, TextEnd end);

// Shift_JIS, EUC-KR, GBK and Big5, whose characters take one or two bytes (GB18030 up to four).
bool is_multi_byte(LegacyEncoding encoding);

// Windows-1252 with its five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) kept as their
// Latin-1 characters: the reading of last resort, which never fails.
QString windows_1252_reading(const QByteArray& bytes);

} // namespace converter
