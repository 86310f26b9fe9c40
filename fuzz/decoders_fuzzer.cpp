// The percent and entity decoders on any text (the input read as UTF-8 and as Latin-1), and the
// encoders on what they give: every round trip the search code relies on must hold.
#include "FuzzSupport.h"

#include "util/Codec.h"
#include "util/Percent.h"
#include "util/Text.h"

using namespace qv;

namespace {

bool HasLoneSurrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return true;
    }
    return false;
}

void CheckText(const QString& text)
{
    (void)DecodeHtmlEntities(text);
    const QByteArray bytes = PercentDecodeBytes(text);
    QVFUZZ_CHECK(bytes.size() <= text.size() * 4);
    const QString decoded = PercentDecodeUtf8(text);

    // UTF-8: decoding what was encoded gives the text back, spaces as "+".
    for (const QString& t : {text, decoded}) {
        if (!HasLoneSurrogate(t)) {
            QString expected = t;
            expected.replace(u' ', u'+');
            QVFUZZ_CHECK(PercentDecodeUtf8(PercentEncodeUtf8(t)) == expected);
        }
    }

    // Shift_JIS: the encoded text form-decodes ("+" is a space) to the text's Shift_JIS
    // bytes; they read back as FoldToShiftJis gives the text. (A space right after a pair
    // led by F0-FC may be written "%20" rather than "+": the encoder pairs only leads
    // 81-9F and E0-EF, so such a pair's second byte can take the next byte as its partner.)
    const QByteArray sjis = ToShiftJis(decoded);
    QVFUZZ_CHECK(FromShiftJis(sjis) == FoldToShiftJis(decoded));
    QVFUZZ_CHECK(FoldToShiftJis(FoldToShiftJis(decoded)) == FoldToShiftJis(decoded));
    QString sjisForm = PercentEncodeShiftJis(decoded);
    sjisForm.replace(u'+', u' ');
    QVFUZZ_CHECK(PercentDecodeBytes(sjisForm) == sjis);

    // EUC-JP: only "%XX" and "+"; the bytes are EUC-JP pairs and single bytes, or Shift_JIS
    // pairs of the rows EUC-JP has no place for (led by F0-FC), passed through.
    const QString euc = PercentEncodeEucAll(decoded);
    for (qsizetype i = 0; i < euc.size(); ++i) {
        if (euc.at(i) == u'+')
            continue;
        QVFUZZ_CHECK(euc.at(i) == u'%' && i + 2 < euc.size());
        i += 2;
    }
    const QByteArray eb = PercentDecodeBytes(euc);
    for (qsizetype i = 0; i < eb.size(); ++i) {
        const uchar b = uchar(eb.at(i));
        if (b < 0x80)
            continue;
        QVFUZZ_CHECK(i + 1 < eb.size());
        const uchar t = uchar(eb.at(++i));
        if (b == 0x8E)
            QVFUZZ_CHECK(t >= 0xA1 && t <= 0xDF);
        else if (b >= 0xF0 && b <= 0xFC)
            QVFUZZ_CHECK((t >= 0x40 && t <= 0xFE && t != 0x7F)); // either kind of pair
        else
            QVFUZZ_CHECK(b >= 0xA1 && b <= 0xFE && t >= 0xA1 && t <= 0xFE);
    }
    (void)PercentEncodeEuc(decoded);
    (void)ToEucJp(decoded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = qvfuzz::Bytes(data, size);
    CheckText(QString::fromUtf8(input));
    CheckText(QString::fromLatin1(input));
    // As UTF-16, so lone surrogates reach the encoders too.
    CheckText(QString(reinterpret_cast<const QChar*>(input.constData()), input.size() / 2));
    return 0;
}
