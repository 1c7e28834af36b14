// The administrator's windows of the settings tab: the change-journal viewer and the backup window.

#include "app/database_location_dialog.h"
#include "app/database_work.h"
#include "app/journal_window.h"
#include "core/shared_routines.h"
#include "fixtures/logged_in.h"
#include "fixtures/report_text.h"
#include "platform/file_database.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The window must already exist under this object name, because the result of find is dereferenced
// directly. The same window is returned on each call within a session, so dates set by a test stay
// in it.
JournalWindow& journalWindow(LoggedInSession& s)
{
    return *s.p->windows().find<JournalWindow>(QStringLiteral("TFormEditJurnal"));
}

// Writes the row directly instead of through WriteJournal, so that a test can choose the moment it
// is dated.
void addJournalRow(LoggedInSession& s, const QString& title, const QDateTime& when)
{
    s.db().exec(QStringLiteral("INSERT INTO [JurnalEdit] ([TYPE_DO], [VALUE_SPR], [DATE_ADD], [USER_ADD]) "
                               "VALUES (?, 'v', ?, 'u')"),
                {title, when});
}

QStringList shownTitles(JournalWindow& w)
{
    // The grid loads its rows in steps; without waiting for the end, rowCount could cover only a
    // part of them.
    w.journalGrid->finishLoad();
    QStringList titles;
    for (int row = 0; row < w.journalGrid->rowCount(); ++row)
        titles << w.journalGrid->value(row, QStringLiteral("TYPE_DO")).toString();
    // Sorting makes the comparison independent of the order in which the grid lists the rows.
    titles.sort();
    return titles;
}

// The administrator's session with both databases of its installation open, as start-up leaves them.
void openDatabases(LoggedInSession& s)
{
    s.login(s.admin);
    // The paths are set by hand because the backup and restore commands work on the files of the
    // installation, not just on the open connections.
    s.p->DbFilePath = s.inst.file(QStringLiteral("LtrBase.BKP"));
    s.p->DbFolder = s.inst.folder() + QLatin1Char('/');
    // An empty server box goes with the empty server name passed to openFileDb below: the file
    // database is opened as a local file.
    s.p->windows().find<DatabaseLocationDialog>()->server->clear();
    s.p->windows().find<DatabaseLocationDialog>()->path->setText(s.inst.file(QStringLiteral("BASEFILE.FDB")));
    s.p->openFileDb(QString(), s.inst.file(QStringLiteral("BASEFILE.FDB")));
}

DatabaseWorkWindow& databaseWindow(LoggedInSession& s)
{
    return *s.p->windows().find<DatabaseWorkWindow>(QStringLiteral("TForm9"));
}

}  // namespace

// Each test builds its own LoggedInSession, so none depends on rows or windows left by another.
// Answers to dialogs are prepared before the command that asks, since the command runs to its end
// within the call.
class TestAdminWindows : public QObject {
    Q_OBJECT
private slots:
    void journalColumns();
    void journalPeriod();
    void journalOpening();
    void journalHtmlExport();
    void journalLargerThanItsWindow();
    void backupThenRestore();
    void refusedRestoreKeepsWorking();
    void databaseWindowForAdministratorsOnly();
    void serverHeldFileDatabase();
};

void TestAdminWindows::journalColumns()
{
    LoggedInSession s;
    QStringList captions;
    for (const GridColumn* c : journalWindow(s).journalGrid->columns())
        captions << c->caption();
    // The trailing space in "Дата " is part of the expected caption.
    QCOMPARE(captions, (QStringList{QStringLiteral("Тип действия"), QStringLiteral("Значение"),
                                    QStringLiteral("Дата "), QStringLiteral("Пользователь")}));
}

// Checks that both dates of the period are inclusive, with one row on either side of each
// boundary.
void TestAdminWindows::journalPeriod()
{
    LoggedInSession s;
    s.db().exec(QStringLiteral("DELETE FROM [JurnalEdit]"));
    const QDate from(2025, 3, 10), to(2025, 3, 20);
    // One second before the period starts; the next row lies exactly on its start.
    addJournalRow(s, QStringLiteral("before"), QDateTime(from.addDays(-1), QTime(23, 59, 59)));
    addJournalRow(s, QStringLiteral("first moment"), QDateTime(from, QTime(0, 0)));
    // The end date covers its whole day: 20 March 23:59:59 is in, 21 March 00:00 is out. A plain
    // comparison with midnight of the 20th would lose this row.
    addJournalRow(s, QStringLiteral("last second"), QDateTime(to, QTime(23, 59, 59)));
    addJournalRow(s, QStringLiteral("next day"), QDateTime(to.addDays(1), QTime(0, 0)));

    JournalWindow& w = journalWindow(s);
    w.dateFrom->setDate(from);
    w.dateTo->setDate(to);
    w.refresh();
    QCOMPARE(shownTitles(w), (QStringList{QStringLiteral("first moment"), QStringLiteral("last second")}));

    // One empty box: the whole journal.
    w.dateTo->clear();
    w.refresh();
    // Only the end date was cleared, yet the row before the start date is back as well: one empty
    // box lifts both limits, which gives all 4 rows.
    QCOMPARE(shownTitles(w).size(), 4);
}

