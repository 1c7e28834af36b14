#pragma once
// The attachments of a document: rows of DOC_F / FILES in the main database and their bytes in the file database
// (FILES_DOC / FILES_LTR, one byte row per stored file, keyed by the row's Код). Every write goes one way so that
// both databases stay consistent:
//
//   1. the source is streamed into the file database, holding no lock of the main database;
//   2. one immediate main transaction writes the attachment row and its journal row;
//   3. the byte row of the row's Код takes the bytes (inserted, or updated when a row of that key is left over);
//   4. the file database commits, then the main database (its commit waits while another workstation writes).
//
// A failure before step 4 rolls both back. A stop between the two commits leaves at most a byte row whose key is
// handed out again (the next store replaces it). Bytes are never overwritten or dropped before the main commit:
// a deleted attachment's are dropped after it. A stored file that is replaced keeps its Код: its new bytes are
// given to its byte row in the file database's transaction, committed after the main one; when that commit
// fails, the attachment row gets its old values back. A stop after a delete's main commit leaves at most byte
// rows under keys no row will have again.
//
//   AttachmentStore store(program, Register::Internal);
//   qint64 code = store.store({ownerKey, path, description, name}, journal);

#include "data/register_info.h"
#include "platform/file_database.h"
#include "platform/sqlite_db.h"

#include <QDate>
#include <QString>

#include <functional>

class Session;
class SqliteDb;
class QIODevice;

// The name a path is stored under: the text after its last "\", then after its last "/".
QString StoredFileName(const QString& path);

class AttachmentStore {
public:
    // The steps a failure can be injected after (tests).
    enum class Step { Streamed, RowWritten, JournalWritten, BytesAssigned, FileDbCommitted, MainCommitted };

    struct Row {
        QString owner;        // NOMF / KOD_LTR: the document's string key
        QString path;         // the source file (stored files only)
        QString description;  // OPIS / Opis
        QString name;         // DOP1: the stored name, or the link text
        bool link = false;
        bool folder = false;  // a link to a folder
    };
    // The journal row written with the attachment row; no row when the title is empty.
    struct Journal {
        QString title;
        QString text;
        QString objectKey;
    };

    AttachmentStore(Session& session, Register reg);

    Register documentRegister() const { return reg_.reg; }
    QString table() const;          // DOC_F, FILES
    QString ownerColumn() const;    // NOMF, KOD_LTR
    QString descriptionColumn() const;  // OPIS, Opis
    FileDatabase::Table byteTable() const;

    // The attachments of a document: Код, DOP1, the description column, DATE_ADD, IS_LINK, IS_CAT; in key order.
    SqlRows rows(const QString& owner);
    // Код and DOP1 of the stored files of a document (links left out), in key order.
    SqlRows storedFiles(const QString& owner);
    // The number and date of the register's document, as a folder of written-out files is named.
    struct Heading {
        bool found = false;
        QString number;
        QString date;
    };
    Heading documentHeading(qint64 code);
    // The string key (NOM / Nomer) of the register's document; empty when it is gone.
    QString documentKey(qint64 code);

    // Told bytes moved and the total (-1 unknown); false cancels (FileDatabaseCancelled, nothing written).
    using Progress = FileDatabase::Progress;
    void setProgress(Progress progress) { progress_ = std::move(progress); }
    // Called after each step; a throw there is a failure at that step.
    void setCheckpoint(std::function<void(Step)> checkpoint) { checkpoint_ = std::move(checkpoint); }
    // The day written to DATE_ADD (today unless set).
    void setToday(const QDate& day) { today_ = day; }

    // A new attachment: a stored file when row.link is false (its source must be a readable regular file,
    // else FileError), a link otherwise. Answers its Код. Refused (kDocumentGone) when the owner is gone.
    qint64 store(const Row& row, const Journal& journal);
    // New values for the attachment, which keeps its Код (answered); for a stored file the new source's bytes
    // replace the old ones.
    qint64 replace(qint64 code, const Row& row, const Journal& journal);
    // Deletes the attachment and its bytes. The journal row is written in the same transaction.
    void remove(qint64 code, const Journal& journal);
    // A journal row alone (an attachment opened or written out); none when the title is empty.
    void writeJournal(const Journal& journal);
    // Streams the stored bytes into the target; false when there is no byte row.
    bool read(qint64 code, QIODevice& target);

    // Reads a run of files in one read-only transaction of the file database, which ends with the reader (or
    // with a failed read: the next read begins another one).
    //   AttachmentStore::Reader reader(store);
    //   for (...) reader.read(code, file);
    //   reader.finish();
    class Reader {
    public:
        explicit Reader(AttachmentStore& store) : store_(store) {}
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        bool read(qint64 code, QIODevice& target);
        // Commits the transaction (a failure throws); the destructor does it quietly when this was not called.
        void finish();

    private:
        AttachmentStore& store_;
    };

private:
    // After a replacement's main commit, when the file database's fails: the row's old columns (description,
    // DOP1, owner, DATE_ADD) back, its journal row (KOD) gone; a failure here is logged.
    void restoreReplaced(qint64 code, const SqlRows& before, qint64 journalRow);
    // Streams the file (unless a link), then the row written by writeRow, its journal row and its bytes.
    qint64 writeAttachment(const Row& row, const Journal& journal,
                           const std::function<qint64(SqliteDb&, const QString& day)>& writeRow);
    FileDatabase::Blob streamSource(const QString& path);
    // After the main commit: the bytes of a key no row has any more; a failure leaves them, unreachable.
    void dropOldBytes(qint64 code);
    void step(Step s);

    Session& session_;
    const RegisterInfo& reg_;
    Progress progress_;
    std::function<void(Step)> checkpoint_;
    QDate today_;
};
