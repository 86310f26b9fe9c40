#pragma once
// What the Yahoo! and Rakuten login and bid engines share: the engine contract (result 0 / -1 /
// -2, message, state code, test flag, pre-display), what they are built on, and the checks of
// an answer page after a real submission.
#include "tasks/Accounts.h"
#include "tasks/TaskList.h"
#include "web/ScriptedBrowser.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qv {

class Clock;
class EventWait;
class SiteHosts;

// Engine results.
constexpr int kBidPlaced = 0;
constexpr int kBidFailed = -1;    // definite: a retry makes no sense
constexpr int kBidUncertain = -2; // may succeed later: the tour may retry
// The page shown belonged to another auction, so nothing was submitted: definite (no retry),
// recorded as failed (state 6); the command line reports it as its plain failure.
constexpr int kBidOtherAuction = -100;
// State codes beyond the task states: the auction had already ended (recorded as 6).
constexpr int kStateAuctionEnded = 10;
// The message that asks an engine only to open the item page in advance.
QString PreDisplayMessage(); // "事前表示"

enum class LoginMode { Normal, Test };

// The three sessions of the main window's lifetime (any may be null in a tool that lacks it).
struct EngineBrowsers {
    ScriptedBrowser* main = nullptr;
    ScriptedBrowser* bidding = nullptr;
    ScriptedBrowser* test = nullptr;
};

// What the engines read of the settings and the run mode.
struct EngineOptions {
    int yahooTimeout = 20000;        // "YAHOO TIMEOUT", ms
    int rakutenTimeout = 20000;      // "RAKUTEN TIMEOUT", ms
    bool commandLineBidMode = false; // started to place one bid from the command line
};

// Everything an engine reads: the tasks, the timeouts and run mode, the host table, the
// browsers, the account look-up and the debug log. Built from the program's context by
// MakeEngineDeps (app/EngineDepsFactory.h); tests fill it directly.
struct EngineDeps {
    const TaskList* tasks = nullptr;
    // The options as they stand at the moment of the call (the settings may change while the
    // program runs). Unset: the defaults.
    std::function<EngineOptions()> options;
    const SiteHosts* hosts = nullptr;
    EngineBrowsers browsers;
    std::function<LoginAccount(const QString& site, const QString& account)> lookUpAccount;
    std::function<void(const QString&)> debugLog;
    // The bidding browser of an account other than the site's default one ("YAHOO\tid"): its
    // own session with its own cookies. Unset, or null for a key: the bidding browser.
    std::function<ScriptedBrowser*(const QString& accountKey)> accountBrowser;
    // A page of its own for one bid (`taskKey`: site, tab, auction key), in the session of its
    // account (`accountKey`: site, tab, login ID; empty for the site's default account, whose
    // page is on the bidding browser's profile). Pages of one account share its cookies, never
    // another account's. Unset (or null): the bid uses the session above, and the bids of the
    // site run one at a time.
    std::function<ScriptedBrowser*(const QString& accountKey, const QString& taskKey)> bidPage;
    // Lets go of a bid's page once its outcome is handled.
    std::function<void(const QString& taskKey)> releaseBidPage;
    // The program's clock (null: the system's): when a submission was sent.
    const Clock* clock = nullptr;
    // Each page wait of the standalone logins (fixed; tests shorten it).
    int loginPageTimeoutMs = 20000;
};


// The outcome of one classified page.
struct BidVerdict {
    int result = kBidFailed;
    int state = 6;
    QString log;
    QString message;
    bool operator==(const BidVerdict&) const = default;
};

// An answer page as the engine saw it after a real submission.
struct AnswerPage {
    bool loaded = false; // a page load begun after the submission ended within the time-out
    int httpError = 0;   // its HTTP status when 400 or above
    QString html;
    QString url;
    bool failed = false; // it ended without the server's answer (no connection, a cut or
                         // broken answer, a redirect loop): what shows is the engine's error page
    QString text = QString(); // the visible text of the page (null: read from html)
};

// An answer that cannot tell whether the bid was taken.
BidVerdict NotConfirmedVerdict();
// Before anything is filled in: the page belongs to another auction.
BidVerdict OtherAuctionVerdict();

// The visible text of an answer: the browser's when it gave one, else read from the HTML.
QString AnswerText(const AnswerPage& page);
// True when `text` holds one of the phrases.
bool ShowsAnyPhrase(const QString& text, const QStringList& phrases);
// True when a page names the auction `key`: the key as a word of its visible text, or the
// item page's path (`itemPath`, e.g. "/jp/auction/x123") in its address or in one of its
// links (a link back to the item).
bool PageNamesAuction(const QString& html, const QString& text, const QString& url,
                      const QString& key, const QString& itemPath);

