/*
 * Reads the two start files into the simulator's scenario and host table; each loader returns
 * false with a message in *error when its file cannot be used.
 */
#include "SimSetup.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace qv::sim {

bool LoadScenarioFile(SimScenario& scenario, const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read scenario %1").arg(path);
        return false;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    // Valid JSON whose top level is an array is refused too, because SetStart is given an object;
    // the scenario stays untouched on either failure.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("scenario %1: %2").arg(path, err.errorString());
        return false;
    }
    scenario.SetStart(doc.object());
    return true;
}

bool LoadHostTable(SimHosts& hosts, const QString& path, QString* error) {
    if (!QFile::exists(path)) {
        *error = QStringLiteral("no host table file %1").arg(path);
        return false;
    }
    if (!hosts.LoadFile(path)) {
        *error = QStringLiteral("cannot read host table %1").arg(path);
        return false;
    }
    return true;
}

} // namespace qv::sim
