/*
 * Holds an INI file in memory as sections of text lines, so that comments, blank lines and unknown
 * entries survive a load and save. Load decodes the bytes and Parse splits them into lines, while
 * two indexes map folded names to the first section and first key of that name. Lookups and
 * SetValue go through these indexes, which store positions in the vectors and must stay in step
 * with them. A file that exists but cannot be read sets a flag that makes Save refuse, so its
 * contents are not replaced by an empty set.
 */
#include "store/IniFile.h"

#include "util/AtomicWrite.h"
#include "util/Codec.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Only space and tab count, unlike QString::trimmed, so a full-width space at the edge of a value
// is kept.
bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QString TrimBlanks(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

// The section name of a header line, or nullopt when the line is not one.
std::optional<QString> HeaderName(const QString& line) {
    // "[ Main ] note" and "[Main" both give "Main": text after the bracket is ignored, and a
    // missing bracket ends the name at the line's end.
    const QString t = TrimBlanks(line);
    if (!t.startsWith(u'[')) return std::nullopt;
    qsizetype end = t.indexOf(u']', 1);
    if (end < 0) end = t.size();
    return TrimBlanks(QStringView(t).mid(1, end - 1));
}

} // namespace

// Blanks are trimmed before the quotes come off, so blanks inside quotes survive. Only one outer
// pair is removed, a lone quote stays, and the length limit applies to what is left.
QString IniFile::DecodeValue(const QString& raw) {
    QStringView v(raw);
    const qsizetype nul = v.indexOf(QChar(0));
    if (nul >= 0) v = v.left(nul);
    QString t = TrimBlanks(v);
    if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"')) t = t.mid(1, t.size() - 2);
    if (t.size() > kIniValueMaxChars) t.truncate(kIniValueMaxChars);
    return t;
}

QString IniFile::EncodeValue(const QString& value) {
    QString v = value;
    for (QChar& c : v) {
        if (c == u'\r' || c == u'\n' || c == QChar(0)) c = u' ';
    }
    // Quotes are added only when the bare text would read back differently: a leading blank would
    // be trimmed, and a value already in quotes would lose them. A value over the limit cannot
    // read back whole either way and is written bare.
    const bool reads = v.size() > kIniValueMaxChars || DecodeValue(v) == v;
    return reads ? v : u'"' + v + u'"';
}

// The first of several equal keys is the one indexed; later ones stay as plain text. A line
// without "=" is kept with no key.
void IniFile::AddLine(Section& section, const QString& text) {
    Line line{text, {}};
    const qsizetype eq = text.indexOf(u'=');
    if (eq >= 0) {
        line.keyFolded = Fold(text.left(eq));
        if (!line.keyFolded.isEmpty() && !section.keys.contains(line.keyFolded))
            section.keys.insert(line.keyFolded, int(section.lines.size()));
    }
    section.lines.push_back(std::move(line));
}

void IniFile::Parse(const QString& text) {
    m_sections.clear();
    m_sectionIndex.clear();
    // This nameless section takes the lines before the first header. It is not in the index, so no
    // lookup by name finds it.
    m_sections.push_back(Section{});
    m_dirty = false;

    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QString line = text.mid(pos, end - pos);
        // CR LF counts as one line end, and a single CR or LF works too.
        if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n')
            pos = end + 2;
        else
            pos = end + 1;

        if (const auto name = HeaderName(line)) {
            Section s;
            s.headerLine = line;
            const QString folded = Fold(*name);
            // A repeated header keeps its own lines for saving, but lookups reach only the first
            // section of that name.
            if (!m_sectionIndex.contains(folded))
                m_sectionIndex.insert(folded, int(m_sections.size()));
            m_sections.push_back(std::move(s));
        } else {
            AddLine(m_sections.back(), line);
        }
    }
}