// The values of the form fields named `field` in a page's HTML (outside comments), in order.
QStringList FormFieldValues(const QString& html, const QString& field);
// True when a page on which a bid form is to be filled is the auction `key`'s: no form field
// `field` carries another auction, the auction the page shows (`shownKey`, empty when it shows
// none) is not another, and the page names it at all (by one of those fields, its shown
// auction, or `addressMark` as a whole path segment run in its address).
bool PageIsOfAuction(const QString& html, const QString& url, const QString& key,
                     const QString& field, const QString& shownKey, const QString& addressMark);

// After a real submission: an answer that never loaded (or is empty), an HTTP error page, a
// login form or a page saying the auction has ended is a failure of its own; nullopt lets the
// site's own table decide. `loginHost` is the site's login host ("" for none).
std::optional<BidVerdict> CheckSubmittedAnswer(const AnswerPage& page, const QString& loginHost);

// True when the page says the auction has ended.
bool ShowsAuctionEnded(const QString& html);
// True when the page holds a password field (a login form).
bool ShowsLoginForm(const QString& html);

// The text after the first of `starts` found (searched from position, 1-based as in
// ScanBetween) up to `end`; empty when none of them is there. Markers of the old serialisation
// ("decBg01>") are given together with their quoted form ("decBg01\">").
QString ScanBetweenAny(int position, const QString& html, const QStringList& starts,
                       const QString& end);
// A marker written in the old unquoted serialisation (`class=decBg01>`) in both forms: as
// written and with the attribute value quoted, as the session's HTML gives it.
QStringList BothSerialisations(const QString& unquotedMarker);

// A price text as the sites write it ("1,200", with blanks and line breaks around): its whole
// value, or nullopt when it is not a number.
std::optional<qint64> PriceFromText(const QString& text);

// Base of the two engines: the contract and the shared helpers.
class BidEngine {
public:
    explicit BidEngine(EngineDeps env) : m_env(std::move(env)) {}
    virtual ~BidEngine() = default;
    BidEngine(const BidEngine&) = delete;
    BidEngine& operator=(const BidEngine&) = delete;

    virtual QString SiteId() const = 0;
    // The engine contract: message in ("事前表示" or empty) and out (the reason of a
    // failure), state code out, test flag.
    virtual int Bid(int taskIndex, QString& message, int& stateCode, bool test) = 0;
    // Logs in with the id and password (empty: the site's default account in normal mode);
    // reason out on failure when the site gives one.
    virtual bool Login(LoginMode mode, const QString& id, const QString& password,
                       QString* reason) = 0;
    // Logs the task's account in (the login of the "login now" command).
    bool LoginForTask(int taskIndex, QString* reason);
    // The session the task's account bids and logs in in (null: none).
    ScriptedBrowser* SessionForTask(int taskIndex) const;
    // After an uncertain bid: reads the task's item page with the task's account logged in
    // (logging it in when the page does not show it as the high bidder already) and tells
    // whether the page shows that account as the high bidder; logs "o Bid confirmed on the
    // item page" when it does. Never submits anything.
    virtual bool ConfirmOnItemPage(int taskIndex) {
        (void)taskIndex;
        return false;
    }
    // Ahead of a bid: logs the task's account in when the bidding browser's item page does not
    // show it logged in, and opens the item page again, so that the bid at its moment finds the
    // account logged in. True when it is (already or now). A failed login is logged and changes
    // nothing else: the bid logs in at its moment as it always does and reports a failure
    // there. An engine whose bid always logs in anew does nothing (false).
    virtual bool LoginAhead(int taskIndex) {
        (void)taskIndex;
        return false;
    }

    // Ahead of a bid, on the fiber of the task's bid (its page of its own): goes through the
    // bid's steps up to the final submission and leaves the page there, so that at the moment
    // only the submission remains. Never submits. True when the page waits at the final form;
    // false when the engine cannot prepare or a step did not come through. Nothing of it is
    // reported: the bid at its moment then goes through every step and reports as ever.
    virtual bool PrepareBid(int taskIndex) {
        (void)taskIndex;
        return false;
    }
    // Whether PrepareBid can do anything for this engine's bids.
    virtual bool CanPrepareBids() const { return false; }

    const EngineDeps& Env() const { return m_env; }

    // How many bids of this site may run at once: any number when each gets a page of its own,
    // else one.
    virtual int MaxParallelBids() const { return m_env.bidPage ? 1 << 20 : 1; }
    // The bid that runs on the calling code's fiber (its label, the auction key; empty outside
    // a bid's fiber), and the key of its task (site, tab, auction key).
    static QString CurrentBidLabel();
    QString BidTaskKey(const QString& auctionKey) const;
    // Lets go of the page of the task's bid (after its outcome), and of what was prepared on it.
    void ReleaseBidPage(const QString& auctionKey);

