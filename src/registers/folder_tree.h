#pragma once
// The folder tree of a register: a model of the folder rows (key Код, parent DOP3) shown by a QTreeView, with
// the focused folder kept across reloads. Columns: "Папки" (PAPKA), a hidden ID, "Кол-во" (COUNTS).
// A folder whose parent is missing, is itself or lies in a loop of parents is shown at the top.

#include "registers/register_sql.h"

#include <QAbstractItemModel>
#include <QVariant>

#include <vector>

class QTreeView;
class SqliteDb;

class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    struct Folder {
        qint64 key = 0;
        QString name;
        QVariant parentKey;  // DOP3 as stored
        qint64 count = 0;
        QVariant id;
        int imageIndex = 0;
        int parent = -1;             // row of the parent folder in rows(), -1 at the top
        std::vector<int> children;  // rows, in table order
    };

    explicit FolderTreeModel(const RegisterInfo& reg, QObject* parent = nullptr);

    const RegisterInfo& info() const { return reg_; }
    // Reads every folder row ("select * from" the folder table), in table order.
    void load(SqliteDb& db);
    void clear();
    const std::vector<Folder>& rows() const { return rows_; }
    const Folder* folder(const QModelIndex& index) const;
    QModelIndex indexOfKey(qint64 key) const;
    QModelIndex indexOfName(const QString& name) const;  // the first folder of that name, exactly
    QModelIndex firstIndex() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QModelIndex indexOfRow(int row) const;

    RegisterInfo reg_;
    std::vector<Folder> rows_;
    std::vector<int> top_;
};

// A tree view over a FolderTreeModel: the focused folder, and changes of focus made by the user. Changes made by
// the program through its own calls are quiet (no signal).
class FolderTree : public QObject {
    Q_OBJECT
public:
    FolderTree(QTreeView* view, const RegisterInfo& reg, QObject* parent = nullptr);

    QTreeView* view() const { return view_; }
    FolderTreeModel* model() const { return model_; }
    // Reloads the folders and focuses the folder with that key (else the first folder).
    void reload(SqliteDb& db, const QVariant& focusKey = QVariant());
    const FolderTreeModel::Folder* focused() const;
    QVariant focusedKey() const;  // invalid when no folder is focused
    QString focusedName() const;
    bool focusKey(qint64 key);
    bool focusName(const QString& name);
    void focusFirst();

signals:
    void focusChanged();  // the user focused another folder

private:
    void setCurrentQuietly(const QModelIndex& index);
    void fitNames();

    QTreeView* view_;
    FolderTreeModel* model_;
    bool quiet_ = false;
};
