/*
 * Picks the fault that a scenario wants for a request and changes the answer to suit.
 * SimFaults::Match comes first and keeps a hit count per list position across requests; the
 * SimFault it returns carries the matching JSON object, from which ApplyFault reads its
 * parameters. ApplyFault either marks how the answer is delivered, edits its body, or replaces it.
 * NextLoopRedirect keeps its state in the query string, so a loop needs no memory here.
 */
#include "SimFaults.h"

#include <QJsonDocument>

namespace qv::sim {

namespace {

QString Kind(const QJsonObject& f) {
    return f.value(QStringLiteral("fault")).toString();
}

bool DefaultHandled(const QString& kind) {
    return kind != u"resetBeforeAnyByte" && kind != u"redirectLoop";
}

// The absolute address of the request's own host (a proxied request names it).
QByteArray OwnOrigin(const SimRequest& r) {
    QByteArray origin = "http://" + r.host.toLatin1();
    if (r.port != 80) origin += ':' + QByteArray::number(r.port);
    return origin;
}

PageCharset CharsetOfType(const QByteArray& contentType) {
    // The search runs on a lower-case copy, but the name is cut from the original at the same
    // offset. "text/html; charset=EUC-JP; x" gives "EUC-JP"; without a charset the text counts as
    // UTF-8.
    const qsizetype at = contentType.toLower().indexOf("charset=");
    if (at < 0) return PageCharset::Utf8;
    QByteArray name = contentType.mid(at + 8);
    const qsizetype semi = name.indexOf(';');
    if (semi >= 0) name.truncate(semi);
    return CharsetFromName(QString::fromLatin1(name), PageCharset::Utf8);
}

} // namespace

SimFault SimFaults::Match(const QJsonArray& faults, const SimRequest& request) {
    // Counts are keyed by position in the list, so they mean nothing once the list differs.
    // Comparing its compact JSON detects an edit to any fault, and all counts restart.
    const QByteArray signature = QJsonDocument(faults).toJson(QJsonDocument::Compact);
    if (signature != m_signature) {
        m_signature = signature;
        m_counts.clear();
    }
    SimFault chosen;
    const QString path = QString::fromLatin1(request.path);
    for (int i = 0; i < faults.size(); ++i) {
        const QJsonObject f = faults.at(i).toObject();
        if (f.value(QStringLiteral("path")).toString() != path || Kind(f).isEmpty()) continue;
        const QString host = f.value(QStringLiteral("host")).toString();
        if (!host.isEmpty() && host.compare(request.host, Qt::CaseInsensitive) != 0) continue;
        const QString method = f.value(QStringLiteral("method")).toString();
        if (!method.isEmpty() && method.compare(request.method, Qt::CaseInsensitive) != 0) continue;
        // Counting comes before the checks for an earlier choice and for "nth", so each fault
        // counts its matches even when another one wins. With nth 1 and nth 2 on one path, request
        // 1 takes the first fault and request 2 the second.
        const int count = ++m_counts[i];
        const int nth = f.value(QStringLiteral("nth")).toInt(0);
        if (chosen || (nth > 0 && count != nth)) continue;
        chosen.kind = Kind(f);
        chosen.spec = f;
        chosen.handled = f.value(QStringLiteral("handled")).toBool(DefaultHandled(chosen.kind));
    }
    return chosen;
}

SimResponse NextLoopRedirect(const SimRequest& request) {
    int n = 0;
    QByteArray query;
    for (const QByteArray& part : request.query.split('&')) {
        // sizeof includes the terminating NUL, which makes up for the "=", so the cut falls right
        // after "_simloop=". "a=1&_simloop=2" becomes "a=1&_simloop=3", and each redirect has a
        // new address.
        if (part.startsWith(QByteArray(kRedirectLoopKey) + '='))
            n = part.mid(sizeof(kRedirectLoopKey)).toInt();
        else if (!part.isEmpty())
            query += (query.isEmpty() ? "" : "&") + part;
    }
    query += (query.isEmpty() ? "" : "&") + QByteArray(kRedirectLoopKey) + '=' +
             QByteArray::number(n + 1);
    SimResponse r = SimResponse::Redirect(OwnOrigin(request) + request.path + '?' + query);
    return r;
}

SimResponse ApplyFault(const SimFault& fault, SimResponse answer, const SimRequest& request,
                       const std::function<SimResponse(const SimRequest&)>& otherPage) {
    const QString kind = fault.kind;
    const QJsonObject& f = fault.spec;
    // Drops a hang set by the site itself, so that it does not mix with the fault. Only "stall"
    // sets it again here, though a page fetched for "otherPage" brings its own value.
    answer.hang = false;
    if (kind == u"resetBeforeAnyByte") {
        answer.delivery = SimResponse::Delivery::ResetBeforeAnyByte;
    } else if (kind == u"resetAfterHalf") {
        answer.delivery = SimResponse::Delivery::ResetAfterHalf;
    } else if (kind == u"cutAtHalf") {
        answer.delivery = SimResponse::Delivery::CutAtHalf;
    } else if (kind == u"stall") {
        answer.hang = true; // the headers and half the body, then nothing
    } else if (kind == u"status") {
        const int status = f.value(QStringLiteral("status")).toInt(500);
        answer = SimResponse::Html(QStringLiteral("<html><body><h1>%1 %2</h1></body></html>")
                                       .arg(status)
                                       .arg(QString::fromLatin1(ReasonPhrase(status))),
                                   PageCharset::Utf8, status);
    } else if (kind == u"empty") {
        answer = SimResponse::Text(QByteArray(), "text/html; charset=UTF-8", 200);
    } else if (kind == u"redirectLoop") {
        answer = NextLoopRedirect(request);
    } else if (kind == u"otherPage") {
        if (f.contains(QStringLiteral("body"))) {
            answer = SimResponse::Html(f.value(QStringLiteral("body")).toString(), PageCharset::Utf8);
        } else {
            SimRequest other = request;
            const QByteArray page = f.value(QStringLiteral("page")).toString().toLatin1();
            const qsizetype q = page.indexOf('?');
            other.method = QStringLiteral("GET");
            other.path = q < 0 ? page : page.left(q);
            other.query = q < 0 ? QByteArray() : page.mid(q + 1);
            other.body.clear();
            QList<QPair<QByteArray, QByteArray>> headers;
            // The copy has no body any more, so the headers describing one go too; the others,
            // cookies included, stay.
            for (const auto& h : request.headers)
                if (h.first != "content-type" && h.first != "content-length") headers.append(h);
            other.headers = headers;
            answer = otherPage(other);
        }
    } else if (kind == u"inject") {
        // The body is bytes in the page's own charset, so the text is inserted after decoding and
        // the whole is encoded back. Without "</body>" it goes at the end.
        const PageCharset cs = CharsetOfType(answer.contentType);
        QString html = DecodeText(answer.body, cs);
        const qsizetype at = html.lastIndexOf(QStringLiteral("</body>"), -1, Qt::CaseInsensitive);
        html.insert(at < 0 ? html.size() : at, f.value(QStringLiteral("text")).toString());
        answer.body = EncodeText(html, cs);
    } else if (kind == u"pad") {
        // Without "mb" the padding is 1 MiB; 1.5 gives 1572864 bytes. Zero or a negative number
        // still gives 8 bytes, and the upper limit is 4096 MiB.
        const double mb = std::clamp(f.value(QStringLiteral("mb")).toDouble(1), 0.0, 4096.0);
        answer.padBytes = std::max<qint64>(8, qint64(mb * 1024 * 1024));
    }
    return answer;
}

} // namespace qv::sim
