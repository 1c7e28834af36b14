/*
 * Stores file bytes as blobs in two Firebird tables through the engine's C interface, over one
 * connection with at most one transaction open. Reading and writing methods call
 * ensureTransaction(), which starts a transaction or goes on in the open one; changes last only
 * after commit(). Storing a file takes two steps in one transaction: writeBlob() yields a blob id
 * and assignBlob() ties it to a row. fail() turns engine errors into exceptions and notes a broken
 * connection in lost_, upon which a later transaction start attaches again with the kept login.
 * Setting up or dropping a database uses separate connections.
 */
#include "platform/file_database.h"

#include "platform/exit_handler.h"
#include "platform/log.h"
#include "platform/private_folder.h"

#include <ibase.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

// fb_interpret() gives one message per call and moves the pointer on until it returns 0; the
// messages are joined with spaces. A status without messages gets the general text.
QString statusText(const ISC_STATUS* status)
{
    QString out;
    char buffer[512];
    const ISC_STATUS* p = status;
    while (fb_interpret(buffer, sizeof buffer, &p)) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += QString::fromLocal8Bit(buffer);
    }
    return out.isEmpty() ? QStringLiteral("Ошибка базы данных файлов") : out;
}

static_assert(std::is_same_v<ISC_STATUS, intptr_t>);

// Whether the status tells of a connection that is gone or unusable (the next use must attach again).
bool connectionLost(const ISC_STATUS* status)
{
    static const ISC_STATUS lost[] = {isc_bad_db_handle, isc_network_error,      isc_net_read_err,
                                      isc_net_write_err, isc_lost_db_connection, isc_conn_lost,
                                      isc_att_shutdown,  isc_shutdown};
    // The vector is a run of clusters: a type and one value, or for isc_arg_cstring a type, a
    // length and a pointer. Steps of 2 or 3 keep i on a type; a wrong step could take a value for
    // one. The bound leaves room to read status[i + 1].
    for (int i = 0; i < ISC_STATUS_LENGTH - 1 && status[i] != isc_arg_end;) {
        if (status[i] == isc_arg_gds && std::find(std::begin(lost), std::end(lost), status[i + 1]) != std::end(lost))
            return true;
        i += status[i] == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

// Makes an SQL string literal for statements that take no parameters: a'b becomes 'a''b'.
QString quoted(const QString& s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// The embedded engine keeps its lock files in a folder of the user's own, not in the system's shared one (which
// belongs to the engine's group): set before the engine's first use. A folder given by the environment stays.
// Answers the folder; throws FileDatabaseError when the user's own folder cannot be used.
QString useOwnLockFolder()
{
    // The variable is checked and then set, so callers go one at a time. After the first success
    // the early return answers with the folder that call put there.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    const QString given = qEnvironmentVariable("FIREBIRD_LOCK");
    if (!given.isEmpty())
        return given;
    QString folder;
    try {
        folder = EnsurePrivateFolder(UserRuntimeFolder() + QStringLiteral("/firebird"));
    } catch (const FileError& e) {
        throw FileDatabaseError(QStringLiteral("Папка блокировок базы данных файлов недоступна. ") + e.message());
    }
    qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
    return folder;
}

// The process that holds a lock on the file (by /proc/locks), or 0 when none is found.
qint64 lockHolder(const struct stat& st)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // /proc/locks names a file by major and minor device number in hexadecimal and inode in
    // decimal: device 8, 1 with inode 1234 gives "08:01:1234". The field just before it is the
    // process id.
    const QByteArray id = QStringLiteral("%1:%2:%3")
                              .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                              .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                              .arg(static_cast<qulonglong>(st.st_ino))
                              .toLatin1();
    // The file tells no size: read to its end.
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.contains("->"))  // a waiter, not the holder
            continue;
        const qsizetype at = fields.indexOf(id);
        if (at > 0)
            return fields.at(at - 1).toLongLong();
    }
    return 0;
}

