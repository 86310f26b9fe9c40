/*
 * Percent-encodes text as Shift_JIS, EUC-JP or UTF-8 bytes and turns such text back into bytes or
 * characters. The Shift_JIS and EUC-JP encoders first convert the whole text with ToShiftJis and
 * walk its bytes, while the UTF-8 encoder walks the UTF-16 units directly. Every escape goes
 * through AppendHex. The functions share no state.
 */
#include "util/Percent.h"

#include "util/Codec.h"

namespace qv {

namespace {

// "+" is not in this set, so a literal plus is written as %2B and stays distinct from the "+" that
// stands for a space.
bool IsKept(uchar b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '@' ||
           b == '*' || b == '-' || b == '.' || b == '_';
}

void AppendHex(QString& out, uint byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += u'%';
    out += QLatin1Char(kHex[(byte >> 4) & 0xF]);
    out += QLatin1Char(kHex[byte & 0xF]);
}

bool IsSjisTrail(uchar b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Shift_JIS pair -> EUC-JP pair through the JIS row/cell numbers.
void SjisPairToEuc(uchar s1, uchar s2, uint& e1, uint& e2) {
    // Moves leads 0xE0-0xEF down to 0xA0-0xAF, right behind 0x9F, so one formula serves both
    // ranges. Example: 0x82 0xA0 gives row 0x23, raised to 0x24 by the trail, and cell 0x22, hence
    // 0xA4 0xA2.
    uint lead = s1 >= 0xE0 ? s1 - 0x40 : s1; // 0x81..0xAF
    uint row = (lead - 0x81) * 2 + 0x21;
    uint cell;
    // Each lead byte covers two rows; trails from 0x9F up belong to the second.
    if (s2 >= 0x9F) {
        row += 1;
        cell = s2 - 0x9F + 0x21;
    } else {
        cell = s2 - 0x40 + 0x21;
        if (s2 >= 0x80) cell -= 1; // 0x7F is not a trail byte
    }
    e1 = row + 0x80;
    e2 = cell + 0x80;
}

QString EncodeEuc(const QString& text, bool keepPlain) {
    const QByteArray bytes = ToShiftJis(text);
    QString out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        if (b == ' ') {
            out += u'+';
        } else if (keepPlain && IsKept(b)) {
            out += QLatin1Char(char(b));
        } else if (b >= 0xA1 && b <= 0xDF) {
            AppendHex(out, 0x8E);
            AppendHex(out, b);
        } else if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < bytes.size() &&
                   IsSjisTrail(uchar(bytes.at(i + 1)))) {
            // Consumes the trail along with its lead. Otherwise the next turn would read it as a
            // character of its own: the 0x41 of 0x83 0x41 would come out again as "A".
            const uchar t = uchar(bytes.at(++i));
            // The row formula would already give 0xFF for lead 0xF0 and 0x101 for 0xF1, which no
            // longer fits a byte.
            if (b >= 0xF0) {
                AppendHex(out, b);
                AppendHex(out, t);
            } else {
                uint e1 = 0, e2 = 0;
                SjisPairToEuc(b, t, e1, e2);
                AppendHex(out, e1);
                AppendHex(out, e2);
            }
        } else {
            AppendHex(out, b);
        }
    }
    return out;
}

// Has no one-byte form, so callers must handle values below 0x80 themselves: 0x41 would come out
// as the overlong %C1%81. Example: U+3042 takes the second branch and gives %E3%81%82.
void AppendUtf8(QString& out, char32_t cp) {
    if (cp < 0x800) {
        AppendHex(out, 0xC0 | (cp >> 6));
        AppendHex(out, 0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        AppendHex(out, 0xE0 | (cp >> 12));
        AppendHex(out, 0x80 | ((cp >> 6) & 0x3F));
        AppendHex(out, 0x80 | (cp & 0x3F));
    } else {
        AppendHex(out, 0xF0 | (cp >> 18));
        AppendHex(out, 0x80 | ((cp >> 12) & 0x3F));
        AppendHex(out, 0x80 | ((cp >> 6) & 0x3F));
        AppendHex(out, 0x80 | (cp & 0x3F));
    }
}

// Returns -1 for a character that is no hex digit; lower case is accepted too.
int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

} // namespace

QString PercentEncodeShiftJis(const QString& text) {
    const QByteArray bytes = ToShiftJis(text);
    QString out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        // Pairs are tested first, and their trail is escaped even when it equals a plain letter:
        // 0x83 0x41 becomes %83%41.
        if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) && i + 1 < bytes.size()) {
            AppendHex(out, b);
            AppendHex(out, uchar(bytes.at(++i)));
        } else if (b == ' ') {
            out += u'+';
        } else if (IsKept(b)) {
            out += QLatin1Char(char(b));
        } else {
            AppendHex(out, b);
        }
    }
    return out;
}

QString PercentEncodeUtf8(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == u' ') {
            out += u'+';
        } else if (u < 0x80 && IsKept(uchar(u))) {
            out += QChar(u);
        } else if (u < 0x80) {
            AppendHex(out, u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
                   text.at(i + 1).isLowSurrogate()) {
            AppendUtf8(out, QChar::surrogateToUcs4(u, text.at(i + 1).unicode()));
            ++i;
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

QString PercentEncodeEuc(const QString& text) {
    return EncodeEuc(text, true);
}

QString PercentEncodeEucAll(const QString& text) {
    return EncodeEuc(text, false);
}

QByteArray PercentDecodeBytes(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Both digits must lie inside the text, so "%4" at the end stays literal. After a failed
        // match only the "%" is copied and scanning resumes right behind it: "%%41" gives "%A".
        if (c == u'%' && i + 2 < text.size()) {
            const int hi = HexValue(text.at(i + 1));
            const int lo = HexValue(text.at(i + 2));
            if (hi >= 0 && lo >= 0) {
                out += char((hi << 4) | lo);
                i += 2;
                continue;
            }
        }
        if (c.unicode() < 0x80) {
            out += char(c.unicode());
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Both halves are converted together, because neither has a UTF-8 form alone.
            out += text.mid(i, 2).toUtf8();
            ++i;
        } else {
            out += QString(c).toUtf8();
        }
    }
    return out;
}

QString PercentDecodeUtf8(const QString& text) {
    // Decoding waits until all bytes are gathered, since one character may span several escapes.
    return Utf8ToText(PercentDecodeBytes(text));
}

} // namespace qv
