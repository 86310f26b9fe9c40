#pragma once
// Bidding on Yahoo! Auctions the way a user would in a browser: open the item page, make sure
// the task's account is logged in, check that it may bid and that the price still allows the
// bid, fill the bid form, confirm, submit the final form and classify the answer.
#include "sites/BrowserBidEngine.h"
#include "util/SiteIds.h"

namespace qv {

// The answer-page table after the final form: both failure phrases present means a refused
// bid, classified by its reason; without them the bid counts as placed.
BidVerdict ClassifyYahooAnswer(const QString& html, qint64 bidPriceYen);
// The account checks on the item page (star club, paid membership, registration); nullopt
// when none applies.
std::optional<BidVerdict> YahooAccountCheck(const QString& html);
// The lowest acceptable bid the item page shows ("1,200円以上の金額で入札できます"), when
// it is a number.
std::optional<qint64> YahooLowestBid(const QString& html);
// The answer after a real submission: the checks of any answer, then the refusal table, then
// positive evidence: "入札を受け付けました" or "落札しました" in the visible text of a page
// that names the auction `auctionId`. Anything else is not confirmed.
BidVerdict JudgeYahooAnswer(const AnswerPage& page, qint64 bidPriceYen, const QString& auctionId,
                            const QString& loginHost);
// True when an item page or a confirmation page is the auction `auctionId`'s (its "オークション
// ID" row, its address, the forms' "aID" fields).
bool IsYahooPageOfAuction(const QString& html, const QString& url, const QString& auctionId);
// The current price an answer page shows after "現在の価格"; 0 when absent or not a number.
qint64 YahooAnswerCurrentPrice(const QString& html);
// The logged-in account's name on a page ("" when nobody is logged in).
QString YahooLoggedInName(const QString& html);
// True when the page does not offer a login link (">ログイン<").
bool IsYahooLoggedIn(const QString& html);

class YahooEngine final : public BrowserBidEngine {
public:
    explicit YahooEngine(EngineDeps env);

    int YahooBid(int taskIndex, QString& message, int& stateCode, bool test) {
        return Bid(taskIndex, message, stateCode, test);
    }
    bool YahooLogin(LoginMode mode, const QString& id, const QString& password, QString* reason) {
        return Login(mode, id, password, reason);
    }
    bool LoginAhead(int taskIndex) override;
    // A bid is prepared up to its confirmation page, whose final form waits for the moment.
    bool CanPrepareBids() const override { return true; }

private:
    int BidSteps(const BidTask& task, QString& message, int& stateCode, bool test) override;
    QString LogoutAddress() const override;
    QString LoginAddress() const override;
    // A login logs out first.
    void BeforeLoginPage(ScriptedBrowser& b, int timeoutMs) override;
    void FillLoginForm(ScriptedBrowser& b, const QString& id, const QString& password) override;
    bool IsPageOfTask(const QString& html, const QString& url, const BidTask& task) const override;
    bool LoggedInOn(const QString& html, const QString& loginId, bool afterLogin) const override;
};

} // namespace qv
