/*
 * Turns state numbers into display names and reads or edits a task's option text, a flat string of
 * items split at commas. Nothing here escapes a comma, so a caller must encode one inside a value
 * first.
 */
#include "tasks/BidTask.h"

#include "util/Wildcard.h"

#include <QStringList>

namespace qv {

QString TaskStateName(int state)
{
    switch (state) {
    case 0: return QStringLiteral("停止");
    case 1: return QStringLiteral("終了");
    case 2: return QStringLiteral("監視中");
    case 3: return QStringLiteral("処理中");
    case 4: return QStringLiteral("入札済");
    case 5: return QStringLiteral("落札");
    case 6: return QStringLiteral("失敗");
    case 11: return QStringLiteral("落札");
    case 12: return QStringLiteral("落札できず");
    case 13: return QStringLiteral("結果不明");
    default: return {};
    }
}

std::optional<QString> OptionValue(const QString& options, const QString& key)
{
    const QStringList items = options.split(QLatin1Char(','));
    for (const QString& item : items) {
        if (item.isEmpty())
            continue;
        // Only the first "=" splits, so "A=b=c" gives the value "b=c". An item without "=" is all
        // key and gives an empty value, which differs from nullopt.
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString k = eq < 0 ? item : item.left(eq);
        if (k == key)
            return eq < 0 ? QString() : item.mid(eq + 1);
    }
    return std::nullopt;
}

QString AddOption(const QString& options, const QString& item)
{
    // Items with the same key are not replaced: OptionValue would still find the older one first,
    // so remove that before adding.
    return options.isEmpty() ? item : options + QLatin1Char(',') + item;
}

QString RemoveOption(const QString& options, const QString& pattern)
{
    QStringList items = options.split(QLatin1Char(','));
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (LikeMatch(items[i], pattern)) {
            items.removeAt(i);
            return items.join(QLatin1Char(','));
        }
    }
    return options;
}

} // namespace qv
