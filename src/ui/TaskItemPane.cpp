#include "ui/TaskItemPane.h"

#include "tour/TaskDialogRules.h"
#include "ui/GridPictures.h"
#include "ui/ToolbarPictures.h"
#include "util/PriceRules.h"
#include "util/SiteIds.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kImageWidth = 230;
constexpr int kImageHeight = 132;

QString DateText(const QDateTime& t, const QString& format) {
    return IsNoDate(t) ? QString() : t.toString(format);
}

} // namespace

TaskItemPane::TaskItemPane(const ItemInfo& item, QWidget* parent) : QWidget(parent), m_item(item) {
    setObjectName(u"ItemPane"_s);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);

    // Site button and title on the first line.
    auto* siteBar = new QToolBar(this);
    siteBar->setObjectName(u"SITE"_s);
    siteBar->setIconSize(QSize(16, 16));
    m_site = new QToolButton(siteBar);
    m_site->setObjectName(u"SiteButton"_s);
    m_site->setPopupMode(QToolButton::MenuButtonPopup);
    m_siteMenu = new QMenu(m_site);
    m_siteMenu->setObjectName(u"SiteMenu"_s);
    m_site->setMenu(m_siteMenu);
    connect(m_site, &QToolButton::clicked, this, &TaskItemPane::ItemPageClicked);
    siteBar->addWidget(m_site);
    m_title = new QLineEdit(this);
    m_title->setObjectName(u"TitleBox"_s);
    m_title->setReadOnly(true);
    auto* top = new QHBoxLayout;
    top->addWidget(siteBar);
    top->addWidget(m_title, 1);
    grid->addLayout(top, 0, 0, 1, 2);

    m_image = new QLabel(this);
    m_image->setObjectName(u"ImageItem"_s);
    m_image->setFixedSize(kImageWidth, kImageHeight);
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setCursor(Qt::PointingHandCursor);
    m_image->setToolTip(u"クリックすると外部ブラウザで商品ページを表示します。"_s);
    m_image->installEventFilter(this);
    grid->addWidget(m_image, 1, 0, Qt::AlignTop);

    auto* facts = new QGridLayout;
    facts->setHorizontalSpacing(10);
    facts->setVerticalSpacing(2);
    const auto label = [&](QLabel*& out, const QString& name, const QString& tip, int row,
                           int column, int span = 1) {
        out = new QLabel(this);
        out->setObjectName(name);
        out->setToolTip(tip);
        facts->addWidget(out, row, column, 1, span);
    };
    label(
        m_id, u"LabelID"_s,
        u"オークション商品ＩＤです。通常意識する必要はありません。ここをクリックすると、商品名＋オークションIDをクリップボードにコピーします。"_s,
        0, 0);
    label(m_seller, u"LabelSeller"_s,
          u"クリックすると外部ブラウザで出品者の評価ページを表示します。"_s, 0, 1);
    label(m_startPrice, u"StartPrice"_s, u"開始価格です。"_s, 1, 0);
    label(
        m_currentPrice, u"CurrentPrice"_s,
        u"現在の価格です。これを超える価格で入札できます。クローズドオークションの場合は\"?\"となり、現在の価格は不明になります。"_s,
        1, 1);
    label(m_buyNow, u"BuyItNowPrice"_s, QString(), 2, 0);
    label(m_bids, u"BidCount"_s, u"入札合計数です。"_s, 2, 1);
    label(m_itemQuantity, u"ItemQuantity"_s, u"出品個数です。"_s, 3, 0);
    label(m_bidUnit, u"BidUnit"_s, u"入札単位です。"_s, 3, 1);
    label(m_startTime, u"StartTime"_s, u"オークション開始日時です。"_s, 4, 0);
    label(m_endTime, u"EndTime"_s, u"オークション終了日時です。楽天は00秒に終了します。"_s, 4, 1);
    label(m_remaining, u"RemainingTime"_s, u"オークション終了までの残り時間です。"_s, 5, 0);
    label(
        m_extension, u"Extension"_s,
        u"自動延長の有無です。自動延長がありの場合、終了５分以内に入札があると終了時間が５分間延長されます。"_s,
        5, 1);
    m_id->setCursor(Qt::PointingHandCursor);
    m_id->installEventFilter(this);
    m_seller->setCursor(Qt::PointingHandCursor);
    m_seller->installEventFilter(this);
    QPalette red = m_remaining->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_remaining->setPalette(red);
    facts->setRowStretch(6, 1);
    grid->addLayout(facts, 1, 1);
    grid->setColumnStretch(1, 1);
}

