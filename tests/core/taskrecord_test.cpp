// Every slot of a task-list record, in each of the three layouts the reader knows, against the
// layouts as the file format defines them: changing the bytes of one slot of a real file
// changes exactly the field of that slot (or nothing, for the slots no longer used), and the
// writer puts every field into its own slot.
#include "TestEnv.h"
#include "tasks/TaskListFile.h"
#include "util/Codec.h"
#include "util/OleDate.h"

#include <QSet>
#include <QVariant>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace qv;
using qvtest::FixturePath;
using qvtest::ReadAll;

namespace {

enum class Kind { Bool, I16, I32, I64, Date, Text };

// The fields of a task as the comparison sees them.
const std::map<std::string, std::function<QVariant(const BidTask&)>>& Fields()
{
    static const std::map<std::string, std::function<QVariant(const BidTask&)>> fields = {
        {"Enabled", [](const BidTask& t) { return QVariant(t.Enabled); }},
        {"Site", [](const BidTask& t) { return QVariant(t.Site); }},
        {"Title", [](const BidTask& t) { return QVariant(t.Title); }},
        {"AuctionKey", [](const BidTask& t) { return QVariant(t.AuctionKey); }},
        {"Url0", [](const BidTask& t) { return QVariant(t.Url[0]); }},
        {"Url1", [](const BidTask& t) { return QVariant(t.Url[1]); }},
        {"Quantity", [](const BidTask& t) { return QVariant(t.Quantity); }},
        {"AllQuantity", [](const BidTask& t) { return QVariant(t.AllQuantity); }},
        {"BidPrice", [](const BidTask& t) { return QVariant(t.BidPrice); }},
        {"BidTime", [](const BidTask& t) { return QVariant(t.BidTime); }},
        {"EndTime", [](const BidTask& t) { return QVariant(t.EndTime); }},
        {"State", [](const BidTask& t) { return QVariant(t.State); }},
        {"Alarm", [](const BidTask& t) { return QVariant(t.Alarm); }},
        {"Mail", [](const BidTask& t) { return QVariant(t.Mail); }},
        {"WatchOnly", [](const BidTask& t) { return QVariant(t.WatchOnly); }},
        {"AutoExtension", [](const BidTask& t) { return QVariant(t.AutoExtension); }},
        {"CurrentPrice", [](const BidTask& t) { return QVariant(t.CurrentPrice); }},
        {"Bids", [](const BidTask& t) { return QVariant(t.Bids); }},
        {"BuyNowPrice", [](const BidTask& t) { return QVariant(t.BuyNowPrice); }},
        {"LastTour", [](const BidTask& t) { return QVariant(t.LastTour); }},
        {"RetryCount", [](const BidTask& t) { return QVariant(t.RetryCount); }},
        {"Account", [](const BidTask& t) { return QVariant(t.Account); }},
        {"Seller", [](const BidTask& t) { return QVariant(t.Seller); }},
        {"SellerLocation", [](const BidTask& t) { return QVariant(t.SellerLocation); }},
        {"FlagBits", [](const BidTask& t) { return QVariant(t.FlagBits); }},
        {"Options", [](const BidTask& t) { return QVariant(t.Options); }},
    };
    return fields;
}

struct Slot {
    Kind kind;
    const char* field; // "" for a slot the program reads past
};

// The layouts as the format defines them.
const std::vector<Slot> kCurrent = {
    {Kind::Bool, "Enabled"},    {Kind::Text, "Site"},        {Kind::Text, "Title"},
    {Kind::Text, "AuctionKey"}, {Kind::Text, "Url0"},        {Kind::Text, "Url1"},
    {Kind::I32, "Quantity"},    {Kind::Bool, "AllQuantity"}, {Kind::I64, "BidPrice"},
    {Kind::I32, "BidTime"},     {Kind::Date, "EndTime"},     {Kind::I16, "State"},
    {Kind::Bool, "Alarm"},      {Kind::Bool, "Mail"},        {Kind::Bool, "WatchOnly"},
    {Kind::Bool, "AutoExtension"}, {Kind::I64, "CurrentPrice"}, {Kind::I16, "Bids"},
    {Kind::I64, "BuyNowPrice"}, {Kind::Date, "LastTour"},    {Kind::I16, "RetryCount"},
    {Kind::Text, "Account"},    {Kind::Text, "Seller"},      {Kind::Text, "SellerLocation"},
    {Kind::I32, "FlagBits"},    {Kind::Text, "Options"},
};
const std::vector<Slot> kLayoutB = {
    {Kind::Bool, "Enabled"},    {Kind::Text, "Site"},        {Kind::Text, "Title"},
    {Kind::Text, "AuctionKey"}, {Kind::Text, "Url0"},        {Kind::Text, "Url1"},
    {Kind::I32, "Quantity"},    {Kind::Bool, "AllQuantity"}, {Kind::I64, "BidPrice"},
    {Kind::I32, "BidTime"},     {Kind::Date, "EndTime"},     {Kind::I16, "State"},
    {Kind::Bool, "Alarm"},      {Kind::Bool, "Mail"},        {Kind::Bool, "WatchOnly"},
    {Kind::Bool, "AutoExtension"}, {Kind::I64, "CurrentPrice"}, {Kind::I64, "BuyNowPrice"},
    {Kind::Date, "LastTour"},   {Kind::I16, ""},             {Kind::Text, "Account"},
    {Kind::I32, "FlagBits"},    {Kind::Text, "Options"},
};
const std::vector<Slot> kLayoutA = {
    {Kind::Text, "Site"},       {Kind::Text, "Title"},       {Kind::I32, "Quantity"},
    {Kind::Bool, "AllQuantity"}, {Kind::I64, "BidPrice"},    {Kind::I32, "BidTime"},
    {Kind::Text, ""},           {Kind::I16, ""},             {Kind::Date, "EndTime"},
    {Kind::Bool, "AutoExtension"}, {Kind::Text, ""},         {Kind::Text, "AuctionKey"},
    {Kind::Text, "Url0"},       {Kind::Text, "Url1"},        {Kind::I16, "State"},
    {Kind::Bool, "Alarm"},      {Kind::Bool, "Mail"},        {Kind::Bool, "Enabled"},
    {Kind::I64, "CurrentPrice"}, {Kind::Date, "LastTour"},   {Kind::I16, ""},
    {Kind::Text, "Account"},    {Kind::I32, "FlagBits"},     {Kind::Text, "Options"},
};

template <typename T> T Get(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<T>(b.constData() + at);
}
template <typename T> void Set(QByteArray& b, qsizetype at, T v)
{
    const T le = qToLittleEndian(v);
    std::memcpy(b.data() + at, &le, sizeof le);
}

qsizetype SlotSize(const QByteArray& b, qsizetype at, Kind kind)
{
    switch (kind) {
    case Kind::Bool:
    case Kind::I16: return 2;
    case Kind::I32: return 4;
    case Kind::I64:
    case Kind::Date: return 8;
    case Kind::Text: return 2 + Get<quint16>(b, at);
    }
    return 0;
}

// Where each slot of the first record starts.
std::vector<qsizetype> SlotOffsets(const QByteArray& bytes, const std::vector<Slot>& layout)
{
    std::vector<qsizetype> offsets;
    qsizetype at = kTaskFileHeaderSize;
    for (const Slot& s : layout) {
        offsets.push_back(at);
        at += SlotSize(bytes, at, s.kind);
    }
    return offsets;
}

// The file with the first record's slot changed: numbers and flags to another value, a date a
// day later, a text to another one (of another length).
QByteArray WithSlotChanged(QByteArray bytes, qsizetype at, Kind kind, size_t k)
{
    switch (kind) {
    case Kind::Bool: Set<qint16>(bytes, at, Get<qint16>(bytes, at) == 0 ? -1 : 0); break;
    case Kind::I16: Set<qint16>(bytes, at, qint16(Get<qint16>(bytes, at) + 1)); break;
    case Kind::I32: Set<qint32>(bytes, at, Get<qint32>(bytes, at) + 1); break;
    case Kind::I64: Set<qint64>(bytes, at, Get<qint64>(bytes, at) + 10000); break;
    case Kind::Date: {
        double d;
        const quint64 bits = Get<quint64>(bytes, at);
        std::memcpy(&d, &bits, sizeof d);
        d += 1.0;
        quint64 out;
        std::memcpy(&out, &d, sizeof out);
        Set<quint64>(bytes, at, out);
        break;
    }
    case Kind::Text: {
        const QByteArray text = "Changed" + QByteArray::number(qulonglong(k));
        QByteArray slot(2, '\0');
        Set<quint16>(slot, 0, quint16(text.size()));
        bytes.replace(at, SlotSize(bytes, at, kind), slot + text);
        break;
    }
    }
    return bytes;
}

QSet<QString> DifferingFields(const BidTask& a, const BidTask& b)
{
    QSet<QString> names;
    for (const auto& [name, get] : Fields())
        if (get(a) != get(b))
            names << QString::fromStdString(name);
    return names;
}

// The value the slot holds, as the field of the task would give it.
QVariant SlotValue(const QByteArray& b, qsizetype at, Kind kind)
{
    switch (kind) {
    case Kind::Bool: return QVariant(Get<qint16>(b, at) != 0);
    case Kind::I16: return QVariant(Get<qint16>(b, at));
    case Kind::I32: return QVariant(Get<qint32>(b, at));
    case Kind::I64: return QVariant(Get<qint64>(b, at));
    case Kind::Date: {
        double d;
        const quint64 bits = Get<quint64>(b, at);
        std::memcpy(&d, &bits, sizeof d);
        return QVariant(JapanOleToDateTime(d));
    }
    case Kind::Text: return QVariant(FromShiftJis(b.mid(at + 2, Get<quint16>(b, at))));
    }
    return {};
}

struct LayoutCase {
    const char* fixture;
    TaskFileLayout layout;
    const std::vector<Slot>* slots;
};
const LayoutCase kLayouts[] = {
    {"list_current.qvtask", TaskFileLayout::Current, &kCurrent},
    {"list_layout_b.qvtask", TaskFileLayout::OldB, &kLayoutB},
    {"list_layout_a.qvtask", TaskFileLayout::OldA, &kLayoutA},
};

} // namespace

