/*
 * Keeps a scenario as one JSON object that can be started, patched and put back to its starting
 * form. Both ways in, SetStart and Merge, pass their input through Resolve, so relative item times
 * are stored as fixed timestamps. Qt's JSON objects are values, so a changed item reaches the
 * state only when it is inserted again at each level above it.
 */
#include "SimScenario.h"

namespace qv::sim {

// Recurses only where both sides hold an object; otherwise the patch value replaces the old one.
// Merging {"a":{"y":null}} into {"a":{"x":1,"y":2}} leaves {"a":{"x":1}}. A null inside an object
// that is new to the base is stored as it is.
QJsonObject DeepMerge(const QJsonObject& base, const QJsonObject& patch) {
    QJsonObject out = base;
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it.value().isNull()) {
            out.remove(it.key());
        } else if (it.value().isObject() && out.value(it.key()).isObject()) {
            out.insert(it.key(), DeepMerge(out.value(it.key()).toObject(), it.value().toObject()));
        } else {
            out.insert(it.key(), it.value());
        }
    }
    return out;
}

QString IsoMs(const QDateTime& time) {
    return time.toString(Qt::ISODateWithMs);
}

QDateTime ParseIso(const QString& text) {
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    return t;
}

void SimScenario::SetStart(const QJsonObject& scenario) {
    // Cleared first because Resolve reads the clock offset from m_state, and the previous
    // scenario's offset must not shift the new times.
    m_state = QJsonObject();
    m_start = Resolve(scenario);
    m_state = m_start;
}

void SimScenario::Merge(const QJsonObject& patch) {
    m_state = DeepMerge(m_state, Resolve(patch));
}

void SimScenario::Reset() {
    // Item times come back as SetStart computed them; they are not counted again from the moment
    // of the reset.
    m_state = m_start;
}

QDateTime SimScenario::SiteNow() const {
    return m_clock.Now().addMSecs(
        static_cast<qint64>(m_state.value(QStringLiteral("clockOffsetMs")).toDouble()));
}

QJsonObject SimScenario::Resolve(const QJsonObject& patch) const {
    const QJsonObject items = patch.value(QStringLiteral("items")).toObject();
    if (items.isEmpty()) return patch;
    // The clock offset of the patch itself counts when it sets one.
    qint64 offset = static_cast<qint64>(m_state.value(QStringLiteral("clockOffsetMs")).toDouble());
    // A null offset reads as 0 here, which agrees with the merge removing the key.
    if (patch.contains(QStringLiteral("clockOffsetMs")))
        offset = static_cast<qint64>(patch.value(QStringLiteral("clockOffsetMs")).toDouble());
    const QDateTime now = m_clock.Now().addMSecs(offset);
    QJsonObject resolved;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!it.value().isObject()) {
            resolved.insert(it.key(), it.value());
            continue;
        }
        QJsonObject item = it.value().toObject();
        if (item.contains(QStringLiteral("endsInSeconds"))) {
            // take() drops the relative key, so only the absolute time is stored: 1.5 becomes an
            // end 1500 ms after now.
            const double s = item.take(QStringLiteral("endsInSeconds")).toDouble();
            item.insert(QStringLiteral("end"), IsoMs(now.addMSecs(qint64(s * 1000))));
        }
        if (item.contains(QStringLiteral("startedSecondsAgo"))) {
            const double s = item.take(QStringLiteral("startedSecondsAgo")).toDouble();
            item.insert(QStringLiteral("start"), IsoMs(now.addMSecs(-qint64(s * 1000))));
        }
        resolved.insert(it.key(), item);
    }
    QJsonObject out = patch;
    out.insert(QStringLiteral("items"), resolved);
    return out;
}

QJsonObject SimScenario::Item(const QString& key) const {
    return m_state.value(QStringLiteral("items")).toObject().value(key).toObject();
}

bool SimScenario::HasItem(const QString& key) const {
    return m_state.value(QStringLiteral("items")).toObject().value(key).isObject();
}

void SimScenario::SetItem(const QString& key, const QJsonObject& item) {
    QJsonObject items = m_state.value(QStringLiteral("items")).toObject();
    items.insert(key, item);
    m_state.insert(QStringLiteral("items"), items);
}

QDateTime SimScenario::ItemEnd(const QJsonObject& item) const {
    return ParseIso(item.value(QStringLiteral("end")).toString());
}

} // namespace qv::sim