// The engine takes its start-up lock (fb_init in the lock folder) before its first use and waits for it without
// end. A program stopped halfway through the engine's shutdown keeps it, and every later start would hang without
// a word: the lock is tried first, for a few seconds, and a holder that keeps it is named.
void refuseHeldEngineLock(const QString& lockFolder)
{
    const QByteArray file = QFile::encodeName(lockFolder + QStringLiteral("/fb_init"));
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;  // no engine has started here yet (or the file is not ours to read: the engine will tell)
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // Only a probe: a lock obtained is released at once for the engine to take itself. LOCK_NB
        // makes a held lock answer EWOULDBLOCK instead of waiting, so there are about 30 tries,
        // 100 ms apart.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
            ::close(fd);
            return;
        }
        if (errno != EWOULDBLOCK || waited.elapsed() > 3000)
            break;
        QThread::msleep(100);
    }
    // Read before other calls can change errno. Failures other than a held lock are left for the
    // engine to meet.
    const bool held = errno == EWOULDBLOCK;
    struct stat st {};
    const qint64 pid = held && ::fstat(fd, &st) == 0 ? lockHolder(st) : 0;
    ::close(fd);
    if (!held)
        return;
    QString holder = QStringLiteral("другим процессом");
    if (pid > 0) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        holder = QStringLiteral("процессом %1%2").arg(pid).arg(name.isEmpty() ? QString() : QStringLiteral(" (") + name + QLatin1Char(')'));
    }
    throw FileDatabaseEngineLocked(
        QStringLiteral("База данных файлов не открывается: встроенный движок Firebird занят %1, который держит его "
                       "блокировку %2 и не отпускает её (программа, оставшаяся от прошлого сеанса?). Завершите этот "
                       "процесс%3 и запустите программу снова.")
            .arg(holder, QFile::decodeName(file), pid > 0 ? QStringLiteral(" (kill %1)").arg(pid) : QString()));
}

// Adds one connection parameter as tag, one length byte and the bytes: "UTF8" becomes the tag, 4
// and four bytes. A value over 255 bytes is cut, as the length byte holds no more.
void appendDpb(QByteArray& dpb, char tag, const QByteArray& value)
{
    dpb.append(tag);
    dpb.append(char(qMin<qsizetype>(value.size(), 255)));
    dpb.append(value.left(255));
}

// Runs the statements on the connection, each in a transaction of its own, then detaches; the first failure
// detaches as well and throws FileDatabaseError.
void executeEachAndDetach(isc_db_handle& db, const QList<QByteArray>& statements)
{
    ISC_STATUS_ARRAY status{};
    // Each statement is committed before the next, so an index can build on the table created just
    // before it. The handle is detached on both ways out and must not be used by the caller
    // afterwards.
    for (const QByteArray& sql : statements) {
        isc_tr_handle tr = 0;
        if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr)
            || isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), SQL_DIALECT_V6, nullptr)
            || isc_commit_transaction(status, &tr)) {
            // The text is taken first, and the clean-up writes to a vector of its own. Statements
            // committed earlier stay in force.
            const QString message = statusText(status);
            ISC_STATUS_ARRAY ignored{};
            if (tr)
                isc_rollback_transaction(ignored, &tr);
            isc_detach_database(ignored, &db);
            throw FileDatabaseError(message);
        }
    }
    isc_detach_database(status, &db);
}

// An XSQLDA of n variables.
struct Sqlda {
    // XSQLDA ends in an array declared with one element, so XSQLDA_LENGTH(n) sizes raw memory for
    // n of them. sqln is the room there is; callers set sqld to the number in use.
    explicit Sqlda(int n) : bytes(XSQLDA_LENGTH(n), '\0')
    {
        da()->version = SQLDA_VERSION1;
        da()->sqln = short(n);
    }
    XSQLDA* da() { return reinterpret_cast<XSQLDA*>(bytes.data()); }
    std::vector<char> bytes;
};

// One value of a statement: an integer or a blob id, with its null flag.
struct Value {
    // The engine reads and writes these fields through pointers set by bindInteger() and
    // bindBlob(), so a Value must stay at its address until the execute or fetch is over.
    ISC_INT64 integer = 0;
    ISC_QUAD quad{};
    short null = 0;
};

void bindInteger(XSQLVAR& v, Value& value)
{
    // The added 1 marks the variable as nullable, which makes the engine use sqlind. Key columns
    // are INTEGER; the engine converts them to and from this 64-bit form.
    v.sqltype = SQL_INT64 + 1;
    v.sqlscale = 0;
    v.sqllen = sizeof(ISC_INT64);
    v.sqldata = reinterpret_cast<char*>(&value.integer);
    v.sqlind = &value.null;
}

void bindBlob(XSQLVAR& v, Value& value)
{
    v.sqltype = SQL_BLOB + 1;
    v.sqllen = sizeof(ISC_QUAD);
    v.sqldata = reinterpret_cast<char*>(&value.quad);
    v.sqlind = &value.null;
}

}  // namespace

struct FileDatabase::Handles {
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    QHash<QByteArray, isc_stmt_handle> statements;  // prepared once per connection

