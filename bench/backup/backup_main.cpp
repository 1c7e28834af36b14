// The backup, journal and workbook benchmark: one timed step per process, so that a script can run each in five
// fresh processes (bench/backup/run.sh). Each step prints "seconds peak-MB".
//
//   tessarin-bench-backup make FOLDER               FOLDER/inst: a main database of about 1 GB (with 1,000,000
//                                                   journal rows) and a 2 GB file database of attachments
//   tessarin-bench-backup journal-rows FOLDER       the 1,000,000 journal rows written again
//   tessarin-bench-backup backup FOLDER ARCHIVE     both databases into the archive
//   tessarin-bench-backup restore FOLDER ARCHIVE    the archive checked and restored into FOLDER/restore
//   tessarin-bench-backup journal FOLDER period|all the journal window's rows of the default period, or all
//   tessarin-bench-backup workbook FILE             the first sheet of a workbook read
//   tessarin-bench-backup import FOLDER FILE        its rows loaded into a copy of the main database (17 mappings)
//   tessarin-bench-backup import-bare FOLDER FILE   the same columns by bare inserts, for comparison

#include "../bench_data.h"
#include "../no_shell.h"
#include "app/journal_window.h"
#include "app/load_main_window.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "registers/folder_tree.h"
#include "registers/register_lists.h"
#include "reports/excel_import.h"
#include "core/program.h"
#include "data/backup.h"
#include "data/new_installation.h"
#include "platform/file_database.h"
#include "platform/sqlite_db.h"
#include "platform/workbook.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"

#include <QApplication>
#include <QComboBox>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

#include <sys/resource.h>

