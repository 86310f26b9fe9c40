/*
 * Carries one Yahoo! auction bid through the scripted browser and turns what the pages say into a
 * BidVerdict. The free functions at the top read page text only and touch no browser, while
 * YahooEngine adds the site's addresses, texts and form steps to BrowserBidEngine. BidSteps is the
 * main path: item page, login, bid form, confirmation page, final form, then JudgeYahooAnswer on
 * the answer. LoginAhead and the prepared confirmation page do parts of that path early, so
 * BidSteps first looks at what the browser already shows. The readings hang on Japanese phrases
 * and on markup of the pages, so a change of wording there changes the verdicts.
 */
#include "sites/YahooBid.h"

#include "sites/HighBidder.h"
#include "util/Currency.h"
#include "util/PriceRules.h"
#include "web/Markers.h"
#include "web/SiteHosts.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// These two count only together: an answer is a refusal when both are on the page, and the reason
// phrases are looked at only then.
const char kFailedPhrase1[] = "入札できませんでした";
const char kFailedPhrase2[] = "有効な入札金額を入力してください";
const char kHigherPhrase[] = "現在の入札額よりも高い値を設定してください";

} // namespace

// ---------------------------------------------------------------------------------------------
// Page readings.

QString YahooLoggedInName(const QString& html) {
    // Callers take an empty result as nobody being logged in.
    int p = 1;
    return ScanBetween(p, html, u"ようこそ、<strong>"_s, QStringLiteral("</strong>"));
}

// Judges by the absence of the login link, so a text without any content also gives true.
// LoggedInOn compares the shown name instead, which tells which account it is.
bool IsYahooLoggedIn(const QString& html) {
    return !html.contains(u">ログイン<"_s);
}

// The first row whose marker is on the page decides. No value means only that none of the known
// refusals was found; BidSteps still has to see the bid form appear before it takes the account as
// able to bid.
std::optional<BidVerdict> YahooAccountCheck(const QString& html) {
    struct Row {
        // UTF-8 bytes, hence the fromUtf8 at each use.
        const char* marker;
        const char* log;
        const char* message;
    };
    static const Row rows[] = {
        {"スタークラブのランク獲得者", "x Account don't have starclub rank.",
         "このYahoo!JAPAN IDはスタークラブのランクを獲得していない為、このスタークラブ限定セール"
         "のオークションへは参加できません。"},
        {"この商品の入札には、会員登録（有料）が必要です", "x A paid sign-in is necessary.",
         "このYahoo!JAPAN IDは有料の会員登録を行っていない為、この特定カテゴリのオークションへは"
         "参加できません。"},
        {"入札の前に利用登録を行ってください", "x This account do not register.",
         "このYahoo!JAPAN IDはオークションの利用登録を行っていない為、オークションに参加できませ"
         "ん。予め利用登録を済ませておいて下さい。"},
    };
    for (const Row& r : rows) {
        if (html.contains(QString::fromUtf8(r.marker)))
            return BidVerdict{kBidFailed, 6, QString::fromUtf8(r.log), QString::fromUtf8(r.message)};
    }
    return std::nullopt;
}

// Lowest accepted bid in yen, taken from the text between one of three starts and the closing
// phrase. For "1,200" in front of that phrase, "1,200" is what goes to PriceFromText. No value
// makes BidSteps skip its price pre-check and leave the decision to the site.
std::optional<qint64> YahooLowestBid(const QString& html) {
    const QString end = u"円以上の金額で入札できます"_s;
    // The old serialisation, the quoted one, and the newer validator element.
    const QStringList starts{QStringLiteral("<P class=decEmMsg02>"),
                             QStringLiteral("<p class=\"decEmMsg02\">"),
                             QStringLiteral("js-validator-error-priceLimit\">")};
    for (const QString& start : starts) {
        // The first start that yields text settles it; later starts are not tried even when that
        // text is no price.
        const QString value = ScanBetweenAny(1, html, {start}, end);
        if (!value.isEmpty()) return PriceFromText(value);
    }
    return std::nullopt;
}

