#pragma once
// What the report window reads: the type names of each page's filter, the register rows a filter selects and the
// documents linked to a block of them, each under the user's access and folder conditions.

#include "platform/sqlite_db.h"
#include "registers/register_sql.h"

#include <QDate>
#include <QVariantList>

#include <memory>

class GridRowSource;
class Program;

// What a page's filters ask for, as plain values; an empty text, an invalid day and 0 ask for nothing.
struct ReportCriteria {
    QString type;
    QDate dueFrom, dueTo;
    QString mark;   // the execution mark ("Выполнен", ...)
    int files = 0;  // 1 with files, -1 without
    int links = 0;  // 1 with current links, -1 without
    // The correspondence page's own.
    QDate periodFrom, periodTo;
    bool undated = false;
    bool noNumber = false;
    bool onControl = false;
    int executed = 0;  // 1 "Да", -1 "Нет"
    QString isv;       // "1" incoming, "2" outgoing
};

class ReportStore {
public:
    explicit ReportStore(Program& program) : program_(program) {}

    // VID of the types of a register's documents, in key order.
    SqlRows typeNames(Register reg);
    // The access and folder conditions (" AND ...") of a register.
    SqlPart visibleToUser(Register reg);
    // The condition (a WHERE text with its values) of the criteria on the register.
    static SqlPart condition(Register reg, const ReportCriteria& criteria);
    // The rows of the register list that the criteria select, among those the user may see.
    std::unique_ptr<GridRowSource> masterRows(Register reg, const ReportCriteria& criteria);
    // The documents of the register linkedReg linked to the masters of masterReg (PARENTDOC_KOD names the master).
    SqlQuery linkedRows(Register masterReg, Register linkedReg, const QVariantList& masterKeys);

private:
    Program& program_;
};
