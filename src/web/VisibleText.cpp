#include "web/VisibleText.h"

#include "util/Text.h"

#include <QRegularExpression>
#include <QStringList>

namespace qv {

namespace {

// Elements whose content is never shown as text.
bool IsInvisibleElement(const QString& tag) {
    static const QStringList names{QStringLiteral("script"),   QStringLiteral("style"),
                                   QStringLiteral("template"), QStringLiteral("noscript"),
                                   QStringLiteral("head"),     QStringLiteral("title"),
                                   QStringLiteral("textarea"), QStringLiteral("select"),
                                   QStringLiteral("iframe"),   QStringLiteral("object")};
    return names.contains(tag);
}

bool IsBlockElement(const QString& tag) {
    static const QStringList names{
        QStringLiteral("p"),  QStringLiteral("div"),     QStringLiteral("br"),
        QStringLiteral("tr"), QStringLiteral("li"),      QStringLiteral("ul"),
        QStringLiteral("ol"), QStringLiteral("table"),   QStringLiteral("h1"),
        QStringLiteral("h2"), QStringLiteral("h3"),      QStringLiteral("h4"),
        QStringLiteral("h5"), QStringLiteral("h6"),      QStringLiteral("form"),
        QStringLiteral("dl"), QStringLiteral("dt"),      QStringLiteral("dd"),
        QStringLiteral("hr"), QStringLiteral("section"), QStringLiteral("article"),
        QStringLiteral("header"), QStringLiteral("footer"), QStringLiteral("body"),
        QStringLiteral("html"), QStringLiteral("blockquote"), QStringLiteral("pre")};
    return names.contains(tag);
}

bool IsVoidElement(const QString& tag) {
    static const QStringList names{QStringLiteral("br"),    QStringLiteral("img"),
                                   QStringLiteral("input"), QStringLiteral("meta"),
                                   QStringLiteral("link"),  QStringLiteral("hr"),
                                   QStringLiteral("area"),  QStringLiteral("base"),
                                   QStringLiteral("col"),   QStringLiteral("embed"),
                                   QStringLiteral("param"), QStringLiteral("source"),
                                   QStringLiteral("wbr")};
    return names.contains(tag);
}

// An element hidden by its own attributes: "hidden", an input of type hidden, or a style of
// display:none or visibility:hidden.
bool HiddenByAttributes(const QString& attributes) {
    static const QRegularExpression hiddenAttr(
        QStringLiteral(R"((^|\s)hidden(\s|=|$)|aria-hidden\s*=\s*["']?true)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression style(
        QStringLiteral(R"(style\s*=\s*("[^"]*"|'[^']*'|[^\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression hiddenStyle(
        QStringLiteral(R"(display\s*:\s*none|visibility\s*:\s*hidden|font-size\s*:\s*0(?![.\d]*[1-9]))"),
        QRegularExpression::CaseInsensitiveOption);
    if (hiddenAttr.match(attributes).hasMatch()) return true;
    const auto m = style.match(attributes);
    return m.hasMatch() && hiddenStyle.match(m.captured(1)).hasMatch();
}

} // namespace

QString VisibleTextOf(const QString& html) {
    QString out;
    out.reserve(html.size() / 2);
    // Open elements that hide their content: name and nesting depth of that name.
    QString hiddenTag;
    int hiddenDepth = 0;
    qsizetype i = 0;
    const qsizetype n = html.size();
    static const QRegularExpression tagName(QStringLiteral(R"(^</?\s*([A-Za-z][A-Za-z0-9-]*))"));
    QString text;
    const auto flushText = [&] {
        if (text.isEmpty()) return;
        if (hiddenDepth == 0) {
            // White space in the source is a blank; only elements break lines and cells.
            QString t = DecodeHtmlEntities(text);
            for (QChar& ch : t)
                if (ch.isSpace()) ch = QLatin1Char(' ');
            out += t;
        }
        text.clear();
    };
    while (i < n) {
        const QChar c = html.at(i);
        if (c != QLatin1Char('<')) {
            text += c;
            ++i;
            continue;
        }
        // A comment, a declaration or a processing instruction: skipped whole.
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            flushText();
            const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        if (i + 1 < n && (html.at(i + 1) == QLatin1Char('!') || html.at(i + 1) == QLatin1Char('?'))) {
            flushText();
            const qsizetype end = html.indexOf(QLatin1Char('>'), i);
            i = end < 0 ? n : end + 1;
            continue;
        }
        const auto m = tagName.match(QStringView(html).mid(i, 64));
        if (!m.hasMatch()) { // a lone "<" is text
            text += c;
            ++i;
            continue;
        }
        flushText();
        // The tag's end, quotes respected.
        qsizetype j = i + 1;
        QChar quote;
        for (; j < n; ++j) {
            const QChar d = html.at(j);
            if (!quote.isNull()) {
                if (d == quote) quote = QChar();
            } else if (d == QLatin1Char('"') || d == QLatin1Char('\'')) {
                quote = d;
            } else if (d == QLatin1Char('>')) {
                break;
            }
        }
        const QString tag = m.captured(1).toLower();
        const bool closing = html.at(i + 1) == QLatin1Char('/') ||
                             (m.captured(0).startsWith(QLatin1String("</")));
        const QString attributes = html.mid(i + m.capturedLength(0), j - i - m.capturedLength(0));
        const bool selfClosing = attributes.trimmed().endsWith(QLatin1Char('/'));
        i = j < n ? j + 1 : n;

        if (hiddenDepth > 0) {
            if (tag == hiddenTag) {
                if (closing)
                    --hiddenDepth;
                else if (!selfClosing && !IsVoidElement(tag))
                    ++hiddenDepth;
            }
            continue;
        }
        if (closing) {
            if (tag == QLatin1String("td") || tag == QLatin1String("th"))
                out += QLatin1Char('\t');
            else if (IsBlockElement(tag))
                out += QLatin1Char('\n');
            continue;
        }
        if (IsInvisibleElement(tag) || HiddenByAttributes(attributes)) {
            if (!IsVoidElement(tag) && !selfClosing) {
                hiddenTag = tag;
                hiddenDepth = 1;
                // Raw-text elements end only at their own closing tag.
                if (tag == QLatin1String("script") || tag == QLatin1String("style") ||
                    tag == QLatin1String("textarea") || tag == QLatin1String("title")) {
                    const qsizetype end = html.indexOf(QLatin1String("</") + tag, i, Qt::CaseInsensitive);
                    if (end < 0) {
                        i = n;
                    } else {
                        const qsizetype close = html.indexOf(QLatin1Char('>'), end);
                        i = close < 0 ? n : close + 1;
                    }
                    hiddenDepth = 0;
                }
            }
            continue;
        }
        if (tag == QLatin1String("br") || (IsBlockElement(tag) && tag != QLatin1String("br")))
            out += QLatin1Char('\n');
    }
    flushText();
    // Blanks as a browser shows them: runs of white space become one blank within a line.
    QStringList lines;
    for (QString line : out.split(QLatin1Char('\n'))) {
        QStringList cells;
        for (const QString& cell : line.split(QLatin1Char('\t')))
            cells << cell.simplified();
        while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
        line = cells.join(QLatin1Char('\t'));
        if (!line.trimmed().isEmpty()) lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QString ValueAfterHeading(const QString& text, const QString& heading, bool* found) {
    if (found) *found = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString l = line.trimmed();
        if (!l.startsWith(heading)) continue;
        QString rest = l.mid(heading.size());
        qsizetype k = 0;
        while (k < rest.size() &&
               (rest.at(k).isSpace() || rest.at(k) == QLatin1Char(':') || rest.at(k) == QChar(0xFF1A)))
            ++k;
        if (found) *found = true;
        return rest.mid(k).trimmed();
    }
    return {};
}

} // namespace qv
