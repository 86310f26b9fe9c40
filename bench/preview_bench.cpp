// Time from a completed page to the shown item preview, against the site simulator (run in this
// process on a loopback port, reached through the proxy setting as the program reaches the
// sites), on the offscreen platform:
//   a Yahoo! item page: the item read (web service, remaining-time service), the preview
//   column filled, its first picture (600 x 450) downloaded, written and fitted into 76 x 80;
//   a Rakuten item page: the same with the item-code search and the item page;
//   a page that shows no auction: the slot emptied, the notice shown;
//   the preview column alone, from a slot already read (picture download included).
// The web pane's own page load is the browser's and is not part of it.
//   preview_bench [ROUNDS]   (default 30)
#include "BenchFigures.h"
#include "SimServer.h"
#include "SimContext.h"
#include "TestEnv.h"
#include "app/AppContext.h"
#include "app/PagePreview.h"
#include "ports/HeadlessHost.h"
#include "sites/ApiCallLimiter.h"
#include "sites/WebApi.h"
#include "tour/ItemPreview.h"
#include "ui/ItemPreviewPane.h"
#include "util/Clock.h"
#include "web/PageFetcher.h"
#include "web/SiteHosts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qv;

namespace {

// The context's preview calls reach the column.
class PaneHost final : public HeadlessHost {
public:
    ItemPreviewPane* pane = nullptr;
    const std::array<ItemInfo, kItemSlotCount>* items = nullptr;
    void ShowItemPreview(int slot) override {
        if (pane && items) pane->ShowItem((*items)[size_t(slot)], slot);
    }
};

using qvbench::Figures;
using qvbench::Measure;

void Print(const char* what, const Figures& f) {
    std::printf("%-44s median %7.2f ms  mean %7.2f  min %7.2f  max %7.2f\n", what, f.medianMs,
                f.meanMs, f.minMs, f.maxMs);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;

    qvtest::TempDir dir;
    SystemClock clock;
    sim::SimServer server(clock);
    if (!server.Listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "preview_bench: the simulator cannot listen\n");
        return 1;
    }
    server.Hosts().Table().SetScheme(QStringLiteral("DEFAULT"), QStringLiteral("http"));
    server.Scenario().SetStart(QJsonDocument::fromJson(R"({"items": {
            "x500000001": {"title": "ベンチ商品", "price": 12000, "bids": 8, "images": 3,
                           "endsInSeconds": 86400, "autoExtension": true},
            "a:12345678:87654321": {"title": "ベンチ商品R", "price": 3400, "bids": 2,
                           "endsInSeconds": 86400}}})")
                                   .object());

    PaneHost host;
    AppContext ctx(clock, host);
    ctx.startup.dataFolder = dir.path();
    qvtest::WireContextToProxy(ctx, QStringLiteral("127.0.0.1:%1").arg(server.Port()));

    ItemPreviewPane pane(clock);
    pane.SetHosts(&ctx.siteHosts);
    pane.SetPictureFolder(ctx.startup.dataFolder);
    pane.SetPictureFetcher([&ctx](const QString& url, int seconds) {
        return ctx.fetcher->Download(url, QString(), false, seconds);
    });
    pane.resize(ItemPreviewPane::kWidth, 400);
    pane.show();
    host.pane = &pane;
    host.items = &ctx.items;

    const QString yahoo = ctx.siteHosts.Url(QString::fromLatin1(role::kYahooItemPageHost),
                                        QStringLiteral("/jp/auction/x500000001"));
    const QString rakuten = ctx.siteHosts.Url(QString::fromLatin1(role::kRakutenAuctionHost),
                                          QStringLiteral("/item/12345678/a/87654321/"));
    const QString other = ctx.siteHosts.Url(QString::fromLatin1(role::kYahooTopHost),
                                        QStringLiteral("/"));
    const auto page = [&](const QString& address, bool expectItem) {
        return [&, address, expectItem] {
            PreviewWebPage(ctx, address, false, [&pane](bool shown) { pane.ShowProgress(shown); });
            return pane.IsItemShown() == expectItem &&
                   (!expectItem || !pane.ShowsNoImagePicture());
        };
    };

    bool ok = true;
    Print("Yahoo! item page -> preview (with picture)", Measure(rounds, page(yahoo, true), &ok));
    Print("Rakuten item page -> preview (with picture)",
          Measure(rounds, page(rakuten, true), &ok));
    Print("page without an auction -> notice", Measure(rounds, page(other, false), &ok));
    PreviewWebPage(ctx, yahoo, false, nullptr);
    Print("preview column from a read slot", Measure(rounds, [&] {
              pane.ShowItem(ctx.items[kCurrentItemSlot]);
              return pane.IsItemShown() && !pane.ShowsNoImagePicture();
          }, &ok));
    std::printf("rounds: %d; every preview as expected: %s\n", rounds, ok ? "yes" : "NO");
    return ok ? 0 : 1;
}