void TestAdminWindows::journalOpening()
{
    LoggedInSession s;
    WriteJournal(*s.p, QStringLiteral("written today"), QStringLiteral("x"), QString(), QString());

    // A user who is no administrator gets nothing, even when the handler is reached.
    const qint64 clerk = s.addUser(QStringLiteral("Клерк"));
    // The handler is called directly, as a disabled button would otherwise hide whether the
    // command itself checks the role.
    s.login(clerk);
    s.form().openJournal();
    QVERIFY(!s.p.dialogs->modals.contains(QStringLiteral("TFormEditJurnal")));

    s.login(s.admin);
    QStringList seen;
    QString from, to;
    // The callback runs while the modal window is open, so it sees the dates and rows that opening
    // has set up. The values are copied out and compared after the call returns.
    s.p.dialogs->onModal([&](QDialog& d) {
        auto& w = static_cast<JournalWindow&>(d);
        seen = shownTitles(w);
        from = w.dateFrom->text();
        to = w.dateTo->text();
    });
    s.form().openJournal();
    QVERIFY(seen.contains(QStringLiteral("written today")));
    // Opening presets the period to the last 90 days up to today, which is why the row written
    // today is among those shown.
    QCOMPARE(from, QDate::currentDate().addDays(-90).toString(QStringLiteral("dd.MM.yyyy")));
    QCOMPARE(to, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
}

void TestAdminWindows::journalHtmlExport()
{
    LoggedInSession s;
    // The markup in the title shows whether cell text is escaped on its way into the HTML.
    addJournalRow(s, QStringLiteral("<b>Удаление</b>"), QDateTime::currentDateTime());
    JournalWindow& w = journalWindow(s);
    // With no start date the period does not apply, so the new row is listed whatever dates the
    // window held.
    w.dateFrom->clear();
    w.refresh();

    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("j"));
    s.p.dialogs->answerFile(chosen);
    w.exportToHtml();
    // The chosen name has no extension and the export adds one. The finished file is then handed
    // to the shell to be opened.
    const QString written = chosen + QStringLiteral(".html");
    QCOMPARE(s.p.shell->opened, QStringList{written});
    QFile f(written);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.contains("&lt;b&gt;"));
    QVERIFY(!bytes.contains("<b>"));
    QVERIFY(bytes.contains("charset=\"windows-1251\""));

    // An administrator with "Запретить печать и экспорт" finds the three buttons off, and the commands write
    // and show nothing.
    s.setRestriction(s.admin, QStringLiteral("IS_PRINT"));
    // The restriction was written to the user's row; logging in again is what makes it take effect
    // in the session.
    s.login(s.admin);
    bool off = false;
    s.p.dialogs->onModal([&](QDialog&) { off = !w.btnPrint->isEnabled() && !w.btnExcel->isEnabled() && !w.btnHtml->isEnabled(); });
    w.showModalForAdministrator();
    QVERIFY(off);
    // Counted after the window has been shown, so that its own modal is not mistaken for one
    // opened by the commands.
    const int asked = s.p.dialogs->choosers.size();
    const int modals = s.p.dialogs->modals.size();
    // An answer is prepared on purpose: had the export asked for a file, it could have gone on and
    // written one. The unchanged count of choosers shows that it never asked.
    s.p.dialogs->answerFile(dir.filePath(QStringLiteral("refused")));
    w.exportToHtml();
    w.exportToExcel();
    w.print();
    QCOMPARE(s.p.dialogs->choosers.size(), asked);
    QCOMPARE(s.p.dialogs->modals.size(), modals);
    QCOMPARE(s.p.shell->opened, QStringList{written});
}

