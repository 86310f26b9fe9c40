#pragma once
// Dates as the logs and file names write them in Japanese.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace qv {

// "yyyy年 mm月 dd日(aaa) hh時 nn分 ss秒" and "yyyy年 mm月 dd日(aaa)", aaa the Japanese short
// weekday; also the weekday character alone.
QString JapaneseWeekday(const QDate& date);
QString JapaneseDateTimeStamp(const QDateTime& t);
QString JapaneseDateStamp(const QDate& date);

} // namespace qv
