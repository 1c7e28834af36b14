/*
 * Keeps a document's attachments in two databases at once: rows and journal entries in the main
 * one, bytes in the file one, tied together by the row's Код. New attachments and changed links
 * share writeAttachment, which takes the row's SQL as a callback, while a replaced stored file
 * runs its own sequence with the two commits in reverse order. Writes to the file database go
 * through rollingBackFiles, so a throw discards what was pending there. Table and column names
 * come from the register's description, so the statements are not tied to one register.
 */
#include "cards/attachment_store.h"

#include "core/session.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "platform/log.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Both separators are handled on any platform: "C:\in/scan.pdf" first becomes "in/scan.pdf", then
// "scan.pdf". A missing separator gives index -1, so mid starts at 0 and keeps the whole text; a
// path that ends in a separator gives an empty name.
QString StoredFileName(const QString& path)
{
    QString name = path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace {

// Opens a file for reading only when it is a regular file: a folder, a device or a FIFO is refused without
// waiting on it, and so is a file that is gone.
void openRegularFile(QFile& file, const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK makes opening a FIFO that has no writer return at once instead of hanging. The
    // type is then tested with fstat on the descriptor, not on the path, so the file tested is the
    // one that will be read even if the path is renamed meanwhile.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // After a failed open there is no descriptor; only a failed fstat or type test leaves one
        // to close.
        if (fd >= 0)
            ::close(fd);
        throw FileError(QStringLiteral("Не удалось прочитать файл (нет файла или это не обычный файл): ") + path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // AutoCloseHandle hands the descriptor over to the QFile, which closes it later. Until this
    // call succeeds it still belongs to this function, hence the close in the failure branch.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(QStringLiteral("Не удалось прочитать файл: ") + path);
    }
}

}  // namespace

// Both the session and the register description are kept as references, so they must outlive the
// store.
AttachmentStore::AttachmentStore(Session& session, Register reg) : session_(session), reg_(RegisterInfo::of(reg)) {}

QString AttachmentStore::table() const
{
    return reg_.fileTable;
}

QString AttachmentStore::ownerColumn() const
{
    return reg_.fileOwnerColumn;
}

QString AttachmentStore::descriptionColumn() const
{
    return reg_.fileDescriptionColumn;
}

FileDatabase::Table AttachmentStore::byteTable() const
{
    return reg_.fileStore;
}

// Table and column names cannot be bound as SQL parameters, so they are put into the text, while
// the owner key is bound.
SqlRows AttachmentStore::rows(const QString& owner)
{
    return session_.mainDb().select(
        QStringLiteral("SELECT [Код], [DOP1], %1, [DATE_ADD], [IS_LINK], [IS_CAT] FROM %2 WHERE %3 = ? ORDER BY [Код]")
            .arg(descriptionColumn(), table(), ownerColumn()),
        {owner});
}

// COALESCE reads a NULL IS_LINK as 0, so a row whose flag was never set is listed as a stored
// file.
SqlRows AttachmentStore::storedFiles(const QString& owner)
{
    return session_.mainDb().select(QStringLiteral("SELECT [Код], [DOP1] FROM %1 WHERE %2 = ? AND "
                                                   "COALESCE([IS_LINK], 0) = 0 ORDER BY [Код]")
                                        .arg(table(), ownerColumn()),
                                    {owner});
}

// For a missing document found stays false, which tells it apart from a document whose number and
// date are merely empty.
AttachmentStore::Heading AttachmentStore::documentHeading(qint64 code)
{
    const QString& table = reg_.table;
    const QString& dateColumn = reg_.dateColumn;
    const SqlRows document = session_.mainDb().select(
        QStringLiteral("SELECT [NOMER_DOC], [%1] FROM [%2] WHERE [Код] = ?").arg(dateColumn, table), {code});
    Heading heading;
    if (document.isEmpty())
        return heading;
    heading.found = true;
    heading.number = document.value(0, "NOMER_DOC").toString();
    heading.date = document.value(0, dateColumn).toString();
    return heading;
}

// Turns the numeric Код into the string key that rows, storedFiles and Row::owner work with.
QString AttachmentStore::documentKey(qint64 code)
{
    return session_.mainDb()
        .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE [Код] = ?")
                    .arg(sqlName(reg_.keyColumn), sqlName(reg_.table)),
                {code})
        .toString();
}

// Runs in the middle of a write, so a checkpoint that throws unwinds through the same transactions
// and rollbacks as a real failure.
void AttachmentStore::step(Step s)
{
    if (checkpoint_)
        checkpoint_(s);
}

// Starts no transaction here; the writing methods call it between opening and committing theirs,
// so that the journal row and the attachment row stand or fall together.
void AttachmentStore::writeJournal(const Journal& journal)
{
    if (!journal.title.isEmpty())
        WriteJournal(session_, journal.title, journal.text, journal.objectKey, reg_.cardJournalTag);
}

