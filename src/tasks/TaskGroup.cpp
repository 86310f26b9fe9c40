/*
 * Keeps a task's group inside its option text and sums won and pending bids over a task list.
 * SetTaskGroup strips the old group items, then adds the encoded name and, if needed, the count;
 * GroupNameOf and GroupWantOf read them back through OptionValue. No state is held here, so the
 * options string is the sole record of a group.
 */
#include "tasks/TaskGroup.h"

#include "tasks/TaskResult.h"
#include "util/Currency.h"
#include "util/TimeZone.h"

#include <algorithm>

namespace qv {

namespace {
const QString kGroupKey = QStringLiteral("Group");
const QString kWantKey = QStringLiteral("GroupWant");

// Drops every item with this key, where RemoveOption would stop at the first. A bare key without
// "=" goes too, since section() then returns the whole item; empty items vanish as well.
QString WithoutItems(const QString& options, const QString& key) {
    QStringList kept;
    for (const QString& item : options.split(QLatin1Char(','))) {
        if (item.isEmpty()) continue;
        if (item.section(QLatin1Char('='), 0, 0) == key) continue;
        kept << item;
    }
    return kept.join(QLatin1Char(','));
}

QString EncodeName(const QString& name) {
    QString out = name;
    // "%" must be encoded first. The other way round, "a,b" would become "a%2Cb" and then
    // "a%252Cb".
    out.replace(QLatin1Char('%'), QStringLiteral("%25"));
    out.replace(QLatin1Char(','), QStringLiteral("%2C"));
    return out;
}

QString DecodeName(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only the two codes EncodeName writes are decoded, and both characters after "%" must
        // exist. Other text, such as "50%off" or a final "%2", is copied as it stands.
        if (text[i] == QLatin1Char('%') && i + 2 < text.size()) {
            const QString hex = text.mid(i + 1, 2).toUpper();
            if (hex == QStringLiteral("25") || hex == QStringLiteral("2C")) {
                out += hex == QStringLiteral("25") ? QLatin1Char('%') : QLatin1Char(',');
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}
} // namespace

QString GroupNameOf(const BidTask& task) {
    const std::optional<QString> v = OptionValue(task.Options, kGroupKey);
    return v ? DecodeName(*v).trimmed() : QString();
}

int GroupWantOf(const BidTask& task) {
    const std::optional<QString> v = OptionValue(task.Options, kWantKey);
    if (!v) return 1;
    bool ok = false;
    const int n = v->trimmed().toInt(&ok);
    if (!ok) return 1;
    return std::clamp(n, 1, kGroupWantMax);
}

void SetTaskGroup(BidTask& task, const QString& name, int want) {
    // Both old items go before new ones are added, because OptionValue returns the first match and
    // a leftover would hide the new name.
    QString options = WithoutItems(WithoutItems(task.Options, kGroupKey), kWantKey);
    // Line breaks would split the record's text in the CSV file.
    QString clean = name;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    clean = clean.trimmed();
    if (!clean.isEmpty()) {
        options = AddOption(options, kGroupKey + QLatin1Char('=') + EncodeName(clean));
        const int n = std::clamp(want, 1, kGroupWantMax);
        if (n != 1) options = AddOption(options, kWantKey + QLatin1Char('=') + QString::number(n));
    }
    task.Options = options;
}

QStringList GroupNamesOf(const std::vector<BidTask>& tasks) {
    QStringList names;
    for (const BidTask& t : tasks) {
        const QString g = GroupNameOf(t);
        if (!g.isEmpty() && !names.contains(g)) names << g;
    }
    return names;
}

qint64 MonthWonTotalYen(const std::vector<BidTask>& tasks, const QDateTime& now) {
    const QDate today = ToJapanTime(now).date();
    qint64 total = 0;
    for (const BidTask& t : tasks) {
        if (t.State != TaskState::ResultWon || !t.EndTime.isValid()) continue;
        const QDate d = ToJapanTime(t.EndTime).date();
        if (d.year() != today.year() || d.month() != today.month()) continue;
        // A won auction whose final price is not known adds nothing to the total.
        total += FinalPriceOf(t).value_or(0);
    }
    return total;
}

Currency PlacedBidsTotal(const std::vector<BidTask>& tasks, int except) {
    Currency total = 0;
    for (size_t i = 0; i < tasks.size(); ++i) {
        // `except` is an index into `tasks`, not a key, so it is valid only while the list keeps
        // its order.
        if (int(i) == except) continue;
        const BidTask& t = tasks[i];
        if (t.State != TaskState::BidPlaced || t.WatchOnly) continue;
        total += t.BidPrice;
    }
    return total;
}

} // namespace qv
