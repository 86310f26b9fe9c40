/*
 * Converts amounts to and from plain decimal text and rounds them to whole yen, in integer
 * arithmetic throughout so that no fraction is lost to floating point.
 */
#include "util/Currency.h"

#include <limits>

namespace qv {

QString CurrencyToText(Currency amount)
{
    const bool negative = amount < 0;
    // Work in unsigned to survive the most negative value.
    const quint64 magnitude = negative ? quint64(0) - quint64(amount) : quint64(amount);
    QString text = QString::number(magnitude / kCurrencyScale);
    quint64 frac = magnitude % kCurrencyScale;
    if (frac != 0) {
        // Padding keeps the leading zeros of the fraction: 15000500 leaves 500, which becomes
        // "0500", then "05", giving "1500.05".
        QString f = QString::number(frac).rightJustified(4, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        text += QLatin1Char('.') + f;
    }
    return negative ? QLatin1Char('-') + text : text;
}

std::optional<Currency> CurrencyFromText(const QString& input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
        negative = text[0] == QLatin1Char('-');
        ++i;
    }
    quint64 whole = 0;
    int digits = 0;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i, ++digits) {
        // Leaves room for one more digit, so the multiplication and addition below cannot wrap.
        if (whole > (std::numeric_limits<quint64>::max() - 9) / 10)
            return std::nullopt;
        whole = whole * 10 + quint64(text[i].unicode() - '0');
    }
    quint64 frac = 0;
    int fracDigits = 0;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
            if (fracDigits == 4)
                return std::nullopt;
            frac = frac * 10 + quint64(text[i].unicode() - '0');
            ++fracDigits;
        }
    }
    if (i != text.size() || (digits == 0 && fracDigits == 0))
        return std::nullopt;
    // Scales a short fraction to ten-thousandths: "1.5" has 5 after one digit and becomes 5000.
    for (int k = fracDigits; k < 4; ++k)
        frac *= 10;
    const quint64 limit = quint64(std::numeric_limits<qint64>::max());
    // Dividing the limit avoids a product that could itself overflow; frac is at most 9999, so the
    // subtraction cannot wrap.
    if (whole > (limit - frac) / kCurrencyScale)
        return std::nullopt;
    const qint64 value = qint64(whole * kCurrencyScale + frac);
    return negative ? -value : value;
}

qint64 CurrencyToYenRounded(Currency amount)
{
    // Division truncates toward zero, so the remainder takes the amount's sign and each sign needs
    // its own test: -15000 gives -1 and -5000, hence -2, while 14999 stays 1.
    const qint64 q = amount / kCurrencyScale;
    const qint64 r = amount % kCurrencyScale;
    if (r >= kCurrencyScale / 2)
        return q + 1;
    if (r <= -kCurrencyScale / 2)
        return q - 1;
    return q;
}

} // namespace qv
