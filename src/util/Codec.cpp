#include "util/Codec.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <bitset>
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
