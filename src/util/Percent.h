#pragma once
// Percent-encoding of search words and web-API arguments in the encodings the sites expect,
// and the matching decoders. Encoded bytes are written as "%" and two upper-case hex digits.
#include <QByteArray>
#include <QString>

namespace qv {

// The Shift_JIS encoders work on the bytes ToShiftJis gives (characters in code page 932's
// form, "?" for one it cannot hold, so "10〜20" is "10%81%6020" and "😀" is "%3F").
// Shift_JIS bytes: a pair led by 0x81-0x9F or 0xE0-0xEF is written as two %XX, a space as
// "+", "0-9 @ A-Z a-z * - . _" stay, every other byte %XX.
QString PercentEncodeShiftJis(const QString& text);

// UTF-8: a space as "+", the same characters stay, everything else as its UTF-8 bytes, each
// %XX. A surrogate pair is written as its one four-byte character; a lone surrogate unit,
// which has no UTF-8 form, is written on its own as three bytes.
QString PercentEncodeUtf8(const QString& text);

// EUC-JP, derived from the Shift_JIS bytes by JIS row/cell arithmetic: a space as "+", the
// same characters stay, half-width katakana as "%8E" + %XX, a Shift_JIS pair (lead 0x81-0x9F
// or 0xE0-0xEF, trail 0x40-0x7E or 0x80-0xFC) as its EUC-JP pair, every other byte %XX.
// Pairs led by 0xF0-0xFC (user-defined and vendor extension rows) have no EUC-JP row: both
// bytes are written unconverted as %XX so that no out-of-range byte is produced.
QString PercentEncodeEuc(const QString& text);
// As PercentEncodeEuc, but letters, digits and the kept characters are encoded too; only the
// space becomes "+".
QString PercentEncodeEucAll(const QString& text);

// Each "%XX" becomes that byte; other characters stay (non-ASCII ones as their UTF-8 bytes).
// A "%" not followed by two hex digits stays as it is.
QByteArray PercentDecodeBytes(const QString& text);
// As PercentDecodeBytes, then the bytes are read as UTF-8, every character kept (a leading
// U+FEFF too). A "+" stays a "+".
QString PercentDecodeUtf8(const QString& text);

} // namespace qv