void TaskItemPane::FillSiteMenu() {
    // The site's pages, then the defaults of the site.
    m_siteMenu->clear();
    const auto page = [this](const QString& caption, const QString& kind) {
        QAction* a = m_siteMenu->addAction(caption);
        a->setObjectName(kind);
        connect(a, &QAction::triggered, this, [this, kind] { Q_EMIT SubpageChosen(kind); });
    };
    if (m_item.Site == kRakuten) {
        page(u"商品説明文"_s, u"CAPTION"_s);
        page(u"入札履歴"_s, u"BID_LIST"_s);
    } else {
        page(u"商品画像"_s, u"IMAGE"_s);
        page(u"商品説明"_s, u"DESCRIPTION"_s);
        page(u"支払いについて"_s, u"PAYMENT"_s);
        page(u"送料、商品の受け取りについて"_s, u"SHIPPING"_s);
        page(u"出品者への質問"_s, u"QANDA"_s);
        page(u"入札履歴"_s, u"BID_HIST"_s);
    }
    m_siteMenu->addSeparator();
    QAction* save = m_siteMenu->addAction(u"この設定をデフォルトにする"_s);
    save->setObjectName(u"SaveDefaults"_s);
    connect(save, &QAction::triggered, this, &TaskItemPane::SaveDefaultsChosen);
    QAction* discard = m_siteMenu->addAction(u"デフォルト設定を破棄する"_s);
    discard->setObjectName(u"DiscardDefaults"_s);
    connect(discard, &QAction::triggered, this, &TaskItemPane::DiscardDefaultsChosen);
}

void TaskItemPane::ShowItem(const QString& siteName, const QPixmap& picture) {
    const ItemInfo& item = m_item;
    const bool rakuten = item.Site == kRakuten;
    m_site->setIcon(GridPictureIcon(SitePicturePosition(item.Site)));
    m_site->setToolTip(u"\""_s + siteName + u"\" の商品です。"_s);
    FillSiteMenu();

    m_title->setText(OneLine(item.Title));
    m_title->setCursorPosition(0);
    m_title->setToolTip(item.Title);

    m_image->setPixmap(picture.isNull()
                           ? PreviewPicture(u"NO_IMAGE_LARGE"_s)
                           : picture.scaled(kImageWidth, kImageHeight, Qt::KeepAspectRatio,
                                            Qt::SmoothTransformation));

    m_id->setText(item.AuctionId);
    m_seller->setText(item.SellerId);
    m_seller->setEnabled(!rakuten);
    m_startPrice->setText(FormatYenGrouped(item.StartPrice) + u" 円->"_s);
    m_currentPrice->setText(item.CurrentPrice > 0 ? FormatYenGrouped(item.CurrentPrice) + u" 円"_s
                                                  : u"？ 円"_s);
    if (item.BuyItNowPrice != 0) {
        m_buyNow->setText(u"即決 : "_s + FormatYenGrouped(item.BuyItNowPrice) + u" 円"_s);
        m_buyNow->setToolTip(
            u"即決価格です。この金額になったら即座にオークション終了・落札となります。"_s);
    } else {
        m_buyNow->setText(u"--- 円"_s);
        m_buyNow->setToolTip(u"即決価格は設定されていません。"_s);
    }
    m_bids->setText(QString::number(item.Bids) + u" 件"_s);
    m_itemQuantity->setText(QString::number(item.Quantity) + u" 個"_s);
    const Currency unit =
        item.BidUnit > 0 ? YenToCurrency(item.BidUnit) : BidIncrement(item.CurrentPrice);
    m_bidUnit->setText(FormatYenGrouped(unit) + u" 円単位"_s);
    m_startTime->setText(DateText(item.StartTime, u"MM/dd hh:mm"_s) + u"～"_s);
    m_endTime->setText(DateText(item.EndTime, u"MM/dd hh:mm:ss"_s));
    m_extension->setText(item.AutoExtension ? u"延長あり"_s : u"延長なし"_s);
}

void TaskItemPane::ShowRemainingTime(const QDateTime& now) {
    if (m_item.IsEmpty()) return;
    m_remaining->setText(RemainingTimeText(m_item.EndTime, now));
}

bool TaskItemPane::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == m_image) {
            Q_EMIT ItemPageClicked();
            return true;
        }
        if (watched == m_id && !m_item.IsEmpty()) {
            Q_EMIT KeyClicked();
            return true;
        }
        if (watched == m_seller && m_seller->isEnabled()) {
            Q_EMIT SellerClicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qv
