#include "util/CommandLine.h"

#include "util/Text.h"
#include "util/Wildcard.h"

namespace qv {

QStringList SplitCommandLine(const QString& commandLine) {
    const QString quote = QStringLiteral("\"");
    QStringList words = SplitTokens(commandLine, QStringLiteral(" "), true, quote, quote);
    words.removeAll(QString());
    return words;
}

QString OptionPresent(const QStringList& words, const QString& pattern) {
    for (const QString& word : words) {
        // Only the word is lowered before the match; the pattern goes on as the caller wrote it.
        const QString plain = Unquote(word);
        if (LikeMatch(plain.toLower(), pattern)) return plain;
    }
    return QString();
}

QString OptionValue(const QStringList& words, const QString& name) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (words.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            at = i;
            break;
        }
    }
    if (at < 0) return QString();
    QStringList value;
    // Words still carry their quotes, so a quoted "/x" begins with the quote and does not end the
    // value.
    for (qsizetype i = at + 1; i < words.size() && !words.at(i).startsWith(u'/'); ++i)
        value.append(words.at(i));
    return value.join(u' ');
}

QString AssignmentValue(const QStringList& words, const QString& name) {
    const QString prefix = name + u'=';
    for (const QString& word : words) {
        if (!word.startsWith(prefix, Qt::CaseInsensitive)) continue;
        // Up to the next "=": a value never holds one, quoted or not.
        QString value = word.mid(prefix.size()).section(u'=', 0, 0);
        // The size test keeps a lone quote from counting as both ends of a pair.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QString();
}

QString AddressFromSchemeUrl(const QString& text) {
    const QString t = text.trimmed();
    const QString prefix = kUrlScheme + QLatin1Char(':');
    if (!t.startsWith(prefix, Qt::CaseInsensitive)) return text;
    QString rest = t.mid(prefix.size());
    // "quorvin://https://…" (some browsers insist on a hierarchical form).
    if (rest.startsWith(QStringLiteral("//")) &&
        (rest.mid(2).startsWith(QStringLiteral("http:"), Qt::CaseInsensitive) ||
         rest.mid(2).startsWith(QStringLiteral("https:"), Qt::CaseInsensitive)))
        rest = rest.mid(2);
    return rest;
}

} // namespace qv