// A journal longer than the rows the grid keeps in memory: every row is listed in order, the filter row and the
// sort run in the database, and the export writes every row.
void TestAdminWindows::journalLargerThanItsWindow()
{
    LoggedInSession s;
    s.db().exec(QStringLiteral("DELETE FROM [JurnalEdit]"));
    // The recursive query makes 5000 rows in one statement. Zero padding makes text order equal
    // numeric order, which the sort below relies on, and each thousandth row gets the value the
    // filter looks for.
    s.db().exec(QStringLiteral("INSERT INTO [JurnalEdit] ([TYPE_DO], [VALUE_SPR], [DATE_ADD], [USER_ADD]) "
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                               "SELECT printf('row %04d', i), CASE WHEN i % 1000 = 0 THEN 'Удаление' ELSE 'v' END, "
                               "'2025-03-10 10:00:00', 'u' FROM n"));
    JournalWindow& w = journalWindow(s);
    w.dateFrom->clear();
    w.refresh();
    Grid* g = w.journalGrid;
    g->finishLoad();
    QCOMPARE(g->rowCount(), 5000);
    // Steps of 7 jump through the whole list and make the grid fetch different blocks: row 0 is
    // "row 0001", row 7 is "row 0008". The last index reached is 4998, so row 4999 is checked
    // separately.
    for (int row = 0; row < 5000; row += 7)
        QCOMPARE(g->value(row, QStringLiteral("TYPE_DO")).toString(), QStringLiteral("row %1").arg(row + 1, 4, 10, QLatin1Char('0')));
    QCOMPARE(g->value(4999, QStringLiteral("TYPE_DO")).toString(), QStringLiteral("row 5000"));
    // Visiting rows across the list must not leave them all in memory; older blocks have to be
    // dropped.
    QVERIFY2(g->model()->cachedRows() < 2000, qPrintable(QString::number(g->model()->cachedRows())));

    // "row 5000" was the last row, so finding it first shows that the sort covered the whole table
    // and not just the cached rows.
    g->sortBy(g->columns().at(0), Qt::DescendingOrder);
    g->finishLoad();
    QCOMPARE(g->value(0, QStringLiteral("TYPE_DO")).toString(), QStringLiteral("row 5000"));
    g->clearSort();
    // Lower-case "удал" has to find "Удаление", so the filter ignores case for Cyrillic too. It
    // matches rows 1000, 2000, 3000, 4000 and 5000.
    g->setFilterText(g->columns().at(1), QStringLiteral("удал"));
    g->finishLoad();
    QCOMPARE(g->rowCount(), 5);
    QCOMPARE(g->value(0, QStringLiteral("TYPE_DO")).toString(), QStringLiteral("row 1000"));
    // The filter has to go before the export and the printing, which are expected to contain the
    // full journal.
    g->clearFilter();
    g->finishLoad();

    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("all.html"));
    s.p.dialogs->answerFile(chosen);
    w.exportToHtml();
    QFile f(chosen);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QCOMPARE(bytes.count("<tr"), 5001);  // the header and every row
    QVERIFY(bytes.contains("row 0001") && bytes.contains("row 5000"));

    // "Печать": the preview's pages hold every row in order, read through the window a block at a time.
    const QString pdf = dir.filePath(QStringLiteral("journal.pdf"));
    // The callback stands in for the preview on screen: it emits the signal the preview would send
    // to have its pages drawn, with a printer that writes to a PDF file whose text can be read
    // back.
    s.p.dialogs->onModal([&](QDialog& d) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(&d);
        // QVERIFY leaves only this callback when it fails; the test function goes on after print.
        QVERIFY(preview);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        emit preview->paintRequested(&printer);
    });
    w.print();
    const QString printed = pdfText(pdf);
    // Each title contains "row " once and no caption does, so the count equals the number of
    // printed rows.
    QCOMPARE(printed.count(QStringLiteral("row ")), 5000);
    QVERIFY(printed.indexOf(QStringLiteral("row 0001")) < printed.indexOf(QStringLiteral("row 5000")));
    // Printing reads all rows too, so the memory limit is checked a second time.
    QVERIFY2(g->model()->cachedRows() < 2000, qPrintable(QString::number(g->model()->cachedRows())));
}