    // Answers the handle kept for the same SQL text, or prepares and keeps a new one. Values must
    // come as parameters, since each differing text adds an entry; the table name does differ and
    // gives one entry per table. Preparing needs an open transaction, so callers run
    // ensureTransaction() first. A statement that fails to prepare is freed and not kept.
    isc_stmt_handle prepare(FileDatabase& owner, const QByteArray& sql)
    {
        auto it = statements.constFind(sql);
        if (it != statements.constEnd())
            return it.value();
        ISC_STATUS_ARRAY status{};
        isc_stmt_handle stmt = 0;
        if (isc_dsql_allocate_statement(status, &db, &stmt))
            owner.fail(status);
        if (isc_dsql_prepare(status, &tr, &stmt, 0, sql.constData(), SQL_DIALECT_V6, nullptr)) {
            ISC_STATUS_ARRAY ignored{};
            isc_dsql_free_statement(ignored, &stmt, DSQL_drop);
            owner.fail(status);
        }
        statements.insert(sql, stmt);
        return stmt;
    }
};

FileDatabase::FileDatabase() = default;

FileDatabase::~FileDatabase()
{
    close();
}

// Server "srv" and path "/data/f.fdb" give "srv:/data/f.fdb"; without a server the bare path goes
// to the engine inside this process.
QString FileDatabase::databaseName(const QString& server, const QString& path)
{
    return server.isEmpty() ? path : server + QLatin1Char(':') + path;
}

QString FileDatabase::tableName(Table table)
{
    return table == Table::Doc ? QStringLiteral("FILES_DOC") : QStringLiteral("FILES_LTR");
}

void FileDatabase::open(const QString& server, const QString& path, const QString& user, const QString& password,
                        Rights rights)
{
    close();
    const Login login{server, path, user, password, rights};
    attach(login);
    // Set only once the connection stands: after a failed open() there is no login to reopen with,
    // and isOpen() answers false.
    login_ = login;
}

// Leaves login_ alone, so that startTransaction() can use it to reopen too. The lock folder must
// be set before the first engine call; the held lock matters only without a server, when the
// engine runs in this process.
void FileDatabase::attach(const Login& login)
{
    if (login.path.isEmpty())
        throw FileDatabaseError(QStringLiteral("Не указан путь к базе данных файлов"));
    const QString lockFolder = useOwnLockFolder();
    if (login.server.isEmpty())
        refuseHeldEngineLock(lockFolder);
    const QString name = databaseName(login.server, login.path);
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    appendDpb(dpb, isc_dpb_user_name, login.user.toUtf8());
    appendDpb(dpb, isc_dpb_password, login.password.toUtf8());
    // A role the user was not granted is ignored by the server.
    if (login.rights == Rights::Administer)
        appendDpb(dpb, isc_dpb_sql_role_name, QByteArrayLiteral("RDB$ADMIN"));
    // Only keys and bytes cross this connection; UTF8 is built into every server (WIN1251 needs its intl module).
    appendDpb(dpb, isc_dpb_lc_ctype, QByteArrayLiteral("UTF8"));
    const QByteArray file = QFile::encodeName(name);
    ISC_STATUS_ARRAY status{};
    // Moved into h_ only after success, so a failed attempt leaves the object without a
    // connection.
    auto handles = std::make_unique<Handles>();
    if (isc_attach_database(status, 0, file.constData(), &handles->db, short(dpb.size()), dpb.constData())) {
        for (const ISC_STATUS* s = status; s < status + ISC_STATUS_LENGTH - 2 && *s != isc_arg_end;
             s += *s == isc_arg_cstring ? 3 : 2)
            if (s[0] == isc_arg_gds && s[1] == isc_already_opened)
                throw FileDatabaseInUse(
                    QStringLiteral("База данных файлов %1 открыта другой программой. Без сервера Firebird файл базы "
                                   "открывается только одной программой: закройте другую программу и запустите эту "
                                   "снова. Чтобы с базой работали несколько программ (в офисе), подключайтесь к ней "
                                   "через сервер Firebird: укажите его адрес в окне подключения.")
                        .arg(name));
        throw FileDatabaseError(statusText(status));
    }
    h_ = std::move(handles);
    name_ = name;
    // The engine's library is loaded by now, with exit handlers of its own: the program's comes before them.
    static std::once_flag engineLoaded;
    std::call_once(engineLoaded, RegisterExitHandlerAgain);
}

void FileDatabase::close()
{
    detach();
    login_.reset();
    lost_ = false;
}

// Ends the connection but keeps login_ and lost_, which reopening needs; close() clears them as
// well. Uncommitted work is rolled back, and statements are freed before the attachment they
// belong to. Errors are ignored, as a broken connection may refuse these calls.
void FileDatabase::detach()
{
    if (!h_)
        return;
    ISC_STATUS_ARRAY status{};
    if (h_->tr)
        isc_rollback_transaction(status, &h_->tr);
    for (isc_stmt_handle stmt : std::as_const(h_->statements))
        isc_dsql_free_statement(status, &stmt, DSQL_drop);
    isc_detach_database(status, &h_->db);
    h_.reset();
}

