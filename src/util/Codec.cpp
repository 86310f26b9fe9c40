#include "util/Codec.h"

#include <QByteArrayMatcher>
#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <bitset>
#include <cctype>
#include <optional>
#include <initializer_list>

namespace qv {

namespace {
constexpr const char* kShiftJisName = "windows-31j";
constexpr const char* kEucJpName = "EUC-JP";

// Code page 932's form of a character that JIS X 0208 text from EUC-JP, ISO-2022-JP, Linux
// input methods and UTF-8 pages carries as another code point (Unicode's JIS0208 table against
// Microsoft's), and of the JIS X 0201 yen sign and overline, JIS X 0212's broken bar and the
// no-break space of web pages. Any other character is its own form.
char16_t Cp932Form(char16_t c)
{
    switch (c) {
    case 0x301C: return 0xFF5E; // WAVE DASH -> FULLWIDTH TILDE
    case 0x2212: return 0xFF0D; // MINUS SIGN -> FULLWIDTH HYPHEN-MINUS
    case 0x2016: return 0x2225; // DOUBLE VERTICAL LINE -> PARALLEL TO
    case 0x00A2: return 0xFFE0; // CENT SIGN -> FULLWIDTH CENT SIGN
    case 0x00A3: return 0xFFE1; // POUND SIGN -> FULLWIDTH POUND SIGN
    case 0x00AC: return 0xFFE2; // NOT SIGN -> FULLWIDTH NOT SIGN
    case 0x2014: return 0x2015; // EM DASH -> HORIZONTAL BAR
    case 0x00A5: return 0xFFE5; // YEN SIGN -> FULLWIDTH YEN SIGN
    case 0x203E: return 0xFFE3; // OVERLINE -> FULLWIDTH MACRON
    case 0x00A6: return 0xFFE4; // BROKEN BAR -> FULLWIDTH BROKEN BAR
    case 0x00A0: return 0x0020; // NO-BREAK SPACE -> SPACE
    default: return c;
    }
}

// The BMP characters an encoding holds: those its decoder gives for some byte sequence and its
// encoder writes back to the same character. Built once per encoding, on first use.
class Repertoire {
public:
    Repertoire(const char* name, const QList<QByteArray>& sequences)
    {
        QStringDecoder dec(name);
        Q_ASSERT(dec.isValid());
        // One decode of all sequences when each gives one character, else one each.
        const QString all = dec.decode(sequences.join());
        dec.resetState();
        for (qsizetype i = 0; i < sequences.size(); ++i) {
            QChar c;
            if (all.size() == sequences.size()) {
                c = all.at(i);
            } else {
                const QString one = dec.decode(sequences.at(i));
                dec.resetState();
                if (one.size() != 1)
                    continue;
                c = one.at(0);
            }
            if (c.unicode() >= 0x80 && c != QChar::ReplacementCharacter && !c.isSurrogate())
                m_held.set(c.unicode());
        }
        // Keep only what the encoder writes back to itself.
        QString held;
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (m_held.test(c))
                held += QChar(char16_t(c));
        }
        QStringEncoder enc(name);
        if (QString(dec.decode(enc.encode(held))) != held) {
            for (QChar c : held) {
                enc.resetState();
                dec.resetState();
                if (QString(dec.decode(enc.encode(QString(c)))) != QString(c))
                    m_held.reset(c.unicode());
            }
        }
    }
    bool Holds(char16_t c) const { return c < 0x80 || m_held.test(c); }

private:
    std::bitset<0x10000> m_held;
};

QByteArray Seq(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out += char(b);
    return out;
}

const Repertoire& ShiftJisRepertoire()
{
    static const Repertoire r(kShiftJisName, [] {
        QList<QByteArray> seqs;
        for (int b = 0xA1; b <= 0xDF; ++b)
            seqs << Seq({b});
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (lead >= 0xA0 && lead <= 0xDF)
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail != 0x7F)
                    seqs << Seq({lead, trail});
            }
        }
        return seqs;
    }());
    return r;
}