// Current price in yen on a refused bid's answer. 0 stands for not found, which is why
// ClassifyYahooAnswer tests current > 0 before it relies on the sum.
qint64 YahooAnswerCurrentPrice(const QString& html) {
    const int at = int(html.indexOf(u"現在の価格"_s));
    if (at < 0) return 0;
    // The search starts at the price label, so a decBg01 element earlier in the page is not taken
    // for the price.
    const QString value =
        ScanBetweenAny(at + 1, html, BothSerialisations(QStringLiteral("decBg01>")), u"円"_s);
    return PriceFromText(value).value_or(0);
}

// Judges by refusal phrases alone: a page without both failure phrases comes out as kBidPlaced,
// whatever else it holds. For a bid really sent, JudgeYahooAnswer therefore asks for positive
// proof on top.
BidVerdict ClassifyYahooAnswer(const QString& html, qint64 bidPriceYen) {
    const bool failed = html.contains(QString::fromUtf8(kFailedPhrase1)) && html.contains(QString::fromUtf8(kFailedPhrase2));
    if (!failed) return BidVerdict{kBidPlaced, 0, QStringLiteral("//----  o Bid success"), {}};
    if (html.contains(QString::fromUtf8(kHigherPhrase))) {
        const qint64 current = YahooAnswerCurrentPrice(html);
        // Smallest bid the site would take now. Supposing a step of 100 at a current price of
        // 1,000, next is 1,100: a bid of 1,050 gets the minimum-unit text, a bid of 1,100 the
        // general one. Both carry state 8, so only the wording differs.
        const qint64 next =
            current + CurrencyToYenRounded(BidIncrement(YenToCurrency(current)));
        if (current > 0 && next > bidPriceYen)
            return {kBidFailed, 8, QStringLiteral("x Bid failure(Do not reach minimum bid unit)"),
                    u"現在の価格が入札額を上回ってしまった為、入札に失敗しました(厳密には最低入札"
                      u"単位を満たしていません)。"_s};
        return {kBidFailed, 8, QStringLiteral("x Bid failure(bid price <= now price)"),
                u"現在の価格が入札額を上回ってしまった為、入札に失敗しました。"_s};
    }
    // This reason and the next share state 9; the log line and message tell them apart.
    if (html.contains(u"自動入札であなたの入札価格を上回る入札が行われました"_s))
        return {kBidFailed, 9, QStringLiteral("x Bid failure(more autobid)"),
                u"自動入札で貴方の入札価格を上回る入札が行われた為、入札に失敗しました。"_s};
    if (html.contains(u"出品者が設定した最低落札価格よりも低い金額です"_s))
        return {kBidFailed, 9, QStringLiteral("x Bid failure(under minimum successful bid price)"),
                u"貴方の入札価格が最低落札価格以下だったため、入札に失敗しました。"_s};
    // Refused, but for no known reason: reported as uncertain instead of failed.
    return {kBidUncertain, 6, QStringLiteral("x Bid failure(timeout)"),
            u"入札に失敗しました。恐らくタイムアウトです。"_s};
}

// Strictest reading of a submitted bid, in three stages. A verdict of CheckSubmittedAnswer comes
// first, then any refusal from the phrase table. What the table calls placed stands only with an
// acceptance phrase and a sign of this auction on the page; everything else becomes
// NotConfirmedVerdict.
BidVerdict JudgeYahooAnswer(const AnswerPage& page, qint64 bidPriceYen, const QString& auctionId,
                            const QString& loginHost) {
    if (const auto v = CheckSubmittedAnswer(page, loginHost)) return *v;
    const BidVerdict table = ClassifyYahooAnswer(page.html, bidPriceYen);
    if (table.result != kBidPlaced) return table;
    const QString text = AnswerText(page);
    // Both conditions are needed: an acceptance phrase alone could belong to another auction's
    // page, and the auction's name alone also appears on pages where nothing was accepted.
    if (ShowsAnyPhrase(text, {u"入札を受け付けました"_s, u"落札しました"_s}) &&
        PageNamesAuction(page.html, text, page.url, auctionId, QStringLiteral("/auction/") + auctionId))
        return table;
    return NotConfirmedVerdict();
}

