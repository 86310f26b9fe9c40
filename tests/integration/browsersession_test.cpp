// The browser session on the real engine, driven against the site simulator.
#include "web/engine/BrowserProfile.h"
#include "web/engine/BrowserSession.h"

#include "SimPeer.h"
#include "TestEnv.h"
#include "web/PageFetcher.h"
#include "web/SiteHosts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QTimer>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qv;
using qvtest::SimPeer;

namespace {

// Lets events run until the condition holds or the deadline passes (no spinning).
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    // The deadline runs on elapsed time from here and is tested between checks of the condition,
    // so a condition that itself blocks, such as one that loads a page, can carry the wait past
    // timeoutMs.
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // running any events, even with a time-out of 0, and one that comes true during the last pass
    // still wins over the deadline.
    while (!condition()) {
        if (clock.elapsed() >= timeoutMs) return false;
        // Each pass runs a nested event loop for about 20 ms. Signals and network replies of this
        // thread are delivered in it; a plain sleep would hold them up and the condition might
        // never change.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Shares one simulator, one cookie jar and one set of sessions among the tests of the suite, while
// each test gets its own fixture object. Cookies and the page last shown therefore carry over from
// test to test: a test loads the page it needs itself and must not count on a blank browser.
class BrowserSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_sim = new SimPeer;
        QString error;
        // The result is kept rather than asserted here, so that SetUp can report it for each test.
        // The jar and the sessions are made even when the start fails.
        s_started = s_sim->Start(&error);
        s_error = error;
        s_jar = new SharedCookieJar;
        s_sessions = new BrowserSessions(s_jar);
    }
    static void TearDownTestSuite() {
        // Reverse order of creation: the sessions were given the jar's pointer, so they go before
        // it, and the simulator that serves their pages goes last.
        delete s_sessions;
        delete s_jar;
        delete s_sim;
    }
    void SetUp() override {
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // against a simulator that did not start. TearDown still runs.
        ASSERT_TRUE(s_started) << s_error.toStdString();
        sim().ClearRequests();
        m_log.clear();
        // The shared sessions outlive the fixture object. The log callback holds this object's
        // pointer and must be set anew for each test; handlers and filters from an earlier test
        // may refer to its local variables and are dropped here.
        for (BrowserSession* s : {main(), bidding(), testing()}) {
            s->SetDebugLog([this](const QString& line) { m_log << line; });
            s->SetNewWindowHandler(nullptr);
            s->SetNavigationFilter(nullptr);
        }
    }
    void TearDown() override {
        // The application proxy is one setting for the whole process. Resetting it here also
        // covers a test that stops early at a failed assertion, which would otherwise leave the
        // next tests on the simulator's proxy.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    SimPeer& sim() { return *s_sim; }
    // These three return pointers that BrowserSessions still owns; callers must not delete them.
    BrowserSession* main() { return s_sessions->MainBrowser.get(); }
    BrowserSession* bidding() { return s_sessions->BiddingBrowser.get(); }
    BrowserSession* testing() { return s_sessions->TestBrowser.get(); }
    // Starts a plain navigation and blocks for up to 20 s until the page is there, giving its
    // HTML. The document stays in the session, so finders called afterwards work on it.
    QString Load(BrowserSession* s, const QString& path) {
        s->NavigatePlain(sim().Url(path));
        return s->WaitForPage(20000);
    }

    // Static because the framework builds a new fixture object per test, while these must last
    // from SetUpTestSuite to TearDownTestSuite.
    static SimPeer* s_sim;
    static bool s_started;
    static QString s_error;
    static SharedCookieJar* s_jar;
    static BrowserSessions* s_sessions;
    // Log lines of the current test. Sessions a test creates for itself write here only if the
    // test sets the callback on them.
    QStringList m_log;
};
SimPeer* BrowserSessionTest::s_sim = nullptr;
bool BrowserSessionTest::s_started = false;
QString BrowserSessionTest::s_error;
SharedCookieJar* BrowserSessionTest::s_jar = nullptr;
BrowserSessions* BrowserSessionTest::s_sessions = nullptr;

} // namespace

TEST_F(BrowserSessionTest, WaitForPageWithoutDocumentAndWithTimeOutZero) {
    // A session that never loaded anything has no document, whatever the time-out.
    auto fresh = s_sessions->CreateSession();
    // SetUp reaches just the three shared sessions, so a session made here needs its own log
    // callback.
    fresh->SetDebugLog([this](const QString& line) { m_log << line; });
    EXPECT_EQ(fresh->WaitForPage(0), "");
    EXPECT_EQ(fresh->WaitForPage(300), "");
    // The whole list is compared: one failure line per wait, for time-out 0 as well as 300, and no
    // other line.
    EXPECT_EQ(m_log, (QStringList{"x Html Acquisition failure", "x Html Acquisition failure"}));

    m_log.clear();
    const QString html = Load(fresh.get(), "/_test/page?title=zero");
    EXPECT_TRUE(html.contains("id=\"login\"")) << html.toStdString();
    EXPECT_FALSE(fresh->IsBusy());
    EXPECT_EQ(fresh->ReadyState(), 4);
    // Loaded: time-out 0 gives the document at once.
    EXPECT_EQ(fresh->WaitForPage(0), html);
    // Neither the load nor the immediate second read may log anything; the list was cleared after
    // the two failures above.
    EXPECT_TRUE(m_log.isEmpty());
}

