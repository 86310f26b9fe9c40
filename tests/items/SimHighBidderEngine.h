#pragma once
// An engine for tour tests that places every bid by making the account the simulator's high
// bidder through its control (POST /_sim/highbidder); the tour, its decisions and the result
// reads under test are the program's own. The keys it bid on are kept in order.
#include "sites/BidEngine.h"
#include "tasks/BidTask.h"
#include "tasks/TaskList.h"

#include "SimServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace qvtest {

class SimHighBidderEngine final : public qv::BidEngine {
public:
    // With `keepPrice` the item's price stays the scenario's (the final prices are the
    // scenario's); without it the simulator raises it as for any bid.
    SimHighBidderEngine(QString site, qv::sim::SimServer& server, const qv::TaskList& tasks,
                        QString account, bool keepPrice = false)
        : BidEngine(qv::EngineDeps{}), m_site(std::move(site)), m_server(server), m_tasks(tasks),
          m_account(std::move(account)), m_keepPrice(keepPrice) {}
    QString SiteId() const override { return m_site; }
    int Bid(int taskIndex, QString& message, int& stateCode, bool) override {
        if (message == qv::PreDisplayMessage()) return 0;
        const qv::BidTask& t = m_tasks.at(taskIndex);
        QJsonObject body{{"item", t.AuctionKey}, {"bidder", m_account}};
        if (m_keepPrice)
            body.insert("price", m_server.Scenario().Item(t.AuctionKey).value("price").toDouble());
        qv::sim::SimRequest r;
        r.method = QStringLiteral("POST");
        r.path = "/_sim/highbidder";
        r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        if (m_server.Handle(r).status != 200) {
            stateCode = qv::TaskState::Failed;
            message = QStringLiteral("simulator refused");
            return qv::kBidFailed;
        }
        bidKeys << t.AuctionKey;
        return qv::kBidPlaced;
    }
    bool Login(qv::LoginMode, const QString&, const QString&, QString*) override { return true; }
    QStringList bidKeys;

private:
    QString m_site;
    qv::sim::SimServer& m_server;
    const qv::TaskList& m_tasks;
    QString m_account;
    bool m_keepPrice;
};

} // namespace qvtest
