#include "sites/BidFlows.h"

#include "app/AppContext.h"
#include "report/Console.h"
#include "ports/WindowHost.h"
#include "util/SiteIds.h"
#include "web/SiteHosts.h"

namespace qv {

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const QString kLineEnd = QStringLiteral("\r\n");

BidEngine* EngineOf(BidFlowDeps& deps, const BidTask& task) {
    return deps.engineFor ? deps.engineFor(task.Site) : nullptr;
}

// Offers the manual's advice after a failure (error icon, Yes/No).
void AskForFailureHelp(BidFlowDeps& deps, const QString& head, const QString& message) {
    const MsgAnswer a = deps.host->MessageBox(head + kLineEnd + message + kLineEnd + kLineEnd +
                                                  U("入札失敗時の対処方法を表示しますか？"),
                                              MsgIcon::Critical, MsgButtons::YesNo);
    if (a == MsgAnswer::Yes && deps.hosts)
        deps.window->OpenInExternalBrowser(BidFailureHelpUrl(*deps.hosts));
}

} // namespace

BidFlowDeps MakeBidFlowDeps(AppContext& ctx, BidFlowWindow& window, ScriptedBrowser* mainBrowser,
                            std::function<BidEngine*(const QString& site)> engineFor) {
    BidFlowDeps deps;
    deps.tasks = &ctx.tasks;
    deps.console = &ctx.console;
    deps.host = &ctx.host;
    deps.window = &window;
    deps.mainBrowser = mainBrowser;
    deps.hosts = &ctx.hosts;
    deps.engineFor = std::move(engineFor);
    const SiteTable* table = &ctx.siteTable;
    deps.makerPageUrl = [table](const QString& site) { return table->Row(site).MakerPageUrl; };
    return deps;
}

QString BidFailureHelpUrl(const SiteHosts& hosts) {
    QString path = hosts.Value(QString::fromLatin1(role::kManualPath));
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return hosts.Url(QString::fromLatin1(role::kManualHost),
                     path + QStringLiteral("Page_3_qa.htm#BidFailure"));
}

bool LoginNow(BidFlowDeps& deps, int taskIndex) {
    if (!deps.tasks || taskIndex < 0 || taskIndex >= deps.tasks->Count()) return false;
    BidEngine* engine = EngineOf(deps, deps.tasks->at(taskIndex));
    if (!engine) return false;
    deps.window->SetMainWindowEnabled(false);
    const bool ok = engine->LoginForTask(taskIndex, nullptr);
    if (deps.mainBrowser) deps.mainBrowser->ReloadPage();
    if (!ok)
        deps.host->MessageBox(U("ログインに失敗しました。ユーザIDか、パスワードに誤りがあります。環境"
                                "設定の ヤフオク! ログイン設定を見直して下さい。"),
                              MsgIcon::Warning, MsgButtons::Ok);
    deps.window->SetMainWindowEnabled(true);
    return ok;
}

int BidTest(BidFlowDeps& deps, int taskIndex) {
    if (!deps.tasks || taskIndex < 0 || taskIndex >= deps.tasks->Count()) return kBidFailed;
    const BidTask task = deps.tasks->at(taskIndex);
    BidEngine* engine = EngineOf(deps, task);
    if (!engine) return kBidFailed;
    if (deps.host->MessageBox(U("テスト中は結果が表示するまで操作を行わないで下さい。入札テストを行い"
                                "ますか？"),
                              MsgIcon::Question, MsgButtons::OkCancel) == MsgAnswer::Cancel)
        return 1;

    deps.window->SetBidTestRunning(true);
    deps.window->SetMainWindowEnabled(false);
    const bool countdownWasRunning = deps.host->SetDisplayRefreshRunning(false);
    deps.console->BeginBenchmark(task.Site, QStringLiteral("TEST"), task.Url[0]);

    QString message;
    int state = 6;
    const int result = engine->Bid(taskIndex, message, state, true);

    if (result != kBidPlaced) {
        AskForFailureHelp(deps, U("入札テストに失敗しました。"), message);
        deps.console->WriteConsoleLine(U("×テスト失敗：") + task.Title + QLatin1Char('(') +
                                       message + QLatin1Char(')'));
    } else {
        deps.console->EndBenchmark();
        deps.host->MessageBox(U("入札テストに成功しました。"), MsgIcon::Information, MsgButtons::Ok);
        deps.console->WriteConsoleLine(U("○テスト成功：") + task.Title);
    }

    // The tested page holds a filled bid form: leave it only when the user wants it.
    const MsgAnswer keep = deps.host->MessageBox(
        U("入札テストしたページを表示したままにしますか？") + kLineEnd +
            U("表示したままにする場合は、誤って入札しないように注意して下さい。"),
        MsgIcon::Question, MsgButtons::YesNo);
    if (keep != MsgAnswer::Yes && deps.mainBrowser && deps.makerPageUrl)
        deps.mainBrowser->NavigateFresh(deps.makerPageUrl(task.Site));

    if (countdownWasRunning) deps.host->SetDisplayRefreshRunning(true);
    deps.window->SetMainWindowEnabled(true);
    deps.window->SetBidTestRunning(false);
    return result;
}

