// The options dialog's tools on the real widgets: the login tests of both sites on the real
// test browser session against the site simulator, the test mail through the libcurl transport
// to a real SMTP server, the registration-status browser, the test pane and the file choosers.
// A picture of the registration-status browser goes to build/screenshots/formconf.png.
#include "EngineFixture.h"
#include "SmtpServer.h"
#include "TestEnv.h"
#include "UiTestUtil.h"
#include "notify/SendMail.h"
#include "notify/desktop/SoundPlayer.h"
#include "sites/SiteTable.h"
#include "ui/FormConf.h"
#include "ui/FormOption.h"
#include "ui/UiMessageBox.h"
#include "system/SystemIntegration.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;
using namespace Qt::StringLiterals;

namespace {

const QString kYahooId = u"bidder1"_s;
const QString kYahooPassword = u"Yahoo-secret-7"_s;
const QString kRakutenId = u"me@example.jp"_s;
const QString kRakutenPassword = u"Rakuten-secret-9"_s;

// Pages drawn in software, so that the pictures of the windows show them offscreen.
const bool kSoftwarePages = [] {
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    return true;
}();

void SavePicture(QWidget& w, const QString& name) {
    QCoreApplication::processEvents();
    QTest::qWait(200); // the page's first frame
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    const QString file = QStringLiteral(QUORVIN_SCREENSHOT_DIR "/") + name;
    EXPECT_TRUE(w.grab().toImage().save(file)) << file.toStdString();
}

// Hands every event of the watched objects to a function (and lets it pass).
class EventWatch final : public QObject {
public:
    explicit EventWatch(std::function<void(QObject*, QEvent*)> f) : m_f(std::move(f)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        m_f(o, e);
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> m_f;
};

// The dialog over the engines of the simulator's world; the saved login values differ from
// the ones the tests type.
struct ToolWorld {
    EngineWorld w;
    std::unique_ptr<FormOption> form;
    QStringList opened;

