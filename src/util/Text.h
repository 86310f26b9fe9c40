#pragma once
// Small text and number helpers shared by the page readers, the CSV import, the command line
// and the settings. "Trim" here always means removing U+0020 spaces only (tabs, line ends and
// full-width spaces are kept), because several callers rely on tabs surviving a trim.
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qv {

// Removes leading and trailing U+0020 spaces (nothing else).
QString TrimSpaces(const QString& text);

// Cuts a text into tokens.
// - No delimiter character in the text: the whole text, trimmed, as one token.
// - One delimiter character and no quotes: plain cutting; each token before a delimiter is
//   trimmed, a run of delimiters counts as one, the rest of the text is the last token. At most
//   kMaxPlainTokens tokens: the last one then holds the undivided rest of the text.
// - Otherwise quoted cutting: every delimiter character separates tokens, a stretch from an
//   opening quote character to its matching closing quote (the character at the same index in
//   closeQuotes) stays in the current token, quotes included. Two delimiters in a row give an
//   empty token between them; a leading or trailing delimiter gives none.
// With trim every token is trimmed. Quotes are never removed; callers use Unquote.
constexpr int kMaxPlainTokens = 2048;
QStringList SplitTokens(const QString& text, const QString& delimiters, bool trim = false,
                        const QString& openQuotes = QString(),
                        const QString& closeQuotes = QString());

// Token n (from 0) of SplitTokens without quotes; empty when there are fewer tokens.
QString NthToken(const QString& text, const QString& delimiters, int n, bool trim);

// How many characters of text are any of chars, compared without case.
int CountChars(const QString& text, const QString& chars);

// Splits list at separator and removes every occurrence of each entry from text, in order.
QString RemoveListed(const QString& text, const QString& list, const QString& separator);

// "..." -> the inner text with each "" turned into "; anything else unchanged.
QString Unquote(const QString& text);

// The value, trimmed, with fill characters in front, cut to its last width characters.
QString PadLeft(const QString& value, QChar fill, int width);
QString PadLeft(qint64 value, QChar fill, int width);

// Keeps only "0123456789.," plus a "+" or "-" as the first kept character; commas before the
// first digit or point are dropped.
QString NumericFilter(const QString& text);

// True for "true" in any case; everything else (including "false") is false.
bool TextToBool(const QString& text);

// The text from position (from 1) up to the next CR LF or the end, trimmed; position moves
// past the line and its CR LF. Empty (position unchanged) when position is past the end or
// below 1.
QString NextLine(const QString& text, int& position);

// Character classes, one bit each.
enum CharClassBits : int {
    kClassHiragana = 1,
    kClassKatakana = 2,
    kClassWideDigit = 4,
    kClassWideUpper = 8,
    kClassWideLower = 16,
    kClassDigit = 32,
    kClassUpper = 64,
    kClassLower = 128,
    kClassLatin1High = 256, // U+00A6-U+00DF
    kClassLatin1Other = 512,
    kClassSymbol = 1024,
    kClassOther = 2048,
};
int CharClass(QChar c);
// OR of the classes of every character; 0 for an empty text.
int CharClass(const QString& text);

template <typename T> T Larger(const T& a, const T& b) {
    return a < b ? b : a;
}
template <typename T> T Smaller(const T& a, const T& b) {
    return b < a ? b : a;
}
// Lowest wins when lowest > highest, so the result is never above a broken range's floor.
template <typename T> T Clamp(const T& value, const T& lowest, const T& highest) {
    if (value < lowest) return lowest;
    if (highest < value) return highest;
    return value;
}
// Index of the largest element (first on ties); -1 for an empty list.
template <typename Container> qsizetype IndexOfLargest(const Container& list) {
    qsizetype best = -1;
    qsizetype i = 0;
    for (const auto& v : list) {
        if (best < 0 || list[best] < v) best = i;
        ++i;
    }
    return best;
}

// Replaces, in this order: &quot; &amp; &lt; &gt; &nbsp; &#39; &copy; and the wave dash
// U+301C by the full-width tilde U+FF5E. "&amp;lt;" therefore ends as "<".
QString DecodeHtmlEntities(const QString& text);

// Removes every occurrence of each character of chars.
QString RemoveChars(const QString& text, const QString& chars);

// Splits both lists at separator and replaces every occurrence of the n-th search text by the
// n-th replacement (missing or empty replacement removes). Empty search texts are skipped.
QString ReplaceList(const QString& text, const QString& searches, const QString& replacements,
                    const QString& separator);

// Removes leading and trailing spaces, then leading tabs, then trailing tabs.
QString TrimBlank(const QString& text);

// True when text (trimmed of spaces) is a plain number: optional sign, digits with optional
// "," grouping, optional "." fraction; at least one digit.
bool IsNumericText(const QString& text);

} // namespace qv