// Offers PageIsOfAuction three clues: the aID name, the auction ID read along with the high
// bidder, and the "/auction/" path. BidSteps asks this twice, before filling in the bid form and
// again on the confirmation page, so that a browser that has moved elsewhere does not bid on the
// wrong item.
bool IsYahooPageOfAuction(const QString& html, const QString& url, const QString& auctionId) {
    return PageIsOfAuction(html, url, auctionId, QStringLiteral("aID"),
                           ReadYahooHighBidder(html).auctionId,
                           QStringLiteral("/auction/") + auctionId);
}

// ---------------------------------------------------------------------------------------------
// The engine.

YahooEngine::YahooEngine(EngineDeps env)
    : BrowserBidEngine(
          std::move(env),
          EngineTexts{
              QString(kYahoo), QStringLiteral("BID START TO YAHOO("),
              QStringLiteral("//----  x Bid to Yahoo!Auction failure(trap)"),
              QStringLiteral("YAHOO LOGIN"),
              {{{u"パスワードが正しくありません"_s},
                {kBidFailed, 6, QStringLiteral("x wrong password"),
                 u"ログイン失敗理由：ユーザIDか、パスワードに誤りがあります。もう一度確認してみて下"
                   u"さい。"_s}},
               {{u"文字認証を行うことで、引き続き"_s},
                {kBidFailed, 6, QStringLiteral("x go CAPTCHA Screen"),
                 u"ログイン失敗理由：文字認証画面に移行してしまいました。スクリプトの設定や、過去の"
                   u"アクセスを確認してみて下さい。"_s}}},
              u"タイムアウトの可能性があります。或いは原因は不明です。"_s,
              &EngineOptions::yahooTimeout}) {}

bool YahooEngine::IsPageOfTask(const QString& html, const QString& url, const BidTask& task) const {
    return IsYahooPageOfAuction(html, url, task.AuctionKey);
}

// The test for an empty loginId matters: a logged-out page gives an empty name, which would
// otherwise equal an empty ID and pass as logged in.
bool YahooEngine::LoggedInOn(const QString& html, const QString& loginId, bool) const {
    return !loginId.isEmpty() && YahooLoggedInName(html) == loginId;
}

// Logs the task's account in before the bid is due and leaves the item page open. A false result
// is not fatal, since BidSteps checks the account again and logs in itself; exceptions end as
// false for the same reason.
bool YahooEngine::LoginAhead(int taskIndex) {
    const std::optional<TaskSession> s = SessionOf(taskIndex);
    if (!s) return false;
    const BidTask& task = *s->task;
    // Refers into s, which has to live as long as this is used.
    const LoginAccount& account = s->account;
    ScriptedBrowser& b = *s->browser;
    Log(QStringLiteral("//========\tLOGIN AHEAD(") + task.AuctionKey + QLatin1Char(')'));
    try {
        const int timeout = Timeout();
        if (!SameAddress(b.CurrentUrl(), task.Url[0])) b.NavigateWithReferer(task.Url[0]);
        const QString html = b.WaitForPage(timeout);
        if (LoggedInOn(html, account.LoginId, false)) {
            Log(QStringLiteral("o Already Login"));
            return true;
        }
        QString reason;
        if (!Login(LoginMode::Normal, account.LoginId, account.Password, &reason)) {
            Log(QStringLiteral("x Login ahead failure (the bid logs in at its moment) ") + reason);
            // The login attempt may have left the item page, so it is opened again for the bid to
            // start from.
            b.NavigateWithReferer(task.Url[0]);
            return false;
        }
        // The item page is pre-displayed again, now with the account logged in.
        b.NavigateWithReferer(task.Url[0]);
        return true;
    } catch (...) {
    }
    return false;
}

