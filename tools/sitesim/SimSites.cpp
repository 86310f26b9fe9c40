#include "SimSites.h"

namespace qv::sim {

PageCharset SimSites::FormCharset(SimSite site, const SimRequest& request) const {
    return PageCharset::Utf8;
}

SimResponse SimSites::Handle(SimSite site, const SimRequest& request) {
    return SimResponse::Html(QStringLiteral("<html><body>not found</body></html>"),
                             PageCharset::Utf8, 404);
}

} // namespace qv::sim