bool FileDatabase::isOpen() const
{
    // A connection marked lost still counts as open while its login is kept, because the next
    // transaction start tries to attach again.
    return h_ != nullptr || (lost_ && login_);
}

// Throws in every case, so callers go no further. A loss is only marked here; h_ and its
// transaction stay until commit(), rollback() or close().
void FileDatabase::fail(const ISC_STATUS* status)
{
    if (connectionLost(status))
        lost_ = true;
    throw FileDatabaseError(statusText(status));
}

void FileDatabase::requireOpen()
{
    // Reopening now would silently drop what the transaction had done, so the caller has to end it
    // first. rollback() does that without an error on a lost connection, and the next start may
    // then attach again.
    if (h_ && h_->tr && lost_)
        throw FileDatabaseError(QStringLiteral("Соединение с базой данных файлов потеряно; несохранённое в нём отменено"));
    if (!h_ && !(lost_ && login_))
        throw FileDatabaseError(QStringLiteral("База данных файлов не подключена"));
}

// Goes on in an open transaction of either kind. After beginRead() that is the read-only one, so a
// caller must end it with commit() or rollback() before writing.
void FileDatabase::ensureTransaction()
{
    requireOpen();
    if (h_ && h_->tr)
        return;
    // Read committed: a workstation sees what the others committed; a locked row is waited for a while.
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write,        isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_wait,     isc_tpb_lock_timeout, 4, 30, 0, 0, 0};
    // The lock timeout stands in the block as its length and a little-endian value: 4, then 30 0 0
    // 0, which is 30 seconds of waiting for a locked row.
    startTransaction(tpb, short(sizeof tpb));
}

void FileDatabase::beginRead()
{
    requireOpen();
    if (h_ && h_->tr)
        return;
    // Read only and read committed: it sees what others commit meanwhile and costs the server no commit work.
    static const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_nowait};
    startTransaction(tpb, short(sizeof tpb));
}

void FileDatabase::startTransaction(const char* tpb, short length)
{
    // A connection known to be lost, or found so by this start, is opened again once.
    bool reopened = false;
    // The new attachment comes with an empty statement map, so statements are prepared again. Both
    // callers arrive here with no transaction open, hence no work is lost by the detach.
    const auto reopen = [&] {
        reopened = true;
        const Login login = *login_;
        detach();
        try {
            attach(login);
        } catch (const FileDatabaseError& e) {
            throw FileDatabaseError(
                QStringLiteral("Соединение с базой данных файлов потеряно и не открылось снова: ") + e.message());
        }
        lost_ = false;
    };
    if (lost_ && login_)
        reopen();
    ISC_STATUS_ARRAY status{};
    if (isc_start_transaction(status, &h_->tr, 1, &h_->db, length, tpb)) {
        h_->tr = 0;
        // A loss met right after reopening is reported and not tried again, so an unreachable
        // server cannot keep this going.
        if (reopened || !login_ || !connectionLost(status))
            fail(status);
        reopen();
        if (isc_start_transaction(status, &h_->tr, 1, &h_->db, length, tpb)) {
            h_->tr = 0;
            fail(status);
        }
    }
}

// Having no transaction is no error while connected, or while a lost connection can still be
// reopened; otherwise it throws.
void FileDatabase::commit()
{
    if (!h_ || !h_->tr) {
        if (!h_ && !(lost_ && login_))
            requireOpen();
        return;
    }
    ISC_STATUS_ARRAY status{};
    // On a connection known to be lost the commit is not even tried. A failed commit also ends the
    // transaction and clears tr, so a new one can start, but the caller must repeat its changes.
    if (lost_ || isc_commit_transaction(status, &h_->tr)) {
        const bool wasLost = lost_;
        ISC_STATUS_ARRAY ignored{};
        isc_rollback_transaction(ignored, &h_->tr);
        h_->tr = 0;
        if (wasLost)
            throw FileDatabaseError(QStringLiteral("Соединение с базой данных файлов потеряно; изменения не сохранены"));
        fail(status);
    }
}

void FileDatabase::rollback()
{
    if (!h_ || !h_->tr)
        return;
    ISC_STATUS_ARRAY status{};
    if (isc_rollback_transaction(status, &h_->tr)) {
        h_->tr = 0;
        // On a lost connection there is nothing left to undo.
        if (lost_ || connectionLost(status)) {
            lost_ = true;
            return;
        }
        fail(status);
    }
}

