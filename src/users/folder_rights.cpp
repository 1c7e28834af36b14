#include "users/folder_rights.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform/sqlite_db.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/refbook_widgets.h"

#include <QFrame>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Per register (0 internal, 1 correspondence): the folder table, PAPK_USE.IS_DOC, the user's folder right.
const char* const kFolderTable[2] = {"PAPKIDOC", "PAPKI"};
const int kListKind[2] = {1, 2};
const char* const kFolderRight[2] = {"IS_FOLDER_DOC", "IS_FOLDER"};

}  // namespace

FolderRightsDialog::FolderRightsDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TFormPrava"));
    setWindowTitle(QStringLiteral("Права доступа к папке"));
    resize(360, 380);

    auto* layout = new QVBoxLayout(this);
    QFrame* bar = makeBar(this, QStringLiteral("RzToolbar1"));
    RzToolButton1 =
        toolBarButton(bar, QStringLiteral("RzToolButton1"), QStringLiteral("Добавить"), BarButtonLook::TextOnly);
    RzToolButton3 =
        toolBarButton(bar, QStringLiteral("RzToolButton3"), QStringLiteral("Добавить"), BarButtonLook::TextOnly);
    RzToolButton2 =
        toolBarButton(bar, QStringLiteral("RzToolButton2"), QStringLiteral("Удалить"), BarButtonLook::TextOnly);
    RzToolButton1->hide();
    RzToolButton3->hide();
    finishBar(bar);
    layout->addWidget(bar);

    cxGrid1DBTableView1 = new Grid(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setKeyField(QStringLiteral("KOD"));
    cxGrid1DBTableView1->addColumn(QStringLiteral("cxGrid1DBTableView1USER_NAME"), QStringLiteral("USER_NAME"),
                                   QStringLiteral("Имя пользователя"), GridColumn::Kind::Text, 300);
    layout->addWidget(cxGrid1DBTableView1, 1);

    connect(RzToolButton1, &QToolButton::clicked, this, &FolderRightsDialog::RzToolButton1Click);
    connect(RzToolButton3, &QToolButton::clicked, this, &FolderRightsDialog::RzToolButton3Click);
    connect(RzToolButton2, &QToolButton::clicked, this, &FolderRightsDialog::RzToolButton2Click);
}

void FolderRightsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void FolderRightsDialog::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void FolderRightsDialog::FormShow()
{
    // The register of the "Добавить" the opener showed, and the folder it selected, until the window closes.
    kind_ = RzToolButton3->isHidden() ? 0 : 1;
    folder_ = program_.SelectedFolderKey.toLongLong();
    load();
}

void FolderRightsDialog::FormClose()
{
    RzToolButton1->hide();
    RzToolButton3->hide();
}

void FolderRightsDialog::load()
{
    try {
        SqlQuery q = program_.mainDb().query(
            QStringLiteral("SELECT [KOD], [USER_NAME], [KOD_USER] FROM [PAPK_USE] WHERE [IS_DOC] = ? AND [ID_PAPKA] = ? "
                           "ORDER BY [KOD]"),
            {kListKind[kind_], folder_});
        cxGrid1DBTableView1->load(q);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

bool FolderRightsDialog::mayChange(int kind)
{
    const CurrentUserRecord& user = program_.CurrentUser;
    if (kind != kind_ || user.isOn(QString::fromLatin1(kFolderRight[kind])))
        return false;
    SqliteDb& db = program_.mainDb();
    const QVariant name = db.scalar(
        QStringLiteral("SELECT [PAPKA] FROM %1 WHERE [Код] = ?").arg(sqlName(QString::fromLatin1(kFolderTable[kind]))),
        {folder_});
    if (!name.isValid())
        return false;  // the folder is gone
    if (name.toString() == QStringLiteral("Все") || name.toString() == QStringLiteral("Удалённые")) {
        program_.dialogs().message(
            this, QStringLiteral("Данная папка является системной. Для системной папки нельзя задать права доступа!"));
        return false;
    }
    if (user.isAdmin())
        return true;
    const SqlRows rows = db.select(
        QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN [KOD_USER] = ? THEN 1 ELSE 0 END) FROM [PAPK_USE] "
                       "WHERE [ID_PAPKA] = ? AND [IS_DOC] = ?"),
        {user.UserKey.toLongLong(), folder_, kListKind[kind]});
    if (rows.value(0, 0).toLongLong() > 0 && rows.value(0, 1).toLongLong() == 0) {
        program_.dialogs().message(this, QStringLiteral("У Вас нет прав доступа к данной папке!"));
        return false;
    }
    return true;
}

void FolderRightsDialog::add(int kind)
{
    if (!program_.mainDbOpen() || !program_.provides<UserListPicker>())
        return;
    bool allowed = false;
    if (!WriteShown(program_, this, [&] { allowed = mayChange(kind); }) || !allowed)
        return;
    const ChosenRecord chosen = program_.use<UserListPicker>().PickFromUserList();
    if (chosen.key == 0)
        return;
    SqliteDb& db = program_.mainDb();
    bool written = false;
    WriteShown(program_, this, [&] {
        // The checks and the row in one transaction: a list changed meanwhile on another workstation counts.
        SqlTransaction tx(db);
        if (!mayChange(kind))
            return;
        const QString folderName =
            db.scalar(QStringLiteral("SELECT [PAPKA] FROM %1 WHERE [Код] = ?")
                          .arg(sqlName(QString::fromLatin1(kFolderTable[kind]))),
                      {folder_})
                .toString();
        db.exec(QStringLiteral("INSERT INTO [PAPK_USE] ([KOD_USER], [IS_DOC], [ID_PAPKA], [PAPKA], [USER_NAME]) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {chosen.key, kListKind[kind], folder_, folderName, chosen.name});
        tx.commit();
        written = true;
    });
    if (!written)
        return;
    const qint64 row = db.lastInsertId();
    load();
    cxGrid1DBTableView1->setCurrentKey(row);
}

void FolderRightsDialog::RzToolButton1Click()
{
    add(0);
}

void FolderRightsDialog::RzToolButton3Click()
{
    add(1);
}

void FolderRightsDialog::RzToolButton2Click()
{
    // The row focused now, if any.
    const int row = cxGrid1DBTableView1->currentRow();
    if (row < 0 || !program_.mainDbOpen())
        return;
    const QVariant key = cxGrid1DBTableView1->key(row);
    SqliteDb& db = program_.mainDb();
    bool written = false;
    WriteShown(program_, this, [&] {
        SqlTransaction tx(db);
        if (!mayChange(kind_))
            return;
        db.exec(QStringLiteral("DELETE FROM [PAPK_USE] WHERE [KOD] = ? AND [IS_DOC] = ? AND [ID_PAPKA] = ?"),
                {key.toLongLong(), kListKind[kind_], folder_});
        tx.commit();
        written = true;
    });
    if (written)
        load();
}
