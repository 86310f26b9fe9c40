/*
 * Carries an auction's outcome between the task's state, items in its option list and the words
 * and labels that stand for it. SetTaskResult records an outcome in memory as a state, with the
 * price as an option item. TaskForFile turns such a state into Ended plus a result word, and
 * TaskFromFile reverses that after reading. The price item has the same form in memory and in the
 * file, so neither conversion touches it.
 */
#include "tasks/TaskResult.h"

#include "util/Currency.h"

namespace qv {

namespace {
const QString kResultKey = QStringLiteral("Result");
const QString kFinalPriceKey = QStringLiteral("FinalPrice");

// Tries the "key=*" form first and the bare key only if that changed nothing. The second
// comparison ends the loop when neither call alters the text; without it, an item that OptionValue
// finds but RemoveOption does not match would loop forever.
QString WithoutItem(const QString& options, const QString& key) {
    QString out = options;
    // Every item of that key (a hand-edited list may carry two).
    while (OptionValue(out, key).has_value()) {
        const QString before = out;
        out = RemoveOption(out, key + QStringLiteral("=*"));
        if (out == before) out = RemoveOption(out, key);
        if (out == before) break;
    }
    return out;
}
} // namespace

AuctionResult ResultOfState(int state) {
    switch (state) {
    case TaskState::ResultWon: return AuctionResult::Won;
    case TaskState::ResultLost: return AuctionResult::Lost;
    case TaskState::ResultUnknown: return AuctionResult::Unknown;
    default: return AuctionResult::None;
    }
}

// Not a full inverse of ResultOfState: a state such as Ended maps to None there, and None comes
// back here as BidPlaced.
qint16 StateOfResult(AuctionResult result) {
    switch (result) {
    case AuctionResult::Won: return TaskState::ResultWon;
    case AuctionResult::Lost: return TaskState::ResultLost;
    case AuctionResult::Unknown: return TaskState::ResultUnknown;
    case AuctionResult::None: break;
    }
    return TaskState::BidPlaced;
}

QString ResultWord(AuctionResult result) {
    switch (result) {
    case AuctionResult::Won: return QStringLiteral("won");
    case AuctionResult::Lost: return QStringLiteral("lost");
    case AuctionResult::Unknown: return QStringLiteral("unknown");
    case AuctionResult::None: break;
    }
    return {};
}

// The comparison is exact, case included, so "Won" gives None and TaskFromFile then leaves the
// task as it was read.
AuctionResult ResultFromWord(const QString& word) {
    if (word == QStringLiteral("won")) return AuctionResult::Won;
    if (word == QStringLiteral("lost")) return AuctionResult::Lost;
    if (word == QStringLiteral("unknown")) return AuctionResult::Unknown;
    return AuctionResult::None;
}

QString ResultName(AuctionResult result) {
    switch (result) {
    case AuctionResult::Won: return QStringLiteral("落札");
    case AuctionResult::Lost: return QStringLiteral("落札できず");
    case AuctionResult::Unknown: return QStringLiteral("結果不明");
    case AuctionResult::None: break;
    }
    return {};
}

std::optional<qint64> FinalPriceOf(const BidTask& task) {
    const std::optional<QString> v = OptionValue(task.Options, kFinalPriceKey);
    if (!v) return std::nullopt;
    bool ok = false;
    const qint64 yen = v->toLongLong(&ok);
    // Text that is not a number, or a negative one such as "-5", counts as no price; zero is a
    // valid price.
    if (!ok || yen < 0) return std::nullopt;
    return yen;
}

void SetTaskResult(BidTask& task, AuctionResult result, std::optional<qint64> finalPriceYen) {
    task.State = StateOfResult(result);
    // Old items go first, so recording a second result replaces the earlier price instead of
    // adding another. The "Result" item goes too, because in memory the state alone carries the
    // outcome.
    QString options = WithoutItem(WithoutItem(task.Options, kFinalPriceKey), kResultKey);
    // With 12345 the list gains "FinalPrice=12345" and CurrentPrice becomes 12,345 yen. Without a
    // price, CurrentPrice keeps its last value.
    if (finalPriceYen && *finalPriceYen >= 0) {
        options = AddOption(options, kFinalPriceKey + QLatin1Char('=') +
                                         QString::number(*finalPriceYen));
        task.CurrentPrice = YenToCurrency(*finalPriceYen);
    }
    task.Options = options;
}

BidTask TaskForFile(const BidTask& task) {
    // Past this check the state is 11, 12 or 13, so ResultWord below never returns an empty word.
    // State 12, for example, is written as Ended with "Result=lost".
    if (!IsResultState(task.State)) return task;
    BidTask out = task;
    out.State = TaskState::Ended;
    out.Options = AddOption(WithoutItem(task.Options, kResultKey),
                            kResultKey + QLatin1Char('=') + ResultWord(ResultOfState(task.State)));
    return out;
}

void TaskFromFile(BidTask& task) {
    const std::optional<QString> word = OptionValue(task.Options, kResultKey);
    if (!word) return;
    const AuctionResult result = ResultFromWord(*word);
    // Both conditions are needed: a task in another state, or with an unknown word, keeps its item
    // and state.
    if (task.State != TaskState::Ended || result == AuctionResult::None) return;
    task.State = StateOfResult(result);
    task.Options = WithoutItem(task.Options, kResultKey);
}

} // namespace qv