TEST_F(BrowserSessionTest, WaitForPageDeadlineOnAPageThatNeverFinishes) {
    main()->NavigatePlain(sim().Url("/_test/hang"));
    // No events have run since the call, so the session must count as busy from the moment a
    // navigation is asked for. Otherwise a wait started right after it could take the old document
    // for the new one.
    EXPECT_TRUE(main()->IsBusy());
    // The time-out has to leave room for the first part of the page to arrive, as the text checked
    // below is in that part.
    const QString html = main()->WaitForPage(1500);
    // Still loading at the deadline: what has arrived is returned.
    EXPECT_TRUE(main()->IsBusy());
    EXPECT_TRUE(html.contains("this page never ends")) << html.toStdString();
    main()->StopLoading();
    // Checked without running events: StopLoading must clear the busy state before it returns.
    EXPECT_FALSE(main()->IsBusy());
    EXPECT_TRUE(Load(main(), "/_test/page?title=after").contains("id=\"login\""));
    EXPECT_FALSE(main()->IsBusy());

    // A navigation that replaces one still loading ends with the page asked for.
    main()->NavigatePlain(sim().Url("/_test/hang"));
    // The short wait lets the endless load get under way. The assertion after it is fatal because
    // without a load in progress there would be nothing to replace.
    main()->WaitForPage(300);
    ASSERT_TRUE(main()->IsBusy());
    const QString replaced = Load(main(), "/_test/page?title=replaced");
    // The end of the abandoned load must not be taken for the end of the new one. If it were, the
    // wait would return too early, with the session still busy or with the wrong HTML.
    EXPECT_FALSE(main()->IsBusy());
    EXPECT_TRUE(replaced.contains("id=\"login\"")) << replaced.toStdString();
    EXPECT_EQ(main()->CurrentUrl(), sim().Url("/_test/page?title=replaced"));
}

TEST_F(BrowserSessionTest, WaitForLocationChange) {
    Load(main(), "/_test/page?title=loc");
    const QString start = main()->CurrentUrl();
    EXPECT_EQ(start, sim().Url("/_test/page?title=loc"));
    // No change: returns at the time-out with the address unchanged.
    QElapsedTimer clock;
    clock.start();
    main()->WaitForLocationChange(start, 300);
    // Just the lower bound is checked: returning before 300 ms would mean a change was reported
    // that did not happen, while a slow machine may well take longer.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(main()->CurrentUrl(), start);
    main()->WaitForLocationChange(start, 0);
    EXPECT_EQ(main()->CurrentUrl(), start);

    // The start address was read before the click. Read afterwards, it could already be the new
    // one, and the wait would then sit out its whole time-out.
    ASSERT_TRUE(main()->ClickElement(main()->FindById("next")));
    main()->WaitForLocationChange(start, 20000);
    EXPECT_EQ(main()->CurrentUrl(), sim().Url("/_test/page?title=next"));
    // The address can change before the new document is complete, so a wait for the page follows
    // the wait for the address.
    EXPECT_TRUE(main()->WaitForPage(20000).contains("id=\"login\""));
}

