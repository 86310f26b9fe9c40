/*
 * Shows one auction item in a narrow column: texts, picture and buttons in a frame, with the
 * attribute lines in a list below. The notice, the progress label and the frame overlap in one
 * place, and visibility and stacking order decide which is seen. ShowItem resets everything to the
 * notice and then, for an item that is not empty, fills the frame and brings it to the front.
 * Pictures come through a fetcher that may let events run, so m_loadingPicture blocks the picture
 * actions meanwhile. The functions handed in are optional and tested before use, and the clock
 * must outlive the pane.
 */
#include "ui/ItemPreviewPane.h"

#include "notify/desktop/Desktop.h"
#include "tour/ItemPreview.h"
#include "ui/FormPict.h"
#include "ui/ToolbarPictures.h"
#include "ui/UiFonts.h"
#include "ui/UiMessageBox.h"
#include "util/AtomicWrite.h"
#include "util/Clock.h"
#include "util/PriceRules.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

// Inside the 167 x 152 frame: the title over the whole width; CommandAdd with the picture
// buttons under it on the left; the facts one per line on the right.
constexpr int kTitleHeight = 20;
// The picture button ends at 22 + 104 = 126 and the small buttons at 128 + 22 = 150, inside the
// frame's 152 pixels.
constexpr int kAddLeft = 0, kAddTop = 22, kAddWidth = 86, kAddHeight = 104;
constexpr int kButtonsTop = 128, kButtonHeight = 22;
// Eight lines fit: 22 + 8 * 16 = 150. Each is 167 - 89 - 1 = 77 pixels wide.
constexpr int kFactsLeft = 89, kFactsTop = 22, kFactHeight = 16;
// The notice labels, 12 px below the top of the column (the toolbar's bottom).
constexpr int kNoticeTop = 12, kNoticeHeight = 128;

// Row counts from 0 at the top, so row 6 lies at 22 + 6 * 16 = 118. Without a colour the label
// keeps the palette's text colour.
QLabel* FactLabel(QWidget* parent, const QString& name, const QString& toolTip, int row,
                  const char* colour = nullptr) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setToolTip(toolTip);
    label->setGeometry(kFactsLeft, kFactsTop + row * kFactHeight,
                       ItemPreviewPane::kWidth - kFactsLeft - 1, kFactHeight);
    if (colour) label->setStyleSheet(u"color: %1;"_s.arg(QLatin1String(colour)));
    return label;
}

QToolButton* SmallButton(QWidget* parent, const QString& name, const QString& toolTip,
                         const QRect& geometry) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    button->setGeometry(geometry);
    button->setAutoRaise(false);
    return button;
}

// The frame's place: 152 px high when there is room, less in a very short window (the frame is
// then cut off at the bottom rather than holding the window's height up).
class FramePlace final : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override {
        return {ItemPreviewPane::kWidth, ItemPreviewPane::kFrameHeight};
    }
    QSize minimumSizeHint() const override { return {ItemPreviewPane::kWidth, 0}; }
};

} // namespace

ItemPreviewPane::ItemPreviewPane(const Clock& clock, QWidget* parent)
    : QWidget(parent), m_clock(clock), m_launch(DesktopLaunchHooks()) {
    setObjectName(u"ItemPreview"_s);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_top = new FramePlace(this);
    // With Maximum the layout may shrink this place from its hint of 152 towards the minimum of 0,
    // but not enlarge it; spare height goes to the list.
    m_top->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    m_top->setMaximumHeight(kFrameHeight);
    column->addWidget(m_top);

    // The notice, the progress label and the frame are children of m_top with fixed geometry and
    // no layout, so they can lie over each other.
    m_noItem = new QLabel(m_top);
    m_noItem->setObjectName(u"LabelNoItem"_s);
    m_noItem->setAlignment(Qt::AlignCenter);
    m_noItem->setWordWrap(true);
    m_noItem->setGeometry(2, kNoticeTop, kWidth - 4, kNoticeHeight);
    m_progress = new QLabel(u"オークションチェック中...."_s, m_top);
    m_progress->setObjectName(u"LabelProgress"_s);
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->setWordWrap(true);
    m_progress->setGeometry(2, kNoticeTop, kWidth - 4, kNoticeHeight);
    m_progress->setStyleSheet(u"QLabel { color: red; border: 1px solid gray; }"_s);
    m_progress->hide();
    // The qualifier is needed because the member NoticeText() hides the free function of the same
    // name.
    SetNotice(qv::NoticeText(NoItemNotice::NoItem), false);

    BuildFrame();

    m_list = new QListWidget(this);
    m_list->setObjectName(u"ListAttr"_s);
    QFont fixed = FixedPitchFont();
    fixed.setPointSizeF(8.25);
    m_list->setFont(fixed);
    m_list->setMinimumHeight(2);
    // Ignored takes the list's size hint out of the layout: a long list scrolls instead of asking
    // for a taller window, and the stretch of 1 gives it the height that is left.
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(m_list, &QListWidget::itemClicked, this, &ItemPreviewPane::OnLineClicked);
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            &ItemPreviewPane::OnLineDoubleClicked);
    column->addWidget(m_list, 1);
}

