#include "core/program.h"

#include "core/list_index_builder.h"

#include "platform/log.h"
#include "platform/session_signals.h"
#include "platform/text_files.h"
#include "platform_ui/grid/grid.h"

#include <QDir>
#include <QWidget>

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

Program::Program(const QString& programFolder, std::unique_ptr<Dialogs> dialogs, std::unique_ptr<Shell> shell)
    : programFolder_(QDir::cleanPath(QDir(programFolder).absolutePath())),
      dialogs_(std::move(dialogs)),
      shell_(std::move(shell))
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

Program::~Program()
{
    if (Install.logFile)
        setLogFile(QString());  // its lines are stamped with this program's clock
    freeWindows();
    closeMainDb();
    fileDb_.close();
}

void Program::freeWindows()
{
    entryPoints_.clear();
    // The owned implementations may point at windows, never the reverse.
    while (!ownedEntryPoints_.empty())
        ownedEntryPoints_.pop_back();
    windows_.freeAll();
}

QString Program::programFile(const QString& name) const
{
    return programFolder_ + QLatin1Char('/') + name;
}

SqliteDb& Program::mainDb()
{
    if (!mainDb_)
        throw DatabaseError(QStringLiteral("Основная база данных не подключена"));
    return *mainDb_;
}

void Program::openMainDb(const QString& file)
{
    closeMainDb();
    mainDb_ = SqliteDb::open(file, Install.dbPassword, SqliteDb::Mode::ReadWrite);
    if (Install.dbCacheMiB > 0)
        mainDb_->setCacheLimit(Install.dbCacheMiB * 1024);
}

void Program::closeMainDb()
{
    StopListIndexBuilder();
    // A list still reading from the connection stops first.
    for (QWidget* w : windows_.all())
        for (Grid* g : w->findChildren<Grid*>())
            if (g->isLoading())
                g->clearRows();
    mainDb_.reset();
}

void Program::openFileDb(const QString& server, const QString& path)
{
    fileDb_.open(server, path, Install.fbUser, Install.fbPassword);
    // The file database's client library installs its own handlers of the session-end signals when it attaches.
    SessionEndSignals::reinstallIfInstalled();
}

void* Program::entryPoint(std::type_index type, const char* name) const
{
    auto it = entryPoints_.find(type);
    if (it == entryPoints_.end() || !it->second)
    {
        QString className = QString::fromLatin1(name);  // the mangled name: its length, then the class name
        while (!className.isEmpty() && className.front().isDigit())
            className.remove(0, 1);
        throw ProgramError(QStringLiteral("Не подключена часть программы: ") + className);
    }
    return it->second;
}