// Commits the caller's pending changes before it counts, so it must not be called halfway through
// work that may be rolled back. The count leaves out this connection and the engine's system
// attachments.
int FileDatabase::otherAttachments()
{
    // The monitoring tables are a snapshot of the transaction's start: read them in a fresh one.
    commit();
    ensureTransaction();
    isc_stmt_handle stmt = h_->prepare(*this, QByteArrayLiteral(
        "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
    Sqlda out(1);
    out.da()->sqld = 1;
    Value count;
    bindInteger(out.da()->sqlvar[0], count);
    ISC_STATUS_ARRAY status{};
    if (isc_dsql_execute(status, &h_->tr, &stmt, SQL_DIALECT_V6, nullptr))
        fail(status);
    // COUNT(*) gives exactly one row, so even the end-of-rows code 100 is a failure here, unlike
    // in findRow().
    const ISC_STATUS fetched = isc_dsql_fetch(status, &stmt, SQL_DIALECT_V6, out.da());
    const QString fetchError = fetched != 0 ? statusText(status) : QString();
    ISC_STATUS_ARRAY closing{};
    isc_dsql_free_statement(closing, &stmt, DSQL_close);
    if (!fetchError.isEmpty())
        fail(status);
    commit();
    return int(count.integer);
}

// The caller's pending work is committed first, so the statement stands alone in its transaction
// and its failure undoes nothing else.
void FileDatabase::executeAndCommit(const char* sql)
{
    commit();
    ensureTransaction();
    ISC_STATUS_ARRAY status{};
    if (isc_dsql_execute_immediate(status, &h_->db, &h_->tr, 0, sql, SQL_DIALECT_V6, nullptr)) {
        rollback();
        fail(status);
    }
    commit();
}

// In this state Firebird leaves the main file unchanged and collects new pages in a delta file, so
// the main file can be copied. The state outlasts the connection; endBackup() merges the delta and
// must follow.
void FileDatabase::beginBackup()
{
    executeAndCommit("ALTER DATABASE BEGIN BACKUP");
}

void FileDatabase::endBackup()
{
    executeAndCommit("ALTER DATABASE END BACKUP");
}

// Copies the source from its current position to its end into a new blob, segment by segment. The
// returned id belongs to no row yet: assignBlob() must use it in the same transaction, or the blob
// vanishes when that ends. A read error, an engine error or a false from progress cancels the blob
// and throws; the transaction stays open for the caller to end.
FileDatabase::Blob FileDatabase::writeBlob(QIODevice& source, const Progress& progress)
{
    ensureTransaction();
    ISC_STATUS_ARRAY status{};
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
    if (isc_create_blob2(status, &h_->db, &h_->tr, &blob, &id, 0, nullptr))
        fail(status);
    auto cancelBlob = [&] {
        ISC_STATUS_ARRAY ignored{};
        isc_cancel_blob(ignored, &blob);
    };
    std::vector<char> buffer(kSegmentSize);
    qint64 done = 0;
    // Bytes before the current position are not counted: size 1000 at position 200 gives 800. A
    // sequential source cannot tell its size, so progress gets -1.
    const qint64 total = source.isSequential() ? -1 : source.size() - source.pos();
    for (;;) {
        const qint64 n = source.read(buffer.data(), kSegmentSize);
        if (n < 0) {
            cancelBlob();
            throw FileDatabaseError(QStringLiteral("Ошибка чтения файла: ") + source.errorString());
        }
        if (n == 0)
            break;
        // The length parameter is an unsigned short, so kSegmentSize must not exceed 65535.
        if (isc_put_segment(status, &blob, static_cast<unsigned short>(n), buffer.data())) {
            cancelBlob();
            fail(status);
        }
        done += n;
        if (progress && !progress(done, total)) {
            cancelBlob();
            throw FileDatabaseCancelled(QStringLiteral("Отменено"));
        }
    }
    if (isc_close_blob(status, &blob)) {
        cancelBlob();
        fail(status);
    }
    return Blob{quint32(id.gds_quad_high), quint32(id.gds_quad_low), done};
}

// Binds the blob at blobPosition and the integers, in their order, to the remaining places. The
// update in assignBlob() passes three integers and position 2: places 0 and 1 take the first two,
// place 2 the blob and place 3 the last integer. Nothing is committed here.
void FileDatabase::execute(const QByteArray& sql, const QList<qint64>& integers, const Blob* blob, int blobPosition)
{
    ensureTransaction();
    isc_stmt_handle stmt = h_->prepare(*this, sql);
    const int n = int(integers.size()) + (blob ? 1 : 0);
    Sqlda in(n);
    in.da()->sqld = short(n);
    // Sized once and not grown afterwards, because the variables point into its elements.
    std::vector<Value> values(n);
    int next = 0;
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = in.da()->sqlvar[i];
        if (blob && i == blobPosition) {
            values[i].quad.gds_quad_high = ISC_LONG(blob->high);
            values[i].quad.gds_quad_low = ISC_ULONG(blob->low);
            bindBlob(v, values[i]);
        } else {
            values[i].integer = integers.at(next++);
            bindInteger(v, values[i]);
        }
    }
    ISC_STATUS_ARRAY status{};
    if (isc_dsql_execute(status, &h_->tr, &stmt, SQL_DIALECT_V6, in.da()))
        fail(status);
}

// Inserts or replaces the row's bytes. Rows written here hold the same number in ID and FILE_ID,
// which lets the look-up by FILE_ID and the update by ID meet the same row. The change lasts only
// after commit().
void FileDatabase::assignBlob(Table table, qint64 id, const Blob& blob)
{
    // The byte row's statements: a select by FILE_ID, an insert of (FILE_ID, FILEDATA, ID), an update of the
    // three columns by the old ID, a delete by the old ID.
    const QString t = tableName(table);
    if (hasFile(table, id))
        execute(QStringLiteral("UPDATE %1 SET ID = ?, FILE_ID = ?, FILEDATA = ? WHERE ID = ?").arg(t).toLatin1(),
                {id, id, id}, &blob, 2);
    else
        execute(QStringLiteral("INSERT INTO %1 (FILE_ID, FILEDATA, ID) VALUES (?, ?, ?)").arg(t).toLatin1(), {id, id},
                &blob, 1);
}

bool FileDatabase::deleteFile(Table table, qint64 id)
{
    const bool had = hasFile(table, id);
    if (had)
        execute(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(tableName(table)).toLatin1(), {id}, nullptr, -1);
    return had;
}

// Fetches the first row with this FILE_ID and answers whether there is one; with a null blob
// pointer it serves as a mere test. Fetch code 100 means no more rows and is no error. The blob id
// filled in is for use in the current transaction.
bool FileDatabase::findRow(Table table, qint64 fileId, Blob* blob)
{
    ensureTransaction();
    isc_stmt_handle stmt = h_->prepare(*this, 
        QStringLiteral("SELECT ID, FILE_ID, FILEDATA FROM %1 WHERE FILE_ID = ?").arg(tableName(table)).toLatin1());
    Sqlda in(1);
    in.da()->sqld = 1;
    Value key;
    key.integer = fileId;
    bindInteger(in.da()->sqlvar[0], key);
    Sqlda out(3);
    out.da()->sqld = 3;
    Value cols[3];
    bindInteger(out.da()->sqlvar[0], cols[0]);
    bindInteger(out.da()->sqlvar[1], cols[1]);
    bindBlob(out.da()->sqlvar[2], cols[2]);
    ISC_STATUS_ARRAY status{};
    if (isc_dsql_execute(status, &h_->tr, &stmt, SQL_DIALECT_V6, in.da()))
        fail(status);
    const ISC_STATUS fetched = isc_dsql_fetch(status, &stmt, SQL_DIALECT_V6, out.da());
    const QString fetchError = fetched != 0 && fetched != 100 ? statusText(status) : QString();
    ISC_STATUS_ARRAY closing{};
    // DSQL_close ends the cursor but keeps the prepared statement, which could not be executed
    // again with its cursor open. The separate vector leaves status intact for fail().
    isc_dsql_free_statement(closing, &stmt, DSQL_close);
    if (!fetchError.isEmpty())
        fail(status);
    if (fetched == 100)
        return false;
    if (blob) {
        blob->high = quint32(cols[2].quad.gds_quad_high);
        blob->low = quint32(cols[2].quad.gds_quad_low);
        // A marker and not a length: 0 only says that there is a blob to open.
        blob->size = cols[2].null ? -1 : 0;  // -1: the row holds no blob at all
    }
    return true;
}

bool FileDatabase::hasFile(Table table, qint64 fileId)
{
    return findRow(table, fileId, nullptr);
}

// False means there is no row; a row whose blob is null answers true with nothing written. When it
// throws midway, by an error or a cancel, the target keeps the bytes written so far.
bool FileDatabase::readFile(Table table, qint64 fileId, QIODevice& target, const Progress& progress)
{
    Blob found;
    if (!findRow(table, fileId, &found))
        return false;
    if (found.size < 0)
        return true;
    ISC_QUAD id{};
    id.gds_quad_high = ISC_LONG(found.high);
    id.gds_quad_low = ISC_ULONG(found.low);
    ISC_STATUS_ARRAY status{};
    isc_blob_handle blob = 0;
    if (isc_open_blob2(status, &h_->db, &h_->tr, &blob, &id, 0, nullptr))
        fail(status);
    // Closes the blob on every way out, exceptions included, with a vector of its own so that
    // status is not overwritten.
    struct Closer {
        isc_blob_handle* blob;
        ~Closer()
        {
            ISC_STATUS_ARRAY ignored{};
            isc_close_blob(ignored, blob);
        }
    } closer{&blob};
    qint64 total = -1;
    if (progress) {
        const char items[] = {isc_info_blob_total_length};
        char answer[32] = {};
        if (!isc_blob_info(status, &blob, sizeof items, items, sizeof answer, answer)
            && answer[0] == isc_info_blob_total_length) {
            // The answer holds the item code, a two-byte length and the number, both
            // little-endian. For 300 bytes the code may be followed by 4 0 and 44 1 0 0: length 4,
            // then 44 + 256 = 300.
            const short length = short(isc_vax_integer(answer + 1, 2));
            total = isc_vax_integer(answer + 3, length);
        }
    }
    std::vector<char> buffer(kSegmentSize);
    qint64 done = 0;
    for (;;) {
        unsigned short length = 0;
        const ISC_STATUS rc = isc_get_segment(status, &blob, &length, kSegmentSize, buffer.data());
        // isc_segment is no error: the buffer is full and the rest of the stored segment comes
        // with the next call. Only isc_segstr_eof ends the loop normally.
        if (rc != 0 && rc != isc_segment) {
            if (rc == isc_segstr_eof)
                break;
            fail(status);
        }
        if (length > 0 && target.write(buffer.data(), length) != length)
            throw FileError(QStringLiteral("Ошибка записи файла: ") + target.errorString());
        done += length;
        if (progress && !progress(done, total))
            throw FileDatabaseCancelled(QStringLiteral("Отменено"));
    }
    return true;
}

// Tells a missing row (nullopt) from a row with a null or empty blob (an empty array), holding the
// whole file in memory.
std::optional<QByteArray> FileDatabase::readFile(Table table, qint64 fileId)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!readFile(table, fileId, buffer))
        return std::nullopt;
    return bytes;
}

