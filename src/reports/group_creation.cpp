/*
 * Turns files picked on disk into register documents. A folder tree and a file list, each over its
 * own file system model, follow one current folder; its files are copied into rows_, which stays
 * sorted by folder because the folder count and the grouping at creation compare neighbouring
 * rows. Creation then takes a number, inserts a document row and attaches the files, group by
 * group. It runs inside a slot and lets events through between steps, so running_ bars a second
 * start and stop_ carries a request to close from closeEvent to the loop.
 */
#include "reports/group_creation.h"

#include "cards/attach_routines.h"
#include "cards/numbering.h"
#include "core/entry_points.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "platform/errors.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/document_types.h"
#include "refbooks/reference_books.h"
#include "registers/create_documents.h"
#include "registers/document_store.h"
#include "registers/folder_lists.h"
#include "registers/folder_tree.h"
#include "registers/register_lists.h"
#include "registers/register_sql.h"
#include "reports/group_creation_store.h"
#include "platform_ui/standard_icons.h"

#include <QAbstractListModel>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The files of the folder the file model is rooted at, as rows of their own: a list view shown over the file model
// itself would have them below the model's root, where the accessibility interface does not look.
class FolderFilesList : public QAbstractListModel {
public:
    explicit FolderFilesList(QFileSystemModel* files, QObject* parent) : QAbstractListModel(parent), files_(files)
    {
        // The file model reads folders in the background, so rows may arrive after the folder is
        // chosen; these signals bring them in. Changes under other folders are ignored.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(files_, signal, this, [this](const QModelIndex& changedParent) {
                if (changedParent == root())
                    refresh();
            });
        connect(files_, &QAbstractItemModel::modelReset, this, &FolderFilesList::refresh);
        connect(files_, &QAbstractItemModel::layoutChanged, this, &FolderFilesList::refresh);
        connect(files_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
            if (from.parent() == root())
                emit dataChanged(index(from.row()), index(to.row()));
        });
    }
    // No rows are kept here, so an empty reset is enough: the view drops what it had and reads
    // count and data again through root().
    void refresh()
    {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : files_->rowCount(root());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return index.isValid() ? files_->index(index.row(), 0, root()).data(role) : QVariant();
    }

private:
    // Looked up anew on each call, so no index is held that a change in the file model could
    // invalidate. An empty root path gives the invalid index, the model's top level.
    QModelIndex root() const { return files_->rootPath().isEmpty() ? QModelIndex() : files_->index(files_->rootPath()); }
    QFileSystemModel* files_;
};

// A file that can be attached: a regular file (not a folder, device, FIFO or socket) that opens for reading.
bool readableFile(const QString& path)
{
    const QFileInfo info(path);
    // The kind is tested before the open: opening a FIFO for reading can wait until something
    // writes to it. A link is followed, so its target counts.
    if (!info.exists() || !info.isFile())
        return false;
    QFile f(path);
    return f.open(QIODevice::ReadOnly);
}

}  // namespace