TEST_F(BrowserSessionTest, NavigationsSendRefererAndNoCacheAsAsked) {
    const QString maker = SiteHosts().Url(role::kMakerSiteHost, "/");
    // Set once for all three cases, so the plain and show cases also prove that a stored referer
    // is not sent unless the navigation asks for it.
    main()->SetRefererAddress(maker);
    struct Case {
        const char* title;
        // A pointer to the member function lets one loop body drive the three ways of navigating,
        // so they differ in nothing but the call.
        void (BrowserSession::*navigate)(const QString&);
        QString referer;
        QString cacheControl;
    };
    const Case cases[] = {
        {"referer", &BrowserSession::NavigateWithReferer, maker, "no-cache"},
        {"plain", &BrowserSession::NavigatePlain, "", ""},
        {"show", &BrowserSession::ShowPage, "", "no-cache"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the single page request found below belongs to this
        // navigation.
        sim().ClearRequests();
        (main()->*c.navigate)(sim().Url(QStringLiteral("/_test/page?title=") + c.title));
        EXPECT_TRUE(main()->WaitForPage(20000).contains("id=\"login\"")) << c.title;
        const auto requests = sim().RequestsFor("/_test/page");
        // Fatal, because the header checks below read the first entry.
        ASSERT_EQ(requests.size(), 1) << c.title;
        EXPECT_EQ(SimPeer::Header(requests[0], "referer"), c.referer) << c.title;
        EXPECT_EQ(SimPeer::Header(requests[0], "cache-control"), c.cacheControl) << c.title;
        // The headers belong to the navigation only, not to the page's image.
        for (const QJsonObject& r : sim().RequestsFor("/_test/img.png"))
            EXPECT_NE(SimPeer::Header(r, "referer"), maker) << c.title;
    }

    // An empty address leaves the browser untouched.
    const QString before = main()->CurrentUrl();
    sim().ClearRequests();
    main()->ShowPage(QString());
    EXPECT_FALSE(main()->IsBusy());
    EXPECT_EQ(main()->WaitForPage(0).isEmpty(), false);
    EXPECT_EQ(main()->CurrentUrl(), before);
    EXPECT_TRUE(sim().Requests().isEmpty());
}

TEST_F(BrowserSessionTest, FindersLocateElementsOrGiveNone) {
    Load(main(), "/_test/page?title=find");
    struct Case {
        const char* what;
        ElementRef ref;
        const char* attribute;
        const char* expected; // attribute value; nullptr: no element expected
    };
    // The finders run while this table is built, all on the page just loaded. No navigation may
    // come between here and the loop below, since it would end the handles. The index of
    // FindByName counts from 0: of the two "color" fields, 0 is red and 1 is blue, while 2 and -1
    // give a null handle rather than an error.
    const Case cases[] = {
        {"name login", main()->FindByName("login"), "id", "login"},
        {"name color 0", main()->FindByName("color", 0), "id", "color-red"},
        {"name color 1", main()->FindByName("color", 1), "id", "color-blue"},
        {"name color 2", main()->FindByName("color", 2), "id", nullptr},
        {"name negative index", main()->FindByName("color", -1), "id", nullptr},
        {"name missing", main()->FindByName("nothing"), "id", nullptr},
        {"id sel", main()->FindById("sel"), "name", "sel"},
        {"id missing", main()->FindById("nothing"), "name", nullptr},
        {"input value submit", main()->FindInputByValue("送*"), "id", "submitBtn"},
        {"input value hidden", main()->FindInputByValue("tok*"), "name", "token"},
        {"input value exact", main()->FindInputByValue("tok123"), "name", "token"},
        {"input value is case-sensitive", main()->FindInputByValue("TOK*"), "name", nullptr},
        {"input value none", main()->FindInputByValue("zz*"), "name", nullptr},
        {"image src", main()->FindImageBySrc("*/_test/img.png"), "id", "img1"},
        {"image src none", main()->FindImageBySrc("*.gif"), "id", nullptr},
        {"form 0", main()->FormAt(0), "name", "f"},
        {"form 1", main()->FormAt(1), "name", nullptr},
    };
    for (const Case& c : cases) {
        if (!c.expected) {
            EXPECT_TRUE(c.ref.IsNull()) << c.what;
            continue;
        }
        ASSERT_FALSE(c.ref.IsNull()) << c.what;
        EXPECT_EQ(main()->AttributeOf(c.ref, c.attribute), c.expected) << c.what;
    }
    EXPECT_EQ(main()->FormCount(), 1);
    // The action comes back as a full address, host included, and not as a bare path.
    EXPECT_EQ(main()->FormAction(main()->FormAt(0)), sim().Url("/_test/echo"));
    // A select element reads through its value.
    EXPECT_EQ(main()->ValueOf(main()->FindById("sel")), "a");
}

TEST_F(BrowserSessionTest, AFormIsFoundByItsActionInOneAskOfThePage) {
    Load(main(), "/_test/page?title=forms");
    struct Case {
        const char* text;
        bool found;
    };
    // The text may be any part of the action and case counts: "echo" is found within
    // "/_test/echo", "ECHO" is not.
    const Case cases[] = {{"/_test/echo", true}, {"echo", true}, {"ECHO", false}, {"placebid", false}};
    for (const Case& c : cases) {
        // This call goes to the session's own override. The second one below names the base class,
        // which bypasses virtual dispatch and runs the interface's default on the same page. Both
        // must agree, so a change to the matching rule has to be made in both.
        const ElementRef form = main()->FindFormByAction(c.text);
        EXPECT_EQ(form.IsNull(), !c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(main()->AttributeOf(form, "name"), "f") << c.text;
        }
        // The same answer as going through the forms one by one.
        const ElementRef byDefault = main()->ScriptedBrowser::FindFormByAction(c.text);
        EXPECT_EQ(byDefault.IsNull(), !c.found) << c.text;
    }
}

TEST_F(BrowserSessionTest, StepsRunInOneAskOfThePageAsTheirCallsWouldOneByOne) {
    Load(main(), "/_test/page?title=find");
    struct Case {
        const char* what;
        // A step is a description of a call and touches nothing until RunSteps gets it, so the
        // same list can be run twice below.
        PageStep step;
        const char* attribute;
        const char* expected; // attribute value; nullptr: no element expected
    };
    const Case cases[] = {
        {"name color 1", PageStep::ByName("color", 1), "id", "color-blue"},
        {"name color 2", PageStep::ByName("color", 2), "id", nullptr},
        {"name negative index", PageStep::ByName("color", -1), "id", nullptr},
        {"id sel", PageStep::ById("sel"), "name", "sel"},
        {"id missing", PageStep::ById("nothing"), "name", nullptr},
        {"input value submit", PageStep::InputByValue("送*"), "id", "submitBtn"},
        {"input value is case-sensitive", PageStep::InputByValue("TOK*"), "name", nullptr},
        {"image src", PageStep::ImageBySrc("*/_test/img.png"), "id", "img1"},
        {"image src none", PageStep::ImageBySrc("*.gif"), "id", nullptr},
        {"form by action", PageStep::FormByAction("/_test/echo"), "name", "f"},
        {"form by action none", PageStep::FormByAction("placebid"), "name", nullptr},
    };
    std::vector<PageStep> steps;
    for (const Case& c : cases) steps.push_back(c.step);
    // One ask of the page, and the interface's own way through the finders one by one.
    const std::vector<PageStepResult> once = main()->RunSteps(steps);
    // Naming the base class selects its default implementation in place of the session's override,
    // giving a second answer to compare with.
    const std::vector<PageStepResult> oneByOne = main()->ScriptedBrowser::RunSteps(steps);
    // A step that finds nothing still takes its place in the results. The loop relies on this to
    // match result i with step i.
    ASSERT_EQ(once.size(), steps.size());
    ASSERT_EQ(oneByOne.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        const Case& c = cases[i];
        for (const PageStepResult& r : {once[i], oneByOne[i]}) {
            // For a finder step, done tells whether an element was found, so it must agree with
            // the null check of the handle.
            EXPECT_EQ(r.done, c.expected != nullptr) << c.what;
            if (!c.expected) {
                EXPECT_TRUE(r.element.IsNull()) << c.what;
                continue;
            }
            ASSERT_FALSE(r.element.IsNull()) << c.what;
            EXPECT_EQ(main()->AttributeOf(r.element, c.attribute), c.expected) << c.what;
        }
    }

    // Operations: a form filled and sent in one ask arrives as typed; an element of the page
    // before, or none, is not touched and says so.
    const QString password = QStringLiteral("a\"b'c\\d</script>\u2028${x}`%s 日本語");
    Load(bidding(), "/_test/page?title=form");
    // The same address is loaded again right after this, so the new page also has a "login" field.
    // The old handle must be refused because its document is gone, not because no such element
    // exists.
    const ElementRef stale = bidding()->FindById("login");
    Load(bidding(), "/_test/page?title=form");
    // Finding and filling take two calls, since the filling steps need the handles that the first
    // call returns.
    const std::vector<PageStepResult> found = bidding()->RunSteps(
        {PageStep::ById("login"), PageStep::ByName("passwd"), PageStep::ById("agree"),
         PageStep::ById("color-blue"), PageStep::InputByValue("送*")});
    ASSERT_EQ(found.size(), 5u);
    for (const PageStepResult& r : found) ASSERT_FALSE(r.element.IsNull());
    const QString start = bidding()->CurrentUrl();
    // Cleared after both loads, so what is recorded from here on comes from the sent form.
    sim().ClearRequests();
    // The click stands last because it starts the navigation that replaces this document, and with
    // it the handles the other steps use.
    const std::vector<PageStepResult> done = bidding()->RunSteps(
        {PageStep::SetValue(found[0].element, "taro"), PageStep::SetValue(found[1].element, password),
         PageStep::SetChecked(found[2].element, true), PageStep::SetChecked(found[3].element, true),
         PageStep::SetValue(stale, "stale"), PageStep::SetValue(ElementRef{}, "none"),
         PageStep::Click(found[4].element)});
    ASSERT_EQ(done.size(), 7u);
    // Entries 4 and 5 are the stale and the null handle. They report false without stopping the
    // run: the click after them is still carried out. Had the stale step written to the new page,
    // "login" would arrive as "stale" instead of "taro".
    const bool expectedDone[] = {true, true, true, true, false, false, true};
    for (size_t i = 0; i < done.size(); ++i) EXPECT_EQ(done[i].done, expectedDone[i]) << i;
    bidding()->WaitForLocationChange(start, 20000);
    bidding()->WaitForPage(20000);
    const auto posts = sim().RequestsFor("/_test/echo");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(SimPeer::Form(posts[0], "login"), "taro");
    // A copy, because replace changes the string in place. It turns CR LF line ends back into LF
    // before the comparison.
    QString sent = SimPeer::Form(posts[0], "passwd");
    EXPECT_EQ(sent.replace("\r\n", "\n"), password);
    EXPECT_EQ(SimPeer::Form(posts[0], "agree"), "1");
    EXPECT_EQ(SimPeer::Form(posts[0], "color"), "blue");
    // The button's name is among the fields, which shows that the form was sent by a click on it
    // and not by a bare submit.
    EXPECT_TRUE(posts[0].value("form").toObject().contains("submitBtn"));
}

TEST_F(BrowserSessionTest, APageAndItsTextAreReadInOneAskAsByTheirOwnReads) {
    auto fresh = s_sessions->CreateSession();
    fresh->SetDebugLog([this](const QString& line) { m_log << line; });
    // No document: told as WaitForPage tells it, once per read.
    EXPECT_FALSE(fresh->WaitUntilLoaded(0));
    const PageRead none = fresh->ReadPage(true);
    EXPECT_TRUE(none.html.isEmpty());
    EXPECT_TRUE(none.text.isEmpty());
    EXPECT_EQ(m_log, (QStringList{"x Html Acquisition failure", "x Html Acquisition failure"}));

    m_log.clear();
    fresh->NavigatePlain(sim().Url("/_test/page?title=readboth"));
    EXPECT_TRUE(fresh->WaitUntilLoaded(20000));
    EXPECT_FALSE(fresh->IsBusy());
    // Both forms of the read must give the same HTML as WaitForPage. Without text asked for, the
    // text stays empty even though the page has some.
    for (const bool withText : {true, false}) {
        const PageRead r = fresh->ReadPage(withText);
        EXPECT_EQ(r.html, fresh->WaitForPage(0)) << withText;
        EXPECT_TRUE(r.html.contains("id=\"login\"")) << withText;
        EXPECT_EQ(r.text, withText ? fresh->VisibleText() : QString()) << withText;
        EXPECT_EQ(r.text.isEmpty(), !withText) << withText;
    }
    EXPECT_TRUE(m_log.isEmpty()) << m_log.join('|').toStdString();
    // The default of the interface gives the same.
    const PageRead byDefault = fresh->ScriptedBrowser::ReadPage(true);
    EXPECT_EQ(byDefault.html, fresh->ReadPage(true).html);
    EXPECT_EQ(byDefault.text, fresh->ReadPage(true).text);

    // A page past the read limit: no HTML and no text, the page failed, each told once.
    fresh->NavigatePlain(
        sim().Url(QStringLiteral("/_test/sized?bytes=%1&framing=chunked").arg(kPageByteLimit * 5 / 4)));
    // The log is cleared after this wait, so the counts below cover the lines of ReadPage alone.
    fresh->WaitUntilLoaded(20000);
    m_log.clear();
    const PageRead large = fresh->ReadPage(true);
    EXPECT_TRUE(large.html.isEmpty());
    EXPECT_TRUE(large.text.isEmpty());
    EXPECT_TRUE(fresh->LastLoadFailed());
    EXPECT_EQ(m_log.filter("x Html Acquisition failure").size(), 1) << m_log.join('|').toStdString();
    // Two lines because HTML and text each run into the limit, while the failure to get the HTML
    // is told once.
    EXPECT_EQ(m_log.filter("x Page too large to read").size(), 2) << m_log.join('|').toStdString();
    // The same lines in the same order as the two reads of the interface's default.
    const QStringList once = m_log;
    m_log.clear();
    const PageRead twoReads = fresh->ScriptedBrowser::ReadPage(true);
    EXPECT_TRUE(twoReads.html.isEmpty());
    // Compares the complete lists, so the order of the lines counts as well as their number.
    EXPECT_EQ(m_log, once);
}

TEST_F(BrowserSessionTest, ABidPageFetchesNoPicturesYetFindsThem) {
    struct Case {
        const char* what;
        BrowserSession* session;
        bool fetchesPictures;
    };
    // The bid page first: the main browser's fetch after it shows that the picture was not
    // to be had from the cache the two share.
    const Case cases[] = {{"bid page", s_sessions->BidPage(QString(), "x1"), false},
                          {"main browser", main(), true}};
    for (const Case& c : cases) {
        sim().ClearRequests();
        // A fresh address each time: nothing from the cache.
        Load(c.session, QStringLiteral("/_test/page?title=pictures-%1").arg(c.fetchesPictures));
        // The result is ignored on purpose. For the bid page the wait runs its full 1500 ms,
        // giving a picture request time to show up if there were one; for the main browser it ends
        // as soon as the request arrives.
        WaitUntil([&] { return !sim().RequestsFor("/_test/img.png").isEmpty(); }, 1500);
        EXPECT_EQ(!sim().RequestsFor("/_test/img.png").isEmpty(), c.fetchesPictures) << c.what;
        // The finder goes by the element's src in the document, so it works whether or not the
        // picture was fetched.
        const ElementRef img = c.session->FindImageBySrc("*/_test/img.png");
        ASSERT_FALSE(img.IsNull()) << c.what;
        EXPECT_EQ(c.session->AttributeOf(img, "id"), "img1") << c.what;
    }
    // Gives back the page that BidPage made for the same key when the table was built.
    s_sessions->ReleaseBidPage("x1");
}

TEST_F(BrowserSessionTest, WhatIsReadBackFromAPageIsBounded) {
    const qint64 limit = kPageByteLimit;
    struct Case {
        const char* what;
        qint64 bytes;
        bool readable;
    };
    // The order matters: the small page comes after the one that failed and shows that the failure
    // does not stick to the session. Past the limit means a quarter above it, well clear of the
    // boundary itself.
    const Case cases[] = {
        {"a large page under the limit", limit / 2, true},
        {"a page past the limit", limit + limit / 4, false},
        {"a small page after it", 2000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.clear();
        const QString html =
            Load(main(), QStringLiteral("/_test/sized?bytes=%1&framing=chunked").arg(c.bytes));
        if (c.readable) {
            // The HTML read back may be slightly shorter than what was sent, but never longer: for
            // the page of 2000 bytes its length must lie between 1961 and 2000.
            EXPECT_GT(html.size(), c.bytes - 40);
            EXPECT_LE(html.size(), c.bytes);
            EXPECT_FALSE(main()->LastLoadFailed());
        } else {
            // Failed like a page that never came: nothing read, the failure path's log line.
            EXPECT_TRUE(html.isEmpty());
            EXPECT_TRUE(main()->LastLoadFailed());
            EXPECT_TRUE(m_log.contains("x Html Acquisition failure")) << m_log.join('|').toStdString();
            // One line, where ReadPage with text gives two, because Load reads the HTML and not
            // the text.
            EXPECT_TRUE(m_log.filter("x Page too large to read").size() == 1)
                << m_log.join('|').toStdString();
        }
    }

    // A value past the limit is not read back either, and a finder does not match it.
    Load(main(), "/_test/page?title=values");
    const ElementRef login = main()->FindById("login");
    ASSERT_FALSE(login.IsNull());
    // Ten characters past the limit. The write itself must succeed, as the bound applies to what
    // is read back from the page.
    ASSERT_TRUE(main()->SetValue(login, QString(int(limit) + 10, u'v')));
    EXPECT_TRUE(main()->ValueOf(login).isEmpty());
    // The hidden field still holds "tok123", yet nothing is found while another field holds an
    // oversized value. Once that value is shortened below, the same search succeeds again.
    EXPECT_TRUE(main()->FindInputByValue("tok*").IsNull());
    ASSERT_TRUE(main()->SetValue(login, "short"));
    EXPECT_EQ(main()->ValueOf(login), "short");
    EXPECT_FALSE(main()->FindInputByValue("tok*").IsNull());
}

TEST_F(BrowserSessionTest, HandlesEndWithTheNextNavigation) {
    Load(main(), "/_test/page?title=h1");
    const ElementRef login = main()->FindById("login");
    ASSERT_TRUE(main()->IsValid(login));
    EXPECT_TRUE(main()->SetValue(login, "before"));
    // Both addresses give a page with a "login" field, so a handle that was resolved again by its
    // id would wrongly hit the new one.
    Load(main(), "/_test/page?title=h2");
    EXPECT_FALSE(main()->IsValid(login));
    // Use of an ended handle is a quiet refusal, false or an empty string, so callers have to look
    // at the result to notice that the page has changed.
    EXPECT_FALSE(main()->SetValue(login, "after"));
    EXPECT_FALSE(main()->ClickElement(login));
    EXPECT_EQ(main()->ValueOf(login), "");
    // The new document's field was not touched.
    EXPECT_EQ(main()->ValueOf(main()->FindById("login")), "");
    EXPECT_FALSE(main()->SetValue(ElementRef{}, "x"));
}

TEST_F(BrowserSessionTest, FilledFormArrivesIntactBySubmitAndByClick) {
    // Quotes, backslashes, script end tags, line separators and Japanese text must all arrive
    // as typed.
    const QString password =
        QStringLiteral("a\"b'c\\d</script><script>window.x=1</script>\u2028${x}`%s 日本語");
    // Quote, bracket and semicolon would break out of a script string if the value were put into
    // one without escaping.
    const QString login = QStringLiteral("taro'); alert(\"1");
    struct Case {
        const char* how;
        bool byClick;
    };
    for (const Case c : {Case{"submit", false}, Case{"click", true}}) {
        // Loaded again for each way of sending, because the first submit leaves the form's page
        // and ends its handles.
        Load(bidding(), "/_test/page?title=form");
        const QString start = bidding()->CurrentUrl();
        ASSERT_TRUE(bidding()->SetValue(bidding()->FindById("login"), login)) << c.how;
        ASSERT_TRUE(bidding()->SetValue(bidding()->FindByName("passwd"), password)) << c.how;
        ASSERT_TRUE(bidding()->SetChecked(bidding()->FindById("agree"), true)) << c.how;
        ASSERT_TRUE(bidding()->SetChecked(bidding()->FindById("color-blue"), true)) << c.how;
        ASSERT_TRUE(bidding()->SetValue(bidding()->FindById("sel"), "b")) << c.how;
        EXPECT_TRUE(bidding()->IsChecked(bidding()->FindById("color-blue")));
        // Checking the blue option must leave the red one off, since both share the name "color"
        // and one value is expected in the post.
        EXPECT_FALSE(bidding()->IsChecked(bidding()->FindById("color-red")));
        // Read back before sending, so a value damaged on the way into the page is told apart from
        // one damaged by the submit.
        EXPECT_EQ(bidding()->ValueOf(bidding()->FindById("passwd")), password);
        sim().ClearRequests();
        if (c.byClick)
            ASSERT_TRUE(bidding()->ClickElement(bidding()->FindById("submitBtn")));
        else
            ASSERT_TRUE(bidding()->SubmitForm(bidding()->FormAt(0)));
        // First the address, then the page: until the submit takes effect the old form page is
        // still loaded, and WaitForPage alone could return that one.
        bidding()->WaitForLocationChange(start, 20000);
        const QString html = bidding()->WaitForPage(20000);
        EXPECT_EQ(bidding()->CurrentUrl(), sim().Url("/_test/echo")) << c.how;
        EXPECT_TRUE(html.contains("field-passwd")) << c.how;

        const auto posts = sim().RequestsFor("/_test/echo");
        ASSERT_EQ(posts.size(), 1) << c.how;
        EXPECT_EQ(posts[0].value("method").toString(), "POST");
        // A browser sends line ends of a form field as CR LF.
        QString sent = SimPeer::Form(posts[0], "passwd");
        EXPECT_EQ(sent.replace("\r\n", "\n"), password) << c.how;
        EXPECT_EQ(SimPeer::Form(posts[0], "login"), login) << c.how;
        EXPECT_EQ(SimPeer::Form(posts[0], "agree"), "1") << c.how;
        EXPECT_EQ(SimPeer::Form(posts[0], "color"), "blue") << c.how;
        EXPECT_EQ(SimPeer::Form(posts[0], "sel"), "b") << c.how;
        // The test never sets this field; a hidden value of the page must travel with the form
        // unchanged.
        EXPECT_EQ(SimPeer::Form(posts[0], "token"), "tok123") << c.how;
        // Only a click names the button that sent the form.
        EXPECT_EQ(posts[0].value("form").toObject().contains("submitBtn"), c.byClick) << c.how;
    }
}

TEST_F(BrowserSessionTest, NewWindowRequestsReachTheHandler) {
    // The handler below holds a reference to this list, so it must be removed before the list goes
    // out of scope.
    QList<QUrl> opened;
    main()->SetNewWindowHandler([&](const QUrl& url) { opened << url; });
    Load(main(), "/_test/page?title=nw");
    const QString start = main()->CurrentUrl();
    ASSERT_TRUE(main()->ClickElement(main()->FindById("blank")));
    // The click returns before the engine has passed on the request. Waiting for each one before
    // the next click also fixes the order in the list: link first, popup second.
    ASSERT_TRUE(WaitUntil([&] { return opened.size() == 1; }));
    ASSERT_TRUE(main()->ClickElement(main()->FindById("popup")));
    ASSERT_TRUE(WaitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened[0].toString(), sim().Url("/_test/page?title=blank"));
    EXPECT_EQ(opened[1].toString(), sim().Url("/_test/page?title=popup"));
    // With a handler set, the session itself must stay on its page; the handler alone decides what
    // happens to the address.
    EXPECT_EQ(main()->CurrentUrl(), start);

    // Without a handler the page opens in the session itself.
    main()->SetNewWindowHandler(nullptr);
    ASSERT_TRUE(main()->ClickElement(main()->FindById("popup")));
    main()->WaitForLocationChange(start, 20000);
    EXPECT_EQ(main()->CurrentUrl(), sim().Url("/_test/page?title=popup"));
}

TEST_F(BrowserSessionTest, NavigationFilterCancels) {
    Load(main(), "/_test/page?title=filter");
    const QString start = main()->CurrentUrl();
    // The filter returns true to let a navigation go on. This one refuses addresses whose query
    // contains "blocked".
    main()->SetNavigationFilter(
        [](const QUrl& url, bool) { return !url.query().contains("blocked"); });
    sim().ClearRequests();
    main()->NavigatePlain(sim().Url("/_test/page?title=blocked"));
    // A refused navigation must still end the wait and leave the session idle, or callers would
    // sit out the full 20 s.
    main()->WaitForPage(20000);
    EXPECT_EQ(main()->CurrentUrl(), start);
    // The unchanged address alone would not prove it: the request must not reach the server at
    // all.
    EXPECT_TRUE(sim().RequestsFor("/_test/page").isEmpty());
    EXPECT_FALSE(main()->IsBusy());
    // The filter is still in place here, so this shows that it lets other addresses through and
    // that the session works after a refusal.
    EXPECT_TRUE(Load(main(), "/_test/page?title=allowed").contains("id=\"login\""));
}

TEST_F(BrowserSessionTest, ReloadAsksTheServerAgain) {
    Load(main(), "/_test/page?title=reload");
    sim().ClearRequests();
    main()->ReloadPage();
    // Busy at once, before any event has run, so the wait below cannot hand back the document from
    // before the reload.
    EXPECT_TRUE(main()->IsBusy());
    EXPECT_TRUE(main()->WaitForPage(20000).contains("id=\"login\""));
    // Exactly one request: a copy from the cache would give none.
    EXPECT_EQ(sim().RequestsFor("/_test/page").size(), 1);
}

TEST_F(BrowserSessionTest, OneCookieStoreForSessionsAndFetcher) {
    // A login cookie set through one session ...
    Load(bidding(), "/_test/setcookie?name=QVLOGIN&value=bidder42");
    ASSERT_TRUE(WaitUntil([&] {
        for (const QNetworkCookie& c : s_jar->AllCookies())
            if (c.name() == "QVLOGIN") return true;
        return false;
    }));
    // ... is sent by the other sessions, a new one, and the fetcher.
    for (BrowserSession* s : {main(), testing()})
        EXPECT_TRUE(Load(s, "/_test/cookies").contains("QVLOGIN=bidder42"));
    // Created after the cookie was stored, so it shows that a new session starts with the cookies
    // already in the jar.
    auto extra = s_sessions->CreateSession();
    EXPECT_TRUE(Load(extra.get(), "/_test/cookies").contains("QVLOGIN=bidder42"));
    // The jar passed in is what links the fetcher to the browser's cookies.
    PageFetcher fetcher(s_jar);
    EXPECT_TRUE(fetcher.Download(sim().Url("/_test/cookies"), QString(), false, 30)
                    .contains("QVLOGIN=bidder42"));

    // A cookie received by the fetcher is sent by the browser.
    ASSERT_FALSE(
        fetcher.Download(sim().Url("/_test/setcookie?name=FETCHED&value=yes"), QString(), false, 30)
            .isEmpty());
    // The page is loaded again on each pass, since a cookie from the fetcher may take a moment to
    // reach the engine and a page already loaded would not show it.
    EXPECT_TRUE(WaitUntil([&] { return Load(main(), "/_test/cookies").contains("FETCHED=yes"); }));
    EXPECT_TRUE(Load(bidding(), "/_test/cookies").contains("FETCHED=yes"));
}

TEST_F(BrowserSessionTest, ProxySettingIsHonouredByBrowserAndFetcher) {
    // Host names only the simulator knows: they load through the proxy or not at all.
    const QString browserUrl = "http://auction.quorvin-sim.test/_test/page?title=proxied";
    const QString fetchUrl = "http://auction.quorvin-sim.test/_test/page?title=fetched";
    PageFetcher fetcher;
    // The fetcher has a proxy setting of its own; the browser's is applied separately further
    // down.
    fetcher.SetProxySetting(sim().ProxySetting());
    EXPECT_TRUE(fetcher.Download(fetchUrl, QString(), false, 30).contains("fetched"));

    // The engine takes up a changed proxy within a few seconds (at start-up it is set before
    // the first page).
    BrowserProfile::ApplyProxySetting(sim().ProxySetting());
    EXPECT_TRUE(WaitUntil(
        [&] {
            // Each pass navigates anew, because an attempt made before the proxy takes effect
            // fails and would not recover by waiting longer.
            main()->NavigatePlain(browserUrl);
            return main()->WaitForPage(20000).contains("id=\"login\"");
        },
        20000));
    const auto requests = sim().RequestsFor("/_test/page");
    // One request from the fetcher and at least one from the browser. The host is known to the
    // proxy alone, so attempts that went direct leave no trace here.
    ASSERT_GE(requests.size(), 2);
    for (const QJsonObject& r : requests) {
        EXPECT_TRUE(r.value("proxied").toBool());
        EXPECT_EQ(r.value("host").toString(), "auction.quorvin-sim.test");
    }
    EXPECT_EQ(main()->CurrentUrl(), browserUrl);

    // A disabled proxy setting means direct connections again.
    BrowserProfile::ApplyProxySetting("*" + sim().ProxySetting());
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
}

TEST_F(BrowserSessionTest, EngineVersionGivesTheMajorVersion) {
    const QString version = BrowserProfile::EngineVersion();
    EXPECT_GT(IeMajorVersion(version), 6) << version.toStdString();
    // The number must equal the part before the first dot: a version of "120.0.1" has to give 120.
    EXPECT_EQ(QString::number(IeMajorVersion(version)), version.section('.', 0, 0));
}

int main(int argc, char** argv) {
    // Environment settings must be in place before QApplication is built, as it picks the platform
    // plugin then. A value given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine's sandbox refuses to run as root.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The web engine needs an application object. It lives until main returns, so
    // TearDownTestSuite deletes the sessions while it still exists.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
