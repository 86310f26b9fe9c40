#pragma once
// The simulator's scenario: what the emulated sites know (items by auction key, accounts,
// watch lists, saved searches, seller listings, clock offset) and what they received (bids).
// Held as JSON so that any field a test sets is kept and reported back unchanged.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "util/Clock.h"

namespace qv::sim {

class SimScenario {
public:
    explicit SimScenario(const qv::Clock& clock) : m_clock(clock) {}

    // Sets the scenario that reset returns to, and makes it current.
    void SetStart(const QJsonObject& scenario);
    // Merges a partial scenario into the current one: objects merge key by key (items by
    // auction key), everything else is replaced. A null value removes the key.
    void Merge(const QJsonObject& patch);
    void Reset();
    // The current state, including what was received (bids per item).
    QJsonObject State() const { return m_state; }

    // The sites' clock: the simulator's clock moved by the scenario's "clockOffsetMs".
    QDateTime SiteNow() const;

    QJsonObject Item(const QString& key) const;
    bool HasItem(const QString& key) const;
    void SetItem(const QString& key, const QJsonObject& item);
    QJsonObject Root() const { return m_state; }
    // End time of an item on the sites' clock (from "end" or "endsInSeconds" as resolved when
    // the scenario was applied); invalid when the item has none.
    QDateTime ItemEnd(const QJsonObject& item) const;

private:
    // Relative times ("endsInSeconds", "startedSecondsAgo") become absolute ones when applied,
    // so an item's end does not move while the scenario runs.
    QJsonObject Resolve(const QJsonObject& patch) const;

    const qv::Clock& m_clock;
    QJsonObject m_start;
    QJsonObject m_state;
};

QJsonObject DeepMerge(const QJsonObject& base, const QJsonObject& patch);
QString IsoMs(const QDateTime& time);
QDateTime ParseIso(const QString& text);

} // namespace qv::sim