    ToolWorld() {
        w.ctx.siteTable = BuildSiteTable(w.ctx.siteHosts, 3, 7, 0);
        w.ctx.startup.programFolder = w.dir.path();
        w.ctx.startup.programExecutable = u"quorvin"_s;
        w.ctx.settings.yahooEmail = u"saved-yahoo"_s;
        w.ctx.settings.yahooPassword = u"saved-yahoo-pw"_s;
        w.ctx.settings.rakutenEmail = u"saved@example.jp"_s;
        w.ctx.settings.rakutenPassword = u"saved-rakuten-pw"_s;
        SetAccounts();
        UiMessageBox::ClearAnswered();
    }
    ~ToolWorld() {
        form.reset();
        while (!UiMessageBox::Answered().isEmpty()) UiMessageBox::ClearAnswered();
    }
    FormOption& Open(MailTransport* mail = nullptr) {
        FormOptionHooks h;
        h.launch.startProgram = [](const QString&, const QStringList&, const QString&) {
            return true;
        };
        h.launch.openWithDesktop = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
        h.engineFor = [this](const QString& site) -> BidEngine* {
            if (site == u"YAHOO"_s) return w.yahoo.get();
            if (site == u"RAKUTEN"_s) return w.rakuten.get();
            return nullptr;
        };
        h.testBrowser = w.sessions->TestBrowser.get();
        h.browserProfile = &w.sessions->Profile();
        h.mailTransport = mail;
        form = std::make_unique<FormOption>(w.ctx, std::move(h), FormOption::Mode::Settings);
        form->show();
        return *form;
    }
    template <class T> T* Find(const QString& name) {
        T* widget = form->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    void Type(const QString& field, const QString& text) {
        QLineEdit* e = Find<QLineEdit>(field);
        e->selectAll();
        e->del();
        QTest::keyClicks(e, text);
    }
    // Clicks a button and keeps, while its work runs, what the dialog showed: whether it was
    // disabled, and the notice's text when it appeared.
    struct Seen {
        bool disabledWhileRunning = false;
        QString notice;
    };
    Seen ClickWatching(const QString& button, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Seen seen;
        QLabel* notice = Find<QLabel>(u"TextTest"_s);
        EventWatch watch([&](QObject* o, QEvent* e) {
            if (o == form.get() && e->type() == QEvent::EnabledChange && !form->isEnabled())
                seen.disabledWhileRunning = true;
            if (o == notice && e->type() == QEvent::Show) seen.notice = notice->text();
        });
        form->installEventFilter(&watch);
        notice->installEventFilter(&watch);
        QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton, modifiers);
        return seen;
    }
    void SetAccounts() {
        w.Scenario(QJsonObject::fromVariantMap(
            {{"accounts", QVariantMap{{"YAHOO", QVariantMap{{kYahooId, kYahooPassword}}},
                                      {"RAKUTEN", QVariantMap{{kRakutenId, kRakutenPassword}}}}}}));
    }
    // Every form field the simulator received on a path.
    QList<QJsonObject> Posts(const QString& path) {
        QList<QJsonObject> out;
        for (const QJsonValue& v : QJsonDocument::fromJson(w.sim.Get(u"/_sim/requests"_s)).array()) {
            const QJsonObject r = v.toObject();
            if (r["path"].toString() == path && r["method"].toString() == u"POST"_s) out << r;
        }
        return out;
    }
};

} // namespace

TEST(OptionTools, LoginTestsUseTheTypedValuesOnTheTestBrowser) {
    struct Case {
        int site;
        const char* password;
        const char* message;
    };
    const Case cases[] = {
        {0, "Yahoo-secret-7", "Yahoo!へのログインに成功しました。"},
        {0, "wrong-pass-1",
         "Yahoo!へのログインに失敗しました。\r\nログイン失敗理由：ユーザIDか、パスワードに誤りが"
         "あります。もう一度確認してみて下さい。"},
        {1, "Rakuten-secret-9", "my Rakuten へのログインに成功しました。"},
        {1, "wrong-pass-2",
         "my Rakuten へのログインに失敗しました。\r\nユーザID(メールアドレス)や、パスワードが間違っ"
         "ている可能性があるので見直してみてください。"},
    };
    ToolWorld t;
    ASSERT_TRUE(t.w.started) << t.w.error.toStdString();
    t.Open();
    for (const Case& c : cases) {
        const QString password = QString::fromUtf8(c.password);
        SCOPED_TRACE(password.toStdString());
        t.w.Reset();
        t.SetAccounts();
        UiMessageBox::ClearAnswered();
        if (c.site == 1) t.form->findChild<QTabBar*>(u"TabSite"_s)->setCurrentIndex(1);
        const QString prefix = c.site == 0 ? u"TextYahoo"_s : u"TextRakuten"_s;
        t.Type(prefix + u"EMail"_s, c.site == 0 ? kYahooId : kRakutenId);
        t.Type(prefix + u"Password"_s, password);

        UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
        const auto seen = t.ClickWatching(u"CommandTestLogin%1"_s.arg(c.site));
        EXPECT_EQ(UiMessageBox::Answered(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(seen.disabledWhileRunning);
        EXPECT_EQ(seen.notice, u"ログインテスト中…"_s);
        EXPECT_TRUE(t.form->isEnabled());
        EXPECT_FALSE(t.Find<QLabel>(u"TextTest"_s)->isVisible());
        // Unwatched: the pane stays out of sight (and out of the dialog) and the dialog keeps
        // its size.
        EXPECT_FALSE(t.form->TestPaneShown());
        EXPECT_NE(t.w.sessions->TestBrowser->View()->parentWidget(), t.form.get());
        EXPECT_EQ(t.form->size(), t.form->FittedSize());

        // The typed values went to the site, on the test browser, in test mode.
        const auto posts = t.Posts(c.site == 0 ? u"/config/login"_s : u"/rms/nid/login"_s);
        ASSERT_EQ(posts.size(), 1);
        QStringList values;
        for (const QJsonValue& v : posts[0]["form"].toObject()) values << v.toString();
        EXPECT_TRUE(values.contains(c.site == 0 ? kYahooId : kRakutenId)) << values.join(u' ').toStdString();
        EXPECT_TRUE(values.contains(password));
        EXPECT_TRUE(t.w.log.contains(c.site == 0 ? u"//========\tYAHOO LOGIN TEST"_s
                                                 : u"//========\tRAKUTEN LOGIN TEST"_s));
        EXPECT_FALSE(t.w.sessions->TestBrowser->CurrentUrl().startsWith(u"about:"_s));
        EXPECT_TRUE(t.w.sessions->BiddingBrowser->CurrentUrl().startsWith(u"about:"_s));
        // Nothing of the password in the debug log, the console or the message.
        EXPECT_FALSE(t.w.DebugLogText().contains(password));
        EXPECT_FALSE(t.w.ctx.console.Text().contains(password));
        EXPECT_FALSE(UiMessageBox::Answered().join(u'\n').contains(password));
    }
    // A test is no Apply: the saved values are untouched.
    EXPECT_EQ(t.w.ctx.settings.yahooEmail, u"saved-yahoo"_s);
    EXPECT_EQ(t.w.ctx.settings.rakutenPassword, u"saved-rakuten-pw"_s);
    EXPECT_FALSE(QFile::exists(t.w.ctx.startup.SettingsFile()));
}

TEST(OptionTools, ALoginWhoseAnswerNeverArrivesIsAFailure) {
    // The site goes away once the login form is shown: the submission ends on the browser's
    // error page, which is no successful login.
    struct Case {
        int site;
        const char* loginPath;
        const char* message;
    };
    const Case cases[] = {
        {0, "/config/login",
         "Yahoo!へのログインに失敗しました。\r\nタイムアウトの可能性があります。或いは原因は不明です。"},
        {1, "/myrakuten/login.html",
         "my Rakuten へのログインに失敗しました。\r\nユーザID(メールアドレス)や、パスワードが間違っ"
         "ている可能性があるので見直してみてください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loginPath);
        ToolWorld t;
        ASSERT_TRUE(t.w.started) << t.w.error.toStdString();
        t.Open();
        if (c.site == 1) t.form->findChild<QTabBar*>(u"TabSite"_s)->setCurrentIndex(1);
        const QString prefix = c.site == 0 ? u"TextYahoo"_s : u"TextRakuten"_s;
        t.Type(prefix + u"EMail"_s, c.site == 0 ? kYahooId : kRakutenId);
        t.Type(prefix + u"Password"_s, c.site == 0 ? kYahooPassword : kRakutenPassword);
        bool stopped = false;
        QWebEnginePage* page = t.w.sessions->TestBrowser->Page();
        const QString loginPath = QString::fromUtf8(c.loginPath);
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [&](bool) {
            const QUrl url = page->url();
            if (!stopped && url.path() == loginPath && !url.query().contains(u"logout"_s)) {
                stopped = true;
                t.w.sim.Stop();
            }
        });
        UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
        t.ClickWatching(u"CommandTestLogin%1"_s.arg(c.site));
        EXPECT_TRUE(stopped);
        EXPECT_EQ(UiMessageBox::Answered(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(t.w.log.contains(u"//----  x Login failure"_s));
        EXPECT_FALSE(t.w.log.contains(u"//----  o Login success"_s));
        EXPECT_TRUE(t.form->isEnabled());
    }
}

TEST(OptionTools, AFailedLoginTestSaysThatATypedProxyIsNotInUseYet) {
    // The test runs through the proxy in use; a proxy typed but not yet saved is named in the
    // failure, an unchanged one is not.
    const QString failure =
        u"Yahoo!へのログインに失敗しました。\r\nログイン失敗理由：ユーザIDか、パスワードに誤りが"
        "あります。もう一度確認してみて下さい。"_s;
    for (const bool typedProxy : {false, true}) {
        SCOPED_TRACE(typedProxy);
        ToolWorld t;
        ASSERT_TRUE(t.w.started) << t.w.error.toStdString();
        t.Open();
        t.Type(u"TextYahooEMail"_s, kYahooId);
        t.Type(u"TextYahooPassword"_s, u"wrong-pass-3"_s);
        if (typedProxy) {
            if (!t.Find<QCheckBox>(u"CheckProxyUse"_s)->isChecked())
                t.Find<QCheckBox>(u"CheckProxyUse"_s)->click();
            t.Type(u"TextProxyAdrs"_s, u"192.0.2.10"_s);
            t.Type(u"TextProxyPort"_s, u"3128"_s);
        }
        UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
        t.ClickWatching(u"CommandTestLogin0"_s);
        ASSERT_EQ(UiMessageBox::Answered().size(), 1);
        const QString expected =
            typedProxy ? failure + u"\r\n\r\n"_s + kProxyNotInUseYet : failure;
        EXPECT_EQ(UiMessageBox::Answered()[0], expected);
        // The typed proxy was not used: the login reached the simulator in use.
        EXPECT_EQ(t.Posts(u"/config/login"_s).size(), 1);
    }
    EXPECT_TRUE(kProxyNotInUseYet.contains(u"再起動した後に有効"_s));
}

TEST(OptionTools, WatchedLoginTestGrowsTheDialogUntilShrunk) {
    ToolWorld t;
    ASSERT_TRUE(t.w.started) << t.w.error.toStdString();
    t.Open();
    QPointer<QWebEngineView> pane = t.w.sessions->TestBrowser->View();
    // Out of the dialog until a test is watched (a view that has drawn pages, hidden in a
    // dialog, leaves the dialog black on an X display).
    EXPECT_EQ(pane->parentWidget(), nullptr);
    EXPECT_FALSE(pane->isVisible());
    QPushButton* shrink = t.Find<QPushButton>(u"CommandShrink"_s);
    EXPECT_EQ(shrink->text(), u"ウィンドウを戻す"_s);
    EXPECT_EQ(shrink->toolTip(), u"動作確認用に拡大したウィンドウを元のサイズに戻します。"_s);
    EXPECT_FALSE(shrink->isVisible());

    t.Type(u"TextYahooEMail"_s, kYahooId);
    t.Type(u"TextYahooPassword"_s, kYahooPassword);
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    t.ClickWatching(u"CommandTestLogin0"_s, Qt::ShiftModifier);
    EXPECT_EQ(UiMessageBox::Answered(), QStringList{u"Yahoo!へのログインに成功しました。"_s});
    // Grown by 1280 x 1200 as far as the screen allows; the pane right of the tab strip.
    const QSize screen = t.form->screen()->availableGeometry().size();
    const QSize fit = t.form->FittedSize();
    const QSize grown = QSize(fit.width() + 1280, fit.height() + 1200).boundedTo(screen);
    EXPECT_EQ(t.form->size(), grown.expandedTo(fit));
    EXPECT_TRUE(t.form->TestPaneShown());
    EXPECT_EQ(pane->parentWidget(), t.form.get());
    EXPECT_TRUE(shrink->isVisible());
    EXPECT_EQ(pane->geometry().left(), fit.width() + 4);
    EXPECT_EQ(pane->geometry().bottom(), t.form->height() - 1);
    // The pane shows the test browser's page after the login.
    EXPECT_FALSE(t.w.sessions->TestBrowser->CurrentUrl().startsWith(u"about:"_s));
    SavePicture(*t.form, u"options-testpane.png"_s);

    QTest::mouseClick(shrink, Qt::LeftButton);
    EXPECT_EQ(t.form->size(), t.form->FittedSize());
    EXPECT_FALSE(t.form->TestPaneShown());
    EXPECT_FALSE(shrink->isVisible());

    // Grown again, a tab switch brings the normal size back too.
    t.form->ShowTestPane();
    EXPECT_TRUE(t.form->TestPaneShown());
    t.form->SelectTab(1);
    EXPECT_EQ(t.form->size(), t.form->FittedSize());
    EXPECT_FALSE(t.form->TestPaneShown());

    // The dialog gives the view back to its session, which goes on working.
    t.form.reset();
    ASSERT_FALSE(pane.isNull());
    EXPECT_EQ(pane->parentWidget(), nullptr);
    EXPECT_FALSE(pane->isVisible());
    t.w.sessions->TestBrowser->NavigatePlain(u"about:blank"_s);
    EXPECT_EQ(t.w.sessions->TestBrowser->WaitForPage(5000), QString());
}

TEST(OptionTools, TestMailGoesToTheServerWithTheDialogsValues) {
    SmtpServerProcess server(Tls::None, u"mailer"_s, u"Mail-secret-3"_s);
    CurlMailTransport transport;
    ToolWorld t;
    t.w.ctx.settings.smtpServer = u"saved.example.jp"_s;
    t.w.ctx.settings.mailAddressTo = u"saved-to@example.jp"_s;
    FormOption& form = t.Open(&transport);
    (void)form;
    t.form->SelectTab(1);
    t.Type(u"TextMailSMTP"_s, server.Server());
    t.Type(u"TextMailToAddress"_s, u"to@example.jp"_s);
    t.Type(u"TextMailFrAddress"_s, u"me@example.jp"_s);
    t.Find<QComboBox>(u"ComboAuth"_s)->setCurrentIndex(2); // CRAM-MD5: fine without TLS
    t.Type(u"TextAuthAccount"_s, u"mailer"_s);
    t.Type(u"TextAuthPassword"_s, u"Mail-secret-3"_s);

    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    const auto seen = t.ClickWatching(u"CommandTestSendMail"_s);
    EXPECT_EQ(UiMessageBox::Answered(),
              QStringList{u"テスト用のメールを送信しました。きちんと届いているか確認してください。"_s});
    EXPECT_TRUE(seen.disabledWhileRunning);
    EXPECT_EQ(seen.notice, u"メール送信中…"_s);
    EXPECT_TRUE(t.form->isEnabled());
    const auto got = server.Received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0]["mail_from"].toString(), u"me@example.jp"_s);
    EXPECT_EQ(got[0]["rcpt_tos"].toArray(), QJsonArray({u"to@example.jp"_s}));
    EXPECT_EQ(got[0]["auth"].toObject()["mechanism"].toString(), u"CRAM-MD5"_s);
    EXPECT_EQ(got[0]["subject"].toString(), u"[Quorvin] テストメール"_s);
    EXPECT_TRUE(got[0]["body"].toString().startsWith(u"これは送信テスト用のメールです。"_s));
    // Sent with what the dialog shows; nothing applied.
    EXPECT_EQ(t.w.ctx.settings.smtpServer, u"saved.example.jp"_s);
    EXPECT_EQ(t.w.ctx.settings.mailAddressTo, u"saved-to@example.jp"_s);
}

TEST(OptionTools, FailedTestMailSaysWhyWithoutThePassword) {
    SmtpServerProcess server(Tls::None, u"mailer"_s, u"Mail-secret-3"_s);
    CurlMailTransport transport;
    ToolWorld t;
    t.Open(&transport);
    t.form->SelectTab(1);
    t.Type(u"TextMailSMTP"_s, server.Server());
    t.Type(u"TextMailToAddress"_s, u"to@example.jp"_s);
    t.Type(u"TextMailFrAddress"_s, u"me@example.jp"_s);
    t.Find<QComboBox>(u"ComboAuth"_s)->setCurrentIndex(2);
    t.Type(u"TextAuthAccount"_s, u"mailer"_s);
    t.Type(u"TextAuthPassword"_s, u"Wrong-secret-8"_s);

    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    t.ClickWatching(u"CommandTestSendMail"_s);
    ASSERT_EQ(UiMessageBox::Answered().size(), 1);
    const QString text = UiMessageBox::Answered()[0];
    EXPECT_TRUE(text.startsWith(
        u"メールの送信に失敗しました。各種設定を見直してみてください。\r\nError -> "_s))
        << text.toStdString();
    EXPECT_GT(text.size(), qsizetype(45)); // the transport's reason follows
    EXPECT_FALSE(text.contains(u"Wrong-secret-8"_s));
    EXPECT_TRUE(server.Received().isEmpty());
    ASSERT_EQ(server.AuthAttempts().size(), 1);
    EXPECT_FALSE(server.AuthAttempts()[0]["ok"].toBool());
    EXPECT_TRUE(t.form->isEnabled());
}

TEST(OptionTools, RegistrationStatusBrowser) {
    ToolWorld t;
    ASSERT_TRUE(t.w.started) << t.w.error.toStdString();
    t.Open();
    // Logged in by a login test first: the page knows the account (one profile, one session
    // cookie).
    t.Type(u"TextYahooEMail"_s, kYahooId);
    t.Type(u"TextYahooPassword"_s, kYahooPassword);
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    t.ClickWatching(u"CommandTestLogin0"_s);
    ASSERT_EQ(UiMessageBox::Answered(), QStringList{u"Yahoo!へのログインに成功しました。"_s});
    QPushButton* button = t.Find<QPushButton>(u"CommandAccountStatus"_s);
    EXPECT_EQ(button->toolTip(),
              u"ヤフオク!でどこまでの入札が可能かを確認する為に、利用登録確認ページを表示します。"_s);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QPointer<FormConf> conf = t.form->findChild<FormConf*>(u"FormConf"_s);
    ASSERT_FALSE(conf.isNull());
    EXPECT_TRUE(conf->isVisible());
    EXPECT_TRUE(conf->isWindow());
    EXPECT_EQ(conf->windowTitle(), u"ヤフオク!利用登録を確認する専用ブラウザ"_s);
    EXPECT_EQ(conf->Note(), u"※下のブラウザ内で、利用登録を確認してこのウィンドウを閉じて下さい。"_s);
    EXPECT_EQ(conf->StatusText(), u"※利用登録を確認したら、閉じるボタン等でこのウィンドウを閉じて下さい。"_s);
    QPushButton* close = conf->findChild<QPushButton*>(u"CommandClose"_s);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), u"このブラウザを閉じる"_s);
    EXPECT_EQ(close->toolTip(), u"このブラウザを閉じます。"_s);
    // 960 x 800 or the screen, whichever is smaller.
    const QSize screen = conf->screen()->availableGeometry().size();
    EXPECT_EQ(conf->size(), QSize(FormConf::kWidth, FormConf::kHeight).boundedTo(screen));

    BrowserSession& b = conf->Browser();
    const QString html = b.WaitForPage(20000);
    EXPECT_TRUE(html.contains(u"bidder1 さんは入札できます（利用登録済み）。"_s)) << html.toStdString();
    EXPECT_EQ(QUrl(b.CurrentUrl()).path(), u"/jp/show/entry_navi"_s);
    // The browser lies between the button row and the status bar.
    QWebEngineView* view = b.View();
    EXPECT_GT(view->geometry().top(), close->geometry().bottom());
    EXPECT_EQ(view->geometry().width(), conf->width());
    conf->resize(conf->width(), 20);
    EXPECT_GE(view->height(), 0);
    conf->resize(FormConf::kWidth, FormConf::kHeight);
    SavePicture(*conf, u"formconf.png"_s);

    // A link that asks for a new window opens in the same browser.
    const QString helpUrl =
        t.w.hosts.Url(QString::fromLatin1(role::kYahooHelpHost), u"/entry"_s);
    ASSERT_TRUE(b.ClickElement(b.FindById(u"help"_s)));
    b.WaitForLocationChange(t.w.hosts.Url(QString::fromLatin1(role::kYahooRegistrationStatusHost),
                                          u"/jp/show/entry_navi"_s),
                            20000);
    b.WaitForPage(20000);
    EXPECT_TRUE(SameAddress(b.CurrentUrl(), helpUrl)) << b.CurrentUrl().toStdString();
    EXPECT_EQ(QApplication::topLevelWidgets().count(conf.data()), 1);

    // The affiliate service's static host is never visited, over either scheme.
    const QString staticHost = t.w.hosts.Value(QString::fromLatin1(role::kRakutenAffiliateStaticHost));
    ASSERT_FALSE(staticHost.isEmpty());
    t.w.sim.ClearRequests();
    for (const QString& scheme : {u"http"_s, u"https"_s}) {
        b.NavigatePlain(scheme + u"://"_s + staticHost + u"/static/widget.js"_s);
        b.WaitForPage(5000);
        EXPECT_TRUE(SameAddress(b.CurrentUrl(), helpUrl)) << scheme.toStdString();
    }
    const QByteArray requests = t.w.sim.Get(u"/_sim/requests"_s);
    EXPECT_FALSE(requests.contains(staticHost.toUtf8())) << requests.toStdString();

    // Esc closes it, also from inside the page.
    view->setFocus();
    QTest::keyClick(view->focusProxy() ? view->focusProxy() : view, Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([&] { return conf.isNull(); }, 5000));
}

TEST(OptionTools, ChoosersKeepTheStoredFiltersAndTheLastFolders) {
    // The stored texts and their Qt form.
    struct Case {
        QString stored, qt;
    };
    const Case cases[] = {
        {kSoundChooserFilter, kSoundFileFilter},
        {kBrowserChooserFilter, u"ブラウザのプログラム (*)"_s},
        {u"ブラウザの実行ファイル(*.exe)|*.exe"_s, u"ブラウザの実行ファイル (*)"_s},
        {u"A (*.a)|*.a|B|*.b;*.c"_s, u"A (*.a);;B (*.b *.c)"_s},
    };
    EXPECT_EQ(kSoundChooserFilter, u"サウンド (*.wav;*.mp3)|*.wav;*.mp3"_s);
    EXPECT_EQ(kBrowserChooserFilter, u"ブラウザのプログラム(*)|*"_s);
    for (const Case& c : cases) EXPECT_EQ(QtFileFilter(c.stored), c.qt) << c.stored.toStdString();

    TempDir dir;
    const QString media = dir.file(u"media"_s);
    const QString sounds = dir.file(u"sounds"_s);
    const QString programs = dir.file(u"programs"_s);
    for (const QString& d : {media, sounds, programs}) QDir().mkpath(d);
    WriteAll(sounds + u"/bell.wav"_s, "RIFF");
    WriteAll(programs + u"/browser"_s, "#!/bin/sh\n");
    QFile::setPermissions(programs + u"/browser"_s,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    WriteAll(programs + u"/notes.txt"_s, "text");

    ManualClock clock;
    HeadlessHost host;
    AppContext ctx{clock, host};
    ctx.startup.dataFolder = dir.path();
    ctx.startup.systemMediaFolder = media;
    ctx.startup.programFilesFolder = programs;
    ctx.settings.sound = u"/elsewhere/chime.wav"_s;
    FormOption::LastSoundFolder().clear();
    FormOption::LastBrowserFolder().clear();
    struct Ask {
        QString filter, start;
    };
    QList<Ask> asked;
    QStringList answers;
    FormOptionHooks h;
    h.launch.startProgram = [](const QString&, const QStringList&, const QString&) { return true; };
    h.launch.openWithDesktop = [](const QUrl&) { return true; };
    h.pickFile = [&](const QString& filter, const QString& start) {
        asked << Ask{filter, start};
        return answers.isEmpty() ? QString() : answers.takeFirst();
    };
    FormOption form(ctx, std::move(h), FormOption::Mode::Settings);
    auto* sound0 = form.findChild<QLineEdit*>(u"TextSound0"_s);
    auto* browser = form.findChild<QLineEdit*>(u"TextBrowser"_s);
    auto* pick0 = form.findChild<QPushButton*>(u"CommandPick0"_s);
    auto* browserPick = form.findChild<QPushButton*>(u"CommandBrowserPath"_s);
    ASSERT_TRUE(sound0 && browser && pick0 && browserPick);

    // First pick: the media folder, the field's file preselected; a cancel changes nothing.
    QTest::mouseClick(pick0, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].filter, kSoundFileFilter);
    EXPECT_EQ(asked[0].start, media + u"/chime.wav"_s);
    EXPECT_EQ(sound0->text(), u"/elsewhere/chime.wav"_s);
    // A file that does not exist is no choice; an existing one is taken.
    answers << sounds + u"/missing.wav"_s << sounds + u"/bell.wav"_s;
    QTest::mouseClick(pick0, Qt::LeftButton);
    EXPECT_EQ(sound0->text(), u"/elsewhere/chime.wav"_s);
    QTest::mouseClick(pick0, Qt::LeftButton);
    EXPECT_EQ(sound0->text(), sounds + u"/bell.wav"_s);
    // The next pick starts where the last sound was chosen, whatever the field holds.
    sound0->setText(u"/elsewhere/gong.wav"_s);
    QTest::mouseClick(pick0, Qt::LeftButton);
    EXPECT_EQ(asked.last().start, sounds + u"/gong.wav"_s);

    // The browser program: every file listed, only a program one may run is taken.
    answers << programs + u"/notes.txt"_s << programs + u"/browser"_s;
    QTest::mouseClick(browserPick, Qt::LeftButton);
    EXPECT_EQ(asked.last().filter, u"ブラウザのプログラム (*)"_s);
    EXPECT_EQ(asked.last().start, programs);
    EXPECT_TRUE(browser->text().isEmpty());
    QTest::mouseClick(browserPick, Qt::LeftButton);
    EXPECT_EQ(browser->text(), programs + u"/browser"_s);
    EXPECT_TRUE(form.AnyFieldChanged());
}

TEST(OptionTools, BrowserProxyAndAccountButtons) {
    TempDir dir;
    const QString bin = dir.file(u"bin"_s);
    QDir().mkpath(bin);
    const QString firefox = bin + u"/firefox"_s;
    WriteAll(firefox, "#!/bin/sh\n");
    QFile::setPermissions(firefox, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldProxy = qgetenv("http_proxy");
    qputenv("PATH", bin.toLocal8Bit());
    qputenv("http_proxy", "http://proxy.example.jp:8080/");

    ManualClock clock;
    HeadlessHost host;
    AppContext ctx{clock, host};
    ctx.startup.dataFolder = dir.path();
    ctx.siteTable = BuildSiteTable(ctx.siteHosts, 3, 7, 0);
    ctx.settings.proxy = u"*old.example.jp:3128"_s;
    QStringList started, opened;
    QList<int> accountWindows;
    FormOptionHooks h;
    h.launch.startProgram = [&](const QString& program, const QStringList& args, const QString&) {
        started << program + u' ' + args.join(u'|');
        return true;
    };
    h.launch.openWithDesktop = [&](const QUrl& url) {
        opened << url.toString();
        return true;
    };
    h.openAccountManager = [&](int row) { accountWindows << row; };
    auto form = std::make_unique<FormOption>(ctx, std::move(h), FormOption::Mode::Settings);
    qputenv("PATH", oldPath);
    auto button = [&](const QString& name) { return form->findChild<QPushButton*>(name); };
    auto* browser = form->findChild<QLineEdit*>(u"TextBrowser"_s);

    // Only the browsers found have their buttons; a found one fills the field.
    EXPECT_TRUE(button(u"CommandBrowser1"_s)->isEnabled());
    EXPECT_FALSE(button(u"CommandBrowser2"_s)->isEnabled());
    EXPECT_FALSE(button(u"CommandBrowser3"_s)->isEnabled());
    button(u"CommandBrowser1"_s)->click();
    EXPECT_EQ(browser->text(), firefox);
    // The launch test: the typed program with the site's start page as one argument; an empty
    // field hands the page to the desktop.
    const QString start = ctx.siteTable.Rows[0].StartUrl;
    button(u"CommandBrowserLaunch"_s)->click();
    EXPECT_EQ(started, QStringList{firefox + u' ' + start});
    browser->clear();
    button(u"CommandBrowserLaunch"_s)->click();
    EXPECT_EQ(opened, QStringList{start});

    // The system's proxy into the two fields (the buttons work while the proxy is used).
    form->findChild<QCheckBox*>(u"CheckProxyUse"_s)->setChecked(true);
    button(u"CommandGetProxyIE"_s)->click();
    EXPECT_EQ(form->findChild<QLineEdit*>(u"TextProxyAdrs"_s)->text(), u"proxy.example.jp"_s);
    EXPECT_EQ(form->findChild<QLineEdit*>(u"TextProxyPort"_s)->text(), u"8080"_s);
    if (oldProxy.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", oldProxy);

    // The account windows of both sites.
    button(u"CommandMultiAccount0"_s)->click();
    button(u"CommandMultiAccount1"_s)->click();
    EXPECT_EQ(accountWindows, (QList<int>{0, 1}));
    EXPECT_EQ(button(u"CommandMultiAccount0"_s)->toolTip(),
              u"マルチアカウントの編集を行います。通常はアカウントは一つで十分ですので編集の必要はありません。"_s);
    // Without a browser profile the registration-status browser cannot open.
    EXPECT_FALSE(button(u"CommandAccountStatus"_s)->isEnabled());
}

TEST(OptionTools, SearchPathAndContextMenuActAtOnce) {
    // The program file the link and the menu entry start (the test's own private home holds
    // ~/.local/bin and the applications folder).
    TempDir dir;
    const QString exe = dir.file(u"quorvin"_s);
    WriteAll(exe, "#!/bin/sh\n");
    QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner);
    ManualClock clock;
    HeadlessHost host;
    AppContext ctx{clock, host};
    ctx.startup.dataFolder = dir.path();
    ctx.startup.programFolder = dir.path();
    ctx.startup.programExecutable = u"quorvin"_s;
    SearchPathLink(exe).Remove();
    ContextMenuEntry(exe).Remove();
    UiMessageBox::ClearAnswered();
    const auto open = [&] {
        FormOptionHooks h;
        h.launch.startProgram = [](const QString&, const QStringList&, const QString&) { return true; };
        h.launch.openWithDesktop = [](const QUrl&) { return true; };
        return std::make_unique<FormOption>(ctx, std::move(h), FormOption::Mode::Settings);
    };

    auto form = open();
    auto* setPath = form->findChild<QPushButton*>(u"CommandSetPath"_s);
    ASSERT_TRUE(setPath->isEnabled());
    EXPECT_TRUE(setPath->toolTip().isEmpty());
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    setPath->click();
    EXPECT_TRUE(SearchPathLink(exe).Contains());
    EXPECT_FALSE(setPath->isEnabled());
    EXPECT_EQ(UiMessageBox::Answered(),
              QStringList{u"パスを追加しました。反映するにはWindowsを再起動してからご利用下さい。"_s});

    // The menu entry follows the check at once, whatever becomes of the dialog.
    auto* menu = form->findChild<QCheckBox*>(u"CheckContextMenu"_s);
    EXPECT_FALSE(menu->isChecked());
    menu->setChecked(true);
    EXPECT_TRUE(ContextMenuEntry(exe).IsInstalled());
    EXPECT_FALSE(form->AnyFieldChanged());
    form->reject();
    form.reset();

    // Opened again: the path is there already, the check shows the installed entry.
    form = open();
    setPath = form->findChild<QPushButton*>(u"CommandSetPath"_s);
    EXPECT_FALSE(setPath->isEnabled());
    EXPECT_EQ(setPath->toolTip(), u"既に設定してあるので、再設定する必要はありません。"_s);
    menu = form->findChild<QCheckBox*>(u"CheckContextMenu"_s);
    EXPECT_TRUE(menu->isChecked());
    menu->setChecked(false);
    EXPECT_FALSE(ContextMenuEntry(exe).IsInstalled());
    SearchPathLink(exe).Remove();
}
