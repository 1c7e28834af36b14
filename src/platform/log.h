#pragma once
// The program's log: failures the user is not told about are written as warnings of the category "tessarin"
// to stderr and, once the log file is switched on, appended to a file as well.

#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcTessarin)

// The default log file: tessarin.log in the user's cache folder.
QString defaultLogFilePath();
// From now on the category's messages are also appended to the file, each line stamped with the clock's time; an
// empty path switches that off.
void setLogFile(const QString& path, std::function<QDateTime()> clock = {});
QString logFilePath();

// A caught error that is not shown: "where: ClassName: message".
void logCaught(const char* where, const std::exception& e);
// The same for a catch-all.
void logCaught(const char* where);
