#pragma once
// What the report window reads: the type names of each page's filter, the register rows a filter selects and the
// documents linked to a block of them, each under the user's access and folder conditions.

#include "platform/sqlite_db.h"
#include "registers/register_sql.h"

#include <QVariantList>

#include <memory>

class GridRowSource;
class Program;

class ReportStore {
public:
    explicit ReportStore(Program& program) : program_(program) {}

    // VID of the types of a page (0 internal documents, 1 correspondence), in key order.
    SqlRows typeNames(int page);
    // The access and folder conditions (" AND ...") of a register (0, 1).
    SqlPart visibleToUser(int kind);
    // The rows of the page's register list that the condition (a WHERE text with its values) selects, with
    // the user's conditions added.
    std::unique_ptr<GridRowSource> masterRows(int page, const SqlPart& condition);
    // The documents of the register linkedKind linked to the masters (PARENTDOC_KOD names the master).
    SqlQuery linkedRows(int page, int linkedKind, const QVariantList& masterKeys);

private:
    Program& program_;
};
