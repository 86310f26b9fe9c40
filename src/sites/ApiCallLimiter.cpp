#include "sites/ApiCallLimiter.h"

#include "util/Clock.h"
#include "util/File.h"
#include "util/SiteIds.h"
#include "util/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace qv {

namespace {

// One marker file, taken apart from its name alone; the content of the file is not used. The full
// name is kept so that exactly this file can be deleted.
struct Marker {
    QChar kind;    // 'R' request, 'L' last call
    qint64 tick = 0;
    QString owner; // the extension: site letter + process id
    QString name;
};

// "R0000012345.Y00004321" -> marker; false for any other file name.
bool ParseMarker(const QString& name, Marker* out) {
    // The shortest valid name has four characters, as in "R1.Y": kind, one digit, dot, owner.
    if (name.size() < 4) return false;
    const QChar kind = name.at(0);
    if (kind != u'R' && kind != u'L') return false;
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 2 || dot + 1 >= name.size()) return false;
    bool ok = false;
    // In "R0000012345.Y00004321" the dot is at index 11, so the ten characters after the kind give
    // tick 12345 and the rest is owner "Y00004321".
    const qint64 tick = name.mid(1, dot - 1).toLongLong(&ok);
    if (!ok || tick < 0) return false;
    out->kind = kind;
    out->tick = tick;
    out->owner = name.mid(dot + 1);
    out->name = name;
    return true;
}

// Foreign files in the folder are skipped. A missing folder gives an empty list, which looks the
// same as a folder without markers.
QList<Marker> ListMarkers(const QString& folder) {
    QList<Marker> out;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        Marker m;
        if (ParseMarker(name, &m)) out << m;
    }
    return out;
}

QString MarkerName(QChar kind, qint64 tick, const QString& owner) {
    return QString(kind) + PadLeft(tick, u'0', 10) + u'.' + owner;
}

// File errors are ignored: the protocol only needs the names.
bool CreateMarker(const QString& folder, const QString& name) {
    QFile f(folder + u'/' + name);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.close();
    return true;
}

void DeleteMarker(const QString& folder, const QString& name) {
    QFile::remove(folder + u'/' + name);
}

// A null onlyKind removes both requests and last calls of the owner; u'R' takes away its turn but
// leaves its last call to count for the spacing.
void DeleteMarkersOf(const QString& folder, const QString& owner, QChar onlyKind = QChar()) {
    for (const Marker& m : ListMarkers(folder)) {
        if (m.owner == owner && (onlyKind.isNull() || m.kind == onlyKind))
            DeleteMarker(folder, m.name);
    }
}

// Skips the site letter, so "Y00004321" gives 4321. An unreadable owner gives 0, which
// SystemProcessAlive reports as dead.
qint64 PidOfOwner(const QString& owner) {
    bool ok = false;
    const qint64 pid = owner.mid(1).toLongLong(&ok);
    return ok ? pid : 0;
}

bool SystemProcessAlive(qint64 pid) {
    // kill() with process id 0 addresses the caller's own process group and would succeed, so such
    // ids must be refused first.
    if (pid <= 0) return false;
    // Signal 0 sends nothing; it only checks whether the process exists and may be signalled.
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    return errno == EPERM; // exists, owned by someone else
}

} // namespace

ApiCallLimiter::ApiCallLimiter(const Clock& clock) : m_clock(clock) {}

ApiCallLimiter::ApiCallLimiter(const Clock& clock, Options options)
    : m_clock(clock), m_options(std::move(options)) {}

void ApiCallLimiter::Configure(Options options) {
    m_options = std::move(options);
}

QString ApiCallLimiter::SiteKey(const QString& site) {
    return site == kRakuten ? QStringLiteral("R") : QStringLiteral("Y");
}

qint64 ApiCallLimiter::IntervalMs(const QString& site) {
    return site == kRakuten ? 1500 : 1100;
}

QString ApiCallLimiter::OwnId(const QString& site) const {
    // A processId of 0 in the options means the real one. Process 4321 calling YAHOO becomes
    // "Y00004321".
    const qint64 pid =
        m_options.processId ? m_options.processId : QCoreApplication::applicationPid();
    return SiteKey(site) + PadLeft(pid, u'0', 8);
}

