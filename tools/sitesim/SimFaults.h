#pragma once
// Fault injection: the scenario's "faults" pick requests by path (and optionally host, method
// and the n-th matching request) and spoil their answers the ways a network or a proxy can.
//
//   {"faults": [{"path": "/jp/config/placebid", "fault": "status", "status": 503, "nth": 1}]}
//
// Kinds ("fault"): "resetBeforeAnyByte", "resetAfterHalf", "cutAtHalf", "stall", "status"
// (with "status"), "empty" (200, no body), "redirectLoop", "otherPage" (with "page": a path
// and query of the same host, answered as a GET with the request's cookies, or "body": the
// literal HTML), "inject" (with "text": put before "</body>"), "pad" (with "mb": the answer
// padded to that many MiB). "handled" says whether the site handles the request before the
// fault spoils its answer (false: the site never sees it); its default is false for
// "resetBeforeAnyByte" and "redirectLoop" and true for every other kind.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>

#include "SimHttp.h"

namespace qv::sim {

struct SimFault {
    QString kind; // empty: no fault
    QJsonObject spec;
    bool handled = true;
    explicit operator bool() const { return !kind.isEmpty(); }
};

class SimFaults {
public:
    // The fault for this request, counting it for every fault whose path, host and method it
    // matches. Counts start again when the list of faults changes.
    SimFault Match(const QJsonArray& faults, const SimRequest& request);
    void Reset() {
        m_counts.clear();
        m_signature.clear();
    }

private:
    QHash<int, int> m_counts;
    QByteArray m_signature;
};

// The query key that marks the requests of a redirect loop (each is sent on again).
inline constexpr char kRedirectLoopKey[] = "_simloop";
// The answer to a request of a redirect loop: the next redirect of the same loop.
SimResponse NextLoopRedirect(const SimRequest& request);

// Spoils `answer` (the site's answer, or an empty one when the site never saw the request) as
// the fault says. `otherPage` answers a GET of another path of the same host.
SimResponse ApplyFault(const SimFault& fault, SimResponse answer, const SimRequest& request,
                       const std::function<SimResponse(const SimRequest&)>& otherPage);

} // namespace qv::sim
