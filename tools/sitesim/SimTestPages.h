#pragma once
// Generic pages for browser and fetcher tests: a form page, an echo of what was received,
// pages in each Japanese encoding, slow, hanging, empty and big pages, cookies and statuses.
#include "SimHttp.h"

namespace qv::sim {

class SimTestPages {
public:
    SimResponse Handle(const SimRequest& request) const;
};

// A small valid PNG image (generated, so its checksums are right by construction).
QByteArray SmallPng();

} // namespace qv::sim
