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
    explicit Progress(QWidget* parent, const QString& text) : dialog(text, QStringLiteral("Отмена"), 0, 1000, parent)
    {
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(500);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
    }
    BackupProgress callback()
    {
        return [this](qint64 done, qint64 total) {
            dialog.setValue(total > 0 ? int(done * 1000 / total) : 0);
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
    cxButton1 = new QPushButton(QStringLiteral("Создать резервную копию базы данных"), backup);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    b->addWidget(cxButton1);
    layout->addWidget(backup);

    auto* restore = new QGroupBox(QStringLiteral("Восстановление из резервной копии"), this);
    restore->setObjectName(QStringLiteral("cxGroupBox2"));
    auto* r = new QVBoxLayout(restore);
    auto* label = new QLabel(QStringLiteral("Выберите файл резервной копии"), restore);
    r->addWidget(label);
    auto* fileRow = new QHBoxLayout;
    cxButtonEdit1 = new QLineEdit(restore);
    cxButtonEdit1->setObjectName(QStringLiteral("cxButtonEdit1"));
    label->setBuddy(cxButtonEdit1);
    cxButtonEdit1Button = new QToolButton(restore);
    cxButtonEdit1Button->setObjectName(QStringLiteral("cxButtonEdit1Button"));
    cxButtonEdit1Button->setText(QStringLiteral("..."));
    cxButtonEdit1Button->setToolTip(QStringLiteral("Выбрать файл"));
    fileRow->addWidget(cxButtonEdit1, 1);
    fileRow->addWidget(cxButtonEdit1Button);
    r->addLayout(fileRow);
    cxButton2 = new QPushButton(QStringLiteral("Восстановить"), restore);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));
    r->addWidget(cxButton2, 0, Qt::AlignRight);
    layout->addWidget(restore);

    auto* note = new QLabel(QStringLiteral("После любой операции с базой данных необходимо перезапустить программу"), this);
    note->setObjectName(QStringLiteral("cxLabel2"));
    note->setWordWrap(true);
    layout->addWidget(note);
    resize(520, sizeHint().height());

    connect(cxButton1, &QPushButton::clicked, this, &DatabaseWorkWindow::cxButton1Click);
    connect(cxButtonEdit1Button, &QToolButton::clicked, this, &DatabaseWorkWindow::cxButtonEdit1PropertiesButtonClick);
    connect(cxButton2, &QPushButton::clicked, this, &DatabaseWorkWindow::cxButton2Click);
}

bool DatabaseWorkWindow::allowed() const
{
    return program_.CurrentUser.isAdmin();
}

void DatabaseWorkWindow::open()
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
    try {
        program_.openMainDb(program_.DbFilePath);
        if (program_.Form8)
            program_.openFileDb(program_.Form8->server->text(), program_.Form8->path->text());
    } catch (const std::exception& e) {
        program_.dialogs().message(this, describeError(e));
    }
}

FileDbServer DatabaseWorkWindow::fileServer() const
{
    FileDbServer s;
    if (program_.Form8) {
        s.server = program_.Form8->server->text();
        s.path = program_.Form8->path->text();
    }
    s.user = program_.Install.fbUser;
    s.password = program_.Install.fbPassword;
    return s;
}

void DatabaseWorkWindow::endProgram()
{
    accept();
    if (MainWindow* main = MainForm(program_))
        main->EndWithoutQuestion();
    QCoreApplication::exit(0);
}

void DatabaseWorkWindow::cxButton1Click()
{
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
    BackupSources sources{program_.DbFilePath, program_.Install.dbPassword,
                          QDir(program_.DbFolder).filePath(kFileEntry), fileServer()};
    closeDatabases();
    BackupResult result;
    try {
        Progress progress(this, QStringLiteral("Создание резервной копии..."));
        result = WriteBackup(archive, sources, progress.callback());
    } catch (const std::exception& e) {
        program_.dialogs().message(this, describeError(e));
        reopenDatabases();
        return;
    }
    QString text = QStringLiteral("Резервная копия базы данных создана.");
    for (const QString& missing : result.missing)
        text += QStringLiteral("\nФайл %1 не найден и в копию не вошёл.").arg(missing);
    program_.dialogs().message(this, text);
    endProgram();
}

void DatabaseWorkWindow::cxButtonEdit1PropertiesButtonClick()
{
    const QString file = program_.dialogs().openFileName(this, QStringLiteral("Открыть резервную копию"),
                                                         QDir::currentPath(), kArchiveFilter);
    if (!file.isEmpty())
        cxButtonEdit1->setText(file);
}

void DatabaseWorkWindow::cxButton2Click()
{
    if (!allowed())
        return;
    if (AskQuestion(program_,
                    QStringLiteral("Для восстановления из резервной копии необходимо, чтобы все пользователи вышли из "
                                   "программы! После восстановления резервной копии программа будет закрыта. Продолжить?"),
                    QuestionYesCancel)
        != 1)
        return;
    const QString archive = cxButtonEdit1->text().trimmed();
    if (archive.isEmpty()) {
        program_.dialogs().message(this, QStringLiteral("Выберите файл резервной копии"));
        return;
    }
    // The archive is read and checked beside the current files; nothing is replaced until it passed.
    const QString user = program_.Install.fbUser;
    const QString password = program_.Install.fbPassword;
    auto checkFileDb = [user, password](const QString& file) {
        FileDatabase check;
        check.open(QString(), file, user, password);
        check.close();
    };
    try {
        Progress progress(this, QStringLiteral("Восстановление из резервной копии..."));
        RestoredBackup restored = PrepareRestore(archive, program_.DbFolder, program_.Install.dbPassword, checkFileDb,
                                                 progress.callback());
        closeDatabases();
        try {
            const FileDbServer server = fileServer();
            if (server.held())
                RefuseWhileFileDbInUse(server);
            CompleteRestore(restored, program_.DbFilePath, QDir(program_.DbFolder).filePath(kFileEntry));
        } catch (...) {
            reopenDatabases();
            throw;
        }
    } catch (const std::exception& e) {
        program_.dialogs().message(this, describeError(e));
        return;
    }
    program_.dialogs().message(
        this, QStringLiteral("Восстановление базы данных закончено. Предыдущая версия базы сохранена в папке \"OLDBASE\"!"));
    endProgram();
}