QString YahooEngine::LogoutAddress() const {
    return m_env.hosts->Url(QString::fromLatin1(role::kYahooLoginHost),
                            QStringLiteral("/config/login?.lg=jp&.intl=jp&logout=1"));
}

QString YahooEngine::LoginAddress() const {
    return m_env.hosts->Url(QString::fromLatin1(role::kYahooLoginHost),
                            QStringLiteral("/config/login"));
}

// Runs one bid from the item page to the answer, reporting through the return value, message and
// stateCode. message is also an input: when it holds PreDisplayMessage(), the item page is only
// opened. With test set, the steps run up to the final form, which is then not sent. The order
// protects the bid: account, end of auction and auction identity are settled before the form is
// touched.
int YahooEngine::BidSteps(const BidTask& task, QString& message, int& stateCode, bool test) {
    const LoginAccount account = AccountFor(task);
    ScriptedBrowser& b = BidSessionOf(account, test);
    const int timeout = Timeout();
    const QString itemUrl = task.Url[0];
    // Passes on whatever result the verdict holds, so despite its name it can also return
    // kBidUncertain or, in a test, kBidPlaced.
    const auto fail = [&](const BidVerdict& v) { return Report(v, message, stateCode); };
    // Rounded to whole yen once; the pre-check, the bid field and the judging of the answer all
    // use this same number.
    const qint64 bidYen = CurrencyToYenRounded(task.BidPrice);
    const QString loginHost = m_env.hosts->Host(QString::fromLatin1(role::kYahooLoginHost));
    const auto submit = [&](ElementRef finalForm) {
        return SubmitFinal(
            b, [&] { return b.SubmitForm(finalForm); },
            [&](const AnswerPage& answer) {
                return JudgeYahooAnswer(answer, bidYen, task.AuctionKey, loginHost);
            },
            message, stateCode);
    };

    // Prepared ahead: the confirmation page of this auction waits with its final form.
    if (const ElementRef finalForm =
            PreparedFinal(b, task, account.LoginId, test, message,
                          [&] { return b.FindFormByAction(QStringLiteral("placebid")); })) {
        // Login, price pre-check and form filling are not repeated here; they belong to the
        // earlier run that ended in NotePrepared.
        Log(QStringLiteral("o Submit Bid"));
        return submit(finalForm);
    }

    // Item page (a pre-display only opens it).
    if (!SameAddress(b.CurrentUrl(), itemUrl)) b.NavigateWithReferer(itemUrl);
    // kBidFailed here means only that no bid was placed; message and stateCode are not given a
    // failure text.
    if (message == PreDisplayMessage()) {
        Log(QStringLiteral("o PreProcess"));
        return kBidFailed;
    }
    QString html = b.WaitForPage(timeout);
    // Whether the page read stands as it was read: nothing navigated since and it had ended.
    bool htmlCurrent = !b.IsBusy();

    // The right account.
    const QString name = YahooLoggedInName(html);
    // Three cases: the right name needs no login, another name is logged out first, and no name
    // goes straight to the login.
    bool needLogin = true;
    if (!name.isEmpty() && name == account.LoginId) {
        Log(QStringLiteral("o Already Login"));
        needLogin = false;
    } else if (!name.isEmpty()) {
        htmlCurrent = false;
        b.NavigatePlain(LogoutAddress());
        b.WaitForPage(timeout);
        Log(QStringLiteral("o Logout"));
        b.NavigatePlain(itemUrl);
        b.WaitForPage(timeout);
    }
    // Another bid of the account running at once may be logging it in: after that login the
    // page is read again first.
    std::optional<LoginTurn> turn;
    // Taken only when a login is needed and held until the reset below, so bids of one account log
    // in one after another. The early return on a failed login releases it through the destructor.
    if (needLogin) turn.emplace(*this, account.LoginId);
    if (needLogin && turn->WaitedForAnother()) {
        // The page in the browser dates from before the other bid's login and cannot show its
        // result, so it has to be loaded again.
        htmlCurrent = false;
        b.NavigateWithReferer(itemUrl);
        if (YahooLoggedInName(b.WaitForPage(timeout)) == account.LoginId) {
            Log(QStringLiteral("o Already Login"));
            needLogin = false;
        }
    }
    if (needLogin) {
        htmlCurrent = false;
        QString reason;
        if (!Login(LoginMode::Normal, account.LoginId, account.Password, &reason)) {
            Log(QStringLiteral("x Login faulure"));
            message = u"Yahoo!JAPANへのログインに失敗しました。以下の原因を究明するか、予めログイ"
                        u"ンしておいて下さい。"_s +
                      QStringLiteral("\r\n") + reason;
            stateCode = 7;
            return kBidFailed;
        }
        b.NavigateWithReferer(itemUrl);
    }
    // Given up before the polling for the form, which may take the whole timeout and would hold up
    // other bids of the account.
    turn.reset();

    // The account may bid here; an ended auction has no form to wait for. (The item page read
    // above is that page when nothing was navigated since.)
    if (!htmlCurrent) html = b.WaitForPage(timeout);
    // Checked before the polling, so that the user gets the exact reason instead of a timeout text
    // much later.
    if (const auto v = YahooAccountCheck(html)) return fail(*v);
    if (ShowsAuctionEnded(html))
        return fail({kBidFailed, kStateAuctionEnded, QStringLiteral("x Auction already ended"),
                     u"オークションが終了していた為、入札できませんでした。"_s});

    // Wait for the bid form (or a buy-it-now-only page).
    // Each poll asks the page once for every element the form needs: the confirmation button,
    // the bid field ("Bid", else "bid"), the quantity field ("Quantity", else "quantity") and
    // the two partial radio buttons ("partial", else "Partial"). The page just read is the
    // first poll's; the elements found are the ones filled in.
    const QString confirmLabel = u"確認する"_s;
    // Positions in formFinders. Both lists must keep the same order, because the results are read
    // back by these numbers.
    enum { kConfirm, kBid, kBidLower, kQty, kQtyLower, kPart0, kPart1, kPartUpper0, kPartUpper1 };
    const std::vector<PageStep> formFinders{
        PageStep::InputByValue(confirmLabel),
        PageStep::ByName(QStringLiteral("Bid"), 0),
        PageStep::ByName(QStringLiteral("bid"), 0),
        PageStep::ByName(QStringLiteral("Quantity"), 0),
        PageStep::ByName(QStringLiteral("quantity"), 0),
        PageStep::ByName(QStringLiteral("partial"), 0),
        PageStep::ByName(QStringLiteral("partial"), 1),
        PageStep::ByName(QStringLiteral("Partial"), 0),
        PageStep::ByName(QStringLiteral("Partial"), 1)};
    std::vector<PageStepResult> form;
    // Takes the first spelling that was found, else the other. at() throws on a short list, so
    // call it only once form has its full size.
    const auto found = [&](int step, int otherwise) {
        const ElementRef e = form.at(size_t(step)).element;
        return e ? e : form.at(size_t(otherwise)).element;
    };
    bool firstPoll = true;
    ElementRef bid;
    // Ready means a confirmation button plus either a bid field or the buy-it-now phrase. The
    // first poll uses the html already read; later ones read it again, so html and form come from
    // the same poll when the checks below use them.
    const bool ready = PollUntil(b, timeout, [&] {
        if (!firstPoll) html = b.WaitForPage(0);
        firstPoll = false;
        form = b.RunSteps(formFinders);
        // An incomplete list of results counts as not ready, which keeps the indexing by enum
        // within bounds.
        if (form.size() != formFinders.size() || !form[kConfirm].element) return false;
        bid = found(kBid, kBidLower);
        return bool(bid) || html.contains(u"以下の金額でいますぐ落札できます"_s);
    });
    if (!ready)
        return fail({kBidFailed, 6, QStringLiteral("x Account don't have the right of the bid."),
                     u"タイムアウト或いは、このYahoo!JAPAN IDでは、オークションへ参加できない可能性"
                       u"があります。入札の前に利用登録を行ってください。"_s});

    // The right auction: the page shown is the task's, before anything is filled in.
    if (!IsYahooPageOfAuction(html, b.CurrentUrl(), task.AuctionKey)) return fail(OtherAuctionVerdict());

    // Price pre-check.
    if (const auto lowest = YahooLowestBid(html); lowest && *lowest > bidYen)
        return fail({kBidFailed, 8,
                     QStringLiteral("x Bid failure(Do not reach minimum bid unit on pre)"),
                     u"現在の価格("_s + QString::number(*lowest) +
                         u"円)が入札額を上回ってしまった為、入札を取りやめました(厳密には最低入札単"
                           u"位を満たしていません)。"_s});

    // Fill the form and press the confirmation button, in one ask of the page.
    std::vector<PageStep> fill;
    // A buy-it-now-only page has no bid field: no price is entered there, and the confirmation
    // button is pressed all the same.
    if (bid) {
        Log(QStringLiteral("o Set bid price"));
        fill.push_back(PageStep::SetValue(bid, QString::number(bidYen)));
    }
    if (const ElementRef quantity = found(kQty, kQtyLower)) {
        Log(QStringLiteral("o Set quantity = ") + QString::number(task.Quantity));
        fill.push_back(PageStep::SetValue(quantity, QString::number(task.Quantity)));
    }
    // The radio pair of the first name that has a first button.
    const bool lowerPartial = bool(form[kPart0].element);
    // Both buttons must come from the same spelling, so a "partial" is not paired with a
    // "Partial". The first button stands for taking the full quantity only, the second for
    // accepting a part.
    const ElementRef all = lowerPartial ? form[kPart0].element : form[kPartUpper0].element;
    const ElementRef part = !all ? ElementRef{}
                            : lowerPartial ? form[kPart1].element
                                           : form[kPartUpper1].element;
    // A lone button is left as the page set it.
    if (all && part) {
        Log(QStringLiteral("o Set partial = ") +
            (task.AllQuantity ? QStringLiteral("True") : QStringLiteral("False")));
        fill.push_back(PageStep::SetChecked(task.AllQuantity ? all : part, true));
    }

    // Confirmation (its page, when it came, is the first poll's below).
    firstPoll = true;
    if (const ElementRef confirm = form[kConfirm].element) {
        Log(QStringLiteral("o Push confirmation button"));
        // Has to stay the last step: the values must be in place before the click, and
        // fillAndPress reads the click's outcome from r.back().
        fill.push_back(PageStep::Click(confirm));
        const auto fillAndPress = [&] {
            const std::vector<PageStepResult> r = b.RunSteps(fill);
            // Fewer results than steps means the run did not get through to the click.
            return r.size() == fill.size() && r.back().done;
        };
        html = ActAndWait(b, fillAndPress, timeout, AnswerRead::Html).html;
    } else {
        if (!fill.empty()) b.RunSteps(fill);
        firstPoll = false;
    }

    // The final form.
    // Each poll asks for the final form and the newsletter box at once.
    ElementRef finalForm;
    // Optional: the polling does not wait for this box.
    ElementRef news;
    bool wrongPassword = false;
    const auto findFinalForm = [&] { return b.FindFormByAction(QStringLiteral("placebid")); };
    const std::vector<PageStep> finalFinders{PageStep::FormByAction(QStringLiteral("placebid")),
                                             PageStep::ByName(QStringLiteral("mnewsoptin"), 0)};
    const bool formFound = PollUntil(b, timeout, [&] {
        if (!firstPoll) html = b.WaitForPage(0);
        firstPoll = false;
        // Such a page will not bring the final form, so true ends the polling at once.
        // wrongPassword must then be tested before finalForm is used, as it is empty in this case.
        if (html.contains(u"正しいパスワードを入力してください"_s)) {
            wrongPassword = true;
            return true;
        }
        const std::vector<PageStepResult> r = b.RunSteps(finalFinders);
        finalForm = r.size() == finalFinders.size() ? r[0].element : ElementRef{};
        news = r.size() == finalFinders.size() ? r[1].element : ElementRef{};
        return bool(finalForm);
    });
    if (wrongPassword)
        return fail({kBidFailed, 7, QStringLiteral("x Login failure"),
                     u"ユーザIDか、パスワードに誤りがあります。環境設定の ヤフオク! ログイン設定を見"
                       u"直して下さい。"_s});
    if (!formFound) {
        b.StopLoading();
        return fail({kBidUncertain, 6,
                     QStringLiteral("x Bid failure(time out auction page to Confirmation page)"),
                     u"入札に失敗しました。恐らく確認ページ移行時のタイムアウトです。"_s});
    }
    // The confirmation page (as read when its final form was found) must be the task's
    // auction too.
    if (!IsYahooPageOfAuction(html, b.CurrentUrl(), task.AuctionKey))
        return fail(OtherAuctionVerdict());
    // Clears the newsletter box so that the bid does not also subscribe the account.
    if (news) {
        Log(QStringLiteral("o Cancellation newsletter"));
        b.SetChecked(news, false);
    }
    // The form can be found while the page is still loading, so it is looked up afresh after the
    // load and the element from the polling is not reused.
    b.WaitUntilLoaded(timeout);
    finalForm = findFinalForm();
    if (!finalForm)
        return fail({kBidUncertain, 6, QStringLiteral("x No Bid button"),
                     u"入札ボタンが表示されませんでした。"_s});
    // Prepared ahead: the page waits here for the moment.
    if (Preparing()) {
        // The newsletter box is already cleared and the auction checked, so only the submit
        // remains for the later call, which finds this page through PreparedFinal. kBidFailed
        // again means just that no bid was sent.
        NotePrepared(b, task, account.LoginId);
        return kBidFailed;
    }
    Log(QStringLiteral("o Submit Bid"));

    if (test) {
        // Nothing is sent: the page as it stands is judged by the table.
        html = b.WaitForPage(timeout);
        // JudgeYahooAnswer would not fit: the confirmation page carries no acceptance, as nothing
        // was submitted. A page without the failure phrases thus gives kBidPlaced in a test.
        return fail(ClassifyYahooAnswer(html, bidYen));
    }
    return submit(finalForm);
}