// The blob returned is not tied to a key yet: assignBlob does that once the row's Код is known.
FileDatabase::Blob AttachmentStore::streamSource(const QString& path)
{
    QFile file;
    openRegularFile(file, path);
    return session_.fileDb().writeBlob(file, progress_);
}

namespace {

// Runs work; a failure rolls back what the file database holds of it, then goes on to the caller.
template <class F>
auto rollingBackFiles(FileDatabase& files, F&& work) -> decltype(work())
{
    try {
        return work();
    } catch (...) {
        // The caller is told the first failure, not one of the rollback.
        try {
            // A failure to open the file database leaves nothing to roll back, hence the test.
            if (files.isOpen())
                files.rollback();
        } catch (const std::exception& e) {
            logCaught("Rolling back the file database", e);
        }
        // The bare throw passes on the original exception with its type, so a caller can still
        // catch FileError or DatabaseError.
        throw;
    }
}

}  // namespace

// writeRow gets the main database and the day as text, writes one row inside the open transaction
// and returns its Код, which then keys the bytes. For a link the streaming and byte steps are
// skipped and only the main transaction runs.
qint64 AttachmentStore::writeAttachment(const Row& row, const Journal& journal,
                                        const std::function<qint64(SqliteDb&, const QString&)>& writeRow)
{
    FileDatabase& files = session_.fileDb();
    // The day is settled before streaming, so a long transfer that passes midnight keeps the date
    // it began with.
    const QString day = isoDate(today_.isValid() ? today_ : session_.today());
    return rollingBackFiles(files, [&] {
        // The bytes are streamed first, holding no lock of the main database.
        FileDatabase::Blob blob;
        if (!row.link) {
            blob = streamSource(row.path);
            step(Step::Streamed);
        }
        SqliteDb& db = session_.mainDb();
        // Being local to the lambda, tx is destroyed during unwinding, before rollingBackFiles
        // rolls back the file database.
        SqlTransaction tx(db);
        const qint64 code = writeRow(db, day);
        step(Step::RowWritten);
        writeJournal(journal);
        step(Step::JournalWritten);
        if (!row.link) {
            files.assignBlob(byteTable(), code, blob);
            step(Step::BytesAssigned);
            // The bytes are committed first: if this throws, tx is still uncommitted, so no
            // attachment row is left pointing at missing bytes.
            files.commit();
            step(Step::FileDbCommitted);
        }
        tx.commit();
        step(Step::MainCommitted);
        return code;
    });
}

// The main commit has already made the deletion final, so a std::exception is logged rather than
// thrown; otherwise the caller would take the attachment for undeleted.
void AttachmentStore::dropOldBytes(qint64 code)
{
    FileDatabase& files = session_.fileDb();
    try {
        rollingBackFiles(files, [&] {
            files.deleteFile(byteTable(), code);
            files.commit();
        });
    } catch (const std::exception& e) {
        logCaught("Dropping a file's old bytes", e);
    }
}

qint64 AttachmentStore::store(const Row& row, const Journal& journal)
{
    return writeAttachment(row, journal, [&](SqliteDb& db, const QString& day) {
        // Checked in the same transaction as the insert, so the owner cannot disappear between the
        // two.
        RequireDocument(db, reg_.reg, row.owner);
        db.exec(QStringLiteral("INSERT INTO %1 (%2, %3, [DOP1], [DATE_ADD], [IS_LINK], [IS_CAT]) VALUES (?, ?, ?, ?, ?, ?)")
                    .arg(table(), descriptionColumn(), ownerColumn()),
                {row.description, row.owner, row.name, day, row.link ? 1 : 0, row.folder ? 1 : 0});
        // Has to be read before writeJournal runs, because the journal's own insert changes the
        // last id.
        return db.lastInsertId();
    });
}

