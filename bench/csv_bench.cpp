// Peak memory of the CSV reader on a hostile file: one row of COMMAS commas followed by
// COMMAS empty lines, CR LF (24 KB for the default 8,000), the shape that once made every row
// as wide as the widest one.
//   csv_bench [COMMAS]
#include "util/File.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

using namespace qv;

namespace {

long PeakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss; // KiB on Linux
}

} // namespace

int main(int argc, char** argv)
{
    const int commas = argc > 1 ? std::atoi(argv[1]) : 8000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.csv"));
    QByteArray text(commas, ',');
    for (int i = 0; i <= commas; ++i)
        text += "\r\n";
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return 1;
    }
    const long before = PeakKiB();
    clsFile file;
    const CsvTable table = file.OpenReadArrayCSV(path);
    const long after = PeakKiB();
    std::printf("file %lld bytes: %lld columns x %lld rows; peak memory %ld KiB before the "
                "read, %ld KiB after\n",
                static_cast<long long>(text.size()), static_cast<long long>(table.size()),
                static_cast<long long>(table.isEmpty() ? 0 : table.first().size()), before,
                after);
    return 0;
}
