#include "sites/RakutenBid.h"

#include "sites/HighBidder.h"
#include "util/Currency.h"
#include "web/SiteHosts.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// Upper bound for the box numbers accepted from a page; higher ones are ignored.
constexpr int kNewsletterBoxes = 144; // "news_check_0" to "news_check_143"

} // namespace

std::optional<BidVerdict> ClassifyRakutenRefusal(const QString& html) {
    static const std::vector<PhraseRow> rows = {
        {{u"ユーザID・パスワードに誤りがある"_s},
         {kBidFailed, 7, QStringLiteral("x Login failure"),
          u"ユーザIDか、パスワードに誤りがあります。環境設定の 楽天オークション ログイン設定を見直"
            u"して下さい。"_s}},
        // Already won: a definite failure; the task is recorded as failed (the message says why).
        {{u"すでにこのオークションで落札しています。"_s},
         {kBidFailed, 6, QStringLiteral("x Overlap successful bid"),
          u"このオークションは落札済みです。同一オークションで、複数回の落札はできません。"_s}},
        {{u"以下の項目を会員情報に追加登録することが必要です。"_s,
          u"このサービスを利用するためには"_s},
         {kBidFailed, 6, QStringLiteral("x Bid failure(no permission)"),
          u"このアカウントで楽天オークションを利用するために必要な情報が登録されていません。"_s}},
        {{u"ケータイ認証"_s},
         {kBidFailed, 6, QStringLiteral("x Bid failure(need keitai certification)"),
          u"このアカウントで楽天オークションを利用するためには、ケータイ認証が必要です。"_s}},
        {{u"入力エラーがあります"_s, u"円以上となります"_s, u"入札可能な金額は"_s},
         {kBidFailed, 8, QStringLiteral("x Bid failure(bid price <= now price)"),
          u"現在の価格が入札額を上回ってしまった為、入札に失敗しました。"_s}},
        {{u"入力エラーがあります"_s},
         {kBidUncertain, 6, QStringLiteral("x Bid failure(input error)"),
          u"何らかの入力エラーにより、入札に失敗しました。"_s}},
    };
    return FirstRowShown(html, rows);
}

BidVerdict ClassifyRakutenAnswer(const QString& html) {
    // The refusal first: a page that says another bid is higher is no accepted bid, whatever
    // else it holds.
    if (html.contains(u"お客様よりも高値で入札しているため"_s))
        return {kBidFailed, 9, QStringLiteral("x Bid failure(more autobid)"),
                u"自動入札で貴方の入札価格を上回る入札が行われた為、入札に失敗しました。"_s};
    if (html.contains(u"落札できました"_s) || html.contains(u"入札を受付けました"_s))
        return {kBidPlaced, 0, QStringLiteral("//----  o Bid success"), {}};
    return {kBidUncertain, 6, QStringLiteral("x Bid failure(miscellaneous)"),
            u"入札に失敗しました。タイムアウト等の原因が考えられます。"_s};
}

BidVerdict JudgeRakutenAnswer(const AnswerPage& page, const QString& key, const QString& itemPath,
                              const QString& idHost) {
    if (const auto v = CheckSubmittedAnswer(page, idHost)) return *v;
    // The refusal first, as the site words it; then only what the page shows counts.
    const BidVerdict table = ClassifyRakutenAnswer(page.html);
    if (table.result == kBidFailed) return table;
    const QString text = AnswerText(page);
    if (ShowsAnyPhrase(text, {u"落札できました"_s, u"入札を受付けました"_s}) &&
        PageNamesAuction(page.html, text, page.url, key, itemPath))
        return {kBidPlaced, 0, QStringLiteral("//----  o Bid success"), {}};
    return NotConfirmedVerdict();
}

