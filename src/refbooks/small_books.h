#pragma once
// Positions, departments (both in DOLGNOST) and contact kinds: the statements of their tabs and of the
// departments window, each change with its journal row. A blank name is never stored: adding one answers 0
// and writes nothing, replacing with one answers false. Every routine throws DatabaseError.

#include <QString>

class Session;

// Lists: Код and the name, ordered by name.
QString PositionListSql();
QString DepartmentListSql();
QString ContactKindListSql();

// Names for the choice lists of the person and contact editors.
QStringList PositionNames(Session& session);
QStringList DepartmentNames(Session& session);
QStringList ContactKindNames(Session& session);

qint64 AddPosition(Session& session, const QString& name);
bool ReplacePosition(Session& session, qint64 key, const QString& name);
void DeletePosition(Session& session, qint64 key);

qint64 AddContactKind(Session& session, const QString& name);
bool ReplaceContactKind(Session& session, qint64 key, const QString& name);
void DeleteContactKind(Session& session, qint64 key);

qint64 AddDepartment(Session& session, const QString& name);
enum class RenameResult { Renamed, Duplicate, Refused };  // Refused: a blank name, or the department is gone
// Refuses a name some department already has (the department itself included, letter case ignored);
// otherwise renames the department and, with it, the users and access rows that name it.
RenameResult RenameDepartment(Session& session, qint64 key, const QString& name);
// The message shown for RenameResult::Duplicate.
QString DuplicateDepartmentText();
void DeleteDepartment(Session& session, qint64 key);

// Whether a name is blank (empty or only white space).
bool IsBlankName(const QString& name);
