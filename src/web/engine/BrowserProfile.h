#pragma once
// The one browser profile of the process: every BrowserSession uses it, so all sessions share
// one cookie store, and that store is bridged to the fetchers' SharedCookieJar in both
// directions (a login made in the browser holds for direct fetches and the other way round).
#include <QObject>
#include <QString>

class QWebEngineProfile;

namespace qv {

class SharedCookieJar;

class BrowserProfile final : public QObject {
    Q_OBJECT
public:
    // storagePath empty: nothing is kept on disk (cookies live as long as the process).
    // jar may be null (no bridge); it is not owned.
    explicit BrowserProfile(SharedCookieJar* jar, const QString& storagePath = QString(),
                            QObject* parent = nullptr);
    ~BrowserProfile() override;
    // The most page processes the engine starts (set by the first profile made).
    static constexpr int kPageProcessLimit = 8;

    QWebEngineProfile* Profile() const { return m_profile; }
    SharedCookieJar* CookieJar() const { return m_jar; }

    // The embedded engine's version text ("108.0.5359.220"); its part before the first "."
    // answers the program's engine-version queries.
    static QString EngineVersion();
    // The "PROXY" setting for the browser (and every other network user of the process).
    static void ApplyProxySetting(const QString& value);

private:
    QWebEngineProfile* m_profile = nullptr;
    SharedCookieJar* m_jar = nullptr;
};

} // namespace qv
