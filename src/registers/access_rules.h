#pragma once
// Who sees and who opens a document: the access list of a document (DOPTAB2), its author, the administrator.

#include "registers/register_sql.h"

class Program;
struct CurrentUserRecord;

// Whether a user name kept with a row (a document's author) names the user: compared as the login compares names,
// the way the database compares text (letter case ignored). The statements of this rule compare so too.
bool NamesUser(const CurrentUserRecord& user, const QString& name);

// The columns of a statement's row the rule reads: the document's string key, its author and its folder.
struct DocumentRowColumns {
    QString key, author, folder;
    // The register's own columns of the table under that name (the table's own name when empty).
    static DocumentRowColumns of(const RegisterInfo& reg, const QString& name = QString());
};

// The clause, beginning with " AND ", that limits a statement over DOC_V (resp. LTR, which must be named so in
// the statement) to the documents the user may see and open; empty for the administrator. A document passes when
// its access list of the register is empty, has a user row (DOPT6 empty or null) with the user's key, a department
// row with the user's department, or when the user is its author (the name compared as the database compares
// text, as the login does); and when neither its folder nor the folder of another document of its string key (they
// share the access list and the lines) is closed to the user. The values are bound.
SqlPart DocAccessFilter(const Program& program, const QString& group, const QString& userKey,
                        const QString& userName);
SqlPart LtrAccessFilter(const Program& program, const QString& group, const QString& userKey,
                        const QString& userName);
SqlPart AccessFilter(const Program& program, const RegisterInfo& reg, const QString& group, const QString& userKey,
                     const QString& userName);
// The same rule with the user's sets computed once per statement (the keys whose access list of the register names
// neither the user nor the department, the keys with a document in a closed folder) instead of lookups per row:
// the same rows, faster where a statement reads the whole register (a whole list, its count); AccessFilter stays
// faster for a few rows.
SqlPart AccessFilterOnce(const Program& program, const RegisterInfo& reg, const QString& group,
                         const QString& userKey, const QString& userName);
// The statement with the current user's AccessFilterOnce clause, where it holds one, in AccessFilter's form: the
// same rows and binds, for reads of a few rows (a first screen, rows by key), which then read no whole sets.
QString WithAccessPerRow(const Program& program, const RegisterInfo& reg, const QString& statement);

// " AND ...": the documents of the register the current user may open, the rule of AccessFilter with the current
// user; the statement names the register's table as such. Empty for the administrator.
SqlPart OpenToUserFilter(const Program& program, const RegisterInfo& reg);
// The same for rows that carry a document's columns under other names (a line with its document joined), in
// AccessFilterOnce's form. A row whose key names no document passes when the key has no access list.
SqlPart OpenToUserFilter(const Program& program, const RegisterInfo& reg, const DocumentRowColumns& row);

// Whether a document of that string key lies in a folder closed to the current user (see FolderListsCondition).
bool FolderClosed(Program& program, const RegisterInfo& reg, const QString& stringKey);

// Whether the current user may open the document with that string key; shows the refusal itself (a document in
// a folder closed to the user is refused first). A document without a recorded author offers the user to become
// its author. Database errors reach the caller.
bool CanOpenDocument(Program& program, const QString& stringKey);
bool CanOpenLtr(Program& program, const QString& stringKey);
bool CanOpen(Program& program, const RegisterInfo& reg, const QString& stringKey);