const Repertoire& EucJpRepertoire()
{
    static const Repertoire r(kEucJpName, [] {
        QList<QByteArray> seqs;
        for (int b = 0xA1; b <= 0xDF; ++b)
            seqs << Seq({0x8E, b});
        for (int b1 = 0xA1; b1 <= 0xFE; ++b1) {
            for (int b2 = 0xA1; b2 <= 0xFE; ++b2) {
                seqs << Seq({b1, b2});
                seqs << Seq({0x8F, b1, b2});
            }
        }
        return seqs;
    }());
    return r;
}

// The text with every character the encoding cannot hold in its held form or as "?".
QString Fold(const QString& text, const Repertoire& rep)
{
    qsizetype i = 0;
    while (i < text.size() && rep.Holds(text.at(i).unicode()))
        ++i;
    if (i == text.size())
        return text;
    QString out = text.left(i);
    out.reserve(text.size());
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (rep.Holds(c)) {
            out += QChar(c);
        } else if (rep.Holds(Cp932Form(c))) {
            out += QChar(Cp932Form(c));
        } else {
            // A surrogate pair is one character outside the BMP: one "?".
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
            out += u'?';
        }
    }
    return out;
}

// ICU's "windows-31j" is IBM's table 943: it swaps three control codes the IBM way (byte 1A
// reads as U+001C, 1C as U+007F, 7F as U+001A, and back), where code page 932 maps every byte
// below 80 to itself; and it reads an invalid byte as U+001A. The bytes 1A, 1C and 7F are
// never part of a pair, so they are read and written here, around the converter.
bool IsSwappedControl(uchar b) { return b == 0x1A || b == 0x1C || b == 0x7F; }

// The characters the converter turns into the bytes 1A, 1C and 7F.
QString ForConverter(QString text)
{
    static const bool swapped = [] {
        QStringDecoder dec(kShiftJisName);
        return QString(dec.decode(QByteArrayView("\x1A", 1))) == QString(QChar(0x1C));
    }();
    if (!swapped)
        return text;
    for (QChar& c : text) {
        switch (c.unicode()) {
        case 0x1A: c = QChar(0x1C); break; // written as 1A
        case 0x1C: c = QChar(0x7F); break; // written as 1C
        case 0x7F: c = QChar(0x1A); break; // written as 7F
        default: break;
        }
    }
    return text;
}

// Decodes with the converter, every byte kept: an invalid byte, and an incomplete pair at the
// end (which the converter would hold back and drop), become U+FFFD.
QString DecodeKeepingEveryByte(QStringDecoder& dec, QByteArrayView bytes, bool shiftJis)
{
    QString out;
    out.reserve(bytes.size());
    qsizetype start = 0;
    auto decodePart = [&](qsizetype end) {
        if (end <= start)
            return;
        QString part = dec.decode(bytes.sliced(start, end - start));
        // A line feed is never the second byte of a pair: it ends a pending first byte.
        part += dec.decode(QByteArrayView("\n", 1));
        dec.resetState();
        if (part.endsWith(u'\n'))
            part.chop(1);
        part.replace(QChar(0x1A), QChar::ReplacementCharacter);
        out += part;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        if (b == 0x1A || (shiftJis && IsSwappedControl(b))) {
            decodePart(i);
            out += QChar(char16_t(b));
            start = i + 1;
        }
    }
    decodePart(bytes.size());
    return out;
}

bool IsAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QString FoldToShiftJis(const QString& text)
{
    return IsAscii(text) ? text : Fold(text, ShiftJisRepertoire());
}

QByteArray ToShiftJis(const QString& text)
{
    if (IsAscii(text))
        return text.toLatin1();
    QStringEncoder enc(kShiftJisName);
    Q_ASSERT(enc.isValid());
    return enc.encode(ForConverter(Fold(text, ShiftJisRepertoire())));
}

QString FromShiftJis(const QByteArray& bytes)
{
    QStringDecoder dec(kShiftJisName);
    Q_ASSERT(dec.isValid());
    return DecodeKeepingEveryByte(dec, bytes, true);
}

QByteArray ToEucJp(const QString& text)
{
    if (IsAscii(text))
        return text.toLatin1();
    QStringEncoder enc(kEucJpName);
    return enc.encode(Fold(text, EucJpRepertoire()));
}

QString FromEucJp(const QByteArray& bytes)
{
    QStringDecoder dec(kEucJpName);
    return DecodeKeepingEveryByte(dec, bytes, false);
}

