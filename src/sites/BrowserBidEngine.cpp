/*
 * Carries out bids, logins and bid checks as page steps in a scripted browser, leaving each site's
 * own pages and fields to virtual methods. Bid and PrepareBid both run BidSteps; a preparation is
 * meant to stop at the final form, so that a later bid can go from PreparedFinal straight to
 * SubmitFinal. Verdicts pass through Report, which splits them into log line, message, state and
 * result. What the page steps throw is caught in the method that started them and becomes an
 * uncertain result or false.
 */
#include "sites/BrowserBidEngine.h"

#include "web/SiteHosts.h"

namespace qv {

// The first match wins, so a specific row must stand before a general one. Rakuten's refusals list
// "入力エラーがあります" with two more phrases (state 8) ahead of that phrase alone (state 6). A row without
// phrases would match any page.
std::optional<BidVerdict> FirstRowShown(const QString& html, const std::vector<PhraseRow>& rows) {
    for (const PhraseRow& row : rows) {
        const bool all = std::all_of(row.phrases.begin(), row.phrases.end(),
                                     [&](const QString& p) { return html.contains(p); });
        if (all) return row.verdict;
    }
    return std::nullopt;
}

std::optional<BrowserBidEngine::TaskSession> BrowserBidEngine::SessionOf(int taskIndex) const {
    TaskSession s;
    s.task = Task(taskIndex);
    if (!s.task || !m_env.hosts) return std::nullopt;
    s.account = AccountFor(*s.task);
    // The account is read first because its login ID picks the browser.
    s.browser = BiddingBrowserFor(s.account.LoginId);
    if (!s.browser) return std::nullopt;
    return s;
}

int BrowserBidEngine::Report(const BidVerdict& v, QString& message, int& stateCode) const {
    Log(v.log);
    message = v.message;
    // A placed verdict's own state (0 in Rakuten's) is not passed on: stateCode keeps its earlier
    // value, and the result alone tells success.
    if (v.result != kBidPlaced) stateCode = v.state;
    return v.result;
}

int BrowserBidEngine::Bid(int taskIndex, QString& message, int& stateCode, bool test) {
    const BidTask* task = Task(taskIndex);
    Log(QStringLiteral("//========\t") + m_texts.bidStart + (task ? task->AuctionKey : QString()) +
        QLatin1Char(')'));
    // Set ahead of the try, so that a bid that throws before any verdict still hands back a state.
    stateCode = 6;
    try {
        if (!task || !m_env.hosts) throw 0;
        return BidSteps(*task, message, stateCode, test);
    } catch (...) {
    }
    // A throw can come after the final button was pressed, so the result is uncertain rather than
    // failed.
    Log(m_texts.bidTrap);
    message = QStringLiteral("何らかのエラーにより、入札に失敗しました。");
    return kBidUncertain;
}

bool BrowserBidEngine::PrepareBid(int taskIndex) {
    const BidTask* listed = Task(taskIndex);
    const QString label = CurrentBidLabel();
    // Only a bid with a page of its own is prepared: the page waits at the final form.
    if (!listed || !m_env.hosts || !CanPrepareBids() || label.isEmpty() || !m_env.bidPage)
        return false;
    // A copy: the list may change while the pages load.
    const BidTask task = *listed;
    Log(QStringLiteral("//========\tPREPARE BID(") + task.AuctionKey + QLatin1Char(')'));
    const QString key = BidTaskKey(task.AuctionKey);
    // An entry left from an earlier preparation would make the check below report success even if
    // these steps stop early.
    m_prepared.remove(key);
    m_preparingLabels.insert(label);
    try {
        QString message;
        int stateCode = 6;
        // The result is dropped because it can't tell success: Rakuten's steps return kBidFailed
        // when they stop at the final form. Only the entry in m_prepared counts.
        BidSteps(task, message, stateCode, false);
    } catch (...) {
    }
    // Reached after a throw too, since the catch swallows it; otherwise the label would stay in
    // the set after the preparation ended.
    m_preparingLabels.remove(label);
    const bool prepared = m_prepared.contains(key);
    Log(prepared ? QStringLiteral("o Bid prepared: the final form waits for the moment")
                 : QStringLiteral("x Bid not prepared: every step at the moment"));
    return prepared;
}

ElementRef BrowserBidEngine::PreparedFinal(ScriptedBrowser& b, const BidTask& task,
                                           const QString& loginId, bool test,
                                           const QString& message,
                                           const std::function<ElementRef()>& find) {
    // TakePrepared stands last so that a test, a pre-display or a preparation returns without
    // asking for the prepared page.
    if (test || message == PreDisplayMessage() || Preparing() || !TakePrepared(b, task, loginId))
        return {};
    const ElementRef element = find();
    if (!element) Log(QStringLiteral("x No prepared bid button (every step again)"));
    return element;
}

int BrowserBidEngine::SubmitFinal(ScriptedBrowser& b, const std::function<bool()>& send,
                                  const std::function<BidVerdict(const AnswerPage&)>& judge,
                                  QString& message, int& stateCode) {
    // Noted before the press, so the note stands even if the press or the wait throws.
    NoteSubmission();
    const AnswerPage answer = ActAndWait(b, send, Timeout());
    // Only an answer that was read and is a bid answer page may count as placed.
    if (!answer.loaded) b.StopLoading();
    // The judge is also called when no answer loaded, so it must handle that case itself.
    const BidVerdict verdict = judge(answer);
    if (verdict.result == kBidUncertain) b.StopLoading();
    return Report(verdict, message, stateCode);
}

bool BrowserBidEngine::Login(LoginMode mode, const QString& idIn, const QString& passwordIn,
                             QString* reason) {
    const bool testMode = mode == LoginMode::Test;
    Log(QStringLiteral("//========\t") + m_texts.loginTitle +
        (testMode ? QStringLiteral(" TEST") : QString()));
    QString id = idIn;
    QString password = passwordIn;
    // Runs before the browser is chosen, because the ID it may fill in decides the session.
    FillFromDefaultAccount(mode, id, password);
    ScriptedBrowser* browser = testMode ? m_env.browsers.test : BiddingBrowserFor(id);
    try {
        if (!browser || !m_env.hosts) throw 0;
        ScriptedBrowser& b = *browser;
        const int loginTimeout = m_env.loginPageTimeoutMs;
        if (testMode) {
            b.NavigatePlain(LogoutAddress());
            b.WaitForPage(loginTimeout);
        }
        BeforeLoginPage(b, loginTimeout);
        b.NavigatePlain(LoginAddress());
        b.WaitForPage(loginTimeout);
        FillLoginForm(b, id, password);
        b.WaitForPage(loginTimeout);
        const AnswerPage answer =
            ActAndWait(b, [&] { return b.SubmitForm(b.FormAt(0)); }, loginTimeout,
                       AnswerRead::Html);
        // No answer at all is no login, nor is an error page instead of the site's answer.
        if (!answer.loaded || answer.failed || answer.httpError >= 400) throw 0;
        // Success is judged by absence: an answer that matches no refusal row counts as logged in,
        // so each wording of a refusal needs its row.
        if (const auto refused = FirstRowShown(answer.html, m_texts.loginRefusals)) {
            Log(refused->log);
            if (reason) *reason = refused->message;
            return false;
        }
        b.WaitForPage(loginTimeout);
        Log(QStringLiteral("//----  o Login success"));
        return true;
    } catch (...) {
    }
    // A null trap reason, as Rakuten's engine gives, leaves the caller's string untouched.
    if (reason && !m_texts.loginTrapReason.isNull()) *reason = m_texts.loginTrapReason;
    Log(QStringLiteral("//----  x Login failure"));
    return false;
}

bool BrowserBidEngine::ConfirmOnItemPage(int taskIndex) {
    const std::optional<TaskSession> s = SessionOf(taskIndex);
    if (!s) return false;
    try {
        ScriptedBrowser& b = *s->browser;
        const BidTask& task = *s->task;
        const QString& id = s->account.LoginId;
        const int timeout = Timeout();
        // Sets loggedIn before it can return false, so the caller can decide on a login even when
        // the page was not the task's.
        const auto read = [&](bool afterLogin, bool* loggedIn) {
            b.NavigateFresh(task.Url[0]);
            const QString html = b.WaitForPage(timeout);
            *loggedIn = LoggedInOn(html, id, afterLogin);
            // A page still loading after the time-out, or one of another item, confirms nothing.
            if (b.IsBusy() || !IsPageOfTask(html, b.CurrentUrl(), task)) return false;
            return ShowsAccountAsHighBidder(ReadHighBidder(SiteId(), html), id, *loggedIn);
        };
        bool loggedIn = false;
        bool confirmed = read(false, &loggedIn);
        // One login at most. Rakuten's LoggedInOn just returns afterLogin, so there the first read
        // can confirm only by the named ID, and the "you" sentence counts from the second read.
        if (!confirmed && !loggedIn && Login(LoginMode::Normal, id, s->account.Password, nullptr))
            confirmed = read(true, &loggedIn);
        Log(confirmed ? QStringLiteral("o Bid confirmed on the item page")
                      : QStringLiteral("x Bid not confirmed on the item page"));
        return confirmed;
    } catch (...) {
    }
    return false;
}

} // namespace qv
