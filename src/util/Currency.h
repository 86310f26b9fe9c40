#pragma once
// Currency amounts: signed 64-bit integers counting ten-thousandths of a yen.
#include <QString>
#include <QtGlobal>
#include <optional>

namespace qv {

using Currency = qint64;
constexpr Currency kCurrencyScale = 10000;

constexpr Currency YenToCurrency(qint64 yen) { return yen * kCurrencyScale; }
// Plain decimal text of an amount ("1500", "1500.5", "-3"): no grouping, no currency sign.
QString CurrencyToText(Currency amount);
// Parses a plain decimal amount (optional sign, digits, optional fraction of up to four
// digits, surrounding blanks allowed). Empty on anything else or on overflow.
std::optional<Currency> CurrencyFromText(const QString& text);
// Whole yen, rounded half away from zero.
qint64 CurrencyToYenRounded(Currency amount);

} // namespace qv
