#pragma once
// The file report's rows: the attached files of a register's documents, filtered, as the user's register list
// shows them (open folders and the access list).

#include "data/register_info.h"

#include <QDate>
#include <QString>

#include <memory>

class GridRowSource;
class Program;

// An empty text and an invalid range filter nothing.
struct FileReportFilter {
    Register reg = Register::Internal;
    QString fileName;
    QString comment;
    QString number;
    QDate addedFrom, addedTo;
    QDate documentFrom, documentTo;
};
// The rows by file key (KODFILE), outside the folder "Удалённые".
std::unique_ptr<GridRowSource> FileReportRows(Program& program, const FileReportFilter& filter);
