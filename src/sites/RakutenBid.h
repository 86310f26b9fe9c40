#pragma once
// Bidding on Rakuten Auction: log out, open the item through its affiliate address, fill the
// bid form and press the bid button, log in on the Rakuten ID page when the site asks, clear
// the newsletter boxes on the confirmation page, press the final button and classify.
#include "sites/BrowserBidEngine.h"
#include "util/SiteIds.h"

#include <QList>

namespace qv {

// The refusals that may follow the bid button (login, already won, membership, phone
// check, input errors); nullopt when the page is none of them.
std::optional<BidVerdict> ClassifyRakutenRefusal(const QString& html);
// The answer after the final button read from its raw text: outbid when it says so, else
// placed when it holds an acceptance phrase, else uncertain.
BidVerdict ClassifyRakutenAnswer(const QString& html);
// The answer after the final button: the checks of any answer, then the outbid phrase, then
// positive evidence: "入札を受付けました" or "落札できました" in the visible text of a page
// that names the item (`key`, or the item address's path `itemPath`). Anything else is not
// confirmed.
BidVerdict JudgeRakutenAnswer(const AnswerPage& page, const QString& key, const QString& itemPath,
                              const QString& idHost);
// True when an item page or a confirmation page is the item `key`'s (its address holds the
// item's path `itemPath`, the forms' "key" fields carry the key).
bool IsRakutenPageOfItem(const QString& html, const QString& url, const QString& key,
                         const QString& itemPath);
// The path of an item address without its closing "/" ("/item/S/K/N").
QString ItemPathOf(const QString& itemUrl);
// The numbers n (0 to 143) of the newsletter boxes "news_check_" + n that a page holds,
// ascending.
QList<int> RakutenNewsletterBoxes(const QString& html);

class RakutenEngine final : public BrowserBidEngine {
public:
    explicit RakutenEngine(EngineDeps env);

    int RakutenBid(int taskIndex, QString& message, int& stateCode, bool test) {
        return Bid(taskIndex, message, stateCode, test);
    }
    bool RakutenLogin(LoginMode mode, const QString& id, const QString& password,
                      QString* reason = nullptr) {
        return Login(mode, id, password, reason);
    }
    // Logs the task's account in ahead, in its own session, and opens the item page again.
    bool LoginAhead(int taskIndex) override;
    // A bid is prepared up to its confirmation page (logged in at the bid button when the site
    // asks), whose final button waits for the moment.
    bool CanPrepareBids() const override { return true; }

protected:
    // Every Rakuten account, the default one too, bids in a session of its own: no other
    // account is ever logged in there, so the bid needs no logout first.
    bool DefaultAccountInItsOwnSession() const override { return true; }

private:
    int BidSteps(const BidTask& task, QString& message, int& stateCode, bool test) override;
    QString LogoutAddress() const override;
    QString LoginAddress() const override;
    void FillLoginForm(ScriptedBrowser& b, const QString& id, const QString& password) override;
    bool IsPageOfTask(const QString& html, const QString& url, const BidTask& task) const override;
    // The item page is read logged out first: logged in only after the engine's own login.
    bool LoggedInOn(const QString& html, const QString& loginId, bool afterLogin) const override;
    bool OnIdHost(const QString& address) const;
    // True when `b` is a session of the account's own (no other account logs in there).
    bool OwnSession(const ScriptedBrowser* b, const QString& loginId) const;
};

} // namespace qv
