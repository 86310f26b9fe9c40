#include "sites/BidFlows.h"

#include "report/Console.h"
#include "ports/WindowHost.h"
#include "util/SiteIds.h"
#include "web/SiteHosts.h"

using namespace Qt::StringLiterals;

namespace qv {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

// Null stands both for an unset engineFor and for a site without an engine; the flows test for it
// before they disable the window.
BidEngine* EngineOf(BidFlowDeps& deps, const BidTask& task) {
    return deps.engineFor ? deps.engineFor(task.Site) : nullptr;
}

// The engine of the task at `taskIndex`; null when there is no such task or no engine for it.
BidEngine* EngineOfTask(BidFlowDeps& deps, int taskIndex) {
    if (!deps.tasks || taskIndex < 0 || taskIndex >= deps.tasks->Count()) return nullptr;
    return EngineOf(deps, deps.tasks->at(taskIndex));
}

// The frame a bid test and an immediate bid run in: the window refuses input and the
// one-second display refresh pauses from the start of the benchmark record of `kind` until
// the run is reported; both come back when the frame ends.
class BidRunFrame {
public:
    BidRunFrame(BidFlowDeps& deps, const BidTask& task, const QString& kind) : m_deps(deps) {
        deps.window->SetMainWindowEnabled(false);
        m_countdownWasRunning = deps.host->SetDisplayRefreshRunning(false);
        deps.console->BeginBenchmark(task.Site, kind, task.Url[0]);
    }
    ~BidRunFrame() {
        if (m_countdownWasRunning) m_deps.host->SetDisplayRefreshRunning(true);
        m_deps.window->SetMainWindowEnabled(true);
    }
    BidRunFrame(const BidRunFrame&) = delete;
    BidRunFrame& operator=(const BidRunFrame&) = delete;

    // Runs the engine once (state code 6 unless it says otherwise).
    int Run(BidEngine& engine, int taskIndex, bool test) {
        state = 6;
        return engine.Bid(taskIndex, message, state, test);
    }
    QString message;
    int state = 6;

private:
    BidFlowDeps& m_deps;
    bool m_countdownWasRunning = false;
};

// Offers the manual's advice after a failure (error icon, Yes/No).
void AskForFailureHelp(BidFlowDeps& deps, const QString& head, const QString& message) {
    const MsgAnswer a = deps.host->MessageBox(head + kLineEnd + message + kLineEnd + kLineEnd +
                                                  u"入札失敗時の対処方法を表示しますか？"_s,
                                              MsgIcon::Critical, MsgButtons::YesNo);
    if (a == MsgAnswer::Yes && deps.hosts)
        deps.window->OpenInExternalBrowser(BidFailureHelpUrl(*deps.hosts));
}

} // namespace

QString BidFailureHelpUrl(const SiteHosts& hosts) {
    QString path = hosts.Value(QString::fromLatin1(role::kManualPath));
    // Guarantees one slash before the page name: "/manual" and "/manual/" both give
    // "/manual/Page_3_qa.htm#BidFailure".
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return hosts.Url(QString::fromLatin1(role::kManualHost),
                     path + QStringLiteral("Page_3_qa.htm#BidFailure"));
}

bool LoginNow(BidFlowDeps& deps, int taskIndex) {
    BidEngine* engine = EngineOfTask(deps, taskIndex);
    if (!engine) return false;
    deps.window->SetMainWindowEnabled(false);
    const bool ok = engine->LoginForTask(taskIndex, nullptr);
    if (deps.mainBrowser) deps.mainBrowser->ReloadPage();
    if (!ok)
        deps.host->MessageBox(u"ログインに失敗しました。ユーザIDか、パスワードに誤りがあります。環境"
                                u"設定の ヤフオク! ログイン設定を見直して下さい。"_s,
                              MsgIcon::Warning, MsgButtons::Ok);
    deps.window->SetMainWindowEnabled(true);
    return ok;
}

