/*
 * Backs up the main database and the file database into one archive, or puts both back from such
 * an archive, behind a modal window meant for administrators. Both jobs ask first, close the
 * program's own connections before the database files are copied or replaced, and end the program
 * on success, leaving the connections closed. A failure is shown, and connections that were
 * already closed are opened again so that work can go on. The file database's server and path are
 * read from the fields of the DatabaseLocationDialog found among the program's windows, its user
 * and password from the installation settings.
 */
#include "app/database_work.h"

#include "app/database_location_dialog.h"
#include "app/main_window.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "data/backup.h"
#include "platform/errors.h"
#include "platform_ui/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kArchiveFilter = QStringLiteral("Резервная копия базы (*.RCB *.rcb)");

// A progress window with "Отмена" for the long copies; the callback answers false once it was pressed.
struct Progress {
    // The scale is fixed at 0 to 1000 whatever the size of the job; callback() converts to it.
    explicit Progress(QWidget* parent, const QString& text) : dialog(text, QStringLiteral("Отмена"), 0, 1000, parent)
    {
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(500);
        // With both switches off, reaching 1000 neither hides nor resets the window. It stays
        // until the Progress object is destroyed.
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
    }
    BackupProgress callback()
    {
        // The returned function keeps a pointer to this Progress, so it must not be called after
        // the object is gone. Progress is scaled to thousandths: done 512 of total 2048 gives 512
        // * 1000 / 2048 = 250. A total of 0 shows 0 instead of dividing by it.
        return [this](qint64 done, qint64 total) {
            dialog.setValue(total > 0 ? int(done * 1000 / total) : 0);
            // The copy runs on the interface thread, so a press of the cancel button is noticed
            // only if pending events are handled here.
            QCoreApplication::processEvents();
            return !dialog.wasCanceled();
        };
    }
    QProgressDialog dialog;
};

}  // namespace

DatabaseWorkWindow::DatabaseWorkWindow(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TForm9"));
    setWindowTitle(QStringLiteral("Работа с базой данных"));
    auto* layout = new QVBoxLayout(this);

    auto* backup = new QGroupBox(QStringLiteral("Резервное копирование"), this);
    backup->setObjectName(QStringLiteral("cxGroupBox1"));
    auto* b = new QVBoxLayout(backup);
    backupButton = new QPushButton(QStringLiteral("Создать резервную копию базы данных"), backup);
    backupButton->setObjectName(QStringLiteral("cxButton1"));
    b->addWidget(backupButton);
    layout->addWidget(backup);

    auto* restore = new QGroupBox(QStringLiteral("Восстановление из резервной копии"), this);
    restore->setObjectName(QStringLiteral("cxGroupBox2"));
    auto* r = new QVBoxLayout(restore);
    auto* label = new QLabel(QStringLiteral("Выберите файл резервной копии"), restore);
    r->addWidget(label);
    auto* fileRow = new QHBoxLayout;
    archiveEdit = new QLineEdit(restore);
    archiveEdit->setObjectName(QStringLiteral("cxButtonEdit1"));
    label->setBuddy(archiveEdit);
    archiveBrowseButton = new QToolButton(restore);
    archiveBrowseButton->setObjectName(QStringLiteral("cxButtonEdit1Button"));
    archiveBrowseButton->setText(QStringLiteral("..."));
    archiveBrowseButton->setToolTip(QStringLiteral("Выбрать файл"));
    fileRow->addWidget(archiveEdit, 1);
    fileRow->addWidget(archiveBrowseButton);
    r->addLayout(fileRow);
    restoreButton = new QPushButton(QStringLiteral("Восстановить"), restore);
    restoreButton->setObjectName(QStringLiteral("cxButton2"));
    r->addWidget(restoreButton, 0, Qt::AlignRight);
    layout->addWidget(restore);

    auto* note = new QLabel(QStringLiteral("После любой операции с базой данных необходимо перезапустить программу"), this);
    note->setObjectName(QStringLiteral("cxLabel2"));
    note->setWordWrap(true);
    layout->addWidget(note);
    resize(520, sizeHint().height());

    connect(backupButton, &QPushButton::clicked, this, &DatabaseWorkWindow::createBackup);
    connect(archiveBrowseButton, &QToolButton::clicked, this, &DatabaseWorkWindow::chooseArchive);
    connect(restoreButton, &QPushButton::clicked, this, &DatabaseWorkWindow::restoreFromArchive);
}

bool DatabaseWorkWindow::allowed() const
{
    return program_.CurrentUser.isAdmin();
}

void DatabaseWorkWindow::showModalForAdministrator()
{
    if (allowed())
        program_.dialogs().execModal(*this);
}

void DatabaseWorkWindow::closeDatabases()
{
    program_.closeMainDb();
    program_.fileDb().close();
}

