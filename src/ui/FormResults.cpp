#include "ui/FormResults.h"

#include "tasks/TaskListFile.h"
#include "tour/ResultMail.h"
#include "ui/UiFileDialog.h"
#include "ui/UiMessageBox.h"
#include "util/AtomicWrite.h"
#include "util/Currency.h"
#include "util/SiteIds.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {
QString Yen(qint64 yen) { return GroupedYen(YenToCurrency(yen)); }
} // namespace

void ResultTableModel::SetRows(std::vector<ResultRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_rows.size()) return {};
    const ResultRow& r = m_rows[size_t(index.row())];
    if (role == Qt::TextAlignmentRole)
        return index.column() == FinalPrice || index.column() == MaxBid
                   ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                   : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    if (role == Qt::ToolTipRole && index.column() == Title) return r.title;
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case End: return r.endTime.toString(u"yyyy/MM/dd HH:mm"_s);
    case Site: return r.site == kRakuten ? u"楽天オークション"_s : u"ヤフオク!"_s;
    case Title: return r.title;
    case Result: return ResultName(r.result);
    case FinalPrice: return r.finalPrice ? Yen(*r.finalPrice) + u" 円"_s : QString();
    case MaxBid: return Yen(r.maxBid) + u" 円"_s;
    default: return {};
    }
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QString names[Count] = {u"終了日時"_s, u"サイト"_s,  u"商品名"_s,
                                         u"結果"_s,     u"落札価格"_s, u"最高入札額"_s};
    return section >= 0 && section < Count ? names[section] : QString();
}

MonthlyBarChart::MonthlyBarChart(QWidget* parent) : QWidget(parent) {
    setObjectName(u"MonthlyBarChart"_s);
    setMinimumHeight(160);
}

void MonthlyBarChart::SetTotals(std::vector<MonthTotal> totals) {
    m_totals = std::move(totals);
    update();
}

void MonthlyBarChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().base());
    const int n = int(m_totals.size());
    if (n == 0) return;
    const QFontMetrics fm = p.fontMetrics();
    const int labelH = fm.height() + 4;
    // A caption line, then a line for the amounts above the highest bar, the bars, and the
    // month names below.
    p.setPen(palette().text().color());
    const MonthTotal& first = m_totals.front();
    const MonthTotal& last = m_totals.back();
    p.drawText(QRect(8, 2, width() - 16, labelH), Qt::AlignLeft | Qt::AlignVCenter,
               u"月別の落札合計 ("_s + MonthLabel(first.year, first.month) + u"〜"_s +
                   MonthLabel(last.year, last.month) + u")"_s);
    const QRect plot = rect().adjusted(8, 2 * labelH + 6, -8, -labelH - 4);
    qint64 most = 0;
    for (const MonthTotal& m : m_totals) most = std::max(most, m.wonYen);
    p.setPen(palette().mid().color());
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    const double slot = double(plot.width()) / n;
    for (int k = 0; k < n; ++k) {
        const MonthTotal& m = m_totals[size_t(k)];
        const double x = plot.left() + k * slot;
        const int barH = most > 0 ? int(double(plot.height()) * double(m.wonYen) / double(most)) : 0;
        const QRectF bar(x + slot * 0.18, plot.bottom() - barH, slot * 0.64, barH);
        // This month's bar in gold, the others in blue.
        p.setPen(Qt::NoPen);
        p.setBrush(k == n - 1 ? QColor(215, 160, 10) : QColor(70, 120, 200));
        if (barH > 0) p.drawRect(bar);
        p.setPen(palette().text().color());
        const QRectF below(x, plot.bottom() + 2, slot, labelH);
        p.drawText(below, Qt::AlignCenter, QString::number(m.month) + u"月"_s);
        if (m.wonYen > 0) {
            const QRectF above(x - slot * 0.2, bar.top() - labelH, slot * 1.4, labelH);
            p.drawText(above, Qt::AlignHCenter | Qt::AlignBottom, Yen(m.wonYen));
        }
    }
}