GroupCreationWindow::GroupCreationWindow(Program& program, RegisterLists& lists, QWidget* parent)
    : QDialog(parent), program_(program), lists_(lists)
{
    setObjectName(QStringLiteral("TFormAddGroupDoc"));
    setWindowTitle(QStringLiteral("Добавить группу документов"));
    resize(1000, 640);
    auto* layout = new QVBoxLayout(this);

    auto* browse = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* folderLabel = new QLabel(QStringLiteral("Папка:"), this);
    folderModel_ = new QFileSystemModel(this);
    folderModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    folders = new QTreeView(this);
    folders->setObjectName(QStringLiteral("folders"));
    folders->setModel(folderModel_);
    for (int c = 1; c < folderModel_->columnCount(); ++c)
        folders->hideColumn(c);
    folders->header()->hide();
    folderLabel->setBuddy(folders);
    btnUp = new QPushButton(QStringLiteral("< Назад / Вверх"), this);
    btnUp->setObjectName(QStringLiteral("btnUp"));
    left->addWidget(folderLabel);
    left->addWidget(folders, 1);
    left->addWidget(btnUp);
    browse->addLayout(left, 1);

    auto* middle = new QVBoxLayout;
    auto* filesLabel = new QLabel(QStringLiteral("Файлы:"), this);
    fileModel_ = new QFileSystemModel(this);
    fileModel_->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    files = new QListView(this);
    files->setObjectName(QStringLiteral("files"));
    // setCurrentFolder casts this view's model to FolderFilesList without a check, so no other
    // kind of model may be set here.
    files->setModel(new FolderFilesList(fileModel_, this));
    filesLabel->setBuddy(files);
    BtnOpen = new QPushButton(QStringLiteral("Добавить текущие файлы"), this);
    BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
    middle->addWidget(filesLabel);
    middle->addWidget(files, 1);
    middle->addWidget(BtnOpen);
    browse->addLayout(middle, 1);

    auto* right = new QVBoxLayout;
    gridFiles = new Grid(this);
    gridFiles->setObjectName(QStringLiteral("gridFiles"));
    gridFiles->addColumn(QStringLiteral("colFile"), QStringLiteral("filename"), QStringLiteral("Файл"),
                         GridColumn::Kind::Text, 260);
    gridFiles->addColumn(QStringLiteral("colFolder"), QStringLiteral("dirname"), QStringLiteral("Папка"),
                         GridColumn::Kind::Text, 200);
    BtnDeleteRecord = new QPushButton(QStringLiteral("Удалить из списка"), this);
    BtnDeleteRecord->setObjectName(QStringLiteral("BtnDeleteRecord"));
    right->addWidget(gridFiles, 1);
    right->addWidget(BtnDeleteRecord);
    browse->addLayout(right, 2);
    layout->addLayout(browse, 1);

    auto* grouping = new QGroupBox(this);
    auto* g = new QVBoxLayout(grouping);
    rbFolders = new QRadioButton(QStringLiteral("Каждая папка это новый документ, т.е. создается документ и все файлы из "
                                                "папки добавляются к нему"),
                                 grouping);
    rbFolders->setObjectName(QStringLiteral("rbFolders"));
    rbFolders->setChecked(true);
    rbFiles = new QRadioButton(QStringLiteral("Каждый файл это новый документ, т.е. для каждого выбранного файла "
                                              "создается отдельный документ"),
                               grouping);
    rbFiles->setObjectName(QStringLiteral("rbFiles"));
    g->addWidget(rbFolders);
    g->addWidget(rbFiles);
    layout->addWidget(grouping);

    auto* typeRow = new QHBoxLayout;
    auto* typeLabel = new QLabel(QStringLiteral("Тип"), this);
    comboType = new QComboBox(this);
    comboType->setObjectName(QStringLiteral("comboType"));
    comboType->setEditable(true);
    typeLabel->setBuddy(comboType);
    btnType = new QToolButton(this);
    btnType->setObjectName(QStringLiteral("btnType"));
    btnType->setText(QStringLiteral("..."));
    btnType->setToolTip(QStringLiteral("Выбрать тип"));
    auto* help = new QToolButton(this);
    help->setObjectName(QStringLiteral("btnHelpGroup"));
    help->setIcon(StandardIcon(QStyle::SP_DialogHelpButton));
    help->setToolTip(QStringLiteral("DocAddGroup"));
    help->setProperty("helpKey", QStringLiteral("DocAddGroup"));
    lblCount = new QLabel(QStringLiteral("Будет создано документов: 0"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    BtnExport = new QPushButton(QStringLiteral("Создать документы"), this);
    BtnExport->setObjectName(QStringLiteral("BtnExport"));
    typeRow->addWidget(typeLabel);
    typeRow->addWidget(comboType, 1);
    typeRow->addWidget(btnType);
    typeRow->addWidget(lblCount, 1);
    typeRow->addWidget(BtnExport);
    typeRow->addWidget(help);
    layout->addLayout(typeRow);

    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setValue(0);
    layout->addWidget(progress);
    auto* foot = new QLabel(QStringLiteral("Программа позволяет автоматически загрузить документы на основании "
                                           "существующих папок и файлов на Вашем компьютере"),
                            this);
    foot->setWordWrap(true);
    layout->addWidget(foot);

    // Has to follow setModel, which gives the tree a new selection model; a connection to an
    // earlier one would be lost.
    connect(folders->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) { setCurrentFolder(folderModel_->filePath(index)); });
    connect(btnUp, &QPushButton::clicked, this, &GroupCreationWindow::UpClick);
    connect(BtnOpen, &QPushButton::clicked, this, &GroupCreationWindow::addFolderFiles);
    connect(BtnDeleteRecord, &QPushButton::clicked, this, &GroupCreationWindow::removeCurrentFile);
    connect(rbFolders, &QRadioButton::clicked, this, &GroupCreationWindow::UpdateGroupCount);
    connect(rbFiles, &QRadioButton::clicked, this, &GroupCreationWindow::UpdateGroupCount);
    connect(btnType, &QToolButton::clicked, this, &GroupCreationWindow::chooseType);
    connect(BtnExport, &QPushButton::clicked, this, &GroupCreationWindow::createDocuments);
    connect(help, &QToolButton::clicked, this, [this, help] { ShowHelpFor(program_, help); });
}

// Begins each opening with an empty list, but keeps the folder browsed last time. The typeKind_
// set here decides the register and the numbering when createDocuments runs.
void GroupCreationWindow::open(int typeKind)
{
    typeKind_ = typeKind;
    // The disk is read from the first opening on, not at start-up.
    if (folderModel_->rootPath().isEmpty() || folderModel_->rootPath() == QLatin1String(".")) {
        folderModel_->setRootPath(QDir::rootPath());
        setCurrentFolder(QDir::homePath());
    }
    rows_.clear();
    showRows();
    try {
        FillTypeComboSorted(program_, typeKind, comboType);
        comboType->setEditText(QString());
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
    program_.dialogs().execModal(*this);
    // The tree's counts show the new documents.
    lists_.RefreshFolderCounts(registerOfTypeKind(typeKind));
}

// The tree, the button and open() all change the folder through here. Setting the tree's index
// fires currentChanged, which calls this again with the same folder; by then the index is equal
// and the second call ends there.
void GroupCreationWindow::setCurrentFolder(const QString& path)
{
    if (path.isEmpty())
        return;
    fileModel_->setRootPath(path);
    // A folder the model has already loaded may bring no row signals, so the list is reset by
    // hand.
    static_cast<FolderFilesList*>(files->model())->refresh();
    const QModelIndex index = folderModel_->index(path);
    if (index.isValid() && folders->currentIndex() != index)
        folders->setCurrentIndex(index);
}

QString GroupCreationWindow::currentFolder() const
{
    return fileModel_->rootPath();
}

void GroupCreationWindow::UpClick()
{
    QDir dir(currentFolder());
    if (dir.cdUp())
        setCurrentFolder(dir.absolutePath());
}

// Rebuilds the whole grid from rows_; the field names must match those the columns were added
// with. Whatever changes rows_ calls this, so grid and label stay in step.
void GroupCreationWindow::showRows()
{
    QList<QVariantList> table;
    table.reserve(int(rows_.size()));
    for (const Row& r : rows_)
        table.append({r.filename, r.dirname});
    gridFiles->setRows({QStringLiteral("filename"), QStringLiteral("dirname")}, table);
    UpdateGroupCount();
}

int GroupCreationWindow::UpdateGroupCount()
{
    int count = 0;
    if (rbFolders->isChecked()) {
        // A group starts where the folder differs from the row above: folders A, A, B give 2. Were
        // the rows not sorted, A, B, A would give 3.
        for (size_t i = 0; i < rows_.size(); ++i)
            if (i == 0 || rows_[i].dirname != rows_[i - 1].dirname)
                ++count;
    } else {
        count = int(rows_.size());
    }
    lblCount->setText(QStringLiteral("Будет создано документов: ") + QString::number(count));
    return count;
}

void GroupCreationWindow::addFolderFiles()
{
    // Read from disk directly, so the result does not depend on how much the file model has
    // loaded. isFile() follows links, hence the separate test that leaves links out.
    const QString folder = currentFolder();
    if (folder.isEmpty())
        return;
    // Regular files only, in name order; the list stays sorted by folder.
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (info.isFile() && !info.isSymLink())
            rows_.push_back({QDir::cleanPath(folder), info.absoluteFilePath()});
    // Stable, so the files of a folder keep their name order while the folders are sorted.
    std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.dirname < b.dirname; });
    showRows();
}

