#pragma once
// The confirmation browser: a window of its own with a close button, the caller's note in red,
// an embedded browser (a session of its own on the program's profile) and a status bar with
// the caller's status text and the browser's own. A page's request for a new window opens in
// the same browser; the Rakuten affiliate service's static-content host is never visited.
#include <QString>
#include <QUrl>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QStatusBar;

namespace qv {

class BrowserProfile;
class BrowserSession;
class SiteHosts;

class FormConf final : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString title;       // the caption
        QString note;        // the red label
        QString statusText;  // status bar, panel 1
        QString address;     // opened on loading
        QString refusedHost; // navigation there is cancelled (host table value)
    };
    FormConf(BrowserProfile& profile, Content content, QWidget* parent = nullptr);
    ~FormConf() override;

    BrowserSession& Browser() { return *m_session; }
    QString Note() const;
    QString StatusText() const;
    QString BrowserStatusText() const;

    static constexpr int kWidth = 960;
    static constexpr int kHeight = 800;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOut();

    std::unique_ptr<BrowserSession> m_session;
    QPushButton* m_close = nullptr;
    QLabel* m_note = nullptr;
    QStatusBar* m_status = nullptr;
    QLabel* m_statusPanel[2] = {};
};

// The registration-status browser of the options dialog's Yahoo! login group.
FormConf::Content AccountStatusContent(const SiteHosts& hosts);

} // namespace qv