int BidNow(BidFlowDeps& deps, int taskIndex, bool withDialogs) {
    if (!deps.tasks || taskIndex < 0 || taskIndex >= deps.tasks->Count()) return kBidFailed;
    const BidTask snapshot = deps.tasks->at(taskIndex);
    BidEngine* engine = EngineOf(deps, snapshot);
    if (!engine) return kBidFailed;

    deps.window->SetMainWindowEnabled(false);
    const bool countdownWasRunning = deps.host->SetDisplayRefreshRunning(false);
    deps.console->BeginBenchmark(snapshot.Site, QStringLiteral("BID_NOW"), snapshot.Url[0]);

    QString message;
    int state = 6;
    int result = engine->Bid(taskIndex, message, state, false);
    // An uncertain bid may have been taken all the same: the item page tells.
    if (result == kBidUncertain && taskIndex < deps.tasks->Count() &&
        engine->ConfirmOnItemPage(taskIndex)) {
        result = kBidPlaced;
        message.clear();
    }

    // The engine may have let window events run: look the task up again by index.
    if (taskIndex < deps.tasks->Count()) {
        BidTask& task = deps.tasks->at(taskIndex);
        if (result == kBidPlaced) {
            deps.console->EndBenchmark();
            task.State = TaskState::BidPlaced;
        } else {
            task.State = qint16(state == kStateAuctionEnded ? TaskState::Failed : state);
        }
        deps.host->RenderTaskRow(taskIndex);
        deps.window->RefreshTaskInfo(taskIndex);
        deps.host->RenderTaskRow(taskIndex);
    }

    if (withDialogs) {
        if (result != kBidPlaced)
            AskForFailureHelp(deps, U("入札に失敗しました。"), message);
        else
            deps.host->MessageBox(U("入札に成功しました。"), MsgIcon::Information, MsgButtons::Ok);
    } else if (result != kBidPlaced) {
        deps.console->WriteConsoleLine(U("×失敗：") + snapshot.Title + QLatin1Char('(') + message +
                                       QLatin1Char(')'));
    } else {
        deps.console->WriteConsoleLine(U("○成功：") + snapshot.Title);
    }

    if (countdownWasRunning) deps.host->SetDisplayRefreshRunning(true);
    deps.window->SetMainWindowEnabled(true);
    return result;
}

LoginTestReport LoginTest(BidEngine& engine, const QString& id, const QString& password) {
    QString reason;
    LoginTestReport report;
    report.ok = engine.Login(LoginMode::Test, id, password, &reason);
    const bool rakuten = engine.SiteId() == kRakuten;
    if (report.ok) {
        report.icon = MsgIcon::Information;
        report.text = rakuten ? U("my Rakuten へのログインに成功しました。")
                              : U("Yahoo!へのログインに成功しました。");
        return report;
    }
    report.icon = MsgIcon::Warning;
    // Rakuten's message names the likely cause whatever went wrong; Yahoo!'s the reason found.
    report.text = rakuten ? U("my Rakuten へのログインに失敗しました。") + kLineEnd +
                                U("ユーザID(メールアドレス)や、パスワードが間違っている可能性が"
                                  "あるので見直してみてください。")
                          : U("Yahoo!へのログインに失敗しました。") + kLineEnd + reason;
    return report;
}

} // namespace qv
