// The templates benchmark: a template printed for one document, and the card's printed form of a document with
// 200 approval lines and 200 "Прочее" rows, each timed from the command to the report painted whole (every page,
// so the first one as well) into a PDF in memory. Each figure is the median of fresh processes.
//
//   tessarin-bench-templates FOLDER [RUNS]
//
// FOLDER receives an installation (made once, kept for later runs).

#include "../no_shell.h"

#include "app/load_main_window.h"
#include "app/startup.h"
#include "cards/card_report.h"
#include "cards/doc_templates.h"
#include "cards/document_card.h"
#include "core/program.h"
#include "data/new_installation.h"
#include "platform/report/report_export.h"
#include "platform/sqlite_db.h"
#include "platform/text_files.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QTextStream>

#include <algorithm>

namespace {

// Shared by once(), report() and main(). In a child process it carries the figures that the parent
// reads back from the pipe.
QTextStream out(stdout);
// Row count for both DOPTAB1 and DOC_P, also printed in the card's label. Rows are written only
// when the installation is made, so after a change here an existing FOLDER keeps its old count
// until its installation is deleted.
constexpr int kLines = 200;

// Peak resident memory of this process in kB, or 0 when no VmHWM line is found. From "VmHWM:
// 123456 kB", mid(6) drops the label, trimmed() the padding, and the part before the space gives
// 123456.
qint64 peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    // Files in /proc report a size of 0, so the text is read whole and then split, not looped over
    // until atEnd().
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Paints every page and returns their number. The PDF bytes are dropped on return; only the work
// of making them matters to the timers in once().
int paintedPages(ReportDocument& doc)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Resolution and page layout are set before PrintReport starts painting, so that they hold
    // from the first page.
    writer.setResolution(300);
    writer.setPageLayout(doc.pageLayout());
    PrintReport(doc, writer);
    return doc.pageCount();
}

// Makes the installation and fills it with the one document that once() measures. 'B1' ties the
// rows together: it is NOM in DOC_V, dop5 in DOPTAB1 and NOMP in DOC_P.
void prepare(const QString& inst)
{
    NewInstallationOptions options;
    options.folder = inst;
    options.adminPassword = QStringLiteral("bench");
    CreateInstallation(options);
    Program p(inst, nullptr, nullptr);
    p.openMainDb(inst + QStringLiteral("/LtrBase.BKP"));
    SqliteDb& db = p.mainDb();
    // One transaction for all 401 inserts, so SQLite does not commit each row separately.
    SqlTransaction t(db);
    db.exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NOMER_DOC], [DATADOC], [NAMEDOC], [SODDOC], [PAPK]) "
                           "VALUES ('B1', '15', '01.02.2026', 'Документ для печати', ?, 'Входящие')"),
            {QString(QStringLiteral("Содержание документа. ")).repeated(50)});
    for (int i = 0; i < kLines; ++i) {
        db.exec(QStringLiteral("INSERT INTO [DOPTAB1] ([dop5], [dop1], [dop2], [dop3], [DOP15], [dop4], [dop6], "
                               "[dop11], [TIP]) VALUES ('B1', ?, ?, 'Начальник отдела', 'Отдел', '1', ?, "
                               "'01.02.2026', 0)"),
                {QStringLiteral("Согласующий %1").arg(i), QStringLiteral("Организация %1").arg(i),
                 QStringLiteral("Комментарий к строке %1").arg(i)});
        db.exec(QStringLiteral("INSERT INTO [DOC_P] ([NOMP], [VALUES], [OPISAN]) VALUES ('B1', ?, ?)"),
                {QStringLiteral("Значение %1").arg(i), QStringLiteral("Описание %1").arg(i)});
    }
    t.commit();
}

