// CSV files: the file utility's CSV table reader on any bytes, with a comma and with a tab;
// the task import's row checks on the comma table.
#include "FuzzSupport.h"

#include "io/TaskImport.h"
#include "sites/AuctionUrl.h"
#include "util/File.h"
#include "web/SiteHosts.h"

#include <limits>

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
    {
        // Every data row is checked once; a row without errors holds only values in range.
        static const SiteHosts hosts;
        clsFile file;
        const CsvTable table = file.OpenReadArrayCSV(path);
        CsvErrorLog log(qvfuzz::Scratch().filePath(CsvErrorLog::FileName()));
        log.Clear();
        const std::vector<CsvImportRow> rows = CheckImportRows(table, hosts, log);
        QVFUZZ_CHECK(qsizetype(rows.size()) == std::max<qsizetype>(0, table.RowCount() - 1));
        for (const CsvImportRow& row : rows) {
            if (row.HasError) continue;
            QVFUZZ_CHECK(IsAuctionSiteAddress(row.Url, hosts));
            QVFUZZ_CHECK(row.BidPrice >= YenToCurrency(1) && row.BidTime >= 1 && row.Quantity >= 1);
        }
    }
    clsFile file;
    (void)file.ReadLines(path, 0, true, true);
    (void)file.ReadLinesMulti(path, 1, false, false);
    return 0;
}