FormResults::FormResults(const std::vector<BidTask>& tasks, const QDate& today,
                         QString listFolder, QWidget* parent)
    : QDialog(parent), m_today(today), m_listFolder(std::move(listFolder)) {
    setObjectName(u"FormResults"_s);
    setWindowTitle(u"落札結果"_s);
    m_rows = CollectResultRows(tasks, QString());
    auto* layout = new QVBoxLayout(this);
    m_chart = new MonthlyBarChart(this);
    layout->addWidget(m_chart);
    m_table = new QTableView(this);
    m_table->setObjectName(u"ResultTable"_s);
    m_table->setModel(&m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    const int w = m_table->fontMetrics().horizontalAdvance(u"0000/00/00 00:00"_s) + 16;
    m_table->setColumnWidth(ResultTableModel::End, w);
    m_table->setColumnWidth(ResultTableModel::Site,
                            m_table->fontMetrics().horizontalAdvance(u"楽天オークション"_s) + 16);
    m_table->setColumnWidth(ResultTableModel::Title, w * 2);
    m_table->setColumnWidth(ResultTableModel::Result, w * 6 / 10);
    m_table->setColumnWidth(ResultTableModel::FinalPrice, w * 6 / 10);
    m_table->setColumnWidth(ResultTableModel::MaxBid, w * 6 / 10);
    m_table->horizontalHeader()->setSectionResizeMode(ResultTableModel::Title, QHeaderView::Stretch);
    layout->addWidget(m_table, 1);
    m_sources = new QLabel(this);
    m_sources->setObjectName(u"ResultSources"_s);
    layout->addWidget(m_sources);
    auto* buttons = new QHBoxLayout;
    auto* addList = new QPushButton(u"他のリストを読込"_s, this);
    addList->setObjectName(u"AddList"_s);
    auto* exportCsv = new QPushButton(u"CSV出力"_s, this);
    exportCsv->setObjectName(u"ExportCsv"_s);
    auto* close = new QPushButton(u"閉じる"_s, this);
    close->setObjectName(u"Close"_s);
    buttons->addWidget(addList);
    buttons->addWidget(exportCsv);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    m_status = new QStatusBar(this);
    m_status->setSizeGripEnabled(false);
    layout->addWidget(m_status);
    connect(addList, &QPushButton::clicked, this, [this] {
        const QString path = UiFileDialog::Open(this, u"タスクリスト(*.qvtask)|*.qvtask|タスクリスト(*.Dat)|*.Dat"_s,
                                                m_listFolder);
        if (!path.isEmpty()) AddListFile(path);
    });
    connect(exportCsv, &QPushButton::clicked, this, [this] { ExportCsv(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    resize(760, 560);
    Refresh();
}

bool FormResults::AddListFile(const QString& path) {
    const TaskFileData data = ReadTaskListFile(path);
    if (data.status != TaskFileStatus::Ok) {
        UiMessageBox::Show(this, u"落札結果"_s, u"\""_s + path + u"\" の読込に失敗しました。"_s,
                           MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    std::vector<ResultRow> more = CollectResultRows(data.tasks, path);
    // A list read again replaces its earlier rows; the open list's rows stay as they are.
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                [&](const ResultRow& r) { return r.source == path; }),
                 m_rows.end());
    m_rows.insert(m_rows.end(), std::make_move_iterator(more.begin()),
                  std::make_move_iterator(more.end()));
    if (!m_files.contains(path)) m_files << path;
    Refresh();
    return true;
}

bool FormResults::ExportCsv() {
    const QString path = UiFileDialog::Save(this, u"落札結果ＣＳＶファイル(*.csv)|*.csv"_s, m_listFolder);
    if (path.isEmpty()) return false;
    QString error;
    if (!WriteFileAtomically(path, ResultRowsCsv(m_model.Rows()), &error)) {
        UiMessageBox::Show(this, u"落札結果"_s, u"ファイル出力時にエラーが発生しました。CSVファイルの出力に失敗しました。"_s,
                           MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    m_status->showMessage(QString::number(m_model.rowCount()) + u" 件の落札結果を出力しました。"_s, 5000);
    return true;
}

QString FormResults::StatusText() const {
    const std::vector<MonthTotal>& totals = m_chart->Totals();
    const MonthTotal month = totals.empty() ? MonthTotal{} : totals.back();
    return MonthLabel(m_today.year(), m_today.month()) + u"の落札合計: "_s + Yen(month.wonYen) +
           u" 円 ("_s + QString::number(month.wonCount) + u" 件)"_s;
}

void FormResults::Refresh() {
    std::vector<ResultRow> rows = m_rows;
    SortNewestFirst(rows);
    m_chart->SetTotals(MonthlyWonTotals(rows, m_today, 12));
    m_model.SetRows(std::move(rows));
    QStringList names{u"開いているリスト"_s};
    for (const QString& f : m_files) names << QFileInfo(f).completeBaseName();
    m_sources->setText(u"対象: "_s + names.join(u"、"_s));
    m_status->showMessage(StatusText());
}

} // namespace qv
