#pragma once
// An INI file held in memory with the classic profile-function rules: section and key names
// match without regard to case, values are trimmed and lose one pair of enclosing double
// quotes, a value is at most 1023 characters and ends at its first NUL. Writing a value keeps
// every other line (comments, unknown keys, blank lines, order) as it was. On disk the text is
// Shift_JIS with CR LF line ends.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qv {

constexpr int kIniValueMaxChars = 1023;
// Larger files are not read as INI files (treated as unreadable: never replaced by a save).
constexpr qint64 kIniMaxFileBytes = 8 * 1024 * 1024;

class IniFile {
public:
    // Parses text already decoded (any of CR LF, LF or CR ends a line).
    void Parse(const QString& text);
    // Loads a file. A missing or unreadable file gives an empty document and false; a file
    // that exists counts as unreadable when it cannot be opened or read, is not a regular
    // file (a FIFO, a device, a folder) or is larger than kIniMaxFileBytes.
    bool Load(const QString& path);
    // The whole document as Shift_JIS bytes with CR LF line ends.
    QByteArray Serialize() const;
    // Replaces the file atomically, readable by the owner only (0600); false (old file
    // untouched) on failure, and always false after a Load that found the file but could not
    // read it (saving would drop its lines).
    bool Save(const QString& path) const;

    // The value under the profile rules, or nullopt when the section or key is missing.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    QString Value(const QString& section, const QString& key, const QString& def) const;
    // Sets a value, adding the section and the key when needed.
    void SetValue(const QString& section, const QString& key, const QString& value);

    bool IsDirty() const { return m_dirty; }
    void ClearDirty() { m_dirty = false; }

    // How a value is written so that reading it back gives the same text: line breaks and
    // NULs cannot live in a line and become spaces; a value that reading would trim or
    // unquote is wrapped in one pair of double quotes.
    static QString EncodeValue(const QString& value);
    // Reading rule applied to the raw text after "=".
    static QString DecodeValue(const QString& raw);

private:
    struct Line {
        QString text;
        QString keyFolded; // empty for anything that is not a "key=value" line
    };
    struct Section {
        QString headerLine; // empty for the lines before the first section
        std::vector<Line> lines;
        QHash<QString, int> keys; // folded key -> first line holding it
    };

    Section* FindSection(const QString& name);
    const Section* FindSection(const QString& name) const;
    static QString Fold(const QString& name) { return name.trimmed().toCaseFolded(); }
    static void AddLine(Section& section, const QString& text);

    std::vector<Section> m_sections;    // [0] is the unnamed head
    QHash<QString, int> m_sectionIndex; // folded name -> first section with that name
    bool m_dirty = false;
    bool m_unreadable = false;
};

} // namespace qv