ItemPreviewPane::~ItemPreviewPane() {
    // The picture files belong to this process only: nobody else will ever read them.
    for (const QString& file : std::as_const(m_files)) QFile::remove(file);
    // The viewer is a window of the main window (or of this pane) and goes with it.
}

void ItemPreviewPane::BuildFrame() {
    m_frame = new QWidget(m_top);
    m_frame->setObjectName(u"FrameItem"_s);
    m_frame->setGeometry(0, 0, kWidth, kFrameHeight);
    // The notice label stays visible underneath, so the frame has to paint its own background to
    // cover it.
    m_frame->setAutoFillBackground(true);
    QFont facts = font();
    facts.setPointSizeF(8.25);
    m_frame->setFont(facts);

    m_title = new QLineEdit(m_frame);
    m_title->setObjectName(u"TextTitle"_s);
    m_title->setReadOnly(true);
    m_title->setGeometry(0, 0, kWidth, kTitleHeight);

    m_startPrice = FactLabel(m_frame, u"LabelStartPrice"_s, u"開始価格です。"_s, 0);
    m_currentPrice = FactLabel(m_frame, u"LabelCurrentPrice"_s,
                               u"現在の価格です。これ以上の価格で入札できます。"_s, 1, "blue");
    m_buyNowPrice = FactLabel(
        m_frame, u"LabelBuyNowPrice"_s,
        u"即決価格です。この金額になったらその時点でオークション終了となります。"_s, 2);
    m_bidUnit = FactLabel(m_frame, u"LabelBidUnit"_s, u"入札単位です。"_s, 3);
    m_quantity = FactLabel(m_frame, u"LabelQuantity"_s, u"出品個数です。"_s, 4);
    m_endTime = FactLabel(m_frame, u"LabelEndTime"_s, u"オークション終了日時です。"_s, 5);
    m_remaining = FactLabel(m_frame, u"LabelRemaining"_s,
                            u"オークション終了までの残り時間です。"_s, 6, "red");
    m_extension = FactLabel(
        m_frame, u"LabelExtension"_s,
        u"自動延長の有無です。自動延長がありの場合、終了５分以内に入札があると終了時間が５分間延長されます。"_s,
        7);

    m_add = new QToolButton(m_frame);
    m_add->setObjectName(u"CommandAdd"_s);
    m_add->setText(u"これをタスク登録"_s);
    m_add->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_add->setIconSize(kPictureSize);
    m_add->setGeometry(kAddLeft, kAddTop, kAddWidth, kAddHeight);
    QFont small = font();
    small.setPointSizeF(7.5);
    m_add->setFont(small);
    // The click is passed on as a signal; registering the item is left to whoever is connected.
    connect(m_add, &QToolButton::clicked, this, &ItemPreviewPane::AddRequested);

    // A third of 86 is 28, so the buttons are 27, 29 and 28 pixels wide, starting at 0, 28 and 58,
    // with one pixel between neighbours.
    const int third = kAddWidth / 3;
    m_previous = SmallButton(m_frame, u"CommandImage0"_s, u"前の商品画像に切り替えます。"_s,
                             QRect(kAddLeft, kButtonsTop, third - 1, kButtonHeight));
    m_previous->setArrowType(Qt::LeftArrow);
    m_view = SmallButton(m_frame, u"CommandImageView"_s, u"商品画像を拡大表示します。"_s,
                         QRect(kAddLeft + third, kButtonsTop, kAddWidth - 2 * third - 1,
                               kButtonHeight));
    m_view->setIcon(ToolbarIcon(u"SEARCH"_s, false));
    m_next = SmallButton(m_frame, u"CommandImage1"_s, u"次の商品画像に切り替えます。"_s,
                         QRect(kAddLeft + kAddWidth - third, kButtonsTop, third, kButtonHeight));
    m_next->setArrowType(Qt::RightArrow);
    connect(m_previous, &QToolButton::clicked, this, [this] { StepImage(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { StepImage(1); });
    connect(m_view, &QToolButton::clicked, this, &ItemPreviewPane::OpenImageViewer);

    // Gives the button a picture before the first item arrives, matching the initial m_noImage.
    ShowPicture(PreviewPicture(u"NO_IMAGE_SMALL"_s), true);
    m_frame->hide();
}

void ItemPreviewPane::SetNotice(const QString& text, bool red) {
    m_noItem->setText(text);
    m_noItem->setStyleSheet(red ? u"QLabel { color: red; border: 1px solid gray; }"_s
                                : u"QLabel { color: gray; border: 1px solid gray; }"_s);
}

// isHidden reads the widget's own state, so the answer is right even while the window around it is
// not shown; isVisible would be false then.
bool ItemPreviewPane::IsItemShown() const { return !m_frame->isHidden(); }
bool ItemPreviewPane::IsProgressShown() const { return !m_progress->isHidden(); }
QString ItemPreviewPane::NoticeText() const { return m_noItem->text(); }

// The folder is asked for at each call, and an empty one means no file is kept. The name depends
// on m_slot, so ShowItem has to set the slot before using it.
QString ItemPreviewPane::PictureFile() const {
    const QString folder = m_folder ? m_folder() : QString();
    return folder.isEmpty() ? QString()
                            : ItemPictureFile(folder, m_slot, QCoreApplication::applicationPid());
}

QString ItemPreviewPane::LargePictureFile() const {
    const QString folder = m_folder ? m_folder() : QString();
    return folder.isEmpty() ? QString()
                            : qv::LargePictureFile(folder, QCoreApplication::applicationPid());
}

QStringList ItemPreviewPane::AttributeLines() const {
    QStringList lines;
    for (int i = 0; i < m_list->count(); ++i) lines << m_list->item(i)->text();
    return lines;
}

// The notice and the progress label are switched as opposites. The frame is not hidden, so a
// preview shown before is seen again when the progress ends without a new item.
void ItemPreviewPane::ShowProgress(bool shown) {
    m_progress->setVisible(shown);
    m_noItem->setVisible(!shown);
    // Over the preview of the item shown before.
    if (shown) m_progress->raise();
    // Painted at once: the read that follows keeps the event loop busy.
    m_top->repaint();
}

// The order matters: the old preview is taken down first, so an empty item can return early with
// just the notice showing. The notice is set for real items too and then lies under the frame.
void ItemPreviewPane::ShowItem(const ItemInfo& item, int slot) {
    const QString address = m_webAddress ? m_webAddress() : QString();
    // Without a host table the address is not examined and the plain notice is used.
    const NoItemNotice notice =
        m_hosts ? NoticeForAddress(address, *m_hosts) : NoItemNotice::NoItem;
    SetNotice(qv::NoticeText(notice), notice == NoItemNotice::UnsupportedAuction);
    m_frame->hide();
    m_list->clear();
    m_list->setToolTip(QString());
    // The viewer shows the pictures of the item it was opened for.
    if (m_viewer) m_viewer->close();
    // Stored before the pictures are handled, because PictureFile and LoadPicture work from these
    // members and not from the parameters.
    m_item = item;
    m_slot = slot;
    if (item.IsEmpty()) return;

    const PreviewTexts t = ComposePreviewTexts(item, m_clock.Now());
    m_title->setText(t.title);
    m_title->setToolTip(t.title);
    // Setting the text leaves the cursor at its end, which would scroll a long title to its last
    // characters.
    m_title->setCursorPosition(0);
    m_startPrice->setText(t.startPrice);
    m_currentPrice->setText(t.currentPrice);
    m_buyNowPrice->setText(t.buyNowPrice);
    m_bidUnit->setText(t.bidUnit);
    m_quantity->setText(t.quantity);
    m_endTime->setText(t.endTime);
    m_remaining->setText(t.remaining);
    m_extension->setText(t.extension);

    m_currentImage = 0;
    // Nothing of an earlier item stays behind under the picture file's name.
    if (!PictureFile().isEmpty()) QFile::remove(PictureFile());
    // Covers an item without pictures, a failed download and bytes that are no readable image
    // alike. Only the first picture is tried here; the others are reached with the buttons.
    if (!LoadPicture(0)) ShowPicture(PreviewPicture(u"NO_IMAGE_SMALL"_s), true);
    m_previous->setEnabled(CanStepImages(item));
    m_next->setEnabled(CanStepImages(item));
    m_view->setEnabled(CanViewImages(item));

    m_add->setToolTip(t.addToolTip);
    if (m_status) m_status(t.foundMessage, u"ｉ"_s, 5);
    m_list->addItems(ItemAttributeLines(item));
    // Shown once all parts are filled, so no texts of the item before are seen, and raised above
    // the notice and the progress label.
    m_frame->show();
    m_frame->raise();
}

void ItemPreviewPane::RefreshRemainingTime() {
    // Without an item or an end date there is nothing to count down, and the label keeps the text
    // ShowItem gave it.
    if (m_item.IsEmpty() || IsNoDate(m_item.EndTime)) return;
    m_remaining->setText(RemainingTimeText(m_item.EndTime, m_clock.Now()));
}

// Returns true only when the picture was downloaded, decoded and put on the button. On false the
// button keeps its picture, and the caller chooses between a substitute and the next image.
bool ItemPreviewPane::LoadPicture(int image) {
    if (image < 0 || image >= int(m_item.Images.size())) return false;
    const QString url = m_item.Images[size_t(image)].Url;
    if (url.isEmpty()) return false;
    // The download lets events run: the picture buttons wait for it.
    m_loadingPicture = true;
    // Without a fetcher the result is empty and is treated like a failed download.
    const QByteArray bytes = m_fetch ? m_fetch(url, kPictureTimeLimitSeconds) : QByteArray();
    m_loadingPicture = false;
    const QString file = PictureFile();
    if (bytes.isEmpty()) {
        // A failed download must not leave the previous item's picture under this name.
        if (!file.isEmpty()) QFile::remove(file);
        return false;
    }
    if (!file.isEmpty()) {
        // Noted before the write, so the destructor removes the file whatever comes of writing it.
        // The bytes are stored as received; the scaled copy is for the button alone.
        NoteFile(file);
        WriteFileAtomically(file, bytes);
    }
    QImage picture;
    if (!picture.loadFromData(bytes)) return false;
    // The picture is fitted into 76 x 80 with its proportions kept: 304 x 160 becomes 76 x 40.
    // Smaller pictures are enlarged.
    ShowPicture(QPixmap::fromImage(picture.scaled(kPictureSize, Qt::KeepAspectRatio,
                                                  Qt::SmoothTransformation)),
                false);
    return true;
}

void ItemPreviewPane::NoteFile(const QString& file) {
    // A name is listed once, although the same file is written again for each picture of an item.
    if (!file.isEmpty() && !m_files.contains(file)) m_files << file;
}

void ItemPreviewPane::ShowPicture(const QPixmap& picture, bool noImage) {
    m_addPicture = picture;
    m_noImage = noImage;
    m_add->setIcon(QIcon(picture));
}

void ItemPreviewPane::StepImage(int step) {
    // A click that arrives during a download is dropped; otherwise a second download would start
    // inside the first.
    if (m_loadingPicture) return;
    for (const int image : ImageStepOrder(m_item.Images, m_currentImage, step)) {
        // Pictures that fail to load are passed over. m_currentImage moves only on success, so
        // when none loads the next step starts from the same place.
        if (LoadPicture(image)) {
            m_currentImage = image;
            return;
        }
    }
}

void ItemPreviewPane::OpenImageViewer() {
    if (m_item.IsEmpty() || m_loadingPicture) return;
    // The guarded pointer turns null when the viewer is destroyed, and a new one is then made. An
    // existing viewer is used again with the current item's pictures.
    if (!m_viewer) {
        NoteFile(LargePictureFile());
        // The main window becomes the parent and thereby the owner, so the destructor here does
        // not delete the viewer.
        m_viewer = new FormPict(window(), m_fetch, LargePictureFile());
    }
    m_viewer->Open(m_item.Images, m_currentImage);
}

void ItemPreviewPane::OnLineClicked(QListWidgetItem* line) {
    // A line can be wider than the 167-pixel column; the tooltip then shows it whole.
    if (line) m_list->setToolTip(line->text());
}

void ItemPreviewPane::OnLineDoubleClicked(QListWidgetItem* line) {
    if (!line) return;
    const QString address = RatingAddressOfLine(line->text());
    // Lines that yield no rating address do nothing on a double click.
    if (address.isEmpty()) return;
    // Without a browser setting an empty string is passed on.
    const LaunchOutcome outcome =
        OpenInExternalBrowser(address, m_browser ? m_browser() : QString(), m_launch);
    // A failed launch that brings no message stays silent rather than opening an empty box.
    if (!outcome.ok && !outcome.message.isEmpty())
        UiMessageBox::Show(window(), u"Quorvin"_s, outcome.message, MsgIcon::Warning,
                           MsgButtons::Ok);
}

} // namespace qv
