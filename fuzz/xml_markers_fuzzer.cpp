// Page and web-service readers: the marker scans (ScanBetween, CutOut, LineAt) and the XML
// readers on any text. The input is cut at the first three NUL bytes into the page text and
// up to three markers; the first byte picks the start position.
#include "FuzzSupport.h"

#include "util/Currency.h"
#include "web/Markers.h"

#include <QDomNodeList>

using namespace qv;

namespace {

void CheckMarkers(const QString& text, const QString& a, const QString& b, const QString& sep,
                  int start)
{
    for (int pos0 : {start, 1, 0, -1, int(text.size()), int(text.size()) + 1, int(text.size()) + 5}) {
        int pos = pos0;
        const QString value = ScanBetween(pos, text, a, b);
        QVFUZZ_CHECK(value.size() <= text.size());
        QVFUZZ_CHECK(pos >= std::min(pos0, 0) && pos <= text.size() + 1 + std::max(0, pos0));
        pos = pos0;
        for (bool inclusive : {false, true}) {
            int p = pos0;
            const QString cut = CutOut(p, text, a, b, inclusive);
            QVFUZZ_CHECK(cut.size() <= text.size());
        }
        for (bool whole : {false, true}) {
            int p = pos0;
            // Read line after line: the position must move forward until the end.
            for (int n = 0; n < 64 && p >= 1 && p <= text.size(); ++n) {
                const int before = p;
                (void)LineAt(text, p, whole, sep);
                if (!whole)
                    QVFUZZ_CHECK(p > before);
                if (p <= before)
                    break;
            }
        }
    }
}

void CheckXml(const QString& text, const QString& tag)
{
    const XmlReadResult xml = ReadXml(text);
    if (!xml.ok)
        return;
    QString s;
    qint64 n = 0;
    Currency c = 0;
    bool flag = false;
    qint16 v16 = 0;
    QStringList tags{tag};
    const QDomNodeList all = xml.document.elementsByTagName(QStringLiteral("*"));
    for (int i = 0; i < all.size() && i < 32; ++i)
        tags << all.item(i).toElement().tagName();
    for (const QString& t : tags) {
        (void)ReadElementText(xml.document, t, s);
        (void)ReadElementInt(xml.document, t, n);
        (void)ReadElementCurrency(xml.document, t, c);
        (void)ReadElementFlag(xml.document, t, flag);
        ReadElementFlagOrText(xml.document, t, flag);
        const QDomElement e = FirstElementByTag(xml.document, t);
        (void)ReadChildText(e, t, s);
        (void)ReadAttribute16(e, QStringLiteral("width"), v16);
        (void)ReadAttribute16(e, t, v16);
        (void)ReadElementInt(e, t, n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int start = int(data[0]) - 8;
    const QList<QByteArray> parts = qvfuzz::Bytes(data + 1, size - 1).split('\0');
    const QString text = QString::fromUtf8(parts.value(0));
    const QString a = QString::fromUtf8(parts.value(1));
    const QString b = QString::fromUtf8(parts.value(2));
    const QString sep = parts.size() > 3 ? QString::fromUtf8(parts.value(3)) : QStringLiteral("\n");
    CheckMarkers(text, a, b, sep, start);
    CheckXml(text, a);
    return 0;
}
