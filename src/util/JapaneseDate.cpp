#include "util/JapaneseDate.h"

namespace qv {

QString JapaneseWeekday(const QDate& date) {
    static const QString kDays = QStringLiteral("月火水木金土日");
    const int d = date.dayOfWeek(); // 1 = Monday
    return d >= 1 && d <= 7 ? QString(kDays.at(d - 1)) : QString();
}

QString JapaneseDateStamp(const QDate& date) {
    return date.toString(QStringLiteral("yyyy年 MM月 dd日(")) + JapaneseWeekday(date) +
           QLatin1Char(')');
}

QString JapaneseDateTimeStamp(const QDateTime& t) {
    return JapaneseDateStamp(t.date()) + t.toString(QStringLiteral(" HH時 mm分 ss秒"));
}

} // namespace qv