int BidTest(BidFlowDeps& deps, int taskIndex) {
    BidEngine* engine = EngineOfTask(deps, taskIndex);
    if (!engine) return kBidFailed;
    const BidTask task = deps.tasks->at(taskIndex);
    if (deps.host->MessageBox(u"テスト中は結果が表示するまで操作を行わないで下さい。入札テストを行い"
                                u"ますか？"_s,
                              MsgIcon::Question, MsgButtons::OkCancel) == MsgAnswer::Cancel)
        return 1;

    deps.window->SetBidTestRunning(true);
    int result = kBidFailed;
    {
        BidRunFrame frame(deps, task, QStringLiteral("TEST"));
        result = frame.Run(*engine, taskIndex, true);
        if (result != kBidPlaced) {
            AskForFailureHelp(deps, u"入札テストに失敗しました。"_s, frame.message);
            deps.console->WriteConsoleLine(u"×テスト失敗："_s + task.Title + QLatin1Char('(') +
                                           frame.message + QLatin1Char(')'));
        } else {
            deps.console->EndBenchmark();
            deps.host->MessageBox(u"入札テストに成功しました。"_s, MsgIcon::Information,
                                  MsgButtons::Ok);
            deps.console->WriteConsoleLine(u"○テスト成功："_s + task.Title);
        }

        // The tested page holds a filled bid form: leave it only when the user wants it.
        const MsgAnswer keep = deps.host->MessageBox(
            u"入札テストしたページを表示したままにしますか？"_s + kLineEnd +
                u"表示したままにする場合は、誤って入札しないように注意して下さい。"_s,
            MsgIcon::Question, MsgButtons::YesNo);
        if (keep != MsgAnswer::Yes && deps.mainBrowser && deps.makerPageUrl)
            deps.mainBrowser->NavigateFresh(deps.makerPageUrl(task.Site));
    }
    deps.window->SetBidTestRunning(false);
    return result;
}

int BidNow(BidFlowDeps& deps, int taskIndex, bool withDialogs) {
    BidEngine* engine = EngineOfTask(deps, taskIndex);
    if (!engine) return kBidFailed;
    const BidTask snapshot = deps.tasks->at(taskIndex);

    BidRunFrame frame(deps, snapshot, QStringLiteral("BID_NOW"));
    int result = frame.Run(*engine, taskIndex, false);
    // An uncertain bid may have been taken all the same: the item page tells.
    if (result == kBidUncertain && taskIndex < deps.tasks->Count() &&
        engine->ConfirmOnItemPage(taskIndex)) {
        result = kBidPlaced;
        frame.message.clear();
    }

    // The engine may have let window events run: look the task up again by index.
    if (taskIndex < deps.tasks->Count()) {
        BidTask& task = deps.tasks->at(taskIndex);
        if (result == kBidPlaced) {
            deps.console->EndBenchmark();
            task.State = TaskState::BidPlaced;
        } else {
            task.State = qint16(frame.state == kStateAuctionEnded ? TaskState::Failed : frame.state);
        }
        deps.host->RenderTaskRow(taskIndex);
        deps.window->RefreshTaskInfo(taskIndex);
        deps.host->RenderTaskRow(taskIndex);
    }

    if (withDialogs) {
        if (result != kBidPlaced)
            AskForFailureHelp(deps, u"入札に失敗しました。"_s, frame.message);
        else
            deps.host->MessageBox(u"入札に成功しました。"_s, MsgIcon::Information, MsgButtons::Ok);
    } else if (result != kBidPlaced) {
        deps.console->WriteConsoleLine(u"×失敗："_s + snapshot.Title + QLatin1Char('(') +
                                       frame.message + QLatin1Char(')'));
    } else {
        deps.console->WriteConsoleLine(u"○成功："_s + snapshot.Title);
    }
    return result;
}

LoginTestReport LoginTest(BidEngine& engine, const QString& id, const QString& password) {
    QString reason;
    LoginTestReport report;
    report.ok = engine.Login(LoginMode::Test, id, password, &reason);
    const bool rakuten = engine.SiteId() == kRakuten;
    if (report.ok) {
        report.icon = MsgIcon::Information;
        report.text = rakuten ? u"my Rakuten へのログインに成功しました。"_s
                              : u"Yahoo!へのログインに成功しました。"_s;
        return report;
    }
    report.icon = MsgIcon::Warning;
    // Rakuten's message names the likely cause whatever went wrong; Yahoo!'s the reason found.
    report.text = rakuten ? u"my Rakuten へのログインに失敗しました。"_s + kLineEnd +
                                u"ユーザID(メールアドレス)や、パスワードが間違っている可能性が"
                                  u"あるので見直してみてください。"_s
                          : u"Yahoo!へのログインに失敗しました。"_s + kLineEnd + reason;
    return report;
}

} // namespace qv