void GroupCreationWindow::removeCurrentFile()
{
    const int row = gridFiles->currentRow();
    if (row < 0 || row >= int(rows_.size()))
        return;
    // The grid shows the rows in list order unless sorted by the user: find the row by its texts.
    const QString file = gridFiles->value(row, QStringLiteral("filename")).toString();
    const QString dir = gridFiles->value(row, QStringLiteral("dirname")).toString();
    const auto it = std::find_if(rows_.begin(), rows_.end(),
                                 [&](const Row& r) { return r.filename == file && r.dirname == dir; });
    // Only the first match goes, and erasing keeps the others in order, so the list stays sorted
    // by folder.
    if (it != rows_.end())
        rows_.erase(it);
    showRows();
}

void GroupCreationWindow::chooseType()
{
    // The window is looked up, not made; without it the button does nothing. The chosen name is
    // put in as text, because createDocuments reads the type from the text, typed or picked.
    ReferenceBooksWindow* books = program_.windows().find<ReferenceBooksWindow>();
    if (!books)
        return;
    books->prepareTypes();
    program_.dialogs().execModal(*books);
    if (!books->PickedTypeName.isEmpty())
        comboType->setEditText(books->PickedTypeName);
}

// Checks the rights and the folder, fixes the choices in locals before events are let through,
// then makes a document per group. A document gets all its readable files before a stop is
// honoured; an error ends the run.
void GroupCreationWindow::createDocuments()
{
    if (running_)
        return;
    const Register reg = registerOfTypeKind(typeKind_);
    if (!MayAddDocuments(program_, reg)) {
        program_.dialogs().message(this, QStringLiteral("У Вас нет прав на создание документов!"));
        return;
    }
    const FolderTreeModel::Folder* folder = lists_.folders(reg)->focused();
    const CurrentUserRecord& user = program_.CurrentUser;
    const RegisterInfo& info = RegisterInfo::of(reg);
    // A missing or unnamed folder gets the same message as a forbidden one. The null test must
    // come first, since the later ones read the folder.
    if (!folder || folder->name.isEmpty()
        || FolderRefuses(program_.mainDb(), info, folder->key, user.UserKey, user.isAdmin())) {
        program_.dialogs().message(this, QStringLiteral("У Вас нет прав доступа к данной папке!"));
        return;
    }
    // A copy, so it holds even if the tree is reloaded while events are processed.
    const QString folderName = folder->name;
    // The radio buttons stay enabled during the run; as the choice is read once here, a later
    // click changes the label only.
    const bool byFolder = rbFolders->isChecked();
    const QString typeText = comboType->currentText().trimmed();

    // The groups in list order: a new group where the key differs from the previous row's.
    std::vector<std::vector<QString>> groups;
    QString previous;
    // Rows A/1, A/2, B/3 give {1, 2} and {3} by folder, and three groups of one by file. The first
    // row is tested by position, as there is no previous key yet.
    for (size_t i = 0; i < rows_.size(); ++i) {
        const QString key = byFolder ? rows_[i].dirname : rows_[i].filename;
        if (i == 0 || key != previous)
            groups.emplace_back();
        groups.back().push_back(rows_[i].filename);
        previous = key;
    }

    running_ = true;
    stop_ = false;
    for (QWidget* w : std::initializer_list<QWidget*>{BtnOpen, BtnDeleteRecord, BtnExport, btnType, comboType})
        w->setEnabled(false);
    progress->setRange(0, int(rows_.size()));
    progress->setValue(0);
    QStringList skipped;
    int done = 0;
    // Called before the closing dialogs, after success and after an error alike, so the window can
    // be used and closed again: closeEvent refuses while running_ is set.
    const auto finish = [&] {
        running_ = false;
        for (QWidget* w : std::initializer_list<QWidget*>{BtnOpen, BtnDeleteRecord, BtnExport, btnType, comboType})
            w->setEnabled(true);
        progress->setValue(0);
    };
    try {
        for (const std::vector<QString>& group : groups) {
            // Lets a close request reach closeEvent, which sets stop_; the flag is looked at here,
            // between documents.
            QCoreApplication::processEvents();
            if (stop_)
                break;
            // The files are checked before the document is made.
            QStringList readable;
            for (const QString& path : group)
                (readableFile(path) ? readable : skipped) << path;
            // Such a group is passed over before a number is taken, so the counter is not raised
            // for it; its files still count as done.
            if (readable.isEmpty()) {
                done += int(group.size());
                progress->setValue(done);
                continue;
            }
            // Taken before the transaction below, as the counter is raised in its own; if the
            // insert then fails, the number stays used.
            const GroupDocumentNumber taken = TakeGroupDocumentNumber(program_.mainDb(), typeKind_, typeText);
            const QString& number = taken.number;
            const QString& typeName = taken.typeName;
            const qint64 typeKey = taken.typeKey;
            SqliteDb& db = program_.mainDb();
            QString key;
            {
                // The key is made and used under one transaction and one time stamp. The block
                // commits before the files are attached, so a file that fails leaves the document
                // in place.
                SqlTransaction tx(db);
                const QDateTime now = program_.now();
                key = NewDocumentKey(db, info.table, info.keyColumn, now,
                                     QString::number(QRandomGenerator::global()->bounded(10000)));
                InsertDocumentRow(program_, db, typeKind_, key, number, typeName, typeKey, folderName, now);
                tx.commit();
            }
            CardAttachments attach(program_);
            for (const QString& path : readable) {
                // Each register has its own attach routine. A refused file joins the unreadable
                // ones in skipped and the work goes on.
                if (!(reg == Register::Internal ? attach.AttachFileToDoc(key, path)
                                                : attach.AttachFileToLtr(key, path)))
                    skipped << path;
                progress->setValue(++done);
                QCoreApplication::processEvents();
            }
            // The unreadable files were not counted in the loop: of 5 files with 3 readable the
            // loop adds 3, this line the other 2.
            done += int(group.size() - readable.size());
        }
    } catch (const std::exception& e) {
        finish();
        program_.dialogs().showError(this, e);  // the documents made before it stay
        return;
    }
    finish();
    // After a stop neither message is shown, the list of skipped files included.
    if (stop_)
        return;
    program_.dialogs().message(this, QStringLiteral("Документы добавлены!"));
    if (!skipped.isEmpty())
        program_.dialogs().message(this, QStringLiteral("Не добавлены файлы, которые нельзя прочитать:\n")
                                             + skipped.join(QLatin1Char('\n')));
}

void GroupCreationWindow::closeEvent(QCloseEvent* event)
{
    // While documents are being made the window stays open and only the wish to stop is noted; it
    // has to be closed again once the loop has ended.
    if (running_) {
        stop_ = true;  // stops after the current document
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
