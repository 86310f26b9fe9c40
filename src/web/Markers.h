#pragma once
// Reading pages as plain text: values are cut out between literal markers, searched from a
// position that moves forward with each value read. Positions count characters from 1;
// searches are case-sensitive. Also the XML reading of web-service answers.
#include "util/Currency.h"

#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace qv {

// The text after startMarker (searched from position on) up to endMarker.
// - start marker missing: empty, position 0;
// - end marker missing: empty, position left at the start marker so a later scan still works;
// - found: position just after the end marker;
// - empty start marker: the value starts at position; empty end marker: it runs to the end of
//   the text and position becomes the text's length + 1.
// A position below 1 is invalid: the result is empty and the position is left unchanged
// (no exception), so a caller that forgot to reset after a miss simply reads nothing.
QString ScanBetween(int& position, const QString& text, const QString& startMarker,
                    const QString& endMarker);

// Removes the stretch from startMarker (searched from position) to endMarker (searched from
// one character after the stretch's beginning): markers included when inclusive. An empty
// start marker starts the stretch at position, an empty end marker ends it at the text's end.
// Start marker missing: text unchanged and position 0; end marker missing: text unchanged and
// position unchanged; otherwise position becomes the stretch's beginning. A position below 1
// leaves the text and the position unchanged.
QString CutOut(int& position, const QString& text, const QString& startMarker,
               const QString& endMarker, bool inclusive);

// The text from position to the next separator (or the end), spaces trimmed; position moves
// past it and the separator. With wholeLine and a separator of "\n" or "\r\n" the position first
// moves back to the beginning of its line. Empty when position is past the end or below 1.
QString LineAt(const QString& text, int& position, bool wholeLine, const QString& separator);

// A web-service answer loaded as an XML document; ok is false with the parser's message when
// the text is not well-formed, and the answer is then unusable.
struct XmlReadResult {
    QDomDocument document;
    bool ok = false;
    QString error;
    int errorLine = 0;
    int errorColumn = 0;
};
XmlReadResult ReadXml(const QString& text);

// First element with the tag name, searched in the whole document (scope is the document) or
// below an element (scope is that element). Null when there is none.
QDomElement FirstElementByTag(const QDomNode& scope, const QString& tag);

// Each reader below leaves target unchanged and returns false when the element (or attribute)
// is missing or its text does not convert; texts are trimmed.
bool ReadElementText(const QDomNode& scope, const QString& tag, QString& target);
bool ReadChildText(const QDomElement& parent, const QString& name, QString& target);
// Whole numbers; "," grouping is accepted, anything else non-numeric is refused.
bool ReadElementInt(const QDomNode& scope, const QString& tag, qint64& target);
// Amounts with up to four decimals; "," grouping accepted.
bool ReadElementCurrency(const QDomNode& scope, const QString& tag, Currency& target);
// "true" / "false" in any case; any other text leaves target unchanged.
bool ReadElementFlag(const QDomNode& scope, const QString& tag, bool& target);
// For a field that holds either a flag or some other text (a reserve price): "true"/"false" in
// any case as such, any other text (even empty) true, an absent element false. Always sets
// target.
void ReadElementFlagOrText(const QDomNode& scope, const QString& tag, bool& target);
// A 16-bit attribute (image width and height); out-of-range or non-numeric values refused.
bool ReadAttribute16(const QDomElement& element, const QString& name, qint16& target);

} // namespace qv
