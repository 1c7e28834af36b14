#pragma once
// The folders of a register as lists of names, and the same sets as conditions of a statement.
//
// A folder with no row in PAPK_USE (for its register) is open to everybody, otherwise only to the users listed;
// the administrator passes every folder. Documents name their folder by name.

#include "registers/register_sql.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariant>

class Session;
class SqliteDb;

// One folder row.
struct FolderRow {
    qint64 key = 0;
    QString name;
    qint64 parent = -1;  // DOP3; -1 for null
    qint64 count = 0;    // COUNTS
};

// The folders of one register read at once, in table order, with their access lists.
class FolderSet {
public:
    FolderSet() = default;
    FolderSet(SqliteDb& db, const RegisterInfo& reg);

    const QList<FolderRow>& rows() const { return rows_; }
    const FolderRow* find(qint64 key) const;
    // Whether the folder with that key is open to the user (userKey as text; admin passes every folder).
    bool isOpenTo(qint64 key, const QString& userKey, bool admin) const;
    // The given name, then the names of the descendants the user may see, level by level, each level in table
    // order; a descendant is reached only through parents that were kept. A missing key: the name alone.
    QStringList subtree(const QVariant& key, const QString& name, const QString& userKey, bool admin) const;
    // The names of every folder open to the user (keys other than 0), in table order.
    QStringList visible(const QString& userKey, bool admin) const;

private:
    QList<FolderRow> rows_;
    QHash<qint64, int> byKey_;
    QHash<qint64, QSet<QString>> allowed_;  // restricted folders -> users listed (keys as text)
};

// Whether the folder has an access list of the register that does not name the user (userKey as text); the
// administrator is never refused.
bool FolderRefuses(SqliteDb& db, const RegisterInfo& reg, const QVariant& folderKey, const QString& userKey,
                   bool admin);

// The shared routines, with the current user of the program. Names are plain, not quoted: statements take the
// sets through the conditions below, with bound values.
QStringList DocFolderSubtreeList(Session& session, const QVariant& folderKey, const QString& folderName);
QStringList LtrFolderSubtreeList(Session& session, const QVariant& folderKey, const QString& folderName);
void VisibleFolderList(Session& session, QStringList& list, const QString& userKey);
void VisibleLtrFolderList(Session& session, QStringList& list, const QString& userKey);

// "<column> IN (...)": the folder's name and the names of its descendants the user may see (the same set as
// FolderSet::subtree), computed by the statement from the folder's key.
SqlPart FolderSubtreeCondition(const Session& session, const RegisterInfo& reg, const QString& column,
                               const QVariant& folderKey, const QString& folderName);
// "<column> IN (...)": the names of every folder open to the user (the same set as FolderSet::visible).
SqlPart VisibleFoldersCondition(const Session& session, const RegisterInfo& reg, const QString& column);
// The register list's folder condition on the table's folder column: for "Все" the documents outside "Удалённые"
// that "Все" or a folder open to the user holds (every one for the administrator), the table read in order rather
// than through the folder index; for another folder the names of its subtree the user may see.
SqlPart RegisterFolderCondition(const Session& session, const RegisterInfo& reg, const QVariant& folderKey,
                                const QString& folderName);
// "SELECT ...": the names of the folders closed to the user (userKey as text), leaving out a name an open folder
// also bears.
SqlPart ClosedFolderNames(const RegisterInfo& reg, const QString& userKey);
// The folder lists outside the tree: leaves out the documents whose folder name belongs only to folders closed to the
// user ("Все", "Удалённые", an empty name and names of no folder pass). "1" for the administrator.
SqlPart FolderListsCondition(const Session& session, const RegisterInfo& reg, const QString& column);
