/*
 * Extends the logged-in session with helpers that write register data directly as SQL and read it
 * back through the real lists. A test usually adds folders and documents, grants access to them,
 * opens a folder and then asks which documents are listed. Rows written here do not reach a list
 * already on screen until something reloads it, which opening a folder does. Values are written as
 * given, with no check that the folder, user or document exists.
 */
#pragma once
// The logged-in fixture with helpers that write folders, documents and access lists, and read back what a
// register list shows.

#include "fixtures/logged_in.h"
#include "platform_ui/grid/grid.h"
#include "registers/folder_tree.h"
#include "registers/register_lists.h"
#include "registers/register_sql.h"
#include "users/user_rights.h"

#include <QDialog>
#include <QLineEdit>
#include <QTreeView>

// kind is an index into kRegisters: 0 is the internal register, anything else is handled as
// correspondence. It is not the code stored in the access tables; reg(kind) supplies that.
struct RegisterSession : LoggedInSession {
    Grid* grid(int kind) { return r().grid(kRegisters[kind]); }
    Grid* grid(Register reg) { return r().grid(reg); }
    static const RegisterInfo& reg(int kind) { return RegisterInfo::of(kRegisters[kind]); }

    // Looks the folder up by its exact name. The query sets no order, so use it for names that
    // occur once in the register.
    qint64 folderKey(int kind, const QString& name)
    {
        return db().scalar(QStringLiteral("SELECT [Код] FROM %1 WHERE [PAPKA] = ?").arg(sqlName(reg(kind).folderTable)),
                           {name})
            .toLongLong();
    }
    // The parent's key goes into DOP3, with 0 when none is given. The returned key is what
    // allowFolder() expects.
    qint64 addFolder(int kind, const QString& name, const QVariant& parent = 0)
    {
        db().exec(QStringLiteral("INSERT INTO %1 ([PAPKA], [DOP3], [COUNTS], [IMAGEINDEX]) VALUES (?, ?, 0, 0)")
                      .arg(sqlName(reg(kind).folderTable)),
                  {name, parent});
        return db().lastInsertId();
    }
    // Writes the register's stored code, not kind. The user is identified by key; the name 'x' is
    // mere filler.
    void allowFolder(int kind, qint64 folder, qint64 user)
    {
        db().exec(QStringLiteral("INSERT INTO [PAPK_USE] ([KOD_USER], [IS_DOC], [ID_PAPKA], [USER_NAME]) "
                                 "VALUES (?, ?, ?, 'x')"),
                  {user, reg(kind).storedCode, folder});
    }
    // A document of the register; correspondence is incoming unless vids says otherwise.
    qint64 addDoc(int kind, const QString& key, const QString& folder, const QVariant& author = QVariant(),
                  const QString& date = QString(), const QString& vids = QStringLiteral("1"))
    {
        const RegisterInfo& r = reg(kind);
        // key fills both the register's own number column and NOMER_DOC, and for correspondence
        // vids goes into both VIDS and ISV.
        if (kind == 0)
            db().exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [PAPK], [USER_ADD], [DATADOC], [NOMER_DOC]) "
                                     "VALUES (?, ?, ?, ?, ?)"),
                      {key, folder, author, date, key});
        else
            db().exec(QStringLiteral("INSERT INTO [LTR] ([Nomer], [PAPKA_LTR], [USER_ADD], [Data], [NOMER_DOC], "
                                     "[VIDS], [ISV]) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      {key, folder, author, date, key, vids, vids});
        Q_UNUSED(r);
        // The row's numeric key, which setParam() takes. The access helpers want the text passed
        // as key instead, so the two must not be mixed up.
        return db().lastInsertId();
    }
    // An access row of the document: a user row (dopt6 null unless given) or a department row.
    void allowUser(int kind, const QString& key, qint64 user, const QVariant& dopt6 = QVariant(),
                   const QString& code = QString())
    {
        // Ties a user to a document by the document's text key. An empty code means the register's
        // usual access code; pass another to write a different kind of access row.
        db().exec(QStringLiteral("INSERT INTO [DOPTAB2] ([DOPT1], [DOPT2], [DOPT3], [DOPT4], [DOPT6]) "
                                 "VALUES (?, '0', ?, ?, ?)"),
                  {QString::number(user), code.isEmpty() ? reg(kind).accessCode : code, key, dopt6});
    }
    void allowDepartment(int kind, const QString& key, const QString& department, const QString& code = QString())
    {
        // A department row is told apart by the word in DOPT6 and names the department in DOPT7;
        // DOPT1 holds a fixed text here, not a user's key.
        db().exec(QStringLiteral("INSERT INTO [DOPTAB2] ([DOPT1], [DOPT2], [DOPT3], [DOPT4], [DOPT6], [DOPT7]) "
                                 "VALUES ('1,', '0', ?, ?, 'Подразделение', ?)"),
                  {code.isEmpty() ? reg(kind).accessCode : code, key, department});
    }
    // Here kind itself is stored in IS_DOC. Book and position are 0, so parameters added this way
    // draw on no book.
    qint64 addParam(int kind, const QString& name, const QString& type)
    {
        db().exec(QStringLiteral("INSERT INTO [USER_PARAMS] ([IS_DOC], [NAME_PARAM], [TYPE_PARAM], [IDSPR], [POS]) "
                                 "VALUES (?, ?, ?, 0, 0)"),
                  {kind, name, type});
        return db().lastInsertId();
    }
    // Always inserts, so a second call for the same document and parameter adds a row and does not
    // replace the first.
    void setParam(int kind, qint64 doc, qint64 param, const QString& value)
    {
        db().exec(QStringLiteral("INSERT INTO %1 ([IDDOC], [IDPARAM], [VALUE_PARAM]) VALUES (?, ?, ?)")
                      .arg(sqlName(reg(kind).paramTable)),
                  {doc, param, value});
    }

    // Focuses the folder as the user would (the list reloads).
    void openFolder(int kind, const QString& name)
    {
        FolderTree* tree = r().folders(kRegisters[kind]);
        // Folders added through SQL are not in the tree yet, so it is reloaded before the name is
        // looked up; the focused key is passed along to the reload.
        tree->reload(db(), tree->focusedKey());
        tree->view()->setCurrentIndex(tree->model()->indexOfName(name));
    }
    // Returns the keys of the documents in the list, for checking which are shown and not in what
    // order. Loading has to be finished before the rows are counted, or a list still filling would
    // look too short.
    QStringList listed(int kind)
    {
        QStringList keys;
        Grid* g = grid(kind);
        g->finishLoad();  // a list loading in the background
        for (int row = 0; row < g->rowCount(); ++row)
            keys << g->value(row, reg(kind).keyColumn).toString();
        // Sorted as text, so "10" comes before "2"; expected lists must be written in that order.
        keys.sort();
        return keys;
    }

    // Returns the journal rows of one object type, oldest first, each as action, text and object
    // key joined by " | ".
    QStringList journal(const QString& tag)
    {
        QStringList rows;
        const SqlRows j = db().select(
            QStringLiteral("SELECT [TYPE_DO], [VALUE_SPR], [KOD_OBJECT] FROM [JurnalEdit] WHERE [TYPE_OBJECT] = ? "
                           "ORDER BY [KOD]"),
            {tag});
        for (const QVariantList& row : j.rows)
            rows << row.at(0).toString() + QStringLiteral(" | ") + row.at(1).toString() + QStringLiteral(" | ")
                        + row.at(2).toString();
        return rows;
    }
};