TEST(TaskListCodec, EverySlotOfEachLayoutReadsIntoItsOwnField)
{
    for (const LayoutCase& c : kLayouts) {
        const QByteArray bytes = ReadAll(FixturePath(QString::fromLatin1(c.fixture)));
        const TaskFileData original = DecodeTaskList(bytes);
        ASSERT_EQ(original.status, TaskFileStatus::Ok) << c.fixture;
        ASSERT_EQ(original.layout, c.layout) << c.fixture;
        ASSERT_GE(original.tasks.size(), 2u) << c.fixture;
        const std::vector<qsizetype> offsets = SlotOffsets(bytes, *c.slots);
        for (size_t k = 0; k < c.slots->size(); ++k) {
            const Slot& slot = (*c.slots)[k];
            const TaskFileData changed =
                DecodeTaskList(WithSlotChanged(bytes, offsets[k], slot.kind, k));
            ASSERT_EQ(changed.status, TaskFileStatus::Ok) << c.fixture << " slot " << k;
            ASSERT_EQ(changed.tasks.size(), original.tasks.size());
            QSet<QString> expected;
            if (*slot.field)
                expected << QString::fromLatin1(slot.field);
            QSet<QString> got = DifferingFields(original.tasks[0], changed.tasks[0]);
            // The oldest layout's option list also carries the watch-only flag.
            if (c.layout == TaskFileLayout::OldA && expected.contains(QStringLiteral("Options")))
                got.remove(QStringLiteral("WatchOnly"));
            EXPECT_EQ(got, expected) << c.fixture << " slot " << k << " (" << slot.field << ")";
            // The records after it are read as before.
            for (size_t i = 1; i < original.tasks.size(); ++i)
                EXPECT_EQ(changed.tasks[i], original.tasks[i]) << c.fixture << " slot " << k;
        }
    }
}

