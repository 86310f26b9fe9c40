/*
 * Judges the pages that come back around a bid and manages the browsers, logins and prepared forms
 * that bids use. The free functions turn HTML, text and address into facts, such as which auction
 * a page belongs to, and CheckSubmittedAnswer turns the general failures into verdicts. ActAndWait
 * performs an action and collects the page that follows as the AnswerPage those functions read.
 * NotePrepared stores a final form in m_prepared, and TakePrepared hands it out once if nothing
 * has changed since. LoginTurn makes bids on fibers that use the same login key take turns.
 */
#include "sites/BidEngine.h"

#include "util/Clock.h"
#include "util/Currency.h"
#include "util/Fiber.h"
#include "web/Markers.h"
#include "util/Text.h"
#include "web/SiteHosts.h"
#include "web/VisibleText.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUrl>

namespace qv {

QString PreDisplayMessage() {
    return QStringLiteral("事前表示");
}

// Either sentence is enough. The raw HTML is searched, so a sentence split by a tag or a line
// break is not found.
bool ShowsAuctionEnded(const QString& html) {
    for (const char* marker : {"このオークションは終了しています", "このオークションは終了しました"}) {
        if (html.contains(QString::fromUtf8(marker))) return true;
    }
    return false;
}

// A password field is taken as the sign of a login form, with double, single or no quotes round
// the type. "[^>]*" keeps the match inside one tag, so a "type" in a later tag does not count.
bool ShowsLoginForm(const QString& html) {
    static const QRegularExpression password(
        QStringLiteral(R"(<input\b[^>]*\btype\s*=\s*["']?password\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return password.match(html).hasMatch();
}

// Uncertain, not failed: the bid has already been sent, and the page does not tell whether the
// site took it.
BidVerdict NotConfirmedVerdict() {
    return {kBidUncertain, 6, QStringLiteral("x Bid failure(not confirmed)"),
            QStringLiteral("入札が受け付けられたかどうか確認できませんでした。オークションのページで"
                           "確認して下さい。")};
}

BidVerdict OtherAuctionVerdict() {
    return {kBidOtherAuction, 6, QStringLiteral("x Bid failure(other auction)"),
            QStringLiteral("別のオークションのページが表示された為、入札を取りやめました。")};
}

QString AnswerText(const AnswerPage& page) {
    // Null means that no rendered text was supplied. A text that was read and is empty is used as
    // it is, without going back to the HTML.
    return page.text.isNull() ? VisibleTextOf(page.html) : page.text;
}

bool ShowsAnyPhrase(const QString& text, const QStringList& phrases) {
    for (const QString& p : phrases)
        if (!p.isEmpty() && text.contains(p)) return true;
    return false;
}

namespace {

// Japanese letters do not count, so an ID written directly against Japanese text still stands as a
// word.
bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() && c.unicode() < 0x80;
}

// True when `word` stands in `text` with no ASCII letter or digit right before or after it.
bool ContainsWord(const QString& text, const QString& word) {
    if (word.isEmpty()) return false;
    // A hit inside a longer word does not end the search: "x1" in "x12 x1" is refused at 0 and
    // accepted at 4.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const bool before = at > 0 && IsWordChar(text.at(at - 1));
        const qsizetype end = at + word.size();
        const bool after = end < text.size() && IsWordChar(text.at(end));
        if (!before && !after) return true;
    }
    return false;
}

// True when `path` holds `mark` as whole segments ("/jp/auction/x1" in "/jp/auction/x1/" but
// not in "/jp/auction/x12").
bool PathHolds(const QString& path, const QString& mark) {
    if (mark.isEmpty()) return false;
    // What comes before the mark is not tested, so a mark has to bring its own leading "/" to
    // begin at a segment.
    for (qsizetype at = path.indexOf(mark); at >= 0; at = path.indexOf(mark, at + 1)) {
        const qsizetype end = at + mark.size();
        if (end == path.size() || path.at(end) == QLatin1Char('/') ||
            path.at(end) == QLatin1Char('?') || path.at(end) == QLatin1Char('#') ||
            path.at(end) == QLatin1Char('"') || path.at(end) == QLatin1Char('\''))
            return true;
    }
    return false;
}

QString WithoutComments(const QString& html) {
    // A comment that is never closed runs to the end of the page. The dot has to match line breaks
    // too, or comments over several lines would stay in.
    static const QRegularExpression comment(QStringLiteral("<!--.*?(-->|$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return QString(html).remove(comment);
}

} // namespace

// One sign is enough: the key as a word in the text, the item path in the page's address, or a
// link to that path. A page that names other auctions besides this one passes too; PageIsOfAuction
// is the strict test.
bool PageNamesAuction(const QString& html, const QString& text, const QString& url,
                      const QString& key, const QString& itemPath) {
    if (key.isEmpty()) return false;
    if (ContainsWord(text, key)) return true;
    if (PathHolds(QUrl(url).path(), itemPath)) return true;
    // A link back to the item page.
    static const QRegularExpression href(QStringLiteral(R"(\bhref\s*=\s*("[^"]*"|'[^']*'|[^\s>]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (auto it = href.globalMatch(WithoutComments(html)); it.hasNext();) {
        QString target = it.next().captured(1);
        if (target.startsWith(QLatin1Char('"')) || target.startsWith(QLatin1Char('\'')))
            target = target.mid(1, target.size() - 2);
        // path() leaves out host and query, so "/jp/auction/x1" and a full address ending
        // "/jp/auction/x1?u=2" compare alike. Entities are decoded first, as the attribute is
        // still in its HTML spelling.
        if (PathHolds(QUrl(DecodeHtmlEntities(target)).path(), itemPath)) return true;
    }
    return false;
}

// Gives the values in page order with duplicates kept. A control that has the name but no value
// adds an empty string, which PageIsOfAuction then counts as a value differing from the key.
QStringList FormFieldValues(const QString& html, const QString& field) {
    static const QRegularExpression tag(QStringLiteral(R"(<(?:input|button|select)\b([^>]*)>)"),
                                        QRegularExpression::CaseInsensitiveOption);
    // The value part is optional, so a bare attribute such as "disabled" matches by itself and
    // does not take the next attribute's value.
    static const QRegularExpression attr(
        QStringLiteral(R"(([A-Za-z_:][-A-Za-z0-9_:.]*)(?:\s*=\s*("[^"]*"|'[^']*'|[^\s>]+))?)"));
    QStringList values;
    for (auto it = tag.globalMatch(WithoutComments(html)); it.hasNext();) {
        const QString attributes = it.next().captured(1);
        QString name;
        QString value;
        bool named = false;
        for (auto a = attr.globalMatch(attributes); a.hasNext();) {
            const auto m = a.next();
            QString v = m.captured(2);
            if (v.startsWith(QLatin1Char('"')) || v.startsWith(QLatin1Char('\'')))
                v = v.mid(1, v.size() - 2);
            const QString n = m.captured(1).toLower();
            if (n == QLatin1String("name")) {
                name = DecodeHtmlEntities(v);
                named = true;
            } else if (n == QLatin1String("value")) {
                value = DecodeHtmlEntities(v);
            }
        }
        // Compared after the whole tag is read, because "value" may stand before "name". The flag
        // keeps a control without a name from matching an empty field name.
        if (named && name == field) values << value;
    }
    return values;
}

// A contradiction outweighs any proof: with fields carrying "x1" and "x2" the page is refused for
// "x1", even when shownKey is "x1".
bool PageIsOfAuction(const QString& html, const QString& url, const QString& key,
                     const QString& field, const QString& shownKey, const QString& addressMark) {
    if (key.isEmpty()) return false;
    const QStringList carried = FormFieldValues(html, field);
    for (const QString& v : carried)
        if (v.trimmed() != key) return false;
    if (!shownKey.isEmpty() && shownKey != key) return false;
    // Every carried value equals the key by now, so having one is proof; otherwise the shown key
    // or the page's address has to give it.
    return !carried.isEmpty() || shownKey == key || PathHolds(QUrl(url).path(), addressMark);
}

// The order matters: first whether there is an answer to read at all, then what it shows. nullopt
// means that none of these general cases applies; it does not mean that the bid was accepted.
std::optional<BidVerdict> CheckSubmittedAnswer(const AnswerPage& page, const QString& loginHost) {
    // The engine's own error page (no connection, a broken or cut answer, a redirect loop),
    // or what was left of the answer: nothing says whether the site took the bid.
    if (page.loaded && page.failed) return NotConfirmedVerdict();
    // After a failed action or a timeout the HTML can still be that of the page before the bid, so
    // it must not be read for a result.
    if (!page.loaded || page.html.trimmed().isEmpty())
        return BidVerdict{kBidUncertain, 6, QStringLiteral("x Bid failure(no answer page)"),
                          QStringLiteral("入札後の結果ページを読み込めませんでした。入札が受け付けら"
                                         "れたかどうか確認できません。")};
    if (page.httpError >= 400)
        return BidVerdict{
            kBidUncertain, 6,
            QStringLiteral("x Bid failure(server error %1)").arg(page.httpError),
            QStringLiteral("入札後にサーバーエラー(%1)が返されました。入札が受け付けられたかど"
                           "うか確認できません。")
                .arg(page.httpError)};
    const QUrl url(page.url);
    // loginHost may carry a path, which is cut off at the first "/"; a port stays and is compared.
    // With an empty loginHost the password field is the one sign left.
    const bool onLoginHost =
        !loginHost.isEmpty() &&
        url.authority().compare(loginHost.section(QLatin1Char('/'), 0, 0), Qt::CaseInsensitive) == 0;
    if (onLoginHost || ShowsLoginForm(page.html))
        return BidVerdict{kBidUncertain, 7, QStringLiteral("x Bid failure(login page after bid)"),
                          QStringLiteral("入札後にログイン画面が表示されました。入札は受け付けら"
                                         "れていません。")};
    if (ShowsAuctionEnded(page.html))
        return BidVerdict{kBidFailed, kStateAuctionEnded,
                          QStringLiteral("x Bid failure(auction ended)"),
                          QStringLiteral("オークションが終了していた為、入札できませんでした。")};
    return std::nullopt;
}

QString ScanBetweenAny(int position, const QString& html, const QStringList& starts,
                       const QString& end) {
    for (const QString& start : starts) {
        // Each marker starts again from the given position, because ScanBetween changes p. Its
        // value after the call, not the text returned, tells whether the marker was found.
        int p = position;
        const QString value = ScanBetween(p, html, start, end);
        if (p > 0) return value; // found (the value itself may be empty)
    }
    return {};
}

QStringList BothSerialisations(const QString& unquotedMarker) {
    // "class=decBg01>" -> also "class=\"decBg01\">"; "decBg01>" -> also "decBg01\">".
    QStringList forms{unquotedMarker};
    QString quoted = unquotedMarker;
    if (quoted.endsWith(QLatin1Char('>'))) {
        quoted.chop(1);
        // The last "=" belongs to the attribute next to the ">", so "td width=5 class=a>" becomes
        // "td width=5 class=\"a\">". A marker that does not end in ">" has one form only.
        const int eq = quoted.lastIndexOf(QLatin1Char('='));
        if (eq >= 0)
            quoted = quoted.left(eq + 1) + QLatin1Char('"') + quoted.mid(eq + 1) + QLatin1Char('"');
        else
            quoted += QLatin1Char('"');
        forms << quoted + QLatin1Char('>');
    }
    return forms;
}

// The whole text has to be a number, plain or grouped in threes: "1,200" gives 1200, while "1,20",
// "-5", "1200円" and "" give nullopt.
std::optional<qint64> PriceFromText(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char('\t'));
    t = t.trimmed();
    static const QRegularExpression number(QStringLiteral(R"(^\d{1,3}(,\d{3})*$|^\d+$)"));
    if (!number.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 v = t.remove(QLatin1Char(',')).toLongLong(&ok);
    // The pattern sets no limit on the digits, so a number too large for qint64 is caught here.
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

bool SameAddress(const QString& a, const QString& b) {
    if (a == b) return true;
    if (a.isEmpty() || b.isEmpty()) return false;
    const auto norm = [](const QString& s) {
        QUrl u = QUrl::fromUserInput(s);
        if (u.path().isEmpty()) u.setPath(QStringLiteral("/"));
        if ((u.scheme() == QLatin1String("http") && u.port() == 80) ||
            (u.scheme() == QLatin1String("https") && u.port() == 443))
            u.setPort(-1);
        return u.adjusted(QUrl::NormalizePathSegments);
    };
    return norm(a) == norm(b);
}

// ---------------------------------------------------------------------------------------------

QDateTime BidEngine::EngineNow() const {
    // Preparing and taking a page both read this clock, so the age in TakePrepared is measured on
    // one time base.
    return m_env.clock ? m_env.clock->Now() : QDateTime::currentDateTime();
}

void BidEngine::NoteSubmission() {
    NoteSubmissionAt(EngineNow());
}

// The label of the running fiber tells which bid is asking. Outside a labelled fiber there is no
// such bid, and the answer is false.
bool BidEngine::Preparing() const {
    const QString label = CurrentBidLabel();
    return !label.isEmpty() && m_preparingLabels.contains(label);
}

// Records everything the final form depends on, for TakePrepared to compare. A second call for the
// same task replaces the first record.
void BidEngine::NotePrepared(const ScriptedBrowser& b, const BidTask& task, const QString& loginId) {
    PreparedPage p;
    p.page = &b;
    p.mark = b.NavigationMark();
    p.url = b.CurrentUrl();
    p.priceYen = CurrencyToYenRounded(task.BidPrice);
    p.quantity = task.Quantity;
    p.allQuantity = task.AllQuantity;
    p.loginId = loginId;
    p.at = EngineNow();
    m_prepared.insert(BidTaskKey(task.AuctionKey), p);
}

bool BidEngine::TakePrepared(const ScriptedBrowser& b, const BidTask& task, const QString& loginId) {
    const auto it = m_prepared.constFind(BidTaskKey(task.AuctionKey));
    if (it == m_prepared.constEnd()) return false;
    // Copied because erasing ends the iterator, and erased before the checks so that a record is
    // used at most once, even when it is refused.
    const PreparedPage p = *it;
    m_prepared.erase(it);
    const qint64 age = p.at.secsTo(EngineNow());
    // An equal navigation mark means the browser has not moved on since. A negative age, from a
    // clock set back in between, is refused like one that is too old.
    const bool same = p.page == &b && p.mark == b.NavigationMark() && !b.IsBusy() &&
                      SameAddress(p.url, b.CurrentUrl()) &&
                      p.priceYen == CurrencyToYenRounded(task.BidPrice) &&
                      p.quantity == task.Quantity && p.allQuantity == task.AllQuantity &&
                      p.loginId == loginId && age >= 0 && age <= kPreparedMaxAgeS;
    Log(same ? QStringLiteral("o Prepared final form")
             : QStringLiteral("x Prepared page no longer stands (every step again)"));
    return same;
}

QString BidEngine::CurrentBidLabel() {
    const Fiber* bid = Fiber::Current();
    return bid ? bid->Label() : QString();
}

// The site is part of the key, so equal auction keys on two sites stay apart.
QString BidEngine::BidTaskKey(const QString& auctionKey) const {
    return SiteId() + QLatin1Char('\t') + auctionKey;
}

void BidEngine::ReleaseBidPage(const QString& auctionKey) {
    // The prepared record holds the address of a browser, so it is dropped before that browser's
    // page is given up.
    m_prepared.remove(BidTaskKey(auctionKey));
    if (m_env.releaseBidPage) m_env.releaseBidPage(BidTaskKey(auctionKey));
}

// An empty key stands for the default session. The default account's own login maps to it as well,
// unless that account has its own session, so naming that login explicitly does not open a second
// one.
QString BidEngine::AccountKeyOf(const QString& loginId) const {
    if (loginId.isEmpty()) return QString();
    if (!DefaultAccountInItsOwnSession() && m_env.lookUpAccount &&
        m_env.lookUpAccount(SiteId(), QString()).LoginId == loginId)
        return QString();
    return SiteId() + QLatin1Char('\t') + loginId;
}

void BidEngine::Log(const QString& line) const {
    if (m_env.debugLog) m_env.debugLog(line);
}

// The pointer leads into the task list itself, so do not keep it across changes to the list.
const BidTask* BidEngine::Task(int taskIndex) const {
    if (!m_env.tasks || taskIndex < 0 || taskIndex >= m_env.tasks->Count()) return nullptr;
    return &m_env.tasks->at(taskIndex);
}

LoginAccount BidEngine::AccountFor(const BidTask& task) const {
    return m_env.lookUpAccount ? m_env.lookUpAccount(SiteId(), task.Account) : LoginAccount{};
}

void BidEngine::FillFromDefaultAccount(LoginMode mode, QString& id, QString& password) const {
    // A test leaves blanks as they are, since filling them would test other data than was entered.
    // With both values present there is nothing to look up.
    if (mode == LoginMode::Test || !(id.isEmpty() || password.isEmpty()) || !m_env.lookUpAccount)
        return;
    const LoginAccount def = m_env.lookUpAccount(SiteId(), QString());
    if (id.isEmpty()) id = def.LoginId;
    if (password.isEmpty()) password = def.Password;
}

bool BidEngine::CommandLineMode() const {
    return Options().commandLineBidMode;
}

// A test runs in the main browser, except in command-line mode or when there is none. The result
// may be null, which BidSessionOf checks.
ScriptedBrowser* BidEngine::BidBrowser(bool test) const {
    if (test && !CommandLineMode() && m_env.browsers.main) {
        Log(QStringLiteral("o Change Test Mode"));
        return m_env.browsers.main;
    }
    return m_env.browsers.bidding;
}

ScriptedBrowser& BidEngine::BidSessionOf(const LoginAccount& account, bool test) const {
    ScriptedBrowser* browser = BidBrowser(test);
    // The account's own browser is looked up for the bidding browser alone; a test in the main
    // browser stays there.
    if (browser == m_env.browsers.bidding) browser = BiddingBrowserFor(account.LoginId);
    // Throws an int, so a handler for std::exception does not catch it.
    if (!browser) throw 0;
    return *browser;
}

// Tries the page of the running bid, then the account's own browser, then the shared bidding
// browser; a null at one step leads to the next.
ScriptedBrowser* BidEngine::BiddingBrowserFor(const QString& loginId) const {
    const QString account = AccountKeyOf(loginId);
    // A bid running at once with others drives a page of its own.
    if (const QString label = CurrentBidLabel(); !label.isEmpty() && m_env.bidPage)
        if (ScriptedBrowser* page = m_env.bidPage(account, BidTaskKey(label))) return page;
    if (account.isEmpty() || !m_env.accountBrowser) return m_env.browsers.bidding;
    ScriptedBrowser* own = m_env.accountBrowser(account);
    return own ? own : m_env.browsers.bidding;
}

LoginTurn::LoginTurn(BidEngine& engine, const QString& loginId) : m_engine(engine), m_key(loginId) {
    // Only a bid on a fiber can wait for another: on the thread's own stack nothing else runs.
    while (Fiber::Current() && m_engine.m_loginsInProgress.contains(m_key)) {
        // The test is a loop because the end of a login wakes all waiters at once. The first to
        // run takes the turn, and the others find the key in use and wait again.
        m_waited = true;
        EventWait wait;
        QList<EventWait*>& waits = m_engine.m_loginWaits[m_key];
        waits.append(&wait);
        // The list holds the address of an object on this fiber's stack, so the entry has to go on
        // every way out, an exception from exec() included.
        struct Unlist {
            BidEngine& e;
            const QString& key;
            EventWait* w;
            // Looks the list up again instead of using the reference from before the wait, which
            // other fibers may have made invalid by adding keys.
            ~Unlist() { e.m_loginWaits[key].removeAll(w); }
        } unlist{m_engine, m_key, &wait};
        wait.exec();
    }
    m_engine.m_loginsInProgress.insert(m_key);
}

LoginTurn::~LoginTurn() {
    // The key goes first, so that a woken bid finds the turn free. value() returns a copy of the
    // list, which stays whole while waiters take themselves off the original.
    m_engine.m_loginsInProgress.remove(m_key);
    for (EventWait* w : m_engine.m_loginWaits.value(m_key)) w->quit();
}

// The answer depends on the fiber that asks: inside a labelled bid it can be that bid's own page.
ScriptedBrowser* BidEngine::SessionForTask(int taskIndex) const {
    const BidTask* task = Task(taskIndex);
    return task ? BiddingBrowserFor(AccountFor(*task).LoginId) : nullptr;
}

bool BidEngine::LoginForTask(int taskIndex, QString* reason) {
    const BidTask* task = Task(taskIndex);
    // reason is left untouched in this case, so a caller must not rely on finding a text there.
    if (!task) return false;
    const LoginAccount account = AccountFor(*task);
    return Login(LoginMode::Normal, account.LoginId, account.Password, reason);
}

bool BidEngine::PollUntil(ScriptedBrowser& b, int timeoutMs,
                          const std::function<bool()>& ready) const {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Asked before the time is checked, so the condition is tested at least once even with a
        // timeout of 0, and again after the last wait.
        if (ready()) return true;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        // The poll period of the sites' pages; a finished load wakes it early.
        b.WaitForActivity(int(std::min<qint64>(100, left)));
    }
}

AnswerPage BidEngine::ActAndWait(ScriptedBrowser& b, const std::function<bool()>& act,
                                 int timeoutMs, AnswerRead read) const {
    AnswerPage page;
    // Taken before the action: a page that arrives while act() still runs would otherwise count as
    // the old one, and the wait would run into its timeout.
    const quint64 mark = b.NavigationMark();
    if (!act()) {
        // The action did not take place, so this is the page already shown, returned with loaded
        // still false.
        page.html = b.WaitForPage(0);
        page.url = b.CurrentUrl();
        return page;
    }
    page.loaded = b.WaitForNewPage(mark, timeoutMs);
    // Asked only after a load, because without one the browser's values would be those of an
    // earlier page.
    page.httpError = page.loaded ? b.LastHttpError() : 0;
    page.failed = page.loaded && b.LastLoadFailed();
    // The HTML and the rendered text together; a browser that cannot give the text leaves it
    // to be read from the HTML.
    const PageRead r = b.ReadPage(page.loaded && read == AnswerRead::HtmlAndText);
    page.html = r.html;
    page.url = b.CurrentUrl();
    page.text = r.text;
    return page;
}

} // namespace qv
