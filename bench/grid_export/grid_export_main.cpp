// The grid exporter on a large generated report: master rows each followed by detail rows, 15 columns of
// numbers, dates, texts and flags. Prints the time and the peak memory of one export.
//
//   tessarin-bench-grid-export xlsx|html OUTPUT [ROWS]
//
// The model makes its values on demand, so the peak memory is the exporter's own.

#include "platform_ui/grid_exporter.h"

#include <sys/resource.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>

#include <cstdio>

namespace {

// Times one export of a generated two-level report, as html or xlsx by the first argument. The
// model stores only the number of master rows and computes every cell from a row number, so equal
// ROWS give equal content. The peak memory is read once the model exists and again after the
// export, and the growth is printed with the elapsed milliseconds.
constexpr int kColumns = 15;
constexpr int kDetails = 9;  // detail rows under each master row

// internalId 0: a master row; n > 0: a detail row of master row n - 1.
class ReportModel : public QAbstractItemModel {
public:
    // ROWS counts masters and details together: 50,000 gives 5,000 masters with nine details each.
    // The remainder is dropped, so 25 gives 2 masters and 20 rows.
    explicit ReportModel(int rows) : masters_(rows / (kDetails + 1)) {}

    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        if (!parent.isValid())
            return createIndex(row, column, quintptr(0));
        // The added 1 keeps 0 free as the mark of a master row: details under master row 2 carry
        // 3, and parent() subtracts the 1 again.
        return createIndex(row, column, quintptr(parent.row() + 1));
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid() || child.internalId() == 0)
            return {};
        return createIndex(int(child.internalId() - 1), 0, quintptr(0));
    }
    int rowCount(const QModelIndex& parent) const override
    {
        if (!parent.isValid())
            return masters_;
        // Only column 0 of a master row has children; detail rows have none, which ends the tree
        // at two levels.
        return parent.internalId() == 0 && parent.column() == 0 ? kDetails : 0;
    }
    int columnCount(const QModelIndex&) const override { return kColumns; }
    QVariant headerData(int section, Qt::Orientation, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("Графа %1").arg(section + 1)) : QVariant();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Numbers are unique across both levels: master row 3 is 300 and its details are 301 to
        // 309. This holds while kDetails stays below 100.
        const int n = index.internalId() == 0 ? index.row() * 100 : int(index.internalId() - 1) * 100 + index.row() + 1;
        // Column 14 has a check state and no display text.
        if (role == Qt::CheckStateRole && index.column() == 14)
            return n % 3 ? Qt::Checked : Qt::Unchecked;
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0: return QStringLiteral("Договор № %1").arg(n);
        case 1: return QDate(2020, 1, 1).addDays(n % 2000);
        case 2: return QDateTime(QDate(2021, 3, 1).addDays(n % 700), QTime(9, n % 60, 7));
        case 3: return n;
        case 4: return n * 1.25;
        // The ampersand and angle brackets must be escaped in both output formats.
        case 5: return QStringLiteral("Ромашка & сыновья <%1>").arg(n % 500);
        case 6: return QStringLiteral("Исполнитель %1").arg(n % 40);
        // Widened before multiplying: with 50,000 rows the product reaches about 5e11, beyond 32
        // bits.
        case 7: return qint64(n) * 1000003;
        case 8: return QStringLiteral("Примечание к строке %1, второй абзац\nс переносом").arg(n);
        case 9: return n % 7 ? QVariant(QStringLiteral("В работе")) : QVariant(QStringLiteral("Закрыт"));
        // Every fifth number gives an empty cell.
        case 10: return n % 5 ? QVariant(n % 1000 / 7.0) : QVariant();
        case 11: return QDate(2022, 6, 1).addDays(-(n % 300));
        case 12: return QStringLiteral("Отдел %1").arg(n % 12);
        case 13: return QString::number(n, 16);
        default: return {};
        }
    }

private:
    int masters_;
};

// Linux reports ru_maxrss in kilobytes. It is a high-water mark that never falls, so a difference
// shows only growth beyond the earlier peak.
double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: tessarin-bench-grid-export xlsx|html OUTPUT [ROWS]\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    ReportModel model(args.size() > 3 ? args.at(3).toInt() : 50'000);
    const double before = peakMb();
    QElapsedTimer timer;
    timer.start();
    if (args.at(1) == QLatin1String("html"))
        GridExporter(model).writeHtml(args.at(2), QStringLiteral("Отчёт"));
    else
        GridExporter(model).writeXlsx(args.at(2));
    std::printf("@ %s_ms %.1f\n@ %s_peak_growth_mb %.1f\n", qPrintable(args.at(1)), timer.nsecsElapsed() / 1e6,
                qPrintable(args.at(1)), peakMb() - before);
    return 0;
}
