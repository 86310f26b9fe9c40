#include "util/Codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace qv {

namespace {
constexpr const char* kShiftJisName = "windows-31j";
constexpr const char* kEucJpName = "EUC-JP";
} // namespace

QByteArray ToShiftJis(const QString& text)
{
    QStringEncoder enc(kShiftJisName);
    Q_ASSERT(enc.isValid());
    return enc.encode(text);
}

QString FromShiftJis(const QByteArray& bytes)
{
    QStringDecoder dec(kShiftJisName);
    Q_ASSERT(dec.isValid());
    return dec.decode(bytes);
}

QByteArray ToEucJp(const QString& text)
{
    QStringEncoder enc(kEucJpName);
    return enc.encode(text);
}

QString FromEucJp(const QByteArray& bytes)
{
    QStringDecoder dec(kEucJpName);
    return dec.decode(bytes);
}

ShiftJisCodec::ShiftJisCodec() : m_enc(kShiftJisName), m_dec(kShiftJisName) {}

QByteArray ShiftJisCodec::Encode(const QString& text)
{
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLatin1();
    QByteArray out = m_enc.encode(text);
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
    QString out = m_dec.decode(bytes);
    m_dec.resetState();
    return out;
}

bool FitsShiftJis(const QString& text) { return FromShiftJis(ToShiftJis(text)) == text; }

} // namespace qv