// Logs out first, so that a session of another account does not carry over into the login.
void YahooEngine::BeforeLoginPage(ScriptedBrowser& b, int timeoutMs) {
    b.NavigatePlain(LogoutAddress());
    b.WaitForPage(timeoutMs);
    Log(QStringLiteral("o Logout"));
}

// Fills in the fields but does not send the form. A missing element is logged and its step still
// goes into the batch with an empty reference.
void YahooEngine::FillLoginForm(ScriptedBrowser& b, const QString& id, const QString& password) {
    // The three elements found in one ask of the page, filled in another.
    const std::vector<PageStepResult> found =
        b.RunSteps({PageStep::ById(QStringLiteral("username")),
                    PageStep::ById(QStringLiteral("passwd")),
                    PageStep::ById(QStringLiteral("persistent"))});
    // Covers a result list shorter than the three steps asked for.
    const auto at = [&](size_t i) { return i < found.size() ? found[i].element : ElementRef{}; };
    const ElementRef user = at(0);
    Log(user ? QStringLiteral("o Set Yahoo!Japan ID") : QStringLiteral("x Can't set Yahoo!Japan ID"));
    const ElementRef pass = at(1);
    Log(pass ? QStringLiteral("o Set Password") : QStringLiteral("x Can't set Password"));
    const ElementRef keep = at(2);
    Log(keep ? QStringLiteral("o Set Persistent") : QStringLiteral("x Can't set Persistent"));
    b.RunSteps({PageStep::SetValue(user, id), PageStep::SetValue(pass, password),
                PageStep::SetChecked(keep, true)});
}

} // namespace qv
