#pragma once
// Bidding on Rakuten Auction: log out, open the item through its affiliate address, fill the
// bid form and press the bid button, log in on the Rakuten ID page when the site asks, clear
// the newsletter boxes on the confirmation page, press the final button and classify.
#include "sites/BidEngine.h"

#include <QList>

namespace qv {

// The refusals that may follow the bid button (login, already won, membership, phone
// check, input errors); nullopt when the page is none of them.
std::optional<BidVerdict> ClassifyRakutenRefusal(const QString& html);
// The answer after the final button: placed when it says so, otherwise outbid or uncertain.
BidVerdict ClassifyRakutenAnswer(const QString& html);
// The numbers n (0 to 143) of the newsletter boxes "news_check_" + n that a page holds,
// ascending.
QList<int> RakutenNewsletterBoxes(const QString& html);

class RakutenEngine final : public BidEngine {
public:
    using BidEngine::BidEngine;
    QString SiteId() const override { return QStringLiteral("RAKUTEN"); }
    int Bid(int taskIndex, QString& message, int& stateCode, bool test) override {
        return RakutenBid(taskIndex, message, stateCode, test);
    }
    bool Login(LoginMode mode, const QString& id, const QString& password,
               QString* reason) override {
        return RakutenLogin(mode, id, password, reason);
    }

    int RakutenBid(int taskIndex, QString& message, int& stateCode, bool test);
    bool RakutenLogin(LoginMode mode, const QString& id, const QString& password,
                      QString* reason = nullptr);

    QString LogoutAddress() const;
    QString LoginAddress() const;

private:
    int BidSteps(const BidTask& task, QString& message, int& stateCode, bool test);
    int Timeout() const;
    bool OnIdHost(const QString& address) const;
};

} // namespace qv
