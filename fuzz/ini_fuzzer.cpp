// INI files (the settings file and every profile file): IniFile on any Shift_JIS bytes.
// Reading what was written gives the same values; a value set in a document of any content
// reads back as set.
#include "FuzzSupport.h"

#include "store/IniFile.h"
#include "util/Codec.h"

#include <QRegularExpression>

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FromShiftJis(qvfuzz::Bytes(data, size));
    IniFile ini;
    ini.Parse(text);

    // Look up the keys the settings use, and the first line's own section and key.
    const QString firstLine = text.section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0);
    const QString key = firstLine.section(u'=', 0, 0);
    for (const QString& section : {QStringLiteral("OPTION"), QStringLiteral("FORM MAIN"), key})
        (void)ini.Value(section, key);
    (void)ini.Value(QStringLiteral("FORM MAIN"), QStringLiteral("LEFT"), QStringLiteral("0"));

    // Serialize and parse again: every value read before reads the same.
    const QByteArray bytes = ini.Serialize();
    IniFile again;
    again.Parse(FromShiftJis(bytes));
    QVFUZZ_CHECK(again.Serialize() == bytes);
    const std::optional<QString> before = ini.Value(QStringLiteral("OPTION"), key);
    const std::optional<QString> after = again.Value(QStringLiteral("OPTION"), key);
    QVFUZZ_CHECK(before.has_value() == after.has_value());
    QVFUZZ_CHECK(!before || *after == FoldToShiftJis(*before));

    // A value set reads back as set (after Shift_JIS folding and the line rules).
    QString value = FoldToShiftJis(firstLine.left(kIniValueMaxChars));
    value.replace(QChar(0), u' ');
    again.SetValue(QStringLiteral("OPTION"), QStringLiteral("FUZZ VALUE"), value);
    IniFile third;
    third.Parse(FromShiftJis(again.Serialize()));
    QVFUZZ_CHECK(third.Value(QStringLiteral("OPTION"), QStringLiteral("FUZZ VALUE")) == value);
    QVFUZZ_CHECK(IniFile::DecodeValue(IniFile::EncodeValue(value)) == value);
    return 0;
}