void DatabaseWorkWindow::reopenDatabases()
{
    // One try block covers both: if the main database fails to open, the file database is not
    // attempted. Without a location dialog only the main database is opened again.
    try {
        program_.openMainDb(program_.DbFilePath);
        if (const DatabaseLocationDialog* location = program_.windows().find<DatabaseLocationDialog>())
            program_.openFileDb(location->server->text(), location->path->text());
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

FileDbServer DatabaseWorkWindow::fileServer() const
{
    // Without a location dialog the server and path keep their defaults; user and password are
    // filled in either way.
    FileDbServer s;
    if (const DatabaseLocationDialog* location = program_.windows().find<DatabaseLocationDialog>()) {
        s.server = location->server->text();
        s.path = location->path->text();
    }
    s.user = program_.Install.fbUser;
    s.password = program_.Install.fbPassword;
    return s;
}

void DatabaseWorkWindow::endProgram()
{
    // Ends this window's modal loop first, then closes the main window by the way that skips its
    // question and its closing steps, since those steps would use databases that are closed by
    // now. exit(0) then makes the application's event loop return.
    accept();
    if (MainWindow* main = MainForm(program_))
        main->EndWithoutQuestion();
    QCoreApplication::exit(0);
}

void DatabaseWorkWindow::createBackup()
{
    // The slot is public and can be reached without showModalForAdministrator(), so the right is
    // checked here too.
    if (!allowed())
        return;
    if (AskQuestion(program_,
                    QStringLiteral("Для создания резервной копии необходимо, чтобы все пользователи вышли из программы! "
                                   "После создания резервной копии программа будет закрыта. Продолжить?"),
                    QuestionYesCancel)
        != 1)
        return;
    const QString chosen = program_.dialogs().saveFileName(this, QStringLiteral("Сохранить резервную копию"),
                                                           QDir::currentPath(), kArchiveFilter);
    if (chosen.isEmpty())
        return;
    const QString archive = BackupArchiveName(chosen);
    // Everything the copy needs is collected while the databases are still open; from
    // closeDatabases() on, a way out of this method must either reopen them or end the program.
    BackupSources sources{program_.DbFilePath, program_.Install.dbPassword,
                          QDir(program_.DbFolder).filePath(kFileEntry), fileServer()};
    closeDatabases();
    BackupResult result;
    try {
        // Local to the try block, so the progress window is gone before either the error or the
        // success message appears.
        Progress progress(this, QStringLiteral("Создание резервной копии..."));
        result = WriteBackup(archive, sources, progress.callback());
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
        reopenDatabases();
        return;
    }
    QString text = QStringLiteral("Резервная копия базы данных создана.");
    // A source file that was not found does not fail the backup; it adds a line to the success
    // message.
    for (const QString& missing : result.missing)
        text += QStringLiteral("\nФайл %1 не найден и в копию не вошёл.").arg(missing);
    program_.dialogs().message(this, text);
    endProgram();
}

void DatabaseWorkWindow::chooseArchive()
{
    const QString file = program_.dialogs().openFileName(this, QStringLiteral("Открыть резервную копию"),
                                                         QDir::currentPath(), kArchiveFilter);
    if (!file.isEmpty())
        archiveEdit->setText(file);
}

void DatabaseWorkWindow::restoreFromArchive()
{
    if (!allowed())
        return;
    if (AskQuestion(program_,
                    QStringLiteral("Для восстановления из резервной копии необходимо, чтобы все пользователи вышли из "
                                   "программы! После восстановления резервной копии программа будет закрыта. Продолжить?"),
                    QuestionYesCancel)
        != 1)
        return;
    const QString archive = archiveEdit->text().trimmed();
    if (archive.isEmpty()) {
        program_.dialogs().message(this, QStringLiteral("Выберите файл резервной копии"));
        return;
    }
    // The archive is read and checked beside the current files; nothing is replaced until it passed.
    const QString user = program_.Install.fbUser;
    const QString password = program_.Install.fbPassword;
    // Tries the unpacked file with a FileDatabase object of its own, so the program's open
    // connection is not touched. The user and password are captured by value; an exception from
    // open() means the file did not pass.
    auto checkFileDb = [user, password](const QString& file) {
        FileDatabase check;
        check.open(QString(), file, user, password);
        check.close();
    };
    try {
        Progress progress(this, QStringLiteral("Восстановление из резервной копии..."));
        // Runs while the current databases are still open. If it throws, control goes to the outer
        // catch, which only shows the error, because nothing has been closed yet.
        RestoredBackup restored = PrepareRestore(archive, program_.DbFolder, program_.Install.dbPassword, checkFileDb,
                                                 progress.callback());
        closeDatabases();
        // From here the databases are closed, so the inner catch reopens them on any exception and
        // rethrows it for the outer catch to show. Without it a refused restore would leave the
        // program running with no database.
        try {
            // This comes after closeDatabases(), so that the program's own connection does not
            // count as a use of the file.
            const FileDbServer server = fileServer();
            if (server.held())
                RefuseWhileFileDbInUse(server);
            CompleteRestore(restored, program_.DbFilePath, QDir(program_.DbFolder).filePath(kFileEntry));
        } catch (...) {
            reopenDatabases();
            throw;
        }
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
        return;
    }
    program_.dialogs().message(
        this, QStringLiteral("Восстановление базы данных закончено. Предыдущая версия базы сохранена в папке \"OLDBASE\"!"));
    endProgram();
}
