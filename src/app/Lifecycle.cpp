#include "app/Lifecycle.h"

#include "app/AppContext.h"
#include "system/Instances.h"
#include "ports/WindowHost.h"
#include "sites/AuctionUrl.h"
#include "sites/BidEngine.h"
#include "util/File.h"
#include "util/SiteIds.h"
#include "util/Version.h"

#include <QDir>
#include <QFileInfo>

namespace qv {

// With the marker "QUORVIN SINGLE 3.70", debug mode on and the file /home/u/a.dat, the caption is
// "QUORVIN SINGLE 3.70 Debug [ a.dat ]". Additions go behind the marker so that it still starts
// the caption.
QString MainWindowCaption(const AppContext& ctx) {
    QString caption = TitleMarker(RunModeWord(ctx.startup.runMode), ProgramVersionText());
    if (ctx.startup.debugMode) caption += QStringLiteral(" Debug");
    const QString& file = ctx.tasks.CurrentFile();
    if (file.isEmpty())
        caption += QStringLiteral(" [ 新規タスクリスト ]");
    else
        caption += QStringLiteral(" [ ") + QFileInfo(file).fileName() + QStringLiteral(" ]");
    return caption;
}

QString SplashWelcomeText() {
    return QStringLiteral("ようこそ！ クオルヴィン Version") + ProgramVersionText() +
           QStringLiteral(" へ！");
}

void AppendSplashLine(AppContext& ctx, const QString& line) {
    // The limit cuts the stored text too, not only what is shown, so dropped text is gone for
    // later calls as well.
    ctx.splashPane = AppendPaneText(ctx.splashPane, line, kSplashPaneLimit);
    ctx.host.SetSplashText(ctx.splashPane);
}

void ClearSplashPane(AppContext& ctx) {
    ctx.splashPane.clear();
    ctx.host.SetSplashText(ctx.splashPane);
}

void RunSplashSettingsSteps(AppContext& ctx, const std::function<int()>& syncSavedSearches) {
    // Independent of the check below: with the refresh off and the synchronisation on, this line
    // and the synchronisation lines all appear.
    if (ctx.settings.launchRefresh != 1) AppendSplashLine(ctx, QStringLiteral("省略しました。"));
    if (ctx.settings.launchMyShortcut != 1) return;
    AppendSplashLine(ctx, QStringLiteral("ヤフオク!の\"保存した検索条件\"を同期します。"));
    int read = 0;
    if (syncSavedSearches)
        read = syncSavedSearches();
    else
        ctx.console.WriteDebugLog(
            QStringLiteral("x Saved searches: no synchronisation available in this build"));
    // A count of 0 is shown as a failure; without a function, read keeps its initial 0 and ends up
    // here too.
    AppendSplashLine(ctx, read > 0 ? QStringLiteral("同期しました。")
                                   : QStringLiteral("同期に失敗しました。"));
}

QString ConsoleLogPath(const StartupState& startup, const QDateTime& now) {
    return startup.dataFolder + QStringLiteral("/Log/QV_") + JapaneseDateTimeStamp(now) +
           QStringLiteral(".log");
}

QString WriteConsoleLog(AppContext& ctx) {
    const QString path = ConsoleLogPath(ctx.startup, ctx.clock.Now());
    // The result is not checked, since a folder that could not be created shows up as a failed
    // write below, which leaves a debug line and returns an empty path.
    QDir().mkpath(QFileInfo(path).absolutePath());
    clsFile file;
    if (file.WriteText(path, ctx.console.Text()) != FileStatus::Ok) {
        ctx.console.WriteDebugLog(QStringLiteral("x Console log could not be written: ") + path);
        return {};
    }
    return path;
}

QString HandOverAddress(const AppContext& ctx, const QString& text) {
    const QString unwrapped = UnwrapAffiliateLink(text.trimmed(), ctx.siteHosts);
    const RecognisedAuction auction = RecogniseAuction(unwrapped, ctx.siteHosts);
    if (auction.IsEmpty()) return {};
    if (auction.SiteId == QLatin1String(kSiteYahoo))
        return ctx.siteHosts.Url(QString::fromLatin1(role::kYahooItemPageHost),
                             QStringLiteral("/jp/auction/") + auction.AuctionKey);
    return WrapRakutenAffiliate(unwrapped, ctx.siteHosts);
}

void RestoreSiteLogins(AppContext& ctx,
                       const std::function<BidEngine*(const QString&)>& engineFor) {
    struct Site {
        const char* id;
        int restore;
        int row;
    };
    const Site sites[] = {{kSiteYahoo, ctx.settings.yahooRestore, kSiteRowYahoo},
                          {kSiteRakuten, ctx.settings.rakutenRestore, kSiteRowRakuten}};
    for (const Site& site : sites) {
        if (site.restore != 1) continue;
        const QString id = QString::fromLatin1(site.id);
        BidEngine* engine = engineFor ? engineFor(id) : nullptr;
        const QString& login = ctx.settings.LoginId(site.row);
        if (!engine || login.isEmpty()) {
            ctx.console.WriteDebugLog(QStringLiteral("x Restore login ") + id +
                                      QStringLiteral(": no account"));
            continue;
        }
        QString reason;
        const bool ok = engine->Login(LoginMode::Normal, login,
                                      ctx.settings.LoginPassword(site.row), &reason);
        ctx.console.WriteDebugLog((ok ? QStringLiteral("o Restore login ")
                                      : QStringLiteral("x Restore login ")) +
                                  id + QLatin1Char(' ') + login +
                                  (ok || reason.isEmpty() ? QString()
                                                          : QStringLiteral(" - ") + reason));
    }
}

} // namespace qv