TEST(TaskListCodec, EveryFieldIsWrittenIntoItsOwnSlotAndReadBack)
{
    // The tasks of each layout's file, written in the current layout.
    for (const LayoutCase& c : kLayouts) {
        const TaskFileData read = ReadTaskListFile(FixturePath(QString::fromLatin1(c.fixture)));
        ASSERT_EQ(read.status, TaskFileStatus::Ok) << c.fixture;
        for (const BidTask& task : read.tasks) {
            const QByteArray bytes = EncodeTaskList({task});
            const std::vector<qsizetype> offsets = SlotOffsets(bytes, kCurrent);
            for (size_t k = 0; k < kCurrent.size(); ++k) {
                const Slot& slot = kCurrent[k];
                EXPECT_EQ(SlotValue(bytes, offsets[k], slot.kind), Fields().at(slot.field)(task))
                    << c.fixture << " slot " << k << " (" << slot.field << ")";
            }
            const qsizetype last = offsets.back() + SlotSize(bytes, offsets.back(), Kind::Text);
            EXPECT_EQ(last, bytes.size()) << c.fixture; // nothing after the last slot
            const TaskFileData back = DecodeTaskList(bytes);
            ASSERT_EQ(back.tasks.size(), 1u);
            EXPECT_EQ(back.tasks[0], task) << c.fixture;
        }
    }
}