QString ItemPathOf(const QString& itemUrl) {
    QString path = QUrl(itemUrl).path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

bool IsRakutenPageOfItem(const QString& html, const QString& url, const QString& key,
                         const QString& itemPath) {
    return PageIsOfAuction(html, url, key, QStringLiteral("key"), QString(), itemPath);
}

// Finds the boxes by pattern, with the name in double quotes, single quotes or none.
// name="news_check_12" gives 12, while news_check_200 is dropped as out of range. Repeated names
// count once.
QList<int> RakutenNewsletterBoxes(const QString& html) {
    // Read from the page's HTML in one pass instead of 144 element look-ups.
    static const QRegularExpression box(QStringLiteral(R"(name\s*=\s*["']?news_check_(\d+)["'\s>])"));
    QList<int> numbers;
    for (auto it = box.globalMatch(html); it.hasNext();) {
        // ok turns false when the digits overflow an int, so such a number is skipped instead of
        // being read as 0.
        bool ok = false;
        const int n = it.next().captured(1).toInt(&ok);
        if (ok && n >= 0 && n < kNewsletterBoxes && !numbers.contains(n)) numbers << n;
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// ---------------------------------------------------------------------------------------------

RakutenEngine::RakutenEngine(EngineDeps env)
    : BrowserBidEngine(std::move(env),
                       EngineTexts{QString(kRakuten), QStringLiteral("BID START TO RAKUTEN("),
                                   QStringLiteral("//----  x Bid failure(trap)"),
                                   QStringLiteral("RAKUTEN LOGIN"),
                                   {{{u"ユーザID、パスワードの入力に誤りが"_s},
                                     {kBidFailed, 6, QStringLiteral("x wrong user id or password"),
                                      u"ユーザID(メールアドレス)や、パスワードが間違っている可能性が"
                                        u"あるので見直してみてください。"_s}}},
                                   QString(), &EngineOptions::rakutenTimeout}) {}

bool RakutenEngine::IsPageOfTask(const QString& html, const QString& url,
                                 const BidTask& task) const {
    return IsRakutenPageOfItem(html, url, task.AuctionKey, ItemPathOf(task.Url[0]));
}

bool RakutenEngine::LoggedInOn(const QString&, const QString&, bool afterLogin) const {
    return afterLogin;
}

void RakutenEngine::FillLoginForm(ScriptedBrowser& b, const QString& id, const QString& password) {
    if (const ElementRef u = b.FindByName(QStringLiteral("u"), 0)) {
        Log(QStringLiteral("o Set Rakuten ID"));
        b.SetValue(u, id);
    }
    if (const ElementRef p = b.FindByName(QStringLiteral("p"), 0)) {
        Log(QStringLiteral("o Set Password"));
        b.SetValue(p, password);
    }
}

// The ID host's logout address travels as the R2 parameter of the redirect address. It is
// percent-encoded so that its own "?" and "=" ("%3F" and "%3D") are not read as part of the outer
// query.
QString RakutenEngine::LogoutAddress() const {
    const QString idLogout = m_env.hosts->Url(QString::fromLatin1(role::kRakutenIdHost),
                                              QStringLiteral("/rms/nid/vc?__event=logout"));
    return m_env.hosts->Url(QString::fromLatin1(role::kRakutenRedirectHost),
                            QStringLiteral("/cow/?R2=") +
                                QString::fromLatin1(QUrl::toPercentEncoding(idLogout)));
}

QString RakutenEngine::LoginAddress() const {
    return m_env.hosts->Url(QString::fromLatin1(role::kRakutenMainHost),
                            QStringLiteral("/myrakuten/login.html"));
}

bool RakutenEngine::OnIdHost(const QString& address) const {
    const QString domain = m_env.hosts->Value(QString::fromLatin1(role::kRakutenIdDomain));
    // The empty check matters: every string contains the empty string, so without a configured
    // domain any page would be treated as the login page. The domain is searched for in the whole
    // address, not just its host part.
    return !domain.isEmpty() && address.contains(domain, Qt::CaseInsensitive);
}

int RakutenEngine::BidSteps(const BidTask& task, QString& message, int& stateCode, bool test) {
    const LoginAccount account = AccountFor(task);
    ScriptedBrowser& b = BidSessionOf(account, test);
    const int timeout = Timeout();
    const auto fail = [&](const BidVerdict& v) { return Report(v, message, stateCode); };
    const QString itemPath = ItemPathOf(task.Url[0]);
    const QString idHost = m_env.hosts->Host(QString::fromLatin1(role::kRakutenIdHost));
    const auto submit = [&](ElementRef button) {
        return SubmitFinal(
            b, [&] { return b.ClickElement(button); },
            [&](const AnswerPage& answer) {
                return JudgeRakutenAnswer(answer, task.AuctionKey, itemPath, idHost);
            },
            message, stateCode);
    };

    // Prepared ahead: the confirmation page of this item waits with its final button.
    if (const ElementRef button =
            PreparedFinal(b, task, account.LoginId, test, message,
                          [&] { return b.FindByName(QStringLiteral("submit"), 0); })) {
        Log(QStringLiteral("o Push bid button"));
        return submit(button);
    }

    // From a logged-out browser, the item through its affiliate address. In the account's own
    // session no other account can be logged in: the logout would only undo its login ahead
    // (and that of its other bids running at once).
    const bool ownSession = OwnSession(&b, account.LoginId);
    if (!ownSession) {
        b.NavigatePlain(LogoutAddress());
        b.WaitForPage(timeout);
        Log(QStringLiteral("o Logout"));
    }
    // A logout that never came back may have left another account logged in, and the site
    // would take the bid from that account without asking for the ID login: no bid then (a
    // pre-display bids nothing and goes on).
    if (!ownSession && b.IsBusy() && message != PreDisplayMessage()) {
        b.StopLoading();
        return fail({kBidUncertain, 6, QStringLiteral("x Logout failure(timeout)"),
                     u"ログアウトページの読み込みがタイムアウトした為、入札を取りやめました(別のア"
                       u"カウントでログインしたまま入札する恐れがあります)。"_s});
    }
    if (!SameAddress(b.CurrentUrl(), task.Url[0])) {
        const QString affiliate = task.Url[1].isEmpty() ? task.Url[0] : task.Url[1];
        b.NavigateFresh(affiliate);
    }
    if (message == PreDisplayMessage()) {
        Log(QStringLiteral("o PreProcess"));
        return kBidFailed;
    }

    // The bid form (or a buy-it-now-only page).
    const QString nyusatsu = QStringLiteral("*btn_nyusatsu.gif");
    const QString sokuraku = QStringLiteral("*btn_sokuraku.gif");
    // Each poll asks the page once for the price and units fields and the buy-it-now button.
    const std::vector<PageStep> formFinders{PageStep::ById(QStringLiteral("bid_price")),
                                            PageStep::ById(QStringLiteral("bid_units")),
                                            PageStep::ImageBySrc(sokuraku)};
    const bool formReady = PollUntil(b, timeout, [&] {
        const std::vector<PageStepResult> r = b.RunSteps(formFinders);
        return r.size() == formFinders.size() &&
               ((r[0].element && r[1].element) || bool(r[2].element));
    });
    QString html = b.WaitForPage(timeout);
    if (ShowsAuctionEnded(html))
        return fail({kBidFailed, kStateAuctionEnded, QStringLiteral("x Auction already ended"),
                     u"オークションが終了していた為、入札できませんでした。"_s});
    // The right item, before anything is filled in (and again before the button is pressed).
    if (formReady && !IsRakutenPageOfItem(html, b.CurrentUrl(), task.AuctionKey, itemPath))
        return fail(OtherAuctionVerdict());
    const qint64 bidYen = CurrencyToYenRounded(task.BidPrice);
    // The two fields found in one ask of the page and filled in another.
    const std::vector<PageStepResult> fields = b.RunSteps(
        {PageStep::ById(QStringLiteral("bid_price")), PageStep::ById(QStringLiteral("bid_units"))});
    std::vector<PageStep> fill;
    if (const ElementRef price = fields.size() == 2 ? fields[0].element : ElementRef{}) {
        Log(QStringLiteral("o Set bid price"));
        fill.push_back(PageStep::SetValue(price, QString::number(bidYen)));
    }
    if (const ElementRef units = fields.size() == 2 ? fields[1].element : ElementRef{}) {
        Log(QStringLiteral("o Set quantity = ") + QString::number(task.Quantity));
        fill.push_back(PageStep::SetValue(units, QString::number(task.Quantity)));
    }
    if (!fill.empty()) b.RunSteps(fill);

    // The bid button (a bid form's before buy-it-now), both asked for in one poll.
    ElementRef button;
    const std::vector<PageStep> buttonFinders{PageStep::ImageBySrc(nyusatsu),
                                              PageStep::ImageBySrc(sokuraku)};
    PollUntil(b, timeout, [&] {
        const std::vector<PageStepResult> r = b.RunSteps(buttonFinders);
        button = r.size() != buttonFinders.size() ? ElementRef{}
                 : r[0].element                   ? r[0].element
                                                  : r[1].element;
        return bool(button);
    });
    if (!button)
        return fail({kBidFailed, 6, QStringLiteral("x not found bid button"),
                     u"入札ボタンがありません。オークションが終了している可能性があります。"_s});
    if (!IsRakutenPageOfItem(b.WaitForPage(0), b.CurrentUrl(), task.AuctionKey, itemPath))
        return fail(OtherAuctionVerdict());
    Log(QStringLiteral("o Push bid button"));
    AnswerPage next =
        ActAndWait(b, [&] { return b.ClickElement(button); }, timeout, AnswerRead::Html);

    // The Rakuten ID login, when the site asks for it.
    if (OnIdHost(b.CurrentUrl())) {
        // The two fields found in one ask of the page and filled in another.
        const std::vector<PageStepResult> idFields = b.RunSteps(
            {PageStep::ByName(QStringLiteral("u"), 0), PageStep::ByName(QStringLiteral("p"), 0)});
        std::vector<PageStep> idFill;
        if (const ElementRef u = idFields.size() == 2 ? idFields[0].element : ElementRef{}) {
            Log(QStringLiteral("o Set user id"));
            idFill.push_back(PageStep::SetValue(u, account.LoginId));
        }
        if (const ElementRef p = idFields.size() == 2 ? idFields[1].element : ElementRef{}) {
            Log(QStringLiteral("o Set password"));
            idFill.push_back(PageStep::SetValue(p, account.Password));
        }
        if (!idFill.empty()) b.RunSteps(idFill);
        b.WaitUntilLoaded(timeout);
        const ElementRef submit = b.FindByName(QStringLiteral("submit"), 0);
        if (!submit)
            return fail({kBidFailed, 6, QStringLiteral("x Login failure"),
                         u"ログインボタンがありません。"_s});
        next = ActAndWait(b, [&] { return b.ClickElement(submit); }, timeout, AnswerRead::Html);
    }

    // The page the press brought, as read when its load had ended (read again otherwise).
    html = next.loaded && !b.IsBusy() && !next.html.isEmpty() ? next.html : b.WaitForPage(timeout);
    if (const auto v = ClassifyRakutenRefusal(html)) return fail(*v);
    if (ShowsAuctionEnded(html))
        return fail({kBidFailed, kStateAuctionEnded, QStringLiteral("x Auction already ended"),
                     u"オークションが終了していた為、入札できませんでした。"_s});

    // The confirmation page (of the task's item): no newsletters, then the final button.
    if (!IsRakutenPageOfItem(html, b.CurrentUrl(), task.AuctionKey, itemPath))
        return fail(OtherAuctionVerdict());
    // The boxes found in one ask of the page and cleared in another.
    const QList<int> boxNumbers = RakutenNewsletterBoxes(html);
    std::vector<PageStep> boxFinders;
    for (const int n : boxNumbers)
        boxFinders.push_back(PageStep::ByName(QStringLiteral("news_check_%1").arg(n), 0));
    const std::vector<PageStepResult> boxes =
        boxFinders.empty() ? std::vector<PageStepResult>{} : b.RunSteps(boxFinders);
    std::vector<PageStep> clear;
    QStringList cleared;
    for (size_t i = 0; i < boxes.size() && i < size_t(boxNumbers.size()); ++i) {
        if (!boxes[i].element) continue;
        clear.push_back(PageStep::SetChecked(boxes[i].element, false));
        cleared << QStringLiteral("o Cancellation rakuten news v%1").arg(boxNumbers.at(qsizetype(i)));
    }
    if (!clear.empty()) b.RunSteps(clear);
    for (const QString& line : cleared) Log(line);
    b.WaitUntilLoaded(timeout);
    if (test) {
        html = b.WaitForPage(timeout);
        Log(QStringLiteral("//----  o Bid success"));
        return kBidPlaced;
    }
    const ElementRef finalButton = b.FindByName(QStringLiteral("submit"), 0);
    if (!finalButton)
        return fail({kBidUncertain, 6, QStringLiteral("x No Bid button"),
                     u"入札ボタンが表示されませんでした。"_s});
    // Prepared ahead: the page waits here for the moment.
    if (Preparing()) {
        NotePrepared(b, task, account.LoginId);
        return kBidFailed;
    }
    Log(QStringLiteral("o Push bid button"));
    return submit(finalButton);
}

// ---------------------------------------------------------------------------------------------
// The session each account bids in, and its login ahead.

bool RakutenEngine::OwnSession(const ScriptedBrowser* b, const QString& loginId) const {
    return b && b != m_env.browsers.bidding && b != m_env.browsers.main && b != m_env.browsers.test &&
           !AccountKeyOf(loginId).isEmpty();
}

bool RakutenEngine::LoginAhead(int taskIndex) {
    const BidTask* task = Task(taskIndex);
    if (!task || !m_env.hosts) return false;
    const LoginAccount account = AccountFor(*task);
    ScriptedBrowser* b = BiddingBrowserFor(account.LoginId);
    // Only a session of the account's own keeps the login until the bid; the shared bidding
    // browser is logged out by the bid itself.
    if (!OwnSession(b, account.LoginId)) return false;
    Log(QStringLiteral("//========\tLOGIN AHEAD(") + task->AuctionKey + QLatin1Char(')'));
    const QString affiliate = task->Url[1].isEmpty() ? task->Url[0] : task->Url[1];
    try {
        QString reason;
        if (!RakutenLogin(LoginMode::Normal, account.LoginId, account.Password, &reason)) {
            Log(QStringLiteral("x Login ahead failure (the bid logs in at its moment) ") + reason);
            b->NavigateFresh(affiliate);
            return false;
        }
        // The item page is pre-displayed again, now with the account logged in.
        b->NavigateFresh(affiliate);
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace qv