// Does not connect this object: the new database is filled over a local handle and detached, so
// open() has to follow. CREATE DATABASE starts without an attachment and leaves one in db for the
// table statements.
void FileDatabase::create(const QString& server, const QString& path, const QString& user, const QString& password)
{
    const QString lockFolder = useOwnLockFolder();
    if (server.isEmpty())
        refuseHeldEngineLock(lockFolder);
    const QString name = databaseName(server, path);
    const QString createSql = QStringLiteral("CREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE 16384 "
                                             "DEFAULT CHARACTER SET WIN1251")
                                  .arg(quoted(name), quoted(user), quoted(password));
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    QByteArray sql = createSql.toLocal8Bit();
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), SQL_DIALECT_V6, nullptr))
        throw FileDatabaseError(statusText(status));
    // The primary key covers only ID, while findRow() searches by FILE_ID, hence the second index
    // on each table.
    executeEachAndDetach(db, {
        "CREATE TABLE FILES_DOC (ID INTEGER NOT NULL, FILE_ID INTEGER NOT NULL, FILEDATA BLOB SUB_TYPE 0, "
        "CONSTRAINT PK_FILES_DOC PRIMARY KEY (ID))",
        "CREATE INDEX IX_FILES_DOC_FILE_ID ON FILES_DOC (FILE_ID)",
        "CREATE TABLE FILES_LTR (ID INTEGER NOT NULL, FILE_ID INTEGER NOT NULL, FILEDATA BLOB SUB_TYPE 0, "
        "CONSTRAINT PK_FILES_LTR PRIMARY KEY (ID))",
        "CREATE INDEX IX_FILES_LTR_FILE_ID ON FILES_LTR (FILE_ID)",
    });
    // The workstations reach the file through their group; others not at all.
    if (server.isEmpty())
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                        | QFileDevice::WriteGroup);
}