// One measurement in this process: "template SECONDS PAGES" and "card SECONDS PAGES", then the peak.
int once(const QString& inst)
{
    Program p(inst, std::make_unique<BenchDialogs>(), std::make_unique<NoShell>());
    p.DbFolder = inst + QLatin1Char('/');
    p.openMainDb(inst + QStringLiteral("/LtrBase.BKP"));
    CreateWindows(p);
    const qint64 admin = p.mainDb().scalar(QStringLiteral("SELECT [Код] FROM [USERS] ORDER BY [Код] LIMIT 1")).toLongLong();
    AfterLogin(p, admin, QStringLiteral("Администратор"));
    const qint64 code = p.mainDb().scalar(QStringLiteral("SELECT [Код] FROM [DOC_V] WHERE [NOM] = 'B1'")).toLongLong();

    // The shipped internal template, as "Печать" runs it.
    QElapsedTimer timer;
    // The template's time covers opening PRINT.BD, reading the template, gathering the data, the
    // trip through editsh.fr3 on disk, building and painting.
    timer.start();
    std::unique_ptr<SqliteDb> print =
        SqliteDb::open(inst + QStringLiteral("/PRINT.BD"), p.Install.dbPassword, SqliteDb::Mode::ReadOnly);
    const QByteArray bytes =
        print->scalar(QStringLiteral("SELECT [PRINT_SH] FROM [DOC_SH] WHERE [IS_DOC] = 0 ORDER BY [KOD] LIMIT 1"))
            .toByteArray();
    const QList<ReportDataset> data = PrepareTemplateData(p, code, Register::Internal);
    writeFileAtomically(p.programFile(QStringLiteral("editsh.fr3")), bytes);
    std::unique_ptr<ReportDocument> report =
        BuildReport(ReportTemplate::loadFile(p.programFile(QStringLiteral("editsh.fr3"))), data);
    const int templatePages = paintedPages(*report);
    const double templateSeconds = timer.nsecsElapsed() / 1e9;

    InternalDocumentCard card(p, p.windows().main());
    card.setDocument(code, QStringLiteral("B1"));
    card.FormShow();
    // Restarted only after the card is filled and shown, so the cost of opening the form stays out
    // of the card's figure.
    timer.restart();
    std::unique_ptr<ReportDocument> cardReport = BuildCardReport(p, card);
    // The count is not needed here; asking for it puts the layout into pages inside the laidOut
    // figure.
    cardReport->pageCount();
    const double laidOut = timer.nsecsElapsed() / 1e9;
    const int cardPages = paintedPages(*cardReport);
    // The timer was not restarted after laidOut, so this figure includes it: 0.4 s of layout and
    // 0.3 s of painting give "layout 0.4" and "card 0.7".
    const double cardSeconds = timer.nsecsElapsed() / 1e9;

    // main() parses these lines by their first word and number of fields, so a change of format
    // must be made in both places.
    out << "template " << templateSeconds << ' ' << templatePages << '\n'
        << "card " << cardSeconds << ' ' << cardPages << '\n'
        << "layout " << laidOut << '\n'
        << "peak " << peakKb() << '\n';
    out.flush();
    return 0;
}

// Prints median, minimum and maximum in seconds. The list must not be empty. The median is the
// element at size / 2 after sorting: the third of 5 values, and also the third of 4, the upper of
// the middle two.
void report(const char* name, QList<double> values, const char* target)
{
    std::sort(values.begin(), values.end());
    out << QString::fromUtf8(name).leftJustified(44) << "median " << QString::number(values.at(values.size() / 2), 'f', 3)
        << " s  min " << QString::number(values.first(), 'f', 3) << "  max " << QString::number(values.last(), 'f', 3)
        << "   (target " << target << ")\n";
}

}  // namespace

// Plays two roles: with "--once" it measures in this process and prints raw figures; otherwise it
// prepares the installation, starts itself once per run and summarises what the children print.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Must come before RUNS is read: "--once" would convert to 0, be raised to 1 run, and each
    // child would start another child.
    if (args.size() == 2 && args.at(1) == QLatin1String("--once"))
        return once(args.first() + QStringLiteral("/installation"));
    if (args.isEmpty() || args.size() > 2) {
        out << "usage: tessarin-bench-templates FOLDER [RUNS]\n";
        return 2;
    }
    const QString inst = args.first() + QStringLiteral("/installation");
    // The main database marks an installation as present. Without it, whatever is left in the
    // folder is removed and everything is made afresh, outside any timing.
    if (!QFile::exists(inst + QStringLiteral("/LtrBase.BKP"))) {
        QDir(inst).removeRecursively();
        QDir().mkpath(args.first());
        prepare(inst);
    }
    // Five runs by default; zero, a negative number or text that is not a number gives one run.
    const int runs = args.size() == 2 ? qMax(1, args.at(1).toInt()) : 5;
    QList<double> templates, cards, layouts;
    qint64 peak = 0;
    int cardPages = 0;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        // A new process for each run keeps one run's caches from speeding up the next, and VmHWM,
        // which never falls during a process's life, then describes that run alone.
        child.start(QCoreApplication::applicationFilePath(), {args.first(), QStringLiteral("--once")});
        child.waitForFinished(-1);
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.first() == "template" && f.size() == 3)
                templates << f.at(1).toDouble();
            else if (f.first() == "card" && f.size() == 3) {
                cards << f.at(1).toDouble();
                cardPages = f.at(2).toInt();
            } else if (f.first() == "layout" && f.size() == 2)
                layouts << f.at(1).toDouble();
            else if (f.first() == "peak" && f.size() == 2)
                peak = qMax(peak, f.at(1).toLongLong());
        }
    }
    // A child's failure shows only as missing lines, since its exit code is not consulted.
    if (templates.isEmpty() || cards.isEmpty()) {
        out << "no figures: a run failed\n";
        return 1;
    }
    report("one template, to its pages painted", templates, "<= 1 s to the first page");
    // The temporary string behind qPrintable lives until the end of this statement, so the pointer
    // stays valid throughout report().
    report(qPrintable(QStringLiteral("card with %1 lines (%2 pages), painted").arg(kLines).arg(cardPages)), cards,
           "<= 1 s to the first page");
    report("  of which filled and laid out in pages", layouts, "-");
    out << "peak memory of a run                        " << peak / 1024 << " MB   (target <= 700 MB)\n";
    return 0;
}
