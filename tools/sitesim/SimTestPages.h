#pragma once
// Generic pages for browser and fetcher tests: a form page, an echo of what was received,
// pages in each Japanese encoding, slow, hanging, empty and big pages, cookies and statuses.
#include "SimHttp.h"

#include <QSize>

namespace qv::sim {

class SimTestPages {
public:
    SimResponse Handle(const SimRequest& request) const;
};

// A small valid PNG image (generated, so its checksums are right by construction).
QByteArray SmallPng();
// Item picture n (1 to 3), as "/_test/img.png?n=N" answers it: the size the Yahoo! answers list
// for it, (600 - 100 (n - 1)) x (450 - 50 (n - 1)) pixels, in colours of its own.
QSize ItemPictureSize(int n);
QByteArray ItemPicturePng(int n);

} // namespace qv::sim
