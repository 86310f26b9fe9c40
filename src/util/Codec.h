#pragma once
// Conversions between Qt text and the Japanese byte encodings the program reads and writes.
// Shift_JIS here always means Microsoft's code page 932 ("windows-31j").
#include <QByteArray>
#include <QString>

namespace qv {

QByteArray ToShiftJis(const QString& text);
QString FromShiftJis(const QByteArray& bytes);
QByteArray ToEucJp(const QString& text);
QString FromEucJp(const QByteArray& bytes);
// True when the text survives a round trip through Shift_JIS unchanged.
bool FitsShiftJis(const QString& text);

} // namespace qv
