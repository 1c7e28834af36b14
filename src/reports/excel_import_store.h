#pragma once
// The rows of a workbook sheet written as new documents of a register, in one transaction: a row whose
// identifier (IDEXCEL) the register knows already is skipped; persons and statuses named in the sheet are found
// by name or added. A failure (or a stop) leaves the register as it was.

#include "data/register_info.h"
#include "platform/workbook.h"

#include <QList>
#include <QString>

#include <functional>

class Program;

// One field a sheet column may feed.
struct ExcelImportTarget {
    enum Kind { Text, Identifier, Number, Date, Money, Initiator, Executor, Status, Sender, Recipient };
    QString caption;
    QString column;     // the register's column; empty for the senders' rows alone
    QString companion;  // the 254-character copy, when the column is a long text
    Kind kind;
};

class ExcelImportStore {
public:
    ExcelImportStore(Program& program, Register reg);

    // The fields of each register in the order they are written; the first is the identifier.
    static const QList<ExcelImportTarget>& targets(Register reg);

    struct Result {
        int imported = 0;
        int withoutId = 0;  // rows left out for an empty identifier
    };
    // Told the row reached every 50 rows; false stops the load (AppError, nothing written).
    using Progress = std::function<bool(int row)>;
    // source: per target, the sheet column feeding it (-1 none). vids: the correspondence page ("1", "2").
    // Throws WorkbookError for a value of the internal register that is no date or number, DatabaseError with
    // the sheet row for a failed write.
    Result importRows(const WorkbookSheet& sheet, const QList<int>& source, const QString& folder, const QString& vids,
                      const Progress& progress);

private:
    Program& program_;
    const Register reg_;
};
