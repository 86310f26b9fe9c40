#pragma once
// Conversions between Qt text and the Japanese byte encodings the program reads and writes.
// Shift_JIS here always means Microsoft's code page 932 ("windows-31j").
#include <QByteArray>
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

// Reusable Shift_JIS converter for many short texts (record fields): opening a converter is
// far dearer than converting a field, and pure ASCII needs no converter at all.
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
