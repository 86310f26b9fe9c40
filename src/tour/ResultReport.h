#pragma once
// The words of an auction's result as the program reports it: the console line, the tray
// balloon and the result mail.
#include "tasks/TaskResult.h"
#include "tour/ResultMail.h"

#include <QString>
#include <optional>

namespace qv {

// Won: "「title」を 12,345 円で落札しました。" (without a price "「title」を落札しました。");
// lost to another bidder: "「title」は 15,000 円で他の入札者が落札しました。"; lost with nobody
// else holding the bid: "「title」は落札できませんでした。"; unknown:
// "「title」の落札結果を確認できませんでした。".
QString ResultConsoleLine(const QString& title, AuctionResult result,
                          std::optional<qint64> finalPriceYen, bool otherBidderWon);

// The result mail. Normal form: subject "[Quorvin]「title」落札" / "…落札できず" / "…結果不明";
// body: site + the console line's sentence, "", "* 落札価格" and the final price (when known),
// "", "* 入札価格" and the task's maximum bid, "", "* 確認URL" and Url 1. Short form: subject
// "[Quorvin] 落札" / " 落札できず" / " 結果不明", body "「title」" + "を落札。" / "は落札できず。" /
// "の結果不明。", "落札価格= N 円" (when known), "価格= " bid " 円", "URL = " url.
ResultMail ComposeAuctionResultMail(const BidTask& task, AuctionResult result,
                                    std::optional<qint64> finalPriceYen, bool otherBidderWon,
                                    bool shortForm);

} // namespace qv
