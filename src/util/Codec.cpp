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

bool FitsShiftJis(const QString& text) { return FromShiftJis(ToShiftJis(text)) == text; }

} // namespace qv