namespace {

// Shared by report() and by the steps that print row counts or sizes, so their lines come out in
// call order through one buffer.
QTextStream out(stdout);

// The peak covers the whole life of the process and never falls, which is why two steps cannot
// share a process: the second would report at least the first one's peak. Linux gives ru_maxrss in
// kilobytes, so 204800 becomes 200 MB.
qint64 peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Ends a measurement: the elapsed time is read before the peak is asked for and before anything is
// printed. The timer is not stopped, so a step must call this straight after the work it measures.
void report(const QElapsedTimer& t)
{
    out << QString::number(t.nsecsElapsed() / 1e9, 'f', 3) << ' ' << peakMb() << '\n';
    out.flush();
}

QString inst(const QString& folder)
{
    return folder + QStringLiteral("/inst");
}

// 1,000,000 rows over the last 900 days in the order they were written, so that the default 90 days hold about
// 100,000; rows there before are replaced.
void fillJournal(SqliteDb& db)
{
    const QStringList titles{QStringLiteral("Создание документа"), QStringLiteral("Изменение документа"),
                             QStringLiteral("Удаление документа"), QStringLiteral("Изменение справочника"),
                             QStringLiteral("Вход в программу"), QStringLiteral("Выгрузка файлов")};
    // The fixed seed repeats the same random draws in each run; the dates still move, because they
    // are counted back from the current time.
    QRandomGenerator random(23);
    const QDateTime now = QDateTime::currentDateTime();
    // The delete and all the inserts share one transaction, so there is a single commit for the
    // million rows instead of one per statement.
    SqlTransaction t(db);
    db.exec(QStringLiteral("DELETE FROM [JurnalEdit]"));
    // The 64-bit type matters below: kSpan * j reaches about 7.8e13, far beyond an int.
    constexpr qint64 kSpan = 900LL * 86400;
    // A statement carries 200 rows of 4 values, 800 bound parameters, which stays under 999,
    // SQLite's long-standing default limit. The batch size must divide 1,000,000 evenly, because
    // the inner loop has no upper check of its own.
    for (int i = 0; i < 1000000; i += 200) {
        QStringList marks;
        QVariantList values;
        for (int j = i; j < i + 200; ++j) {
            marks << QStringLiteral("(?, ?, ?, ?)");
            // Values are appended in the order of the column list below. Rows lie 77.76 seconds
            // apart and the random part is at most 59 seconds, so the times still rise with j. The
            // last row, j = 999999, lands between 78 and 19 seconds before now, so none is in the
            // future.
            values << titles.at(j % titles.size())
                   << QStringLiteral("Документ № %1 от %2, папка \"Входящие %3\"")
                          .arg(j)
                          .arg(now.date().addDays(-int(random.bounded(900))).toString(QStringLiteral("dd.MM.yyyy")))
                          .arg(j % 50)
                   << now.addSecs(-kSpan + kSpan * j / 1000000 + qint64(random.bounded(60)))
                   << QStringLiteral("Пользователь %1").arg(j % 30);
        }
        db.exec(QStringLiteral("INSERT INTO [JurnalEdit] ([TYPE_DO], [VALUE_SPR], [DATE_ADD], [USER_ADD]) VALUES ")
                    + marks.join(QLatin1Char(',')),
                values);
    }
    t.commit();
}

// Attachments up to 2 GB: three in four are already compressed (scans, PDF), one in four is text.
void fillFiles(const QString& folder, const InstallSettings& install)
{
    // This uses its own connection to the file database, with the user and password that the
    // caller's installation settings hold.
    FileDatabase db;
    db.open(QString(), inst(folder) + QStringLiteral("/BASEFILE.FDB"), install.fbUser, install.fbPassword);
    QRandomGenerator random(7);
    const QByteArray text = QStringLiteral("Договор поставки № %1. Поставщик обязуется передать, а покупатель принять и "
                                           "оплатить товар в количестве и в сроки, указанные в спецификации. ")
                                .toUtf8();
    qint64 written = 0;
    // The loop counts bytes, not files. Sizes run from 256 KB to just under 1.75 MB, about 1 MB on
    // average, so some 2,000 attachments are written, and the last one may carry the total
    // slightly past 2 GB. The cast is needed because 2 << 30 does not fit an int.
    for (qint64 id = 1; written < (qint64(2) << 30); ++id) {
        const int size = 256 * 1024 + int(random.bounded(1536 * 1024));
        QByteArray bytes(size, Qt::Uninitialized);
        if (id % 4 != 0) {
            // Random bytes stand in for scans and PDF files, since a compressor cannot shrink
            // them. fillRange counts 32-bit words, hence the division by 4.
            random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        } else {
            // The sized buffer is emptied and grown line by line. The random number ending each
            // line keeps the lines from being identical, and the result may pass the chosen size
            // by part of a line.
            bytes.clear();
            while (bytes.size() < size)
                bytes += text + QByteArray::number(random.bounded(100000)) + '\n';
        }
        // QBuffer reads the array in place, so the bytes must stay alive and unchanged until
        // writeBlob has returned.
        QBuffer source(&bytes);
        source.open(QIODevice::ReadOnly);
        // The blob is written first, and what writeBlob answers is then attached to the attachment
        // row with this id.
        db.assignBlob(FileDatabase::Table::Doc, id, db.writeBlob(source));
        written += bytes.size();
        // A commit every 100 files, roughly 100 MB, keeps a single transaction from holding the
        // whole 2 GB. The commit after the loop takes the remaining files.
        if (id % 100 == 0)
            db.commit();
    }
    db.commit();
}

// Creates the installation, fills the main database, then the attachments. The installation has to
// exist first, because Program reads it and fillFiles takes the file database's credentials from
// program.Install.
int make(const QString& folder)
{
    NewInstallationOptions options;
    options.folder = inst(folder);
    options.adminPassword = QStringLiteral("bench");
    CreateInstallation(options);
    Program program(inst(folder), nullptr, nullptr);
    program.openMainDb(inst(folder) + QStringLiteral("/LtrBase.BKP"));
    // Only the two row counts are set here; users, folders, parameters and shares keep the
    // defaults of BenchShape.
    BenchShape shape;
    shape.documents = 20000;
    shape.letters = 80000;
    FillBenchDatabase(program.mainDb(), shape);
    fillJournal(program.mainDb());
    // The main database is closed before its size is read from the file system below.
    program.closeMainDb();
    fillFiles(folder, program.Install);
    // The shift by 20 turns bytes into whole megabytes, rounded down.
    out << "main " << (QFileInfo(inst(folder) + QStringLiteral("/LtrBase.BKP")).size() >> 20) << " MB, files "
        << (QFileInfo(inst(folder) + QStringLiteral("/BASEFILE.FDB")).size() >> 20) << " MB\n";
    return 0;
}

// Works on an installation that make has already written. It can be repeated, because fillJournal
// deletes the old rows before it inserts.
int journalRows(const QString& folder)
{
    Program program(inst(folder), nullptr, nullptr);
    program.openMainDb(inst(folder) + QStringLiteral("/LtrBase.BKP"));
    fillJournal(program.mainDb());
    return 0;
}

int backup(const QString& folder, const QString& archive)
{
    // The settings are read before the timer starts, so only the writing of the archive is
    // measured.
    const InstallSettings install = InstallSettings::load(inst(folder) + QStringLiteral("/install.ini"));
    QElapsedTimer t;
    t.start();
    WriteBackup(archive, {inst(folder) + QStringLiteral("/LtrBase.BKP"), install.dbPassword,
                          inst(folder) + QStringLiteral("/BASEFILE.FDB"), {}});
    report(t);
    return 0;
}

int restore(const QString& folder, const QString& archive)
{
    const InstallSettings install = InstallSettings::load(inst(folder) + QStringLiteral("/install.ini"));
    const QString target = folder + QStringLiteral("/restore");
    // An earlier restore is removed so that each run starts with an empty target, and this
    // cleaning stays outside the measured time.
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    QElapsedTimer t;
    t.start();
    // The callback tries the restored file database by opening it with the credentials of the
    // source installation. The connection is a local object, so it is gone when the callback
    // returns, before CompleteRestore handles the file.
    RestoredBackup r = PrepareRestore(archive, target, install.dbPassword, [&](const QString& file) {
        FileDatabase check;
        check.open(QString(), file, install.fbUser, install.fbPassword);
    });
    // Works on the result of PrepareRestore, so the two calls must keep this order. The reported
    // time covers both.
    CompleteRestore(r, target + QStringLiteral("/LtrBase.BKP"), target + QStringLiteral("/BASEFILE.FDB"));
    report(t);
    return 0;
}

int journal(const QString& folder, bool all)
{
    BenchDialogs* dialogs = new BenchDialogs;
    // Program takes ownership of the dialogs and of the shell through the unique pointers, so
    // nothing here may delete them.
    Program program(inst(folder), std::unique_ptr<Dialogs>(dialogs), std::make_unique<NoShell>());
    program.openMainDb(inst(folder) + QStringLiteral("/LtrBase.BKP"));
    JournalWindow window(program);
    QElapsedTimer t;
    t.start();
    // The default period is always shown first. With "all" the start date is then cleared and the
    // window refreshed, so that figure also includes the work of this first call.
    window.showLastQuarter();
    if (all) {
        window.dateFrom->clear();
        window.refresh();
    }
    // Finishing the load belongs to the measured part; without it the time and the row count below
    // could describe a list that is still being filled.
    window.journalGrid->finishLoad();
    report(t);
    out << "rows " << window.journalGrid->rowCount() << '\n';
    return 0;
}

// Answers the file dialogs with one file.
class FileDialogs : public BenchDialogs {
public:
    explicit FileDialogs(QString file) : file_(std::move(file)) {}
    // The caption, folder and filter are ignored: whoever asks for a file to open gets the path
    // given on the command line.
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return file_; }

private:
    QString file_;
};