qint64 AttachmentStore::replace(qint64 code, const Row& row, const Journal& journal)
{
    // A link has no bytes, so only its row changes, and the owner column is left as it is.
    if (row.link)
        return writeAttachment(row, journal, [&](SqliteDb& db, const QString& day) {
            db.exec(QStringLiteral("UPDATE %1 SET %2 = ?, [DOP1] = ?, [DATE_ADD] = ? WHERE [Код] = ?")
                        .arg(table(), descriptionColumn()),
                    {row.description, row.name, day, code});
            // No changed row means the Код is gone. The throw comes before the journal is written
            // and leaves the transaction uncommitted.
            if (db.changes() == 0)
                throw DatabaseError(QStringLiteral("Вложение уже удалено"));
            return code;
        });
    // A stored file keeps its Код, so its place in the list. The new bytes are given to its byte row in the file
    // database's open transaction, which commits only after the main one; should that commit fail, the row gets
    // back its old values (and loses the journal row) so that both databases hold the old attachment.
    FileDatabase& files = session_.fileDb();
    SqliteDb& db = session_.mainDb();
    const QString day = isoDate(today_.isValid() ? today_ : session_.today());
    // restoreReplaced binds the saved row by position, so this order (description, DOP1, owner,
    // DATE_ADD) must match its SET list.
    const QString columns = QStringLiteral("%1, [DOP1], %2, [DATE_ADD]").arg(descriptionColumn(), ownerColumn());
    SqlRows before;
    qint64 journalRow = 0;
    rollingBackFiles(files, [&] {
        const FileDatabase::Blob blob = streamSource(row.path);
        step(Step::Streamed);
        SqlTransaction tx(db);
        // Read in the same transaction as the update, so these are exactly the values about to be
        // overwritten.
        before = db.select(QStringLiteral("SELECT %1 FROM %2 WHERE [Код] = ?").arg(columns, table()), {code});
        if (before.isEmpty())
            throw DatabaseError(QStringLiteral("Вложение уже удалено"));
        db.exec(QStringLiteral("UPDATE %1 SET %2 = ?, [DOP1] = ?, %3 = ?, [DATE_ADD] = ? WHERE [Код] = ?")
                    .arg(table(), descriptionColumn(), ownerColumn()),
                {row.description, row.name, row.owner, day, code});
        step(Step::RowWritten);
        writeJournal(journal);
        // With an empty title no journal row is inserted and the last id would belong to some
        // other row, so journalRow stays 0 and restoreReplaced deletes nothing.
        if (!journal.title.isEmpty())
            journalRow = db.lastInsertId();
        step(Step::JournalWritten);
        files.assignBlob(byteTable(), code, blob);
        step(Step::BytesAssigned);
        tx.commit();
        // The main row already describes the new file here, so a throw, even one from the
        // checkpoint, must be undone by a second write. The rethrow then reaches rollingBackFiles,
        // which discards the new bytes.
        try {
            step(Step::MainCommitted);
            files.commit();
        } catch (...) {
            restoreReplaced(code, before, journalRow);
            throw;
        }
        step(Step::FileDbCommitted);
    });
    return code;
}

void AttachmentStore::restoreReplaced(qint64 code, const SqlRows& before, qint64 journalRow)
{
    try {
        SqliteDb& db = session_.mainDb();
        SqlTransaction tx(db);
        // The saved row supplies the four SET values and the appended code fills the WHERE
        // parameter.
        db.exec(QStringLiteral("UPDATE %1 SET %2 = ?, [DOP1] = ?, %3 = ?, [DATE_ADD] = ? WHERE [Код] = ?")
                    .arg(table(), descriptionColumn(), ownerColumn()),
                before.rows.first() + QVariantList{code});
        if (journalRow)
            db.exec(QStringLiteral("DELETE FROM [JurnalEdit] WHERE [KOD] = ?"), {journalRow});
        tx.commit();
    } catch (const std::exception& e) {
        // The caller is told the first failure.
        logCaught("Restoring a replaced attachment", e);
    }
}

void AttachmentStore::remove(qint64 code, const Journal& journal)
{
    FileDatabase& files = session_.fileDb();
    rollingBackFiles(files, [&] {
        // The file database must be reachable before anything is deleted.
        files.hasFile(byteTable(), code);
        SqliteDb& db = session_.mainDb();
        SqlTransaction tx(db);
        writeJournal(journal);
        step(Step::JournalWritten);
        db.exec(QStringLiteral("DELETE FROM %1 WHERE [Код] = ?").arg(table()), {code});
        step(Step::RowWritten);
        tx.commit();
        step(Step::MainCommitted);
    });
    // Reached only after the main commit, since a throw above leaves the method before any bytes
    // are touched.
    dropOldBytes(code);
}

// finish is called explicitly so that a failing commit reaches the caller; if the read itself
// throws, the reader's destructor does the cleaning up.
bool AttachmentStore::read(qint64 code, QIODevice& target)
{
    Reader reader(*this);
    const bool found = reader.read(code, target);
    reader.finish();
    return found;
}

// The transaction is not ended here, so further reads go on in it until finish.
bool AttachmentStore::Reader::read(qint64 code, QIODevice& target)
{
    FileDatabase& files = store_.session_.fileDb();
    return rollingBackFiles(files, [&] {
        files.beginRead();
        return files.readFile(store_.byteTable(), code, target, store_.progress_);
    });
}

void AttachmentStore::Reader::finish()
{
    FileDatabase& files = store_.session_.fileDb();
    if (files.isOpen())
        files.commit();
}

// An exception leaving a destructor would terminate the program, so both handlers stop it; the
// second takes whatever does not derive from std::exception.
AttachmentStore::Reader::~Reader()
{
    try {
        finish();
    } catch (const std::exception& e) {
        // Nothing was written in it, and a failed commit has rolled it back.
        logCaught("Finishing a file read", e);
    } catch (...) {
        logCaught("Finishing a file read");
    }
}