void ApiCallLimiter::Sleep(qint64 ms) const {
    if (ms <= 0) return;
    if (m_options.sleepMs)
        m_options.sleepMs(ms);
    else
        WaitMs(int(std::min<qint64>(ms, INT_MAX)));
}

void ApiCallLimiter::IntervalStartup(const QString& site) {
    if (m_options.runMode != RunMode::Multi) return;
    QDir().mkpath(m_options.markerFolder);
    // Markers under this id can only be left over from an earlier process with the same number, or
    // from this one, and would otherwise count as live requests.
    DeleteMarkersOf(m_options.markerFolder, OwnId(site));
}

void ApiCallLimiter::IntervalShutdown(const QString& site) {
    if (m_options.runMode != RunMode::Multi) return;
    // A last call less than one interval ago still spaces the next call of the others: that
    // marker stays, and whoever calls next removes it once it has passed.
    const qint64 now = m_clock.TickMs();
    const QString id = OwnId(site);
    for (const Marker& m : ListMarkers(m_options.markerFolder)) {
        if (m.owner != id) continue;
        if (m.kind == u'L' && m.tick <= now && now < m.tick + IntervalMs(site)) continue;
        DeleteMarker(m_options.markerFolder, m.name);
    }
}

void ApiCallLimiter::Granted(const QString& site, qint64 requestTick) {
    m_lastRequest[SiteKey(site)] = requestTick;
    if (m_options.onGranted) m_options.onGranted(site, requestTick, m_clock.TickMs());
}

void ApiCallLimiter::BeginApiCall(const QString& site) {
    if (m_options.runMode == RunMode::Multi && !m_options.markerFolder.isEmpty()) {
        BeginMulti(site);
        return;
    }
    const qint64 last = LastCallTick(site);
    const qint64 interval = IntervalMs(site);
    // Never more than one interval, whatever the counter did.
    if (last > 0) Sleep(std::min(interval, last + interval - m_clock.TickMs()));
    Granted(site, 0);
}

