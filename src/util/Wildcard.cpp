#include "util/Wildcard.h"

#include <vector>

namespace qv {

namespace {

// Parses a bracket list at pattern[pos] == '['. Returns the index after ']' or -1 when there
// is no closing bracket; sets `matches` for character c.
qsizetype MatchBracket(const QString& pattern, qsizetype pos, QChar c, bool& matches)
{
    qsizetype i = pos + 1;
    bool negate = false;
    if (i < pattern.size() && pattern[i] == QLatin1Char('!')) {
        negate = true;
        ++i;
    }
    bool found = false;
    for (; i < pattern.size(); ++i) {
        if (pattern[i] == QLatin1Char(']')) {
            matches = found != negate;
            return i + 1;
        }
        if (i + 2 < pattern.size() && pattern[i + 1] == QLatin1Char('-') &&
            pattern[i + 2] != QLatin1Char(']')) {
            if (c >= pattern[i] && c <= pattern[i + 2])
                found = true;
            i += 2;
        } else if (pattern[i] == c) {
            found = true;
        }
    }
    return -1;
}

// Matches one pattern element at pi against character c; returns the next pattern index or
// -1 when c does not match.
qsizetype MatchOne(const QString& p, qsizetype pi, QChar c)
{
    const QChar pc = p[pi];
    if (pc == QLatin1Char('?'))
        return pi + 1;
    if (pc == QLatin1Char('#'))
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? pi + 1 : -1;
    if (pc == QLatin1Char('[')) {
        bool m = false;
        const qsizetype next = MatchBracket(p, pi, c, m);
        if (next < 0)
            return c == pc ? pi + 1 : -1;
        return m ? next : -1;
    }
    return c == pc ? pi + 1 : -1;
}

} // namespace

bool LikeMatch(const QString& text, const QString& pattern)
{
    // Iterative matcher with backtracking to the last "*" (linear in practice).
    qsizetype ti = 0, pi = 0;
    qsizetype starP = -1, starT = -1;
    while (ti < text.size()) {
        if (pi < pattern.size() && pattern[pi] == QLatin1Char('*')) {
            starP = ++pi;
            starT = ti;
            continue;
        }
        if (pi < pattern.size()) {
            const qsizetype next = MatchOne(pattern, pi, text[ti]);
            if (next >= 0) {
                pi = next;
                ++ti;
                continue;
            }
        }
        if (starP < 0)
            return false;
        pi = starP;
        ti = ++starT;
    }
    while (pi < pattern.size() && pattern[pi] == QLatin1Char('*'))
        ++pi;
    return pi == pattern.size();
}

} // namespace qv
