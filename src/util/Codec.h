#pragma once
// Conversions between Qt text and the Japanese byte encodings the program reads and writes.
// Shift_JIS here always means Microsoft's code page 932 ("windows-31j").
//
// Every encoder here writes what the code page can hold and nothing else: a character that
// Linux input methods, EUC-JP and UTF-8 pages give in another form than code page 932 (the
// wave dash U+301C, the minus sign U+2212, U+2016, U+00A2, U+00A3, U+00AC, U+2014, and
// U+00A5, U+203E, U+00A6, U+00A0) is written in code page 932's form (U+FF5E, U+FF0D,
// U+2225, U+FFE0, U+FFE1, U+FFE2, U+2015, U+FFE5, U+FFE3, U+FFE4, space), and a character
// that still has no place is written as "?" (one "?" for a character outside the BMP).
// Text written so reads back as FoldToShiftJis gives it.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace qv {

QByteArray ToShiftJis(const QString& text);
QString FromShiftJis(const QByteArray& bytes);
QByteArray ToEucJp(const QString& text);
QString FromEucJp(const QByteArray& bytes);
// True when the text survives a round trip through Shift_JIS unchanged.
bool FitsShiftJis(const QString& text);
// The text as it reads back after a round trip through Shift_JIS: characters in code page
// 932's form, "?" for those it cannot hold.
QString FoldToShiftJis(const QString& text);

// UTF-8 bytes as text, every character kept: a leading U+FEFF is text, not a byte-order
// mark to drop. Malformed sequences become U+FFFD.
QString Utf8ToText(QByteArrayView bytes);

// Downloaded bytes of any Japanese encoding as text, read the way the "nkf -s" filter and a
// Shift_JIS read of its output read them, without starting a process:
//  - the encoding is guessed from the bytes (a byte-order mark; ISO-2022-JP escapes in 7-bit
//    text; else whichever of EUC-JP, Shift_JIS and UTF-8 reads the bytes without error and
//    with the fewest rare characters, EUC-JP first on a tie), as nkf guesses it;
//  - MIME encoded words ("=?charset?B?...?=", "?Q?") are decoded in their own charset;
//  - half-width katakana become full-width (with their voiced marks joined), characters of
//    another form than code page 932's take its form, bytes that are no character and
//    characters code page 932 cannot hold are left out;
//  - the text ends at its first zero character.
// The guess is made once over the whole input (nkf may change its mind part-way through a
// long text that reads well in two encodings).
QString JapaneseBytesToText(QByteArrayView bytes);

// Reusable Shift_JIS converter for many short texts (record fields): opening a converter is
// far dearer than converting a field, and pure ASCII needs no converter at all. Encodes as
// ToShiftJis does.
class ShiftJisCodec {
public:
    ShiftJisCodec();
    QByteArray Encode(const QString& text);
    QString Decode(QByteArrayView bytes);

private:
    QStringEncoder m_enc;
    QStringDecoder m_dec;
};

} // namespace qv