QString Utf8ToText(QByteArrayView bytes)
{
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return dec.decode(bytes);
}

namespace {

// How rare the characters an encoding would read are (flags, or-ed): the guess prefers the
// reading with the smallest value.
enum Rarity : int {
    kLevel2Kanji = 1,
    kHalfWidthKana = 2,
    kVendorDependent = 4,
    kExtension = 8,
    kSupplementary = 16,
    kUndefined = 32,
};

struct Reading {
    qsizetype firstError = -1; // -1: the whole input reads
    int rarity = 0;
    bool Complete() const { return firstError < 0; }
};

Reading ReadAsShiftJis(QByteArrayView b)
{
    Reading r;
    for (qsizetype i = 0; i < b.size();) {
        const uchar c = uchar(b[i]);
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xA1 && c <= 0xDF) {
            r.rarity |= kHalfWidthKana;
            ++i;
        } else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            const uchar t = i + 1 < b.size() ? uchar(b[i + 1]) : 0;
            if (!((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC))) {
                r.firstError = i;
                return r;
            }
            if (c == 0x87 || c == 0xED || c == 0xEE || c >= 0xFA)
                r.rarity |= kExtension;
            else if ((c >= 0x85 && c <= 0x86) || (c >= 0xEB && c <= 0xF9))
                r.rarity |= kUndefined;
            else if ((c == 0x98 && t >= 0x9F) || (c >= 0x99 && c <= 0x9F) || c >= 0xE0)
                r.rarity |= kLevel2Kanji;
            i += 2;
        } else {
            r.firstError = i;
            return r;
        }
    }
    return r;
}

Reading ReadAsEucJp(QByteArrayView b)
{
    Reading r;
    const auto in94 = [](uchar x) { return x >= 0xA1 && x <= 0xFE; };
    for (qsizetype i = 0; i < b.size();) {
        const uchar c = uchar(b[i]);
        const uchar t = i + 1 < b.size() ? uchar(b[i + 1]) : 0;
        if (c < 0x80) {
            ++i;
        } else if (c == 0x8E && t >= 0xA1 && t <= 0xDF) {
            r.rarity |= kHalfWidthKana;
            i += 2;
        } else if (c == 0x8F && in94(t) && i + 2 < b.size() && in94(uchar(b[i + 2]))) {
            r.rarity |= kSupplementary;
            i += 3;
        } else if (in94(c) && in94(t)) {
            if (c == 0xAD)
                r.rarity |= kVendorDependent;
            else if ((c >= 0xA9 && c <= 0xAF) || c >= 0xF5)
                r.rarity |= kUndefined;
            else if (c >= 0xD0)
                r.rarity |= kLevel2Kanji;
            i += 2;
        } else {
            r.firstError = i;
            return r;
        }
    }
    return r;
}

Reading ReadAsUtf8(QByteArrayView b)
{
    Reading r;
    for (qsizetype i = 0; i < b.size();) {
        const uchar c = uchar(b[i]);
        int extra = 0;
        char32_t cp = 0, least = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, cp = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, cp = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, cp = c & 0x07, least = 0x10000;
        } else {
            r.firstError = i;
            return r;
        }
        if (i + extra >= b.size()) {
            r.firstError = i;
            return r;
        }
        for (int k = 1; k <= extra; ++k) {
            const uchar x = uchar(b[i + k]);
            if ((x & 0xC0) != 0x80) {
                r.firstError = i;
                return r;
            }
            cp = (cp << 6) | (x & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            r.firstError = i;
            return r;
        }
        i += extra + 1;
    }
    return r;
}

enum class Guess { Ascii, Jis, EucJp, ShiftJis, Utf8, Utf16Be, Utf16Le };

