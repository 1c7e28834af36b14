/*
 * Lets the user say where the main database and the file database are, and opens both. The fields
 * are filled from BASE.pat and fb.ini when the dialog is created; choosing a file changes the
 * fields and the program's paths but writes nothing to disk. Checking and connecting share
 * connectBoth, which opens the main database first and stores each location after its database has
 * opened. Connecting also sets connected_ and accepts the dialog.
 */
#include "app/database_location_dialog.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/log.h"
#include "platform/text_files.h"
#include "platform_ui/standard_icons.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Used both as the field's first value and as the server written to a new fb.ini.
const char* const kDefaultServer = "127.0.0.1";

// The folder comes back with a closing slash, so a file name can be appended directly:
// /data/db/main.BKP gives /data/db/. A file in the root gives "/", which already ends in one and
// is not doubled.
QString folderOf(const QString& file)
{
    QString folder = QFileInfo(file).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

}  // namespace

// Stands in the path field until BASE.pat or the user supplies a path.
QString DatabaseLocationDialog::designText()
{
    return QStringLiteral("Файл базы данных не выбран");
}

DatabaseLocationDialog::DatabaseLocationDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TForm8"));
    setWindowTitle(QStringLiteral("Укажите путь к базе данных"));
    // Naming the hints one by one leaves the title bar without a close button, so the dialog is
    // left through its own buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto* layout = new QVBoxLayout(this);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("Путь к базе данных"), this));
    bdPath = new QLineEdit(designText(), this);
    bdPath->setObjectName(QStringLiteral("bdPath"));
    // Read-only, so the path changes through the chooser or BASE.pat and not by typing.
    bdPath->setReadOnly(true);
    bdPath->setMinimumWidth(420);
    pathRow->addWidget(bdPath, 1);
    auto* browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("btnBrowse"));
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, &DatabaseLocationDialog::chooseDatabaseFile);
    pathRow->addWidget(browse);
    helpImage_ = new QLabel(this);
    helpImage_->setObjectName(QStringLiteral("imgHelp"));
    helpImage_->setPixmap(StandardIcon(QStyle::SP_MessageBoxQuestion).pixmap(20, 20));
    helpImage_->setToolTip(QStringLiteral("SelectBD"));
    helpImage_->setProperty("helpKey", QStringLiteral("SelectBD"));
    helpImage_->setCursor(Qt::PointingHandCursor);
    // A label has no clicked signal; its mouse events reach eventFilter instead.
    helpImage_->installEventFilter(this);
    pathRow->addWidget(helpImage_);
    layout->addLayout(pathRow);

    auto* group = new QGroupBox(QStringLiteral("Подключение к базе файлов"), this);
    group->setObjectName(QStringLiteral("groupFiles"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("IP-адрес сервера"), group), 0, 0);
    server = new QLineEdit(QString::fromLatin1(kDefaultServer), group);
    server->setObjectName(QStringLiteral("server"));
    grid->addWidget(server, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Путь к базе данных"), group), 1, 0);
    // A first guess beside the program, replaced by the value from fb.ini or by the folder of a
    // chosen database.
    path = new QLineEdit(program_.programFile(QStringLiteral("BASEFILE.FDB")), group);
    path->setObjectName(QStringLiteral("path"));
    grid->addWidget(path, 1, 1);
    auto* pathNote = new QLabel(QStringLiteral("При указании пути к файлу BaseFile.FDB, перед названием папки с "
                                            "программой-сервер,"), group);
    auto* driveNote = new QLabel(QStringLiteral("необходимо указывать только диск, на котором установлена "
                                            "программа-сервер на главном компьютере. Например: "
                                            "C:\\Tessarin\\BaseFile.FDB"), group);
    pathNote->setObjectName(QStringLiteral("note1"));
    driveNote->setObjectName(QStringLiteral("note2"));
    grid->addWidget(pathNote, 2, 0, 1, 2);
    grid->addWidget(driveNote, 3, 0, 1, 2);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* check = new QPushButton(QStringLiteral("Проверить подключение"), this);
    check->setObjectName(QStringLiteral("btnCheck"));
    auto* connectButton = new QPushButton(QStringLiteral("Подключиться"), this);
    connectButton->setObjectName(QStringLiteral("btnConnect"));
    auto* exitButton = new QPushButton(QStringLiteral("Выход"), this);
    exitButton->setObjectName(QStringLiteral("btnExit"));
    for (QPushButton* b : {check, connectButton, exitButton}) {
        // Push buttons in a dialog are auto-default, so Enter in the server or path field would
        // press one of them and could start a connection.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(check, &QPushButton::clicked, this, &DatabaseLocationDialog::checkConnection);
    connect(connectButton, &QPushButton::clicked, this, &DatabaseLocationDialog::connectDatabases);
    connect(exitButton, &QPushButton::clicked, this, &DatabaseLocationDialog::exitProgram);
    layout->addLayout(buttons);

    // Creation: the flag cleared, BASE.pat and fb.ini read.
    connected_ = false;
    // Both readers write into the fields, so they must run after the widgets are made.
    readBasePat();
    readFbIni();
}

void DatabaseLocationDialog::readBasePat()
{
    // Any error stops the reading where it happens and is ignored.
    QStringList lines;
    try {
        lines = readLines1251(program_.programFile(QStringLiteral("BASE.pat")));
    } catch (const AppError&) {
        return;
    }
    if (lines.isEmpty())
        return;
    // A file with a single line fills the field only; the tooltip and the program's paths need the
    // second line too.
    bdPath->setText(lines.at(0));
    if (lines.size() < 2)
        return;
    bdPath->setToolTip(lines.at(1));
    program_.DbFilePath = lines.at(0);
    // The folder is taken as it stands in the file and not worked out from the path, so openMain
    // has to write the two lines in this order.
    program_.DbFolder = lines.at(1);
}

void DatabaseLocationDialog::readFbIni()
{
    const QString file = program_.programFile(QStringLiteral("fb.ini"));
    try {
        SettingsFile fb = SettingsFile::load(file);
        // Existing settings replace the defaults in the fields. Without the file, the defaults are
        // written out, so the next start finds them there.
        if (fb.exists()) {
            server->setText(fb.value(QStringLiteral("server")));
            path->setText(fb.value(QStringLiteral("path")));
            return;
        }
        fb.setValue(QStringLiteral("server"), QString::fromLatin1(kDefaultServer));
        fb.setValue(QStringLiteral("path"), path->text());
        fb.save();
    } catch (const AppError& e) {
        // An unreadable or unwritable fb.ini leaves the fields at their defaults.
        logCaught("Reading fb.ini", e);
    }
}

void DatabaseLocationDialog::chooseDatabaseFile()
{
    // The chooser opens in the folder of the path shown. While the field still holds the "not
    // selected" text, that counts as a relative file name and gives the current directory.
    const QString file = program_.dialogs().openFileName(this, windowTitle(), QFileInfo(bdPath->text()).absolutePath(),
                                                         QStringLiteral("Файл базы Tessarin (*.BKP *.bkp)"));
    // An empty name means the choice was cancelled; fields and program stay as they were.
    if (file.isEmpty())
        return;
    const QString full = QFileInfo(file).absoluteFilePath();
    const QString folder = folderOf(full);
    bdPath->setText(full);
    bdPath->setToolTip(folder);
    // The program's paths change at once, before anything is opened. BASE.pat keeps the earlier
    // choice until openMain succeeds.
    program_.DbFilePath = full;
    program_.DbFolder = folder;
    // The file database is expected beside the main one: /data/db/main.BKP gives
    // /data/db/BASEFILE.FDB. This replaces whatever was typed in the field; the server is left
    // alone.
    path->setText(folder + QStringLiteral("BASEFILE.FDB"));
}

void DatabaseLocationDialog::openMain()
{
    // Opened before anything is stored: if this throws, BASE.pat and the program's paths keep
    // their earlier values.
    program_.openMainDb(bdPath->text());
    const QString folder = folderOf(bdPath->text());
    writeLines1251(program_.programFile(QStringLiteral("BASE.pat")), {bdPath->text(), folder});
    bdPath->setToolTip(folder);
    program_.DbFilePath = bdPath->text();
    program_.DbFolder = folder;
}

void DatabaseLocationDialog::openFiles()
{
    // As with the main database, a failure here leaves fb.ini untouched.
    program_.openFileDb(server->text(), path->text());
    SettingsFile fb = SettingsFile::load(program_.programFile(QStringLiteral("fb.ini")));
    fb.setValue(QStringLiteral("server"), server->text());
    fb.setValue(QStringLiteral("path"), path->text());
    fb.save();
}

// Stops at the first failure, reports it whatever announce says, and answers false. If the file
// database fails, the main one is already open and its location stored; nothing is undone.
bool DatabaseLocationDialog::connectBoth(bool announce)
{
    try {
        openMain();
    } catch (const AppError& e) {
        program_.dialogs().message(
            this, errorText(e, QStringLiteral("Ошибка подключения к основной базе данных : ") + e.message()));
        return false;
    }
    // Announced before the second attempt, so the user can see a success for the main database
    // followed by an error for the files.
    if (announce)
        program_.dialogs().message(this, QStringLiteral("Успешное подключение к базе данных!"));
    try {
        openFiles();
    } catch (const AppError& e) {
        program_.dialogs().message(
            this, errorText(e, QStringLiteral("Ошибка подключения к базе данных файлов : ") + e.message()));
        return false;
    }
    if (announce)
        program_.dialogs().message(this, QStringLiteral("Успешное подключение к базе данных файлов!"));
    return true;
}

void DatabaseLocationDialog::connectDatabases()
{
    // On failure the dialog stays open with its fields unchanged, so the user can correct them and
    // try again.
    if (!connectBoth(false))
        return;
    connected_ = true;
    accept();
}

void DatabaseLocationDialog::checkConnection()
{
    // The check does the full work of connecting, including storing both locations. It differs in
    // announcing success and in leaving connected_ and the dialog as they are.
    connectBoth(true);
}

void DatabaseLocationDialog::exitProgram()
{
    // Cleared before the dialog ends, so the flag is already right when the caller gets control
    // back.
    connected_ = false;
    reject();
}

bool DatabaseLocationDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The release of the button stands for a click. Answering true ends the event's handling here;
    // other events go on to the base class.
    if (watched == helpImage_ && event->type() == QEvent::MouseButtonRelease) {
        ShowHelpFor(program_, helpImage_);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
