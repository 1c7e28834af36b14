#pragma once
// OrganizationsImportWindow "Загрузка организации из файла": organizations from a text file of "INN;name;postal address"
// lines, previewed against ORGS and then written by INN in one transaction.
//
// The file is code page 1251; a UTF-8 file (a byte-order mark, or valid UTF-8 with non-ASCII bytes, which
// Cyrillic cp1251 text never is) is read as UTF-8, and a file with NUL bytes (UTF-16, binary) is refused.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Program;
class QAction;
class QLabel;
class QProgressBar;
class QTableView;
class QToolButton;
class SqliteDb;

struct OrgPreviewRow {
    int N = 0;  // line number, from 0
    QString ID;
    QString NAMEORG;
    QString ADRESS;
    bool EXIST = false;
    bool nameChanged = false;
    bool addressChanged = false;
    bool NOLOAD = false;
    bool DUB = false;
};

// The lines of an import file; error is set (and lines empty) when the file cannot be read or is no text.
struct OrgFileLines {
    QStringList lines;
    QString error;
};
OrgFileLines ReadOrgFile(const QString& path);
// The decoded text of an import file, and its lines as views into it (CR LF or LF). A file larger than
// OrgFileMaxBytes or with a line longer than OrgLineMaxChars is refused with error saying so.
constexpr qint64 OrgFileMaxBytes = 256LL << 20;
constexpr qsizetype OrgLineMaxChars = 65536;
struct OrgFileText {
    QString text;
    QString error;
};
OrgFileText ReadOrgText(const QString& path);
std::vector<QStringView> OrgTextLines(const QString& text);
// Decodes the bytes of an import file as above; false for NUL bytes.
bool DecodeOrgFile(const QByteArray& bytes, QString& text);

// What ORGS holds for each INN: the name and postal address of its first row (lowest Код). INNs are matched as
// the database matches them (letter case ignored).
struct KnownOrg {
    QString name;
    QString address;
};
QHash<QString, KnownOrg> ReadKnownOrgs(SqliteDb& db);
QString OrgInnKey(const QString& inn);

// The preview rows of the lines; changesOnly leaves out lines whose INN exists with an equal name and address.
// tick is called once per line.
std::vector<OrgPreviewRow> BuildOrgPreview(const std::vector<QStringView>& lines, const QHash<QString, KnownOrg>& known,
                                           bool changesOnly, const std::function<void(int)>& tick = {});
std::vector<OrgPreviewRow> BuildOrgPreview(const QStringList& lines, const QHash<QString, KnownOrg>& known,
                                           bool changesOnly, const std::function<void(int)>& tick = {});

// What the window's reader answers: the preview rows, or why there are none.
struct OrgPreview {
    std::vector<OrgPreviewRow> rows;
    QString error;
    bool cancelled = false;
};
// Shared with a reader on another thread: how far it is (0..1000) and whether to stop.
struct OrgReadProgress {
    std::atomic<int> permille{0};
    std::atomic<bool> cancel{false};
};
// The preview holds at most this many rows: a file that lists more is refused with a message saying so, so that
// memory follows the cap and never the number of lines.
constexpr qint64 OrgPreviewMaxRows = 1'000'000;
// Reads a file's preview rows as BuildOrgPreview makes them, with the caps above; runs on any thread (known is
// read beforehand) and stops, answering cancelled, when progress asks.
OrgPreview ReadOrgPreview(const QString& path, const QHash<QString, KnownOrg>& known, bool changesOnly,
                          OrgReadProgress* progress = nullptr, qint64 maxRows = OrgPreviewMaxRows);

// Writes the rows not excluded and with a code, in order (a later row of the same code wins), in one
// transaction. Database errors reach the caller, nothing written.
void LoadOrgPreview(SqliteDb& db, const std::vector<OrgPreviewRow>& rows);

// "<folder>/<name> загружен yyyy.MM.dd hh.mm.<ext>"
QString LoadedFileName(const QString& path, const QDateTime& when);

class OrgPreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColDub, ColId, ColName, ColAddress, ColExist, ColChangeName, ColChangeAddress, ColNoLoad, ColCount };
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setRows(std::vector<OrgPreviewRow> rows);
    const std::vector<OrgPreviewRow>& rows() const { return rows_; }
    // Row of the memory table shown at view row r.
    int rowAt(int r) const { return dubOnly_ ? shown_.at(r) : r; }
    void removeShownRow(int r);
    void setAllNoLoad(bool on);
    bool dubOnly() const { return dubOnly_; }
    void setDubOnly(bool on);

private:
    void refilter();
    std::vector<OrgPreviewRow> rows_;
    std::vector<int> shown_;
    bool dubOnly_ = false;
};

class OrganizationsImportWindow : public QDialog {
    Q_OBJECT
public:
    explicit OrganizationsImportWindow(Program& program, QWidget* parent = nullptr);

    static QString ruleText();

    QToolButton* btnOpen = nullptr;
    QAction* actOpenAll = nullptr;      // "Открыть файл (все данные)"
    QAction* actOpenChanged = nullptr;  // "Открыть файл (только данные с изменениями)"
    QToolButton* btnLoad = nullptr;
    QToolButton* btnDeleteRow = nullptr;
    QToolButton* btnSelectAll = nullptr;
    QToolButton* btnDuplicates = nullptr;
    QToolButton* btnClose = nullptr;
    QToolButton* btnCancel = nullptr;  // "Отмена": stops the reading of a file
    QProgressBar* progress = nullptr;
    QTableView* gridPreview = nullptr;
    QLabel* lblRule = nullptr;
    OrgPreviewModel* preview = nullptr;
    QString openedFile() const { return file_; }
    bool busy() const { return busy_; }

public slots:
    void OpenAllClick();
    void OpenChangedClick();
    void LoadClick();
    void DeleteRowClick();
    void SelectAllClick();
    void DuplicatesClick();
    void CancelClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void openFile(bool changesOnly);
    // Reads the file on another thread while the window shows its progress and stays usable; "Отмена" or the
    // close box stops it.
    OrgPreview readInBackground(const QString& path, QHash<QString, KnownOrg> known, bool changesOnly);
    // Each column as wide as its caption; the code, name and address as their longest value, up to a third of the
    // screen.
    void fitPreviewColumns();
    void setBusy(bool busy);
    void renameLoadedFile();

    Program& program_;
    QString file_;
    bool busy_ = false;
    std::shared_ptr<OrgReadProgress> reading_;
    bool closeAfterReading_ = false;
};