// A copy of the installation's main database to import into (a second load of the same rows adds nothing).
QString scratchInstallation(const QString& folder)
{
    const QString target = folder + QStringLiteral("/import");
    // The folder is rebuilt for each run, so rows from an earlier import cannot make the new one
    // look like a repeated load.
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    const QDir from(inst(folder));
    for (const QString& name : from.entryList(QDir::Files))
        if (name != QLatin1String("BASEFILE.FDB"))
            QFile::copy(from.filePath(name), QDir(target).filePath(name));
    // The 2 GB file database is linked, not copied, which keeps the preparation short. Anything
    // written through the link would reach the original file, so an import must leave the
    // attachments alone.
    QFile::link(from.filePath(QStringLiteral("BASEFILE.FDB")), QDir(target).filePath(QStringLiteral("BASEFILE.FDB")));
    return target;
}

// The sheet's rows into the internal register with 17 mappings, persons and statuses; or, bare, the same
// columns of the rows inserted by one statement in one transaction.
int import(const QString& folder, const QString& file, bool bare)
{
    const QString target = scratchInstallation(folder);
    Program p(target, std::make_unique<FileDialogs>(file), std::make_unique<NoShell>());
    p.openMainDb(target + QStringLiteral("/LtrBase.BKP"));
    // Each pair holds the import window's field name and the sheet's column header. The bare
    // variant uses only the headers and relies on their order: entry k here must match entry k of
    // the column names below.
    const QList<std::pair<QString, QString>> mappings = {
        {QStringLiteral("*Идентификатор"), QStringLiteral("Идентификатор")},
        {QStringLiteral("п/п"), QStringLiteral("п/п")},
        {QStringLiteral("Номер документа"), QStringLiteral("Номер")},
        {QStringLiteral("Дата документа (дд.мм.гггг)"), QStringLiteral("Дата документа")},
        {QStringLiteral("Наименование"), QStringLiteral("Наименование")},
        {QStringLiteral("Тип документа"), QStringLiteral("Тип")},
        {QStringLiteral("Статус"), QStringLiteral("Статус")},
        {QStringLiteral("Исполнитель"), QStringLiteral("Исполнитель")},
        {QStringLiteral("Инициатор"), QStringLiteral("Инициатор")},
        {QStringLiteral("Содержание"), QStringLiteral("Содержание")},
        {QStringLiteral("Дата получения исполнителем (дд.мм.гггг)"), QStringLiteral("Дата получения")},
        {QStringLiteral("Дата исполнения / Экспертиза (дд.мм.гггг)"), QStringLiteral("Дата исполнения")},
        {QStringLiteral("Примечание"), QStringLiteral("Примечание")},
        {QStringLiteral("Сведения"), QStringLiteral("Сведения")},
        {QStringLiteral("Источник опубликования"), QStringLiteral("Источник")},
        {QStringLiteral("Дата публикации (дд.мм.гггг)"), QStringLiteral("Дата публикации")},
        {QStringLiteral("Дата введения в действие (дд.мм.гггг)"), QStringLiteral("Дата введения")},
    };
    if (bare) {
        // The workbook is read before the timer starts, as in the window variant, so both figures
        // measure the loading of rows and not the parsing of the file.
        const WorkbookSheet sheet = ReadWorkbook(file);
        QList<int> columns;
        // A header that the sheet lacks gives -1, and row.value(-1) then yields an empty default
        // string instead of failing. Short rows are covered the same way.
        for (const auto& m : mappings)
            columns << int(sheet.headers.indexOf(m.second));
        const QStringList names{QStringLiteral("IDEXCEL"), QStringLiteral("DOP5"), QStringLiteral("NOMER_DOC"),
                                QStringLiteral("DATADOC"), QStringLiteral("NAMEDOC"), QStringLiteral("TIPDOC"),
                                QStringLiteral("ID_STATUS"), QStringLiteral("ISP"), QStringLiteral("INI"),
                                QStringLiteral("SODDOC"), QStringLiteral("DATAP"), QStringLiteral("DATAI"),
                                QStringLiteral("primechanie"), QStringLiteral("svodka_edit"),
                                QStringLiteral("istok_public"), QStringLiteral("date_public"), QStringLiteral("DATE_MOVE")};
        QStringList marks(names.size(), QStringLiteral("?"));
        const QString sql = QStringLiteral("INSERT INTO [DOC_V] ([") + names.join(QStringLiteral("], ["))
                            + QStringLiteral("]) VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        QElapsedTimer t;
        t.start();
        SqlTransaction tr(p.mainDb());
        for (const QStringList& row : sheet.rows) {
            QVariantList values;
            for (int c : columns)
                values << row.value(c);
            p.mainDb().exec(sql, values);
        }
        tr.commit();
        report(t);
        return 0;
    }
    // The windows must exist before AfterLogin runs, and the register lists are taken from the
    // main window only after both calls.
    CreateWindows(p);
    AfterLogin(p, 1, QStringLiteral("Администратор"));
    RegisterLists& r = *MainForm(p.windows().main())->Registers;
    r.docFolders->focusFirst();
    // The lists the login started are loaded first.
    while (r.internalList->isLoading() || r.correspondenceList->isLoading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    auto* w = p.windows().find<ExcelImportWindow>(QStringLiteral("TImportExcel"));
    // The window gets its workbook path from FileDialogs. It has to be opened before the mappings
    // are set, because setCurrentText on a combo box that cannot be edited selects only an item
    // already in its list.
    w->openWorkbook();
    for (const auto& m : mappings)
        if (QComboBox* c = w->mapping(m.first))
            c->setCurrentText(m.second);
    // The process peak never falls, so this earlier figure is needed to tell how much the import
    // itself added.
    out << "peak before the import " << peakMb() << " MB\n";
    QElapsedTimer t;
    t.start();
    w->importSheet();
    report(t);
    // The comparison with '' also leaves out NULL, so only rows that carry an identifier from the
    // sheet are counted.
    out << "rows " << p.mainDb().scalar(QStringLiteral("SELECT count(*) FROM [DOC_V] WHERE [IDEXCEL] <> ''")).toInt() << '\n';
    return 0;
}

int workbook(const QString& file)
{
    QElapsedTimer t;
    t.start();
    const WorkbookSheet sheet = ReadWorkbook(file);
    report(t);
    out << "rows " << sheet.rows.size() << " columns " << sheet.headers.size() << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Made for each step, as the window steps need it. It also takes the options Qt knows out of
    // the arguments, so the counts checked below see only the step and its paths.
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // With no arguments value(0) is an empty string, which matches no step and falls through to
    // the usage line.
    const QString step = args.value(0);
    try {
        if (step == QLatin1String("make") && args.size() == 2)
            return make(args.at(1));
        if (step == QLatin1String("journal-rows") && args.size() == 2)
            return journalRows(args.at(1));
        if (step == QLatin1String("backup") && args.size() == 3)
            return backup(args.at(1), args.at(2));
        if (step == QLatin1String("restore") && args.size() == 3)
            return restore(args.at(1), args.at(2));
        // Any word other than "all" selects the default period; it is not checked against
        // "period".
        if (step == QLatin1String("journal") && args.size() == 3)
            return journal(args.at(1), args.at(2) == QLatin1String("all"));
        if ((step == QLatin1String("import") || step == QLatin1String("import-bare")) && args.size() == 3)
            return import(args.at(1), args.at(2), step == QLatin1String("import-bare"));
        if (step == QLatin1String("workbook") && args.size() == 2)
            return workbook(args.at(1));
    } catch (const AppError& e) {
        // An AppError ends with code 1 and a wrong command line with code 2, so a calling script
        // can tell the two apart from a finished step.
        out << e.className() << ": " << e.message() << '\n';
        return 1;
    }
    out << "usage: tessarin-bench-backup make|backup|restore|journal|workbook ...\n";
    return 2;
}