namespace {

// Runs the statements, each in a transaction of its own, on a connection of the server's administrator to the
// database. Throws FileDatabaseError with the first failure.
void runAsAdministrator(const QString& server, const QString& path, const QString& adminUser,
                        const QString& adminPassword, const QList<QByteArray>& statements)
{
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    appendDpb(dpb, isc_dpb_user_name, adminUser.toUtf8());
    appendDpb(dpb, isc_dpb_password, adminPassword.toUtf8());
    appendDpb(dpb, isc_dpb_lc_ctype, QByteArrayLiteral("UTF8"));
    const QByteArray name = QFile::encodeName(FileDatabase::databaseName(server, path));
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    if (isc_attach_database(status, 0, name.constData(), &db, short(dpb.size()), dpb.constData()))
        throw FileDatabaseError(statusText(status));
    executeEachAndDetach(db, statements);
}

bool plainUserName(const QString& user)
{
    // User names go into statements unquoted, so they must be plain identifiers: a Latin letter,
    // then up to 30 letters, digits or underscores. "work_1" fits; "1work" and "work-1" do not.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,30}$"));
    return plain.match(user).hasMatch();
}

}  // namespace

// Makes a server login with rights to the two tables and the RDB$ADMIN role. The role takes effect
// only when a connection names it, which attach() does for Rights::Administer.
void FileDatabase::createWorkUser(const QString& server, const QString& path, const QString& adminUser,
                                  const QString& adminPassword, const QString& user, const QString& userPassword)
{
    if (server.isEmpty())
        throw FileDatabaseError(QStringLiteral("Пользователь базы данных файлов создаётся только на сервере"));
    if (!plainUserName(user))
        throw FileDatabaseError(QStringLiteral("Недопустимое имя пользователя сервера Firebird: ") + user);
    const QByteArray name = user.toUpper().toLatin1();
    QList<QByteArray> statements;
    statements << "CREATE USER " + name + " PASSWORD " + quoted(userPassword).toUtf8() + " USING PLUGIN Srp";
    for (Table table : {Table::Doc, Table::Ltr})
        statements << "GRANT SELECT, INSERT, UPDATE, DELETE ON " + tableName(table).toLatin1() + " TO USER " + name;
    // The backup lock (ALTER DATABASE BEGIN BACKUP) and the view of the other attachments of this database.
    statements << "GRANT RDB$ADMIN TO USER " + name;
    // The creation runs apart from the grants. If it fails, perhaps because the name is taken,
    // nothing is dropped; only a user that this call has created is removed after a failed grant.
    try {
        runAsAdministrator(server, path, adminUser, adminPassword, statements.mid(0, 1));
    } catch (const FileDatabaseError& e) {
        throw FileDatabaseError(QStringLiteral("Не удалось создать пользователя %1 на сервере Firebird: %2")
                                    .arg(QString::fromLatin1(name), e.message()));
    }
    try {
        runAsAdministrator(server, path, adminUser, adminPassword, statements.mid(1));
    } catch (const FileDatabaseError& e) {
        try {
            runAsAdministrator(server, path, adminUser, adminPassword, {"DROP USER " + name + " USING PLUGIN Srp"});
        } catch (const FileDatabaseError& dropped) {
            logCaught("Removing the file database's user after a failed grant", dropped);
        }
        throw FileDatabaseError(QStringLiteral("Не удалось дать пользователю %1 права на базу данных файлов: %2")
                                    .arg(QString::fromLatin1(name), e.message()));
    }
}