void ApiCallLimiter::BeginMulti(const QString& site) {
    const QString folder = m_options.markerFolder;
    const QString id = OwnId(site);
    const QChar letter = id.at(0);
    const qint64 interval = IntervalMs(site);
    QDir().mkpath(folder);

    const auto alive = [this, &id](const QString& owner) {
        if (owner == id) return true;
        const qint64 pid = PidOfOwner(owner);
        return m_options.processAlive ? m_options.processAlive(pid) : SystemProcessAlive(pid);
    };
    const auto instanceCount = [&]() {
        if (m_options.instanceCount) return m_options.instanceCount();
        // The live owners of markers, this instance included.
        QSet<qint64> pids{PidOfOwner(id)};
        for (const Marker& m : ListMarkers(folder)) {
            if (alive(m.owner)) pids.insert(PidOfOwner(m.owner));
        }
        return int(pids.size());
    };

    qint64 ownRequest = 0;
    const auto ensureOwnRequest = [&](const QList<Marker>& markers) {
        for (const Marker& m : markers) {
            if (m.kind == u'R' && m.owner == id) {
                ownRequest = m.tick;
                return true;
            }
        }
        for (int attempt = 0; attempt < 10; ++attempt) {
            ownRequest = m_clock.TickMs();
            const QString name = MarkerName(u'R', ownRequest, id);
            if (!CreateMarker(folder, name)) return false;
            // Held up between reading the tick and making the file: another instance may
            // already have decided without it, so the old tick must not jump the queue.
            if (m_clock.TickMs() - ownRequest <= kCreateSlackMs) return true;
            DeleteMarker(folder, name);
        }
        return CreateMarker(folder, MarkerName(u'R', ownRequest, id));
    };
    // Without a usable marker folder only this instance's own spacing is left.
    const auto spaceAlone = [&]() {
        const qint64 last = LastCallTick(site);
        if (last > 0) Sleep(std::min(interval, last + interval - m_clock.TickMs()));
        Granted(site, 0);
    };

    const qint64 begin = m_clock.TickMs();
    qint64 t0 = begin;
    if (!ensureOwnRequest(ListMarkers(folder))) {
        spaceAlone();
        return;
    }
    const int n = instanceCount();
    // A safety net far beyond every rule below: the call never waits for ever.
    const qint64 giveUpMs = std::max<qint64>(60000, qint64(n + 1) * 2000 * 4);

    while (true) {
        const qint64 now = m_clock.TickMs();
        if (now - begin > giveUpMs) break;
        const QList<Marker> all = ListMarkers(folder);
        QList<Marker> requests;
        for (const Marker& m : all) {
            if (m.kind == u'R' && m.owner.startsWith(letter)) requests << m;
        }
        if (requests.isEmpty()) {
            if (!ensureOwnRequest(all)) {
                spaceAlone();
                return;
            }
            continue;
        }

        const Marker* next = nullptr;
        QSet<QString> removedOwners;
        for (const Marker& m : requests) {
            if (m.tick > now) {
                // Left from before a restart of the system: its tick means nothing now.
                DeleteMarker(folder, m.name);
                continue;
            }
            if (!alive(m.owner)) {
                // Its owner has ended without clearing up: it will never call.
                if (!removedOwners.contains(m.owner)) DeleteMarkersOf(folder, m.owner);
                removedOwners.insert(m.owner);
                continue;
            }
            if (!next || m.tick < next->tick || (m.tick == next->tick && m.owner < next->owner))
                next = &m;
        }
        if (!next) {
            if (!ensureOwnRequest(ListMarkers(folder))) {
                spaceAlone();
                return;
            }
            continue;
        }

        if (next->owner == id) {
            if (now - next->tick < kSettleMs) {
                Sleep(kSettleMs - (now - next->tick));
                continue;
            }
            // A fresh look: the last caller makes its last-call marker before it removes its
            // request marker, so a listing begun after that removal shows the marker.
            qint64 latest = LastCallTick(site);
            for (const Marker& m : ListMarkers(folder)) {
                if (m.kind != u'L' || !m.owner.startsWith(letter)) continue;
                if (m.tick > now) {
                    // A last call "in the future" would hold every instance back for ever.
                    DeleteMarker(folder, m.name);
                    continue;
                }
                latest = std::max(latest, m.tick);
                // An ended instance's last call, once it no longer matters, is cleared up.
                if (m.tick + interval <= now && !alive(m.owner)) DeleteMarker(folder, m.name);
            }
            const qint64 wait = latest > 0 ? std::min(interval, latest + interval - now) : 0;
            if (wait <= 0) {
                Granted(site, next->tick);
                return;
            }
            // Look again after the wait: a call made meanwhile moves the moment on.
            Sleep(wait);
            continue;
        }

        bool ownListed = false;
        for (const Marker& m : requests) {
            if (m.owner == id) ownListed = true;
        }
        if (!ownListed) ensureOwnRequest(ListMarkers(folder));
        if (n > 1 && now - t0 > qint64(n) * 2000) {
            // The instance whose turn it is does not call: it is hung. Give the turn on, and
            // the instance after it its own full grace time.
            DeleteMarkersOf(folder, next->owner, u'R');
            t0 = now;
        } else if (n <= 1) {
            for (const Marker& m : requests) {
                if (m.owner != id) DeleteMarkersOf(folder, m.owner);
            }
        }
        Sleep(std::max(1, m_options.pollMs));
    }
    // Gave up waiting: call anyway; EndApiCall clears the request marker.
    Granted(site, ownRequest);
}

void ApiCallLimiter::EndApiCall(const QString& site) {
    const qint64 now = m_clock.TickMs();
    // Recorded in every mode, at the end of the call, so the interval runs from the end of one
    // call to the start of the next.
    m_lastCall[SiteKey(site)] = now;
    if (m_options.runMode != RunMode::Multi || m_options.markerFolder.isEmpty()) return;
    const QString folder = m_options.markerFolder;
    const QString id = OwnId(site);
    QList<Marker> own;
    for (const Marker& m : ListMarkers(folder)) {
        if (m.owner == id) own << m;
    }
    const QString name = MarkerName(u'L', now, id);
    // The new last-call marker is written before the old ones go. In the other order, an instance
    // looking in between would find neither request nor last call and could start too early.
    CreateMarker(folder, name);
    for (const Marker& m : own) {
        // A marker with the same tick as an earlier one has the same name, so it must be spared
        // here or the new record would be deleted.
        if (m.name != name) DeleteMarker(folder, m.name);
    }
}

} // namespace qv