Guess GuessEncoding(QByteArrayView b)
{
    bool high = false, escape = false;
    for (char ch : b) {
        const uchar c = uchar(ch);
        if (c >= 0x80) {
            high = true;
            break;
        }
        if (c == 0x1B)
            escape = true;
    }
    if (!high)
        return escape ? Guess::Jis : Guess::Ascii;
    const Reading euc = ReadAsEucJp(b), sjis = ReadAsShiftJis(b), utf8 = ReadAsUtf8(b);
    // EUC-JP first, then Shift_JIS, then UTF-8 on a tie, as nkf orders them.
    const std::pair<Guess, Reading> all[] = {
        {Guess::EucJp, euc}, {Guess::ShiftJis, sjis}, {Guess::Utf8, utf8}};
    const std::pair<Guess, Reading>* best = nullptr;
    for (const auto& candidate : all) {
        if (!best) {
            best = &candidate;
            continue;
        }
        const Reading& a = candidate.second;
        const Reading& was = best->second;
        const qsizetype aReach = a.Complete() ? b.size() : a.firstError;
        const qsizetype wasReach = was.Complete() ? b.size() : was.firstError;
        if (aReach > wasReach || (aReach == wasReach && a.rarity < was.rarity))
            best = &candidate;
    }
    return best->first;
}

// The decoded payload of one MIME encoded word ("=?charset?B?...?=" or "?Q?"), as text; nullopt
// for a charset this program does not read (the word then stays as it is).
std::optional<QString> DecodeEncodedWord(const QByteArray& charset, char kind, const QByteArray& data)
{
    QByteArray raw;
    if (kind == 'B' || kind == 'b') {
        const auto decoded = QByteArray::fromBase64Encoding(data);
        if (!decoded)
            return std::nullopt;
        raw = decoded.decoded;
    } else {
        QByteArray q = data;
        q.replace('_', ' ');
        raw = QByteArray::fromPercentEncoding(q, '=');
    }
    const QByteArray name = charset.toLower();
    if (name == "iso-2022-jp" || name == "shift_jis" || name == "shift-jis" || name == "sjis" ||
        name == "windows-31j" || name == "cp932" || name == "euc-jp" || name == "utf-8" ||
        name == "us-ascii")
        return JapaneseBytesToText(raw);
    return std::nullopt;
}

// Half-width katakana U+FF61..U+FF9F as their full-width forms.
constexpr char16_t kFullWidthKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};

bool TakesVoicedMark(char16_t k)
{
    return (k >= 0x30AB && k <= 0x30C1 && (k - 0x30AB) % 2 == 0) || k == 0x30C4 || k == 0x30C6 ||
           k == 0x30C8 || (k >= 0x30CF && k <= 0x30DB && (k - 0x30CF) % 3 == 0) || k == 0x30A6;
}

bool TakesSemiVoicedMark(char16_t k)
{
    return k >= 0x30CF && k <= 0x30DB && (k - 0x30CF) % 3 == 0;
}

// The decoded text as the Shift_JIS read of nkf's output gives it (see JapaneseBytesToText).
void AppendAsCodePage932(QString& out, QStringView text)
{
    const Repertoire& rep = ShiftJisRepertoire();
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c >= 0xFF61 && c <= 0xFF9F) {
            char16_t k = kFullWidthKana[c - 0xFF61];
            const char16_t next = i + 1 < text.size() ? text[i + 1].unicode() : 0;
            if (next == 0xFF9E && TakesVoicedMark(k)) {
                k = k == 0x30A6 ? char16_t(0x30F4) : char16_t(k + 1);
                ++i;
            } else if (next == 0xFF9F && TakesSemiVoicedMark(k)) {
                k = char16_t(k + 2);
                ++i;
            }
            out += QChar(k);
            continue;
        }
        if (c == 0x00A0)
            continue; // nkf has no place for it
        if (!rep.Holds(c))
            c = Cp932Form(c);
        if (rep.Holds(c))
            out += QChar(c);
        // Anything else (U+FFFD for bytes that were no character, a character outside code
        // page 932, either half of a surrogate pair) is left out.
    }
}

QString DecodeGuessed(QByteArrayView b, Guess guess)
{
    switch (guess) {
    case Guess::Ascii:
        return QString::fromLatin1(b);
    case Guess::ShiftJis: {
        QStringDecoder dec(kShiftJisName);
        return DecodeKeepingEveryByte(dec, b, true);
    }
    case Guess::EucJp: {
        QStringDecoder dec(kEucJpName);
        return DecodeKeepingEveryByte(dec, b, false);
    }
    case Guess::Jis: {
        QStringDecoder dec("ISO-2022-JP");
        return dec.isValid() ? QString(dec.decode(b)) : QString::fromLatin1(b);
    }
    case Guess::Utf8:
        return QStringDecoder(QStringDecoder::Utf8).decode(b);
    case Guess::Utf16Be:
        return QStringDecoder(QStringDecoder::Utf16BE).decode(b);
    case Guess::Utf16Le:
        return QStringDecoder(QStringDecoder::Utf16LE).decode(b);
    }
    return {};
}

} // namespace

