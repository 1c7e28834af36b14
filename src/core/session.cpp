#include "core/session.h"

#include "core/list_index_builder.h"
#include "core/work_wait.h"

#include "platform/log.h"
#include "platform/session_signals.h"
#include "platform/text_files.h"

#include <QDir>

InstallSettings InstallSettings::load(const QString& path)
{
    InstallSettings s;
    SettingsFile f = SettingsFile::load(path);
    s.dbPassword = f.value(QStringLiteral("db_password"));
    s.fbUser = f.value(QStringLiteral("fb_user"));
    s.fbPassword = f.value(QStringLiteral("fb_password"));
    s.lookupKey = f.value(QStringLiteral("lookup_key"));
    s.lookupUrl = f.value(QStringLiteral("lookup_url"));
    s.lookupCaFile = f.value(QStringLiteral("lookup_ca"));
    s.mailKey = f.value(QStringLiteral("mail_key"));
    s.dbCacheMiB = f.value(QStringLiteral("db_cache_mb")).trimmed().toInt();
    s.logFile = f.value(QStringLiteral("log_file")).trimmed() == QLatin1String("1");
    return s;
}

Session::Session(const QString& programFolder)
    : programFolder_(QDir::cleanPath(QDir(programFolder).absolutePath()))
{
    try {
        Install = InstallSettings::load(programFile(QStringLiteral("install.ini")));
    } catch (const AppError& e) {
        // An unreadable install.ini leaves the settings empty: the databases then refuse to open.
        logCaught("Reading install.ini", e);
    }
    if (Install.logFile)
        setLogFile(defaultLogFilePath(), [this] { return now(); });
}

Session::~Session()
{
    if (Install.logFile)
        setLogFile(QString());  // its lines are stamped with this session's clock
    StopListIndexBuilder();
    mainDb_.reset();
    fileDb_.close();
}

QString Session::programFile(const QString& name) const
{
    return programFolder_ + QLatin1Char('/') + name;
}

SqliteDb& Session::mainDb()
{
    if (!mainDb_)
        throw DatabaseError(QStringLiteral("Основная база данных не подключена"));
    return *mainDb_;
}

void Session::openMainDb(const QString& file)
{
    closeMainDb();
    mainDb_ = SqliteDb::open(file, Install.dbPassword, SqliteDb::Mode::ReadWrite);
    // A write that finds another workstation's index build or upgrade holding the database waits for it.
    mainDb_->setLongWait(MakeWorkWait(file));
    if (Install.dbCacheMiB > 0)
        mainDb_->setCacheLimit(Install.dbCacheMiB * 1024);
}

void Session::closeMainDb()
{
    StopListIndexBuilder();
    mainDb_.reset();
}

void Session::openFileDb(const QString& server, const QString& path)
{
    fileDb_.open(server, path, Install.fbUser, Install.fbPassword);
    // The file database's client library installs its own handlers of the session-end signals when it attaches.
    SessionEndSignals::reinstallIfInstalled();
}

