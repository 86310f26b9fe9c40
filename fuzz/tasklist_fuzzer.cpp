// Task-list files (".qvtask", every layout): DecodeTaskList on any bytes. A list that reads
// must write again and read back as the same tasks, their texts as Shift_JIS folds them; its
// CSV export must be made too.
#include "FuzzSupport.h"

#include "io/TaskCsv.h"
#include "tasks/TaskListFile.h"
#include "util/Codec.h"

using namespace qv;

namespace {
QStringList Texts(const BidTask& t)
{
    return {t.Site, t.Title, t.AuctionKey, t.Url[0], t.Url[1], t.Account, t.Seller,
            t.SellerLocation, t.Options};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TaskFileData read = DecodeTaskList(qvfuzz::Bytes(data, size));
    if (read.status != TaskFileStatus::Ok) {
        QVFUZZ_CHECK(read.tasks.empty());
        return 0;
    }
    const QByteArray again = EncodeTaskList(read.tasks);
    const TaskFileData back = DecodeTaskList(again);
    QVFUZZ_CHECK(back.status == TaskFileStatus::Ok);
    QVFUZZ_CHECK(back.layout == TaskFileLayout::Current);
    QVFUZZ_CHECK(back.tasks.size() == read.tasks.size());
    for (size_t i = 0; i < read.tasks.size(); ++i) {
        const QStringList before = Texts(read.tasks[i]);
        const QStringList after = Texts(back.tasks[i]);
        for (qsizetype k = 0; k < before.size(); ++k) {
            // A text too long for its field is cut; any other comes back as Shift_JIS folds it.
            if (ToShiftJis(before[k]).size() <= 0xFFFF)
                QVFUZZ_CHECK(after[k] == FoldToShiftJis(before[k]));
        }
        QVFUZZ_CHECK(back.tasks[i].BidPrice == read.tasks[i].BidPrice);
        QVFUZZ_CHECK(back.tasks[i].Quantity == read.tasks[i].Quantity);
    }
    // Writing what was read a second time changes nothing.
    QVFUZZ_CHECK(EncodeTaskList(back.tasks).size() == again.size());
    (void)TaskCsvBytes(read.tasks, true);
    return 0;
}