QString JapaneseBytesToText(QByteArrayView input)
{
    if (input.isEmpty())
        return {};
    QByteArrayView b = input;
    std::optional<Guess> bom;
    if (b.startsWith("\xEF\xBB\xBF")) {
        bom = Guess::Utf8;
        b = b.sliced(3);
    } else if (b.startsWith("\xFE\xFF")) {
        bom = Guess::Utf16Be;
        b = b.sliced(2);
    } else if (b.startsWith("\xFF\xFE")) {
        bom = Guess::Utf16Le;
        b = b.sliced(2);
    }
    const Guess guess = bom ? *bom : GuessEncoding(b);

    QString out;
    out.reserve(b.size());
    // MIME encoded words are decoded in their own charset; the text between them in the
    // guessed one. (Not in UTF-16, where they would not be ASCII bytes.)
    static const QByteArrayMatcher kWordStart("=?");
    qsizetype from = 0;
    bool lastWasWord = false;
    // The text from `from` to `to`; blanks between two encoded words belong to neither.
    const auto appendPlain = [&](qsizetype to, bool beforeWord) {
        if (to <= from)
            return;
        const QByteArrayView part = b.sliced(from, to - from);
        if (lastWasWord && beforeWord) {
            bool blank = true;
            for (char ch : part)
                blank = blank && (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n');
            if (blank)
                return;
        }
        AppendAsCodePage932(out, DecodeGuessed(part, guess));
    };
    if (guess != Guess::Utf16Be && guess != Guess::Utf16Le) {
        for (qsizetype at = kWordStart.indexIn(b, 0); at >= 0; at = kWordStart.indexIn(b, at + 2)) {
            // =?charset?X?data?=
            const qsizetype q1 = b.indexOf('?', at + 2);
            if (q1 < 0 || q1 + 2 >= b.size() || b[q1 + 2] != '?')
                continue;
            const char kind = b[q1 + 1];
            if (kind != 'B' && kind != 'b' && kind != 'Q' && kind != 'q')
                continue;
            const qsizetype end = b.indexOf("?=", q1 + 3);
            if (end < 0)
                continue;
            const QByteArray charset = b.sliced(at + 2, q1 - at - 2).toByteArray();
            const QByteArray data = b.sliced(q1 + 3, end - q1 - 3).toByteArray();
            bool plain = !charset.isEmpty();
            for (char ch : charset)
                plain = plain && (std::isalnum(uchar(ch)) || ch == '-' || ch == '_');
            for (char ch : data)
                plain = plain && uchar(ch) > 0x20 && uchar(ch) < 0x7F;
            if (!plain)
                continue;
            const std::optional<QString> word = DecodeEncodedWord(charset, kind, data);
            if (!word)
                continue;
            appendPlain(at, true);
            out += *word;
            from = end + 2;
            at = end;
            lastWasWord = true;
        }
    }
    appendPlain(b.size(), false);
    const qsizetype zero = out.indexOf(QChar(0));
    if (zero >= 0)
        out.truncate(zero);
    return out;
}

ShiftJisCodec::ShiftJisCodec() : m_enc(kShiftJisName), m_dec(kShiftJisName) {}

QByteArray ShiftJisCodec::Encode(const QString& text)
{
    if (IsAscii(text))
        return text.toLatin1();
    QByteArray out = m_enc.encode(ForConverter(Fold(text, ShiftJisRepertoire())));
    m_enc.resetState();
    return out;
}

QString ShiftJisCodec::Decode(QByteArrayView bytes)
{
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    return DecodeKeepingEveryByte(m_dec, bytes, true);
}

bool FitsShiftJis(const QString& text) { return FromShiftJis(ToShiftJis(text)) == text; }

} // namespace qv
