#pragma once
// Loading the simulator's start files: the scenario (JSON) and the host table overrides.
#include <QString>

#include "SimHosts.h"
#include "SimScenario.h"

namespace qv::sim {

bool LoadScenarioFile(SimScenario& scenario, const QString& path, QString* error);
bool LoadHostTable(SimHosts& hosts, const QString& path, QString* error);

} // namespace qv::sim
