/*
 * Small text helpers that keep no state: they take strings by const reference and return new ones,
 * apart from NextLine, which also moves the caller's position on. SplitTokens picks one of two
 * splitters that treat empty fields differently, and NthToken builds on it. Several helpers rely
 * on TrimSpaces, which strips the ordinary space U+0020 and leaves tabs, line ends and the
 * full-width space alone.
 */
#include "util/Text.h"

namespace qv {

QString TrimSpaces(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

namespace {

QStringList SplitPlain(const QString& text, QChar delimiter) {
    QStringList tokens;
    qsizetype from = 0;
    // One place is kept for the remainder, so the last token may still contain delimiters once the
    // limit is reached.
    while (tokens.size() < kMaxPlainTokens - 1) {
        const qsizetype at = text.indexOf(delimiter, from);
        if (at < 0) break;
        tokens.append(TrimSpaces(text.mid(from, at - from)));
        from = at + 1;
        // A run of delimiters counts as one: "a,,b" gives "a" and "b". A leading delimiter still
        // yields an empty first token, and a trailing one an empty last token.
        while (from < text.size() && text.at(from) == delimiter)
            ++from;
    }
    // The remainder is not trimmed here, unlike the tokens before it; SplitTokens does that when
    // trim is set.
    tokens.append(text.mid(from));
    return tokens;
}

// Unlike SplitPlain it keeps empty fields between delimiters, and a delimiter inside quotes does
// not split. The quotes themselves stay in the token.
QStringList SplitQuoted(const QString& text, const QString& delimiters, const QString& openQuotes,
                        const QString& closeQuotes) {
    struct Piece {
        QString text;
        bool delimiter;
    };
    QList<Piece> pieces;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (delimiters.contains(c)) {
            if (!current.isEmpty()) pieces.append({current, false});
            current.clear();
            pieces.append({QString(c), true});
            continue;
        }
        const qsizetype quote = openQuotes.indexOf(c);
        if (quote >= 0) {
            // A missing partner in closeQuotes falls back to the opening character itself.
            const QChar close = quote < closeQuotes.size() ? closeQuotes.at(quote) : c;
            const qsizetype end = text.indexOf(close, i + 1);
            // A quote that is never closed runs to the end of the text.
            const qsizetype stop = end < 0 ? text.size() : end + 1;
            current += text.mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        current += c;
    }
    if (!current.isEmpty()) pieces.append({current, false});

    // Delimiters themselves vanish; only the gap between two adjacent ones is a (empty) field.
    for (qsizetype i = pieces.size() - 1; i >= 0; --i) {
        if (!pieces[i].delimiter) continue;
        if (i > 0 && pieces[i - 1].delimiter) {
            pieces[i] = {QString(), false};
        } else {
            pieces.removeAt(i);
        }
    }
    QStringList tokens;
    tokens.reserve(pieces.size());
    for (const Piece& p : pieces)
        tokens.append(p.text);
    return tokens;
}

} // namespace

QStringList SplitTokens(const QString& text, const QString& delimiters, bool trim,
                        const QString& openQuotes, const QString& closeQuotes) {
    bool found = false;
    for (QChar d : delimiters) {
        if (text.contains(d)) {
            found = true;
            break;
        }
    }
    // Without a delimiter the whole text is the one token, trimmed even when trim is false. The
    // list is therefore not empty even for an empty text.
    if (!found) return {TrimSpaces(text)};

    QStringList tokens = (delimiters.size() == 1 && openQuotes.isEmpty())
                             ? SplitPlain(text, delimiters.at(0))
                             : SplitQuoted(text, delimiters, openQuotes, closeQuotes);
    if (trim) {
        for (QString& t : tokens)
            t = TrimSpaces(t);
    }
    return tokens;
}

QString NthToken(const QString& text, const QString& delimiters, int n, bool trim) {
    // n counts from 0. An index out of range gives the same empty result as an empty field.
    if (n < 0) return QString();
    const QStringList tokens = SplitTokens(text, delimiters, trim);
    return n < tokens.size() ? tokens.at(n) : QString();
}

int CountChars(const QString& text, const QString& chars) {
    // Both sides are case-folded, so "aAb" holds two of "A".
    const QString folded = chars.toCaseFolded();
    int count = 0;
    for (QChar c : text) {
        if (folded.contains(c.toCaseFolded())) ++count;
    }
    return count;
}

QString RemoveListed(const QString& text, const QString& list, const QString& separator) {
    const QStringList entries = separator.isEmpty() ? QStringList{list} : list.split(separator);
    QString result = text;
    for (const QString& e : entries) {
        // Entries are removed one after another, so an earlier removal can join up a match for a
        // later one: "axyb" without "xy" and then "ab" ends up empty.
        if (!e.isEmpty()) result.remove(e);
    }
    return result;
}

QString Unquote(const QString& text) {
    // The length test keeps a lone quote, which both starts and ends with one, from being taken as
    // a pair.
    if (text.size() < 2 || !text.startsWith(u'"') || !text.endsWith(u'"')) return text;
    QString inner = text.mid(1, text.size() - 2);
    // A doubled quote inside stands for one: "a""b" in its outer quotes becomes a"b.
    inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return inner;
}

QString PadLeft(const QString& value, QChar fill, int width) {
    if (width <= 0) return QString();
    const QString padded = QString(width, fill) + TrimSpaces(value);
    // Taking the rightmost characters pads and cuts in one step: width 3 with fill 0 turns 7 into
    // 007 and 12345 into 345. A minus sign is treated like a digit, so -5 at width 4 becomes 00-5.
    return padded.right(width);
}

QString PadLeft(qint64 value, QChar fill, int width) {
    return PadLeft(QString::number(value), fill, width);
}

QString NumericFilter(const QString& text) {
    QString result;
    bool digitSeen = false;
    for (QChar c : text) {
        // A sign is kept only as the first character of the result, and a comma only after a digit
        // or point: "a-1,2b0" becomes "-1,20".
        if ((c >= u'0' && c <= u'9') || c == u'.') {
            result += c;
            digitSeen = true;
        } else if (c == u',') {
            if (digitSeen) result += c;
        } else if ((c == u'+' || c == u'-') && result.isEmpty()) {
            result += c;
        }
    }
    return result;
}

bool TextToBool(const QString& text) {
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString NextLine(const QString& text, int& position) {
    // The position counts from 1. Past the end it is left alone and the result is empty, as for a
    // blank line, so a loop should test the position rather than the result.
    if (position < 1 || position > text.size()) return QString();
    const qsizetype from = position - 1;
    const qsizetype end = text.indexOf(QLatin1String("\r\n"), from);
    if (end < 0) {
        position = int(text.size()) + 1;
        return TrimSpaces(text.mid(from));
    }
    // Plus 2 for the line break and plus 1 for counting from 1: in "ab\r\ncd" the break is at
    // index 2, and the next line starts at position 5.
    position = int(end) + 3;
    return TrimSpaces(text.mid(from, end - from));
}

// Gives a single class per UTF-16 unit; the overload below joins them with OR. The order of the
// tests matters: digits and letters must come before the wider Latin-1 range that contains them.
int CharClass(QChar ch) {
    const char16_t c = ch.unicode();
    if (c >= 0x3040 && c <= 0x309F) return kClassHiragana;
    // U+30FB, the middle dot, is left out of the katakana range and counted as a symbol further
    // down.
    if ((c >= 0x30A0 && c <= 0x30FA) || (c >= 0x30FC && c <= 0x30FF)) return kClassKatakana;
    if (c >= 0xFF10 && c <= 0xFF19) return kClassWideDigit;
    if (c >= 0xFF21 && c <= 0xFF3A) return kClassWideUpper;
    if (c >= 0xFF41 && c <= 0xFF5A) return kClassWideLower;
    if (c >= u'0' && c <= u'9') return kClassDigit;
    if (c >= u'A' && c <= u'Z') return kClassUpper;
    if (c >= u'a' && c <= u'z') return kClassLower;
    if (c >= 0x00A6 && c <= 0x00DF) return kClassLatin1High;
    if (c >= 0x0020 && c <= 0x00FF) return kClassLatin1Other;
    if ((c >= 0x2000 && c <= 0x303F) || c == 0x30FB || (c >= 0xFF00 && c <= 0xFF0F) ||
        (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
        (c >= 0xFF5B && c <= 0xFF65) || c >= 0xFF9E)
        return kClassSymbol;
    return kClassOther;
}

int CharClass(const QString& text) {
    int bits = 0;
    for (QChar c : text)
        bits |= CharClass(c);
    return bits;
}

QString DecodeHtmlEntities(const QString& text) {
    QString r = text;
    r.replace(QLatin1String("&quot;"), QLatin1String("\""));
    r.replace(QLatin1String("&amp;"), QLatin1String("&"));
    r.replace(QLatin1String("&lt;"), QLatin1String("<"));
    r.replace(QLatin1String("&gt;"), QLatin1String(">"));
    r.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    r.replace(QLatin1String("&#39;"), QLatin1String("'"));
    r.replace(QLatin1String("&copy;"), QLatin1String("(C)"));
    // Turns the wave dash into the full-width tilde, so that texts using either of these
    // look-alikes compare equal afterwards.
    r.replace(QChar(0x301C), QChar(0xFF5E));
    return r;
}

// Keeps the order of what remains; the scrambler depends on that, as it works with the indexes of
// the shortened alphabet.
QString RemoveChars(const QString& text, const QString& chars) {
    QString r;
    r.reserve(text.size());
    for (QChar c : text) {
        if (!chars.contains(c)) r += c;
    }
    return r;
}

QString ReplaceList(const QString& text, const QString& searches, const QString& replacements,
                    const QString& separator) {
    const QStringList from =
        separator.isEmpty() ? QStringList{searches} : searches.split(separator);
    const QStringList to =
        separator.isEmpty() ? QStringList{replacements} : replacements.split(separator);
    QString r = text;
    for (qsizetype i = 0; i < from.size(); ++i) {
        // Replacing an empty text would insert between every character.
        if (from.at(i).isEmpty()) continue;
        // Pairs go by position, and a search without a partner is deleted. Later pairs see the
        // output of earlier ones: a to b followed by b to c turns "a" into "c".
        r.replace(from.at(i), i < to.size() ? to.at(i) : QString());
    }
    return r;
}

QString TrimBlank(const QString& text) {
    // Outer spaces go first and tabs second, so a space inside the tabs stays: a tab, a space and
    // "a" give " a".
    QString r = TrimSpaces(text);
    qsizetype begin = 0;
    qsizetype end = r.size();
    while (begin < end && r.at(begin) == u'\t')
        ++begin;
    while (end > begin && r.at(end - 1) == u'\t')
        --end;
    return r.mid(begin, end - begin);
}

bool IsNumericText(const QString& text) {
    const QString t = TrimSpaces(text);
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == u'+' || t.at(i) == u'-')) ++i;
    bool digits = false;
    bool point = false;
    bool lastComma = false;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c >= u'0' && c <= u'9') {
            digits = true;
            lastComma = false;
        } else if (c == u',' && digits && !point && !lastComma) {
            lastComma = true;
        } else if (c == u'.' && !point && !lastComma) {
            point = true;
        } else {
            return false;
        }
    }
    // Refuses a sign or point without digits, and a comma at the end such as "1,"; ".5" and "5."
    // are accepted.
    return digits && !lastComma;
}

} // namespace qv
