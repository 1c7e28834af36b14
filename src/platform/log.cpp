/*
 * Hooks into Qt's message handling and copies one category's messages to a file. setLogFile stores
 * the path and the clock and puts messageHandler in front of the handler that was there. Each
 * message is then appended to the file and passed on, so the earlier output continues. The path
 * and the clock are shared between threads under logMutex; the file is opened anew for each
 * message, so a changed path holds from the next one.
 */
#include "platform/log.h"

#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

// Debug and info messages of the category are off unless logging rules turn them on.
Q_LOGGING_CATEGORY(lcTessarin, "tessarin", QtWarningMsg)

namespace {

QMutex logMutex;
QString logFile;  // these two guarded by logMutex
std::function<QDateTime()> logClock;
QtMessageHandler previousHandler = nullptr;
bool handlerInstalled = false;

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "";
}

void appendToLogFile(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Names are compared by content, because equal category names need not share one address.
    if (!context.category || qstrcmp(context.category, lcTessarin().categoryName()) != 0)
        return;
    QMutexLocker lock(&logMutex);
    if (logFile.isEmpty())
        return;
    QFile file(logFile);
    // The log may name files and users: for its owner alone.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return;  // the log never stops the program
    QString line = QLatin1String(levelName(type)) + QLatin1String(": ") + text + QLatin1Char('\n');
    if (logClock)
        line.prepend(logClock().toString(Qt::ISODateWithMs) + QLatin1Char(' '));
    file.write(line.toUtf8());
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    appendToLogFile(type, context, text);
    if (previousHandler)
        previousHandler(type, context, text);
}

}  // namespace

QString defaultLogFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("tessarin.log"));
}

void setLogFile(const QString& path, std::function<QDateTime()> clock)
{
    QString file = path;
    if (!file.isEmpty()) {
        // Opening a file creates the file but not its folders, so they are made here.
        QDir().mkpath(QFileInfo(file).absolutePath());
        // A log an earlier version left readable by others is narrowed.
        if (QFileInfo::exists(file))
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    {
        QMutexLocker lock(&logMutex);
        logFile = file;
        logClock = file.isEmpty() ? std::function<QDateTime()>() : std::move(clock);
    }
    // Installed once and kept, even when the path is emptied later. A second installation would
    // return messageHandler itself as the previous handler, and it would then call itself without
    // end.
    if (!handlerInstalled && !file.isEmpty()) {
        handlerInstalled = true;
        previousHandler = qInstallMessageHandler(messageHandler);
    }
}

QString logFilePath()
{
    QMutexLocker lock(&logMutex);
    return logFile;
}

void logCaught(const char* where, const std::exception& e)
{
    // The error text is passed as an argument, not as the format, so a percent sign in it stays
    // plain text.
    qCWarning(lcTessarin, "%s: %s", where, qUtf8Printable(describeError(e)));
}

void logCaught(const char* where)
{
    qCWarning(lcTessarin, "%s: an unknown error", where);
}