bool IniFile::Load(const QString& path) {
    // Emptying first means that a failed load leaves no old settings behind.
    Parse(QString());
    m_unreadable = false;
    // Opened without blocking (a FIFO in the file's place would otherwise wait for a writer
    // for ever) and checked before reading: only a regular file of a plausible size is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A file that is not there also returns false but leaves saving allowed, so that a first
        // save can create it.
        m_unreadable = errno != ENOENT && errno != ENOTDIR;
        return false;
    }
    QFile f;
    struct stat st {};
    // f.open stands last because only its success hands the descriptor to f; on any failure it
    // must be closed here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kIniMaxFileBytes ||
        !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_unreadable = true;
        return false;
    }
    // Its size and one more byte (QIODevice::read allocates what it is asked for).
    const QByteArray bytes = f.read(qint64(st.st_size) + 1);
    if (f.error() != QFileDevice::NoError || bytes.size() > kIniMaxFileBytes) {
        m_unreadable = true; // a failed or overlong read: its lines are not all known
        return false;
    }
    Parse(FromShiftJis(bytes));
    return true;
}

// Each line ends in CR LF, the last one included, so a file with other line ends changes when
// saved.
QByteArray IniFile::Serialize() const {
    QString out;
    for (const Section& s : m_sections) {
        if (!s.headerLine.isNull()) {
            out += s.headerLine;
            out += QStringLiteral("\r\n");
        }
        for (const Line& l : s.lines) {
            out += l.text;
            out += QStringLiteral("\r\n");
        }
    }
    return ToShiftJis(out);
}

bool IniFile::Save(const QString& path) const {
    // Settings files hold sealed passwords: the owner's alone.
    return !m_unreadable &&
           WriteFileAtomically(path, Serialize(), nullptr, FileAccess::OwnerOnly);
}

// The pointer is good only until a section is added, as the vector may then move.
IniFile::Section* IniFile::FindSection(const QString& name) {
    const auto it = m_sectionIndex.constFind(Fold(name));
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[size_t(*it)];
}

const IniFile::Section* IniFile::FindSection(const QString& name) const {
    const auto it = m_sectionIndex.constFind(Fold(name));
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[size_t(*it)];
}

// The split is at the first "=", so "a=b=c" gives "b=c". An existing key with nothing after it
// gives empty text, not nullopt, and so does not bring in the default of the other overload.
std::optional<QString> IniFile::Value(const QString& section, const QString& key) const {
    const Section* s = FindSection(section);
    if (!s) return std::nullopt;
    const auto it = s->keys.constFind(Fold(key));
    if (it == s->keys.cend()) return std::nullopt;
    const QString& text = s->lines[size_t(*it)].text;
    return DecodeValue(text.mid(text.indexOf(u'=') + 1));
}

QString IniFile::Value(const QString& section, const QString& key, const QString& def) const {
    return Value(section, key).value_or(def);
}

void IniFile::SetValue(const QString& section, const QString& key, const QString& value) {
    // Keeps the nameless section at position 0 even when nothing was parsed before.
    if (m_sections.empty()) m_sections.push_back(Section{});
    const QString line = key + u'=' + EncodeValue(value);
    Section* s = FindSection(section);
    if (!s) {
        Section fresh;
        fresh.headerLine = u'[' + section + u']';
        m_sectionIndex.insert(Fold(section), int(m_sections.size()));
        m_sections.push_back(std::move(fresh));
        s = &m_sections.back();
    }
    const auto it = s->keys.constFind(Fold(key));
    if (it != s->keys.cend()) {
        Line& l = s->lines[size_t(*it)];
        // The whole line is compared, so "Key = 1" set to "1" is rewritten as "Key=1" and counts
        // as a change.
        if (l.text != line) {
            l.text = line;
            m_dirty = true;
        }
        return;
    }
    // New keys go after the section's last non-blank line, before any blank separator.
    size_t at = s->lines.size();
    // With the lines "a=1", "b=2" and a blank one, the new key goes to position 2 and the blank
    // line stays last.
    while (at > 0 && TrimBlanks(s->lines[at - 1].text).isEmpty())
        --at;
    s->lines.insert(s->lines.begin() + qsizetype(at), Line{line, Fold(key)});
    // Lines after the insertion point are blank, so no stored key position moves.
    s->keys.insert(Fold(key), int(at));
    m_dirty = true;
}

} // namespace qv
