#pragma once
// The main window's item preview column (167 px wide): the preview frame `FrameItem` with the
// item's title, prices, quantity, end and remaining time, automatic extension, the
// registration button `CommandAdd` carrying the item's picture and the picture buttons; in its
// place while no item is shown `LabelNoItem`, and `LabelProgress` while an item page is read;
// under the frame the attribute list `ListAttr`.
//
// The texts come from the core (tour/ItemPreview.h). Pictures are downloaded through the
// fetcher the program hands in and written to this process's own picture file in the data
// folder; the files are removed again when the pane goes.
#include "system/SystemIntegration.h"
#include "sites/ItemInfo.h"
#include "ui/FormPict.h"

#include <QByteArray>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace qv {

class Clock;
class SiteHosts;

class ItemPreviewPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 167;
    static constexpr int kFrameHeight = 152;
    static constexpr QSize kPictureSize{76, 80};
    static constexpr int kPictureTimeLimitSeconds = 30;

    // The bytes at an address, empty when it cannot be had within the time limit.
    using PictureFetcher = std::function<QByteArray(const QString& url, int timeoutSeconds)>;
    // A status message: text, mark ("ｉ"), display seconds (the console's status line).
    using StatusReporter =
        std::function<void(const QString& text, const QString& mark, int seconds)>;

    explicit ItemPreviewPane(const Clock& clock, QWidget* parent = nullptr);
    ~ItemPreviewPane() override;

    // --- what the program hands in
    void SetPictureFetcher(PictureFetcher fetcher) { m_fetch = std::move(fetcher); }
    // The data folder the picture files go to ("" keeps no file); the source is asked each
    // time (the start-up may settle the folder after the window was made).
    void SetPictureFolder(const QString& dataFolder) {
        m_folder = [dataFolder] { return dataFolder; };
    }
    void SetPictureFolderSource(std::function<QString()> source) { m_folder = std::move(source); }
    // The host table (Rakuten's super-auction host) and the web pane's address.
    void SetHosts(const SiteHosts* hosts) { m_hosts = hosts; }
    void SetWebAddressSource(std::function<QString()> source) { m_webAddress = std::move(source); }
    void SetStatusReporter(StatusReporter reporter) { m_status = std::move(reporter); }
    // The external browser of the rating line: the BROWSER setting and the launcher's hooks
    // (default: the desktop's).
    void SetBrowserSetting(std::function<QString()> setting) { m_browser = std::move(setting); }
    void SetLaunchHooks(LaunchHooks hooks) { m_launch = std::move(hooks); }

    // --- the preview
    // Fills the frame and the list from the item (slot is its record number, which names its
    // picture file); an empty item leaves the notice label.
    void ShowItem(const ItemInfo& item, int slot = kCurrentItemSlot);
    // "オークションチェック中...." in the notice label's place while an item page is read.
    void ShowProgress(bool shown);
    // The remaining-time label from the shown item's end time (the one-second refresh).
    void RefreshRemainingTime();
    // The previous (-1) or next (1) picture: the first one that loads after the current one.
    void StepImage(int step);
    // Opens the picture viewer on the current picture.
    void OpenImageViewer();

    // --- state, for the window and the tests
    const ItemInfo& Item() const { return m_item; }
    bool IsItemShown() const;
    bool IsProgressShown() const;
    QString NoticeText() const;
    int CurrentImage() const { return m_currentImage; }
    // The picture on CommandAdd and whether it is the built-in "NO_IMAGE_SMALL".
    QPixmap AddPicture() const { return m_addPicture; }
    bool ShowsNoImagePicture() const { return m_noImage; }
    QString PictureFile() const;
    QString LargePictureFile() const;
    QStringList AttributeLines() const;
    FormPict* Viewer() const { return m_viewer; }

Q_SIGNALS:
    // CommandAdd was clicked: register the shown item.
    void AddRequested();

private:
    void BuildFrame();
    void SetNotice(const QString& text, bool red);
    bool LoadPicture(int image);
    void ShowPicture(const QPixmap& picture, bool noImage);
    void NoteFile(const QString& file);
    void OnLineClicked(QListWidgetItem* line);
    void OnLineDoubleClicked(QListWidgetItem* line);

    const Clock& m_clock;
    PictureFetcher m_fetch;
    std::function<QString()> m_folder;
    // The picture files this pane (or its viewer) may have written: removed when it goes.
    QStringList m_files;
    const SiteHosts* m_hosts = nullptr;
    std::function<QString()> m_webAddress;
    StatusReporter m_status;
    std::function<QString()> m_browser;
    LaunchHooks m_launch;

    QWidget* m_top = nullptr;
    QWidget* m_frame = nullptr;
    QLabel* m_noItem = nullptr;
    QLabel* m_progress = nullptr;
    QLineEdit* m_title = nullptr;
    QLabel* m_startPrice = nullptr;
    QLabel* m_currentPrice = nullptr;
    QLabel* m_buyNowPrice = nullptr;
    QLabel* m_bidUnit = nullptr;
    QLabel* m_quantity = nullptr;
    QLabel* m_endTime = nullptr;
    QLabel* m_remaining = nullptr;
    QLabel* m_extension = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_view = nullptr;
    QListWidget* m_list = nullptr;
    QPointer<FormPict> m_viewer;

    ItemInfo m_item;
    int m_slot = kCurrentItemSlot;
    int m_currentImage = 0;
    QPixmap m_addPicture;
    bool m_noImage = true;
    bool m_loadingPicture = false;
};

} // namespace qv