    // When the last real submission of a bid was sent (invalid: none since the last clear).
    // The tour clears it before each bid and reads it afterwards for the margin it reports.
    // Each bid running at once has its own (by the fiber it runs on).
    QDateTime SubmissionSentAt() const { return m_submissionSentAt.value(CurrentBidLabel()); }
    void ClearSubmission() { m_submissionSentAt.remove(CurrentBidLabel()); }

protected:
    // Records that the final form is being sent now (at `at`).
    void NoteSubmission();
    void NoteSubmissionAt(const QDateTime& at) { m_submissionSentAt.insert(CurrentBidLabel(), at); }
    void Log(const QString& line) const;
    const BidTask* Task(int taskIndex) const;
    LoginAccount AccountFor(const BidTask& task) const;
    // Fills an empty id or password from the site's default account (normal logins only).
    void FillFromDefaultAccount(LoginMode mode, QString& id, QString& password) const;
    // The browser of a bid: the main browser for a test (not in command-line bid mode), the
    // bidding browser otherwise; logs "o Change Test Mode" when it takes the main one.
    ScriptedBrowser* BidBrowser(bool test) const;
    // The browser in which `loginId` bids and logs in: on a bid's fiber, that bid's own page
    // in the account's session (when the environment gives pages); otherwise the bidding
    // browser for the site's default account (and for an empty ID), the account's own session
    // for any other.
    ScriptedBrowser* BiddingBrowserFor(const QString& loginId) const;
    // The browser a bid of `account` drives: BidBrowser(test), with the account's own
    // (BiddingBrowserFor) in place of the bidding browser, so that a test in the main browser
    // stays there. Throws when there is none; the bid's trap reports it.
    ScriptedBrowser& BidSessionOf(const LoginAccount& account, bool test) const;
    bool CommandLineMode() const;
    // The options as they stand now.
    EngineOptions Options() const { return m_env.options ? m_env.options() : EngineOptions{}; }
    // Polls `ready` until it holds or timeoutMs pass, waking on page activity or every 100 ms.
    bool PollUntil(ScriptedBrowser& b, int timeoutMs, const std::function<bool()>& ready) const;
    // What ActAndWait reads of the answer: its HTML only, or its visible text as well (laid out
    // by the engine for it: wanted only where an answer is judged by what it shows).
    enum class AnswerRead { Html, HtmlAndText };
    // Clicks or submits (by `act`) and waits for the answer page of that action.
    AnswerPage ActAndWait(ScriptedBrowser& b, const std::function<bool()>& act, int timeoutMs,
                          AnswerRead read = AnswerRead::HtmlAndText) const;

    // False: the site's default account bids in the bidding browser (whose cookies the main
    // browser shares); true: in a session of its own like any other account.
    virtual bool DefaultAccountInItsOwnSession() const { return false; }
    // The account key of `loginId` ("" for the site's default account when it has no session
    // of its own, and for an empty ID).
    QString AccountKeyOf(const QString& loginId) const;

    // A bid's page prepared ahead: where it stood and what it was prepared with.
    struct PreparedPage {
        const ScriptedBrowser* page = nullptr;
        quint64 mark = 0; // the page's navigation mark when it was prepared
        QString url;
        qint64 priceYen = 0;
        qint32 quantity = 0;
        bool allQuantity = false;
        QString loginId;
        QDateTime at;
    };
    // True on the fiber of a bid that PrepareBid runs (the site's steps stop at the final form).
    bool Preparing() const;
    // The site's steps reached the final form while preparing: the page is noted as prepared.
    void NotePrepared(const ScriptedBrowser& b, const BidTask& task, const QString& loginId);
    // At the moment: true when the task's bid was prepared on `b`, which has not moved since, for
    // the task's price, quantity and account as they stand now, and not longer ago than
    // kPreparedMaxAgeS. What was prepared is used up either way.
    bool TakePrepared(const ScriptedBrowser& b, const BidTask& task, const QString& loginId);
    static constexpr qint64 kPreparedMaxAgeS = 120;
    QDateTime EngineNow() const;

    EngineDeps m_env;
    QHash<QString, QDateTime> m_submissionSentAt; // by bid label
    QSet<QString> m_preparingLabels;               // bids being prepared, by bid label
    QHash<QString, PreparedPage> m_prepared;       // by task key

private:
    friend class LoginTurn;
    QSet<QString> m_loginsInProgress;               // by login ID
    QHash<QString, QList<EventWait*>> m_loginWaits; // bids waiting for one of them
};

// Among bids running at once, one login per account at a time: a login logs the account's
// whole session out first, which would end the login of another bid of the same account. A
// bid that must log in while another bid logs the same account in waits for that login to end;
// WaitedForAnother() then tells it to look whether the account is logged in now.
class LoginTurn {
public:
    LoginTurn(BidEngine& engine, const QString& loginId);
    ~LoginTurn();
    LoginTurn(const LoginTurn&) = delete;
    LoginTurn& operator=(const LoginTurn&) = delete;
    bool WaitedForAnother() const { return m_waited; }

private:
    BidEngine& m_engine;
    QString m_key;
    bool m_waited = false;
};

// True when two addresses name the same page (scheme and host case, default port, empty path).
bool SameAddress(const QString& a, const QString& b);

} // namespace qv