// Makes an archive in one session and restores it in a second one. The marker rows in the journal
// tell which state of the database came back.
void TestAdminWindows::backupThenRestore()
{
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("copy.RCB"));
    {
        LoggedInSession s;
        openDatabases(s);
        WriteJournal(*s.p, QStringLiteral("in the copy"), QString(), QString(), QString());
        s.answer(QStringLiteral("Да"));
        // Given without an extension; the archive is expected as copy.RCB.
        s.p.dialogs->answerFile(out.filePath(QStringLiteral("copy")));
        databaseWindow(s).createBackup();
        QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Резервная копия базы данных создана.")});
        QVERIFY(QFileInfo::exists(archive));
        // A finished backup leaves both databases closed and the main form hidden, so this session
        // cannot be used further. The block ends it before the restore starts.
        QVERIFY(!s.p->mainDbOpen());
        QVERIFY(!s.p->fileDb().isOpen());
        QVERIFY(!s.form().isVisible());
    }

    LoggedInSession s;
    openDatabases(s);
    // Written after the archive was made, so a real restore has to make this row disappear.
    WriteJournal(*s.p, QStringLiteral("after the copy"), QString(), QString(), QString());
    DatabaseWorkWindow& w = databaseWindow(s);
    s.answer(QStringLiteral("Да"));
    s.p.dialogs->answerFile(archive);
    // Choosing only fills the box; restoreFromArchive takes the path from there.
    w.chooseArchive();
    QCOMPARE(w.archiveEdit->text(), archive);
    w.restoreFromArchive();
    QCOMPARE(s.p.dialogs->messages,
             QStringList{QStringLiteral("Восстановление базы данных закончено. Предыдущая версия базы сохранена в папке "
                                        "\"OLDBASE\"!")});
    QVERIFY(!s.p->mainDbOpen());
    // The replaced files are kept in OLDBASE under their own names, both the main and the file
    // database.
    const QDir old(s.inst.file(QStringLiteral("OLDBASE")));
    QVERIFY(old.exists(QStringLiteral("LtrBase.BKP")));
    QVERIFY(old.exists(QStringLiteral("BASEFILE.FDB")));

    // The restore leaves the main database closed, so it is opened again before its rows can be
    // counted.
    s.p->openMainDb(s.p->DbFilePath);
    const auto count = [&](const char* title) {
        return s.db().scalar(QStringLiteral("SELECT count(*) FROM [JurnalEdit] WHERE [TYPE_DO] = ?"),
                             {QString::fromUtf8(title)}).toInt();
    };
    // This session never wrote "in the copy", so the row can only come from the archive.
    QCOMPARE(count("in the copy"), 1);
    QCOMPARE(count("after the copy"), 0);
    s.p->openFileDb(QString(), s.inst.file(QStringLiteral("BASEFILE.FDB")));  // the restored file database opens
}

// A restore that cannot go ahead must leave both databases open and the files where they are.
void TestAdminWindows::refusedRestoreKeepsWorking()
{
    LoggedInSession s;
    openDatabases(s);
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("bad.RCB"));
    QFile bad(archive);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("no archive");
    bad.close();

    DatabaseWorkWindow& w = databaseWindow(s);
    // An empty box first.
    s.answer(QStringLiteral("Да"));
    w.restoreFromArchive();
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Выберите файл резервной копии")});
    // Cleared so that the next check counts only the messages of the following attempt.
    s.p.dialogs->messages.clear();

    w.archiveEdit->setText(archive);
    s.answer(QStringLiteral("Да"));
    w.restoreFromArchive();
    QCOMPARE(s.p.dialogs->messages.size(), 1);
    // Only the kind of error is compared; the text after it is shown if the check fails.
    QVERIFY2(s.p.dialogs->messages.first().startsWith(QStringLiteral("ArchiveError: ")),
             qPrintable(s.p.dialogs->messages.first()));
    s.p.dialogs->messages.clear();
    QVERIFY(s.p->mainDbOpen());
    QVERIFY(s.p->fileDb().isOpen());
    // No OLDBASE folder means that the archive was rejected before the current files were moved.
    QVERIFY(!QDir(s.inst.file(QStringLiteral("OLDBASE"))).exists());

    // "Отмена" stops before anything happens.
    s.answer(QStringLiteral("Отмена"));
    w.createBackup();
    QVERIFY(s.p.dialogs->messages.isEmpty());
    QVERIFY(s.p->mainDbOpen());
}

void TestAdminWindows::databaseWindowForAdministratorsOnly()
{
    LoggedInSession s;
    const qint64 clerk = s.addUser(QStringLiteral("Клерк"));
    s.login(clerk);
    // Both ways in are tried: the form's command and the window's own method. Neither may ask,
    // report or close anything for a user who is no administrator.
    s.form().openDatabaseWork();
    databaseWindow(s).createBackup();
    QVERIFY(s.p.dialogs->modals.isEmpty());
    QVERIFY(s.p.dialogs->messages.isEmpty());
    QVERIFY(s.p->mainDbOpen());
}

