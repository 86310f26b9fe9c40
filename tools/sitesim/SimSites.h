#pragma once
// The emulated auction sites: pages and services of Yahoo! Auctions and Rakuten Auction,
// driven by the scenario.
#include "SimHosts.h"
#include "SimHttp.h"
#include "SimScenario.h"

namespace qv::sim {

class SimSites {
public:
    SimSites(SimScenario& scenario, const SimHosts& hosts) : m_scenario(scenario), m_hosts(hosts) {}
    // Encoding in which forms posted to this site's page are decoded.
    PageCharset FormCharset(SimSite site, const SimRequest& request) const;
    SimResponse Handle(SimSite site, const SimRequest& request);

private:
    SimScenario& m_scenario;
    const SimHosts& m_hosts;
};

} // namespace qv::sim
