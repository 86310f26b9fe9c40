// CSV files: the file utility's CSV table reader on any bytes, with a comma and with a tab.
#include "FuzzSupport.h"

#include "util/File.h"

using namespace qv;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qvfuzz::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = qvfuzz::WriteScratchFile(qvfuzz::Bytes(data, size), QStringLiteral("in.csv"));
    for (QChar delimiter : {QLatin1Char(','), QLatin1Char('\t')}) {
        clsFile file;
        const CsvTable table = file.OpenReadArrayCSV(path, delimiter);
        // A table is rectangular: every column holds one value per row.
        for (const QStringList& column : table)
            QVFUZZ_CHECK(column.size() == table.first().size());
    }
    clsFile file;
    (void)file.ReadLines(path, 0, true, true);
    (void)file.ReadLinesMulti(path, 1, false, false);
    return 0;
}