// With a server, other programs can hold the file database open at the same time. Backup and
// restore must refuse while another connection exists and succeed once it is gone.
void TestAdminWindows::serverHeldFileDatabase()
{
    if (qEnvironmentVariableIsEmpty("TESSARIN_FB_SERVER"))
        QSKIP("TESSARIN_FB_SERVER is not set (the test command starts a Firebird server and sets it)");
    const QString server = qEnvironmentVariable("TESSARIN_FB_SERVER");
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("copy.RCB"));
    // The administrator's session reaching the file database through the server.
    auto open = [&](LoggedInSession& s) {
        // Comes first because it empties the server box and opens the file locally; the server
        // name and the login data set below then apply to the second opening.
        openDatabases(s);
        // The server opens the database file itself and may run under another account, so the
        // folder is opened to all.
        QFile::setPermissions(s.inst.folder(), QFile::Permissions(0x7777));
        s.p->Install.fbUser = qEnvironmentVariable("TESSARIN_FB_USER");
        s.p->Install.fbPassword = qEnvironmentVariable("TESSARIN_FB_PASSWORD");
        s.p->windows().find<DatabaseLocationDialog>()->server->setText(server);
        s.p->openFileDb(server, s.p->windows().find<DatabaseLocationDialog>()->path->text());
    };
    // A second connection to the same file, made with the same data as the program's. It counts as
    // another user for as long as the returned object lives.
    auto otherUser = [](LoggedInSession& s) {
        auto db = std::make_unique<FileDatabase>();
        db->open(s.p->windows().find<DatabaseLocationDialog>()->server->text(), s.p->windows().find<DatabaseLocationDialog>()->path->text(), s.p->Install.fbUser, s.p->Install.fbPassword);
        return db;
    };
    const QString busy = QStringLiteral("FileDatabaseError: С базой данных файлов работают другие пользователи");
    {
        LoggedInSession s;
        open(s);
        DatabaseWorkWindow& w = databaseWindow(s);
        auto other = otherUser(s);
        s.answer(QStringLiteral("Да"));
        s.p.dialogs->answerFile(archive);
        w.createBackup();
        QCOMPARE(s.p.dialogs->messages.size(), 1);
        QVERIFY2(s.p.dialogs->messages.first().startsWith(busy), qPrintable(s.p.dialogs->messages.first()));
        // The refusal comes before any archive is written, and the session keeps working with both
        // databases.
        QVERIFY(!QFileInfo::exists(archive));
        QVERIFY(s.p->mainDbOpen() && s.p->fileDb().isOpen());
        s.p.dialogs->messages.clear();

        // Closing the second connection is the only thing that changes between the refused attempt
        // and the one that succeeds.
        other.reset();
        s.answer(QStringLiteral("Да"));
        s.p.dialogs->answerFile(archive);
        w.createBackup();
        QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Резервная копия базы данных создана.")});
    }

    LoggedInSession s;
    open(s);
    DatabaseWorkWindow& w = databaseWindow(s);
    // This is the archive made by the second attempt above; it lies in the test's own folder and
    // so outlives that session.
    w.archiveEdit->setText(archive);
    auto other = otherUser(s);
    s.answer(QStringLiteral("Да"));
    w.restoreFromArchive();
    QCOMPARE(s.p.dialogs->messages.size(), 1);
    QVERIFY2(s.p.dialogs->messages.first().startsWith(busy), qPrintable(s.p.dialogs->messages.first()));
    QVERIFY(!QDir(s.inst.file(QStringLiteral("OLDBASE"))).exists());
    QVERIFY(s.p->mainDbOpen() && s.p->fileDb().isOpen());
    s.p.dialogs->messages.clear();

    other.reset();
    s.answer(QStringLiteral("Да"));
    // The refused attempt left the path in the box, so it is not entered again.
    w.restoreFromArchive();
    QCOMPARE(s.p.dialogs->messages,
             QStringList{QStringLiteral("Восстановление базы данных закончено. Предыдущая версия базы сохранена в папке "
                                        "\"OLDBASE\"!")});
    QVERIFY(QFileInfo::exists(s.inst.file(QStringLiteral("OLDBASE/BASEFILE.FDB"))));
    s.p->openFileDb(server, s.p->windows().find<DatabaseLocationDialog>()->path->text());  // the restored copy opens through the server
}

// Provides the QApplication that the windows need before any widget is created.
QTEST_MAIN(TestAdminWindows)
#include "test_admin_windows.moc"
