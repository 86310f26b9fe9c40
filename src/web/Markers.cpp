/*
 * Cuts values out of page text between literal markers and reads typed values from XML answers.
 * The text functions share a caller-held position counted from 1, which each call moves on for the
 * next; 0 means a start marker was missing, and further calls then read nothing until the caller
 * resets it. The XML readers find an element, trim its text and convert it, writing to target only
 * once the conversion has worked, so a caller can preset defaults.
 */
#include "web/Markers.h"

#include "util/Text.h"

#include <QDomNodeList>

namespace qv {

// Positions count from 1 but QString indexes from 0, hence the steps of one. With "a<b>12</b>",
// markers "<b>" and "</b>" and position 1, the value starts at index 4, the end marker is at 6,
// the result is "12" and position becomes 11.
QString ScanBetween(int& position, const QString& text, const QString& startMarker,
                    const QString& endMarker) {
    if (position < 1) return QString();
    qsizetype valueStart = position - 1;
    if (!startMarker.isEmpty()) {
        const qsizetype at = text.indexOf(startMarker, valueStart);
        if (at < 0) {
            position = 0;
            return QString();
        }
        position = int(at) + 1;
        valueStart = at + startMarker.size();
    }
    if (endMarker.isEmpty()) {
        position = int(text.size()) + 1;
        return text.mid(valueStart);
    }
    if (valueStart > text.size()) return QString();
    const qsizetype end = text.indexOf(endMarker, valueStart);
    if (end < 0) return QString();
    position = int(end + endMarker.size()) + 1;
    return text.mid(valueStart, end - valueStart);
}

QString CutOut(int& position, const QString& text, const QString& startMarker,
               const QString& endMarker, bool inclusive) {
    if (position < 1) return text;
    qsizetype begin = position - 1;
    if (!startMarker.isEmpty()) {
        const qsizetype at = text.indexOf(startMarker, begin);
        if (at < 0) {
            position = 0;
            return text;
        }
        begin = inclusive ? at : at + startMarker.size();
    }
    if (begin > text.size()) return text;
    qsizetype stop = text.size();
    if (!endMarker.isEmpty()) {
        // With inclusive, begin is the start marker itself, so searching one further on lets the
        // same text serve as both markers: "a|x|b" cut between "|" and "|" gives "ab" and position
        // 2.
        const qsizetype at = text.indexOf(endMarker, begin + 1);
        if (at < 0) return text;
        stop = inclusive ? at + endMarker.size() : at;
    }
    position = int(begin) + 1;
    return text.left(begin) + text.mid(stop);
}

QString LineAt(const QString& text, int& position, bool wholeLine, const QString& separator) {
    if (position < 1) return QString();
    if (wholeLine && (separator == QLatin1String("\n") || separator == QLatin1String("\r\n"))) {
        // The character at position itself may be the line's own line feed.
        const qsizetype before = qMin<qsizetype>(position - 2, text.size() - 1);
        // A negative start would make lastIndexOf count from the end of the text, hence the guard
        // for position 1. In "ab\ncd" position 5 finds the line feed at index 2 and becomes 4, the
        // "c".
        const qsizetype lf = before >= 0 ? text.lastIndexOf(u'\n', before) : -1;
        position = int(lf) + 2;
    }
    if (position > text.size()) return QString();
    const qsizetype from = position - 1;
    const qsizetype end = separator.isEmpty() ? -1 : text.indexOf(separator, from);
    if (end < 0) {
        position = int(text.size()) + 1;
        return TrimSpaces(text.mid(from));
    }
    position = int(end + separator.size()) + 1;
    return TrimSpaces(text.mid(from, end - from));
}

XmlReadResult ReadXml(const QString& text) {
    XmlReadResult result;
    result.ok =
        result.document.setContent(text, &result.error, &result.errorLine, &result.errorColumn);
    // Drops whatever a failed parse may have left, so no caller reads values from half an answer.
    if (!result.ok) result.document = QDomDocument();
    return result;
}

// The search goes to any depth in document order; an element given as scope is not itself a
// candidate.
QDomElement FirstElementByTag(const QDomNode& scope, const QString& tag) {
    QDomNodeList list;
    if (scope.isDocument())
        list = scope.toDocument().elementsByTagName(tag);
    else if (scope.isElement())
        list = scope.toElement().elementsByTagName(tag);
    return list.isEmpty() ? QDomElement() : list.item(0).toElement();
}

namespace {

bool FoundText(const QDomElement& e, QString& text) {
    if (e.isNull()) return false;
    text = e.text().trimmed();
    return true;
}

} // namespace

bool ReadElementText(const QDomNode& scope, const QString& tag, QString& target) {
    return FoundText(FirstElementByTag(scope, tag), target);
}

// Looks at direct children only, so an element of the same name deeper down is not picked up.
bool ReadChildText(const QDomElement& parent, const QString& name, QString& target) {
    if (parent.isNull()) return false;
    return FoundText(parent.firstChildElement(name), target);
}

bool ReadElementInt(const QDomNode& scope, const QString& tag, qint64& target) {
    QString text;
    if (!ReadElementText(scope, tag, text) || !IsNumericText(text)) return false;
    bool ok = false;
    // "1,234" becomes 1234. A fraction such as "12.5" passes IsNumericText but fails here, as does
    // a number beyond 64 bits.
    const qint64 v = RemoveChars(text, QStringLiteral(",")).toLongLong(&ok);
    if (!ok) return false;
    target = v;
    return true;
}

bool ReadElementCurrency(const QDomNode& scope, const QString& tag, Currency& target) {
    QString text;
    if (!ReadElementText(scope, tag, text) || !IsNumericText(text)) return false;
    const auto v = CurrencyFromText(RemoveChars(text, QStringLiteral(",")));
    if (!v) return false;
    target = *v;
    return true;
}

bool ReadElementFlag(const QDomNode& scope, const QString& tag, bool& target) {
    QString text;
    if (!ReadElementText(scope, tag, text)) return false;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        target = true;
        return true;
    }
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        target = false;
        return true;
    }
    return false;
}

void ReadElementFlagOrText(const QDomNode& scope, const QString& tag, bool& target) {
    QString text;
    if (!ReadElementText(scope, tag, text)) {
        target = false;
        return;
    }
    // Only "false" clears the flag, so a text such as "0" sets it.
    target = text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

bool ReadAttribute16(const QDomElement& element, const QString& name, qint16& target) {
    if (element.isNull() || !element.hasAttribute(name)) return false;
    bool ok = false;
    const short v = element.attribute(name).trimmed().toShort(&ok);
    if (!ok) return false;
    target = v;
    return true;
}

} // namespace qv