// The user goes first, because DROP USER runs over a connection to this very database. Its failure
// is logged and the database is dropped all the same; a failed attach or drop of the database is
// not reported to the caller.
void FileDatabase::dropDatabase(const QString& server, const QString& path, const QString& adminUser,
                                const QString& adminPassword, const QString& user)
{
    // The server's administrator is never removed.
    if (!user.isEmpty() && plainUserName(user) && user.compare(adminUser, Qt::CaseInsensitive) != 0
        && user.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) != 0) {
        try {
            runAsAdministrator(server, path, adminUser, adminPassword,
                               {"DROP USER " + user.toUpper().toLatin1() + " USING PLUGIN Srp"});
        } catch (const FileDatabaseError& e) {
            logCaught("Removing the file database's user", e);
        }
    }
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    appendDpb(dpb, isc_dpb_user_name, adminUser.toUtf8());
    appendDpb(dpb, isc_dpb_password, adminPassword.toUtf8());
    const QByteArray name = QFile::encodeName(databaseName(server, path));
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    // A successful drop also ends the attachment; only after a failed one is it still there to be
    // detached.
    if (isc_attach_database(status, 0, name.constData(), &db, short(dpb.size()), dpb.constData()) == 0
        && isc_drop_database(status, &db) != 0) {
        ISC_STATUS_ARRAY ignored{};
        isc_detach_database(ignored, &db);
    }
}

void FileDatabase::shutdownEngine(int timeoutMs)
{
    // A negative timeout becomes 0 before the cast, as -1 would turn into 4294967295 ms.
    fb_shutdown(static_cast<unsigned int>(qMax(0, timeoutMs)), fb_shutrsn_exit_called);
}
