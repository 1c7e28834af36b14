#pragma once
// The writes on whole documents of one register, without windows: the creation of a document (with a copy of
// another one's content), the move of documents to a folder and the deletion of documents with everything that
// hangs on them. The callers ask and show; a store answers what it skipped and throws DatabaseError when the
// whole step failed (nothing is kept). The card's own row is CardStore's (cards/card_store.h).
//
//   DocumentStore store(program, reg);
//   const QStringList skipped = store.deleteDocuments(codes);  // "number: reason" per document left alone

#include "registers/register_sql.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

class Program;
class QDateTime;
class SqliteDb;

// The content a copy takes from the source document (string key, Код) into the new one, inside the caller's
// transaction.
void CopyDocContent(SqliteDb& db, const QString& newKey, const QString& sourceKey, qint64 sourceCode,
                    qint64 newCode);
void CopyLtrContent(SqliteDb& db, const QString& newKey, const QString& sourceKey, qint64 sourceCode,
                    qint64 newCode);

// Writes a new document's row as "Создать" writes it (type kind 0 internal, 1 incoming, 2 outgoing; today's date,
// the author and editor stamps) and the type's default access list; answers its Код. Inside the caller's
// transaction.
qint64 InsertDocumentRow(Program& program, SqliteDb& db, int typeKind, const QString& stringKey, const QString& number,
                         const QString& typeName, qint64 typeKey, const QString& folder, const QDateTime& now);

// The Код values among these documents of the register that the current user may not move or delete: not the
// administrator, not the author, and no user or department row on the document's access list. One statement.
QVariantList RefusedForChange(Program& program, Register reg, const QVariantList& codes);

// What a skipped document's line says of a document another workstation deleted.
QString DeletedMeanwhileText(const QVariant& code);

class DocumentStore {
public:
    // The steps of a deletion a failure can be injected after (tests).
    enum class DeleteStep { RowsDeleted, MainCommitted, BytesDropped };

    // A folder of the register as a chooser shows it.
    struct Folder {
        qint64 key = 0;
        QString name;
        QVariant parent;
        int image = 0;
    };

    // A new document as the creation asks for it.
    struct NewDocument {
        int typeKind = 0;        // 0 internal, 1 incoming, 2 outgoing correspondence
        QString letter;          // the numbering the number belongs to
        QString number;
        QString typeName;
        qint64 typeKey = 0;      // the type whose access list the document takes; 0 none
        QString focusedFolder;   // the folder focused in the register's tree
        QString typeFolder;      // the type's folder, or empty
        bool copying = false;    // the content of the source document (string key, Код) is copied
        QString copyKey;
        qint64 copyCode = 0;
    };
    struct Created {
        qint64 code = 0;  // 0: another workstation took the number or deleted the copy's source, nothing was written
        bool sourceGone = false;  // the source of a copy was deleted meanwhile
        QString stringKey;
    };

    DocumentStore(Program& program, Register reg);

    const RegisterInfo& reg() const { return reg_; }

    // The folders open to the current user, by key (fields: name, parent, key of the folder table).
    QList<Folder> openFolders(const QString& nameField, const QString& parentField, const QString& keyField) const;
    // The first folder of that name (key and name as stored), none when there is none.
    std::optional<Folder> folderNamed(const QString& name) const;
    // Whether the folder's rights shut the current user out.
    bool folderRefused(const QVariant& folderKey) const;
    // The documents among codes (Код values) the current user may open, in their order; hidden: how many others
    // exist; gone: those that no longer exist (an administrator's codes are all taken as they are).
    QVariantList openToUser(const QVariantList& codes, qsizetype* hidden = nullptr, QVariantList* gone = nullptr) const;
    // NOMER_DOC of a document.
    QString documentNumber(const QVariant& code) const;
    // The type name of a document (its Код).
    QString documentType(const QVariant& code) const;
    // The folder a document type (Vid_ltr.Код) puts its documents in, or empty.
    QString typeFolder(qint64 typeKey) const;
    // The long text fields of a document by field name in lower case (NULL read as empty); none when it is gone.
    QHash<QString, QString> longTexts(const QVariant& code) const;
    // Sets a letter's VIDS and ISV ("1" incoming, "2" outgoing).
    void setCorrespondenceKind(const QVariant& code, const QString& vids);
    // The documents of these keys as a question names them, read in one transaction: those still there in the
    // order given (number, and title: NAMEDOC1 / Opis1), and the keys of those another workstation deleted.
    struct Named {
        QVariant code;
        QString number;
        QString title;
    };
    struct Described {
        QList<Named> present;
        QVariantList gone;
    };
    Described describeDocuments(const QVariantList& codes) const;

    // In one transaction: the number checked again, the row in the type's folder (unless gone or closed to the
    // user, then the focused one) with the type's access list, its journal row and the copied content.
    Created createDocument(const NewDocument& document);

    // Moves the documents into the folder in one transaction, chunk by chunk (a failing chunk goes row by row);
    // into "Удалённые" with a journal row per document. Only documents the user may open move, into "Удалённые"
    // only those he may also change (checked in the transaction). Answers the documents skipped, those deleted
    // meanwhile among them.
    QStringList moveToFolder(const QVariantList& codes, const QString& folder);

    // Deletes the documents with their rows (lines, parameters, files, access, reminders, links to and from them)
    // in one transaction, one savepoint per document, a journal row each; the stored bytes go after the commit.
    // The rows of the string key stay while another document holds the same key. Answers the documents skipped,
    // those deleted meanwhile among them.
    QStringList deleteDocuments(const QVariantList& codes);
    void setDeleteCheckpoint(std::function<void(DeleteStep)> checkpoint) { deleteCheckpoint_ = std::move(checkpoint); }

private:
    // The documents among codes the user may move there, in their order; the others are named in skipped (those
    // he may not open only by their count).
    QVariantList movable(const QVariantList& codes, bool toDeleted, QStringList& skipped) const;
    void reached(DeleteStep step) const;
    QString newDocumentFolder(const QString& focused, const QString& typeFolder) const;

    Program& program_;
    const RegisterInfo& reg_;
    std::function<void(DeleteStep)> deleteCheckpoint_;
};
