#pragma once
// The frame both sites' engines share, as a user's steps in a browser: a bid's start line,
// state code and trap around the site's steps; a login from the login page to the site's
// answer; the final submission and its judged answer; the check of an uncertain bid on the
// item page. What differs between the sites (their pages, fields, phrases and log texts) are
// the parts each engine gives.
#include "sites/BidEngine.h"
#include "sites/HighBidder.h"

#include <vector>

namespace qv {

// One row of a table of page phrases: a page that holds every one of `phrases` gets `verdict`.
struct PhraseRow {
    QStringList phrases;
    BidVerdict verdict;
};
// The verdict of the first row whose phrases the page all holds; nullopt when none does.
std::optional<BidVerdict> FirstRowShown(const QString& html, const std::vector<PhraseRow>& rows);

// The texts a site's engine puts into the frame.
struct EngineTexts {
    QString site;       // its SiteId
    QString bidStart;   // the bid's first log line up to the auction key
    QString bidTrap;    // the log line of a bid that ended in the trap
    QString loginTitle; // the login's first log line after the tab (" TEST" added for a test)
    // The answers that refuse a login: the row's log line and reason (its message).
    std::vector<PhraseRow> loginRefusals;
    // The reason of a login that ended in the trap (null: none is given).
    QString loginTrapReason;
    // The option that is the time-out of every page wait and poll of a bid.
    int EngineOptions::*timeout = &EngineOptions::yahooTimeout;
};

class BrowserBidEngine : public BidEngine {
public:
    BrowserBidEngine(EngineDeps env, EngineTexts texts)
        : BidEngine(std::move(env)), m_texts(std::move(texts)) {}

    QString SiteId() const final { return m_texts.site; }
    // The bid: the start line, state code 6, the site's steps; anything unexpected ends in the
    // trap (-2, "何らかのエラーにより、入札に失敗しました。").
    int Bid(int taskIndex, QString& message, int& stateCode, bool test) final;
    // The login: a test opens the logout address first; the site's steps before the login
    // page, the login page, the site's fields, the first form submitted; its answer judged by
    // the site's refusals.
    bool Login(LoginMode mode, const QString& id, const QString& password,
               QString* reason) final;
    // Reads the item page fresh; when it does not show the account as the high bidder and the
    // account is not logged in there, logs it in and reads it again.
    bool ConfirmOnItemPage(int taskIndex) final;
    // The site's steps with the bid's start line of a preparation, on a copy of the task,
    // stopping at the final form (the site's steps call NotePrepared there).
    bool PrepareBid(int taskIndex) final;

protected:
    // A task, its account and the session in which that account bids.
    struct TaskSession {
        const BidTask* task = nullptr;
        LoginAccount account;
        ScriptedBrowser* browser = nullptr;
    };
    // Null browser or task, or no host table: none.
    std::optional<TaskSession> SessionOf(int taskIndex) const;

    // The site's parts.
    // The steps of a bid after its start line (throwing ends in the trap).
    virtual int BidSteps(const BidTask& task, QString& message, int& stateCode, bool test) = 0;
    virtual QString LogoutAddress() const = 0;
    virtual QString LoginAddress() const = 0;
    // What a login does before it opens the login page (after a test's logout).
    virtual void BeforeLoginPage(ScriptedBrowser& b, int timeoutMs) {
        (void)b;
        (void)timeoutMs;
    }
    // Fills the login page's fields.
    virtual void FillLoginForm(ScriptedBrowser& b, const QString& id, const QString& password) = 0;
    // True when a page is the task's item page (or its confirmation page).
    virtual bool IsPageOfTask(const QString& html, const QString& url, const BidTask& task) const = 0;
    // True when the item page shows `loginId` logged in; `afterLogin` when the engine has just
    // logged it in.
    virtual bool LoggedInOn(const QString& html, const QString& loginId, bool afterLogin) const = 0;

    // The shared steps.
    // The time-out of every page wait and poll of a bid, as the options stand now.
    int Timeout() const { return Options().*(m_texts.timeout); }
    // Logs the verdict, gives its message and (when not placed) its state; its result.
    int Report(const BidVerdict& v, QString& message, int& stateCode) const;
    // At the moment of a bid (not a test, pre-display or preparation): the final form or
    // button (`find` on the page) of the page prepared for the task, when it still stands
    // (TakePrepared) and shows it; null otherwise, and the bid goes through every step.
    ElementRef PreparedFinal(ScriptedBrowser& b, const BidTask& task, const QString& loginId,
                             bool test, const QString& message,
                             const std::function<ElementRef()>& find);
    // The final submission: noted as sent, its answer page waited for and judged; a load left
    // running is stopped, as is the page of an uncertain answer.
    int SubmitFinal(ScriptedBrowser& b, const std::function<bool()>& send,
                    const std::function<BidVerdict(const AnswerPage&)>& judge, QString& message,
                    int& stateCode);

private:
    EngineTexts m_texts;
};

} // namespace qv
