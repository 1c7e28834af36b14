/*
 * Builds the document types page and moves one type between the list, the editors and the
 * database. A click on a row fills the editors, hands the row's key to the edit pattern and loads
 * the access list; replacing, deleting and adding access entries then act on that loaded key, not
 * on the list's current row. After a type is written, the list is read again, the form returns to
 * its viewing state and the type lists elsewhere are refreshed. Choosing works from the current
 * row instead: its name and key go into the form, which is then accepted.
 */
#include "refbooks/document_types_page.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/departments_window.h"
#include "refbooks/document_types.h"
#include "refbooks/edit_pattern.h"
#include "refbooks/name_book_page.h"
#include "refbooks/refbook_widgets.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

DocTypesPage::DocTypesPage(Program& program, ReferenceBooksWindow& form, QWidget* parent)
    : QWidget(parent), program_(program), form_(form)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    gridTypes = new Grid(this);
    gridTypes->setObjectName(QStringLiteral("gridTypes"));
    gridTypes->setKeyField(QStringLiteral("Код"));
    gridTypes->setFilterRowVisible(false);
    gridTypes->addColumn(QStringLiteral("colTypeName"), QStringLiteral("VID"), QStringLiteral("Тип"),
                         GridColumn::Kind::Text, 200);
    gridTypes->addColumn(QStringLiteral("colTypeAutoNum"), QStringLiteral("AUTONUM"), QStringLiteral("Автонумерация"),
                         GridColumn::Kind::Check, 100);
    // Shows the kind as text; loadRow() reads the numeric TYPEDOC, which the query returns as well
    // but no column displays.
    gridTypes->addColumn(QStringLiteral("colTypeKind"), QStringLiteral("VID_TEXT"), QStringLiteral("Вид"),
                         GridColumn::Kind::Text, 150);
    gridTypes->addColumn(QStringLiteral("colTypePrefDo"), QStringLiteral("prefDo"), QStringLiteral("Префикс до"),
                         GridColumn::Kind::Text, 90);
    gridTypes->addColumn(QStringLiteral("colTypeLastNumber"), QStringLiteral("lastNumber"),
                         QStringLiteral("Текущий номер"), GridColumn::Kind::Text, 100);
    gridTypes->addColumn(QStringLiteral("colTypePrefPo"), QStringLiteral("prefPo"), QStringLiteral("Префикс после"),
                         GridColumn::Kind::Text, 90);
    gridTypes->addColumn(QStringLiteral("colTypeFolder"), QStringLiteral("PAPKA"),
                         QStringLiteral("Папка по умолчанию"), GridColumn::Kind::Text, 160);
    layout->addWidget(gridTypes, 1);

    panelTypeEdit = new QWidget(this);
    panelTypeEdit->setObjectName(QStringLiteral("panelTypeEdit"));
    auto* panelLayout = new QVBoxLayout(panelTypeEdit);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    panelLayout->addLayout(row);

    // The editors.
    auto* fields = new QFormLayout;
    edtTypeName = new QLineEdit(panelTypeEdit);
    edtTypeName->setObjectName(QStringLiteral("edtTypeName"));
    DropApostrophe(edtTypeName);
    fields->addRow(new QLabel(QStringLiteral("Тип документа"), panelTypeEdit), edtTypeName);
    auto* kinds = new QWidget(panelTypeEdit);
    kinds->setObjectName(QStringLiteral("panelTypeKinds"));
    auto* kindsLayout = new QVBoxLayout(kinds);
    kindsLayout->setContentsMargins(0, 0, 0, 0);
    kindsLayout->setSpacing(0);
    // Qt makes radio buttons with the same parent exclusive, so the four must stay children of
    // kinds; checkedKind() relies on at most one being checked.
    auto radio = [&](const char* name, const QString& caption) {
        auto* b = new QRadioButton(caption, kinds);
        b->setObjectName(QString::fromLatin1(name));
        kindsLayout->addWidget(b);
        return b;
    };
    rbInternal = radio("rbTypeInternal", QStringLiteral("Внутренние документы"));
    rbIncoming = radio("rbTypeIncoming", QStringLiteral("Внешние (входящие)"));
    rbOutgoing = radio("rbTypeOutgoing", QStringLiteral("Внешние (исходящие)"));
    rbAll = radio("rbTypeAll", QStringLiteral("Все"));
    fields->addRow(kinds);
    edtPrefDo = new QLineEdit(panelTypeEdit);
    edtPrefDo->setObjectName(QStringLiteral("edtTypePrefDo"));
    edtPrefDo->setMaxLength(20);
    fields->addRow(new QLabel(QStringLiteral("Префикс до"), panelTypeEdit), edtPrefDo);
    edtPrefPo = new QLineEdit(panelTypeEdit);
    edtPrefPo->setObjectName(QStringLiteral("edtTypePrefPo"));
    edtPrefPo->setMaxLength(20);
    fields->addRow(new QLabel(QStringLiteral("Префикс после"), panelTypeEdit), edtPrefPo);
    edtLastNumber = new QSpinBox(panelTypeEdit);
    edtLastNumber->setObjectName(QStringLiteral("edtTypeLastNumber"));
    // A spin box holds an int while the stored counter is a qint64, so loadRow() has to clamp to
    // this range.
    edtLastNumber->setRange(0, std::numeric_limits<int>::max());
    fields->addRow(new QLabel(QStringLiteral("Текущий номер"), panelTypeEdit), edtLastNumber);
    chkAutoNum = new QCheckBox(QStringLiteral("Влючить автонумерацию для данного типа документа"), panelTypeEdit);
    chkAutoNum->setObjectName(QStringLiteral("chkTypeAutoNum"));
    fields->addRow(chkAutoNum);
    row->addLayout(fields, 2);

    // The default folder.
    auto* folder = new QVBoxLayout;
    chkFolder = new QCheckBox(QStringLiteral("Папка по умолчанию"), panelTypeEdit);
    chkFolder->setObjectName(QStringLiteral("chkTypeFolder"));
    folder->addWidget(chkFolder);
    edtFolder = new QLineEdit(panelTypeEdit);
    edtFolder->setObjectName(QStringLiteral("edtTypeFolder"));
    // The text comes from a loaded row or from the tree, not from typing, so a new folder name
    // cannot be entered here.
    edtFolder->setReadOnly(true);
    edtFolder->setAccessibleName(QStringLiteral("Папка по умолчанию"));
    folder->addWidget(edtFolder);
    treeFolders = new QTreeWidget(panelTypeEdit);
    treeFolders->setObjectName(QStringLiteral("treeTypeFolders"));
    treeFolders->setHeaderHidden(true);
    folder->addWidget(treeFolders, 1);
    row->addLayout(folder, 2);

    // The default access list.
    boxTypeAccess = new QGroupBox(QStringLiteral("Права доступа по умолчанию"), panelTypeEdit);
    boxTypeAccess->setObjectName(QStringLiteral("boxTypeAccess"));
    auto* accessLayout = new QVBoxLayout(boxTypeAccess);
    QFrame* accessBar = makeBar(boxTypeAccess, QStringLiteral("toolBarTypeAccess"));
    btnAccessUser = toolBarButton(accessBar, QStringLiteral("btnTypeAccessUser"), QStringLiteral("Пользователя"),
                                  BarButtonLook::TextOnly);
    btnAccessDepartment = toolBarButton(accessBar, QStringLiteral("btnTypeAccessDepartment"),
                                        QStringLiteral("Подразделение"), BarButtonLook::TextOnly);
    btnAccessDelete = toolBarButton(accessBar, QStringLiteral("btnTypeAccessDelete"), QStringLiteral("Удалить"),
                                    BarButtonLook::TextOnly);
    finishBar(accessBar);
    accessLayout->addWidget(accessBar);
    gridTypeAccess = new Grid(boxTypeAccess);
    gridTypeAccess->setObjectName(QStringLiteral("gridTypeAccess"));
    gridTypeAccess->setKeyField(QStringLiteral("Код"));
    gridTypeAccess->setFilterRowVisible(false);
    gridTypeAccess->addColumn(QStringLiteral("colTypeAccessKind"), QStringLiteral("TIP"), QStringLiteral("Тип"),
                              GridColumn::Kind::Text, 110);
    gridTypeAccess->addColumn(QStringLiteral("colTypeAccessName"), QStringLiteral("NAIM"),
                              QStringLiteral("Наименование"), GridColumn::Kind::Text, 180);
    accessLayout->addWidget(gridTypeAccess, 1);
    row->addWidget(boxTypeAccess, 3);

    // The tool bar.
    // "Выбрать" stays outside the editing panel, which a restriction hides.
    QFrame* chooseBar = makeBar(this, QStringLiteral("toolBarTypeChoose"));
    btnTypeChoose =
        toolBarButton(chooseBar, QStringLiteral("btnTypeChoose"), QStringLiteral("Выбрать"), BarButtonLook::TextOnly);
    finishBar(chooseBar);
    layout->addWidget(chooseBar);
    QFrame* bar = makeBar(panelTypeEdit, QStringLiteral("toolBarTypes"));
    btnTypeNew = toolBarButton(bar, QStringLiteral("btnTypeNew"), QStringLiteral("Новый"), BarButtonLook::TextOnly);
    btnTypeCancel =
        toolBarButton(bar, QStringLiteral("btnTypeCancel"), QStringLiteral("Отмена"), BarButtonLook::TextOnly);
    btnTypeSave =
        toolBarButton(bar, QStringLiteral("btnTypeSave"), QStringLiteral("Сохранить"), BarButtonLook::TextOnly);
    QWidget* change = buttonGroup(bar, QStringLiteral("panelTypeChange"));
    btnTypeReplace =
        toolBarButton(change, QStringLiteral("btnTypeReplace"), QStringLiteral("Заменить"), BarButtonLook::TextOnly);
    btnTypeDelete =
        toolBarButton(change, QStringLiteral("btnTypeDelete"), QStringLiteral("Удалить"), BarButtonLook::TextOnly);
    helpBarButton(program_, bar, QStringLiteral("btnTypeHelp"), "TypeDocSpr");
    finishBar(bar);
    panelLayout->addWidget(bar);
    hint = new QLabel(panelTypeEdit);
    hint->setObjectName(QStringLiteral("lblTypeHint"));
    panelLayout->addWidget(hint);
    layout->addWidget(panelTypeEdit);

    pattern = new EditPattern({btnTypeNew, btnTypeCancel, btnTypeSave, btnTypeReplace, btnTypeDelete, hint}, this);
    pattern->addEditor(edtTypeName);
    // "Новый" keeps the prefixes, number and folder loaded last (not the autonumbering: a new type numbers
    // itself only when the user ticks it); the viewing state empties them.
    pattern->addEditor(edtPrefDo, true);
    pattern->addEditor(edtPrefPo, true);
    // The spin box and the radio group have no text to clear, so each brings its own routine for
    // the empty state: 0 and "Все".
    pattern->addEditor(
        edtLastNumber, [this] { edtLastNumber->setValue(0); }, true);
    pattern->addEditor(
        kinds, [this] { rbAll->setChecked(true); }, true);

    connect(btnTypeChoose, &QToolButton::clicked, this, &DocTypesPage::ChooseClick);
    connect(btnTypeNew, &QToolButton::clicked, this, &DocTypesPage::NewClick);
    connect(btnTypeCancel, &QToolButton::clicked, this, &DocTypesPage::CancelClick);
    connect(btnTypeSave, &QToolButton::clicked, this, &DocTypesPage::SaveClick);
    connect(btnTypeReplace, &QToolButton::clicked, this, &DocTypesPage::ReplaceClick);
    connect(btnTypeDelete, &QToolButton::clicked, this, &DocTypesPage::DeleteClick);
    connect(btnAccessUser, &QToolButton::clicked, this, &DocTypesPage::AccessUserClick);
    connect(btnAccessDepartment, &QToolButton::clicked, this, &DocTypesPage::AccessDepartmentClick);
    connect(btnAccessDelete, &QToolButton::clicked, this, &DocTypesPage::AccessDeleteClick);
    connect(gridTypes, &Grid::rowClicked, this, &DocTypesPage::RowClick);
    // Moving by keyboard shows the row's kind, prefixes, number and folder, but leaves the name,
    // the loaded key and the access list alone; it takes a click to load a row for replacing or
    // deleting.
    onKeyboardMove(gridTypes, [this] { loadRow(false); });
    onDoubleClick(gridTypes, [this] { ChooseClick(); });
    // clicked is used because setChecked() does not emit it: loadRow() can set the buttons for
    // each row without reading the folders from the database. "Все" is not connected, so clicking
    // it leaves the tree as it is.
    for (QRadioButton* b : {rbInternal, rbIncoming, rbOutgoing})
        connect(b, &QRadioButton::clicked, this, &DocTypesPage::loadFolderTree);
    connect(chkFolder, &QCheckBox::clicked, this, &DocTypesPage::loadFolderTree);
    // A null item means the tree has no current item any more, as after clear(); the folder text
    // is then kept.
    connect(treeFolders, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            edtFolder->setText(item->text(0));
    });

    form_.attachPage(this);
    // Comes last because it uses the pattern, the editors and the access box built above.
    viewingState();
}

void DocTypesPage::formShow()
{
    load();
}

// The state with no type open for editing: the name and kind editors stay disabled until a row is
// loaded or "Новый" is pressed. The access box is hidden because its entries belong to a loaded
// type.
void DocTypesPage::viewingState()
{
    pattern->viewing();
    setKindEditorsEnabled(false);
    edtTypeName->setEnabled(false);
    // With the box unticked editedValues() answers an empty folder, whatever text edtFolder still
    // holds.
    chkFolder->setChecked(false);
    boxTypeAccess->hide();
}

// Saving and replacing pass the key of the row they wrote as keepKey; DeleteClick() passes none,
// as its row may be gone.
void DocTypesPage::load(const QVariant& keepKey)
{
    loadNameList(program_, gridTypes, DocTypeListSql(), {}, keepKey);
}

// Answers 0 when no row is loaded, and the handlers that need a type take 0 as nothing to do.
// After a keyboard move this can differ from the key of the list's current row.
qint64 DocTypesPage::currentTypeKey() const
{
    const QVariant key = pattern->loadedKey();
    return key.isValid() ? key.toLongLong() : 0;
}

void DocTypesPage::setKindEditorsEnabled(bool enabled)
{
    // The list's type is spelled out because the pointers are of different widget classes, from
    // which no common element type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{rbInternal, rbIncoming, rbOutgoing, rbAll, edtPrefDo,
                                                      edtPrefPo, edtLastNumber})
        w->setEnabled(enabled);
}

// With full set, the row is opened for editing: name, loaded key and access list follow too.
// Otherwise only the remaining editors are filled. Without a current row nothing changes.
void DocTypesPage::loadRow(bool full)
{
    const int row = gridTypes->currentRow();
    if (row < 0)
        return;
    auto value = [&](const char* field) { return gridTypes->value(row, QString::fromLatin1(field)); };
    if (full) {
        edtTypeName->setText(value("VID").toString());
        edtTypeName->setEnabled(true);
    }
    setKindEditorsEnabled(true);
    // Set first so that a kind outside the cases below, such as 5, ends as "Все" instead of
    // keeping the previous row's choice.
    rbAll->setChecked(true);
    // Read as a number: an empty kind selects "Внутренние документы".
    switch (value("TYPEDOC").toString().toInt()) {
    case TypeKindInternal: rbInternal->setChecked(true); break;
    case TypeKindIncoming: rbIncoming->setChecked(true); break;
    case TypeKindOutgoing: rbOutgoing->setChecked(true); break;
    case TypeKindAll: rbAll->setChecked(true); break;
    default: break;
    }
    edtPrefDo->setText(value("prefDo").toString());
    edtPrefPo->setText(value("prefPo").toString());
    // Clamped before the cast, since a larger number would not survive it: 3000000000 becomes
    // 2147483647, -3 becomes 0, and an empty counter reads as 0.
    edtLastNumber->setValue(int(std::clamp<qint64>(value("lastNumber").toLongLong(), 0, edtLastNumber->maximum())));
    // Taken back from the spin box, not from the row, so that a number altered by the clamping
    // does not look like a change by the user in ReplaceClick().
    loadedNumber_ = edtLastNumber->value();
    chkAutoNum->setChecked(value("AUTONUM").toInt() == 1);
    const QString folder = value("PAPKA").toString();
    edtFolder->setText(folder);
    // The tick mirrors whether a folder is stored. It does not emit clicked, so the tree is not
    // rebuilt here.
    chkFolder->setChecked(!folder.isEmpty());
    if (!full)
        return;
    // Must come before loadAccess(), which gets the type's key from the pattern through
    // currentTypeKey().
    pattern->rowLoaded(gridTypes->key(row), true);
    boxTypeAccess->show();
    loadAccess();
}

void DocTypesPage::RowClick()
{
    loadRow(true);
}

void DocTypesPage::loadFolderTree()
{
    SqlRows rows;
    try {
        // Only "Внутренние документы" reads the internal register; incoming, outgoing and "Все"
        // share the folders of correspondence. If the read fails, the error is shown and the tree
        // and folder text stay as they were.
        const Register reg = rbInternal->isChecked() ? Register::Internal : Register::Correspondence;
        rows = DocTypeFolderRows(program_.mainDb(), reg);
    } catch (const AppError& e) {
        program_.dialogs().showError(this, e);
        return;
    }
    // Saved before the tree is emptied, because a change of its current item can write to
    // edtFolder.
    const QString chosen = edtFolder->text();
    treeFolders->clear();
    // Two passes are needed: rows come by key, and a folder with key 5 may have parent 9, whose
    // item would not exist yet in a single pass.
    QHash<qint64, QTreeWidgetItem*> items;
    for (const QVariantList& r : rows.rows) {
        auto* item = new QTreeWidgetItem(QStringList{r.at(2).toString()});
        item->setData(0, Qt::UserRole, r.at(0));
        items.insert(r.at(0).toLongLong(), item);
    }
    for (const QVariantList& r : rows.rows) {
        QTreeWidgetItem* item = items.value(r.at(0).toLongLong());
        QTreeWidgetItem* parent = r.at(1).isNull() ? nullptr : items.value(r.at(1).toLongLong());
        // A folder with no parent, with a parent key that is not among the rows, or with itself as
        // parent goes to the top level, so it still appears in the tree.
        if (parent && parent != item)
            parent->addChild(item);
        else
            treeFolders->addTopLevelItem(item);
    }
    treeFolders->expandAll();
    // Marking the stored folder is not a choice by the user, so the handler that fills edtFolder
    // must not hear of it.
    const QSignalBlocker blocker(treeFolders);
    // The type stores the folder's name, not its key, so among equal names in different branches
    // the first one found is marked. When the register has no such folder, nothing is marked and
    // edtFolder keeps its text.
    const QList<QTreeWidgetItem*> found = treeFolders->findItems(chosen, Qt::MatchExactly | Qt::MatchRecursive);
    if (!found.isEmpty())
        treeFolders->setCurrentItem(found.first());
}

void DocTypesPage::loadAccess()
{
    // The key is bound as text because the access rows are written with the type's key as text in
    // DOPT4.
    loadNameList(program_, gridTypeAccess, TypeAccessListSql(), {QString::number(currentTypeKey())});
}

int DocTypesPage::checkedKind() const
{
    if (rbInternal->isChecked())
        return TypeKindInternal;
    if (rbIncoming->isChecked())
        return TypeKindIncoming;
    if (rbOutgoing->isChecked())
        return TypeKindOutgoing;
    // Reached for "Все" and also when no button is checked.
    return TypeKindAll;
}

DocTypeValues DocTypesPage::editedValues() const
{
    DocTypeValues v;
    v.name = edtTypeName->text();
    v.kind = checkedKind();
    v.prefDo = edtPrefDo->text();
    v.prefPo = edtPrefPo->text();
    v.lastNumber = edtLastNumber->value();
    v.autoNum = chkAutoNum->isChecked();
    // The tick decides, not the text: a folder name left in edtFolder with the box unticked is
    // stored as empty, meaning no default folder.
    v.folder = chkFolder->isChecked() ? edtFolder->text() : QString();
    return v;
}

void DocTypesPage::refreshTypeLists()
{
    // The type lists are an optional service; when the program does not provide it, there is
    // nothing to refresh.
    if (program_.provides<TypeLists>())
        program_.use<TypeLists>().FillTypeLists();
}

void DocTypesPage::NewClick()
{
    pattern->startAdding();
    edtTypeName->setEnabled(true);
    setKindEditorsEnabled(true);
    // The kind group is registered with the pattern as kept on "Новый", so the reset to "Все" has
    // to follow startAdding().
    rbAll->setChecked(true);
    chkAutoNum->setChecked(false);
    // A new type has no key until it is saved, so no access entry could refer to it yet.
    boxTypeAccess->hide();
}

void DocTypesPage::CancelClick()
{
    form_.ViewingState();
}

void DocTypesPage::SaveClick()
{
    // Filled inside the write routine and used afterwards to reload the list around the new row.
    // When the write fails, the method returns with the editors untouched, so the input can be
    // corrected and saved again.
    qint64 key = 0;
    if (!WriteShown(program_, this, [&] { key = AddDocType(program_, editedValues()); }))
        return;
    load(key);
    form_.ViewingState();
    refreshTypeLists();
}

void DocTypesPage::ReplaceClick()
{
    const qint64 key = currentTypeKey();
    if (key == 0)
        return;
    // If 7 was loaded and another workstation has since raised the counter to 9, changing only a
    // prefix leaves 9 in place; typing 20 stores 20. The comparison needs the value from
    // loadRow(), so it is made before the list is read again.
    const bool numberChanged = edtLastNumber->value() != loadedNumber_;
    if (!WriteShown(program_, this, [&] { ReplaceDocType(program_, key, editedValues(), numberChanged); }))
        return;
    load(key);
    form_.ViewingState();
    refreshTypeLists();
}

// The list is read again and the viewing state restored in every case: after a refusal, after a
// failed write and with no type loaded, not just after a deletion.
void DocTypesPage::DeleteClick()
{
    const qint64 key = currentTypeKey();
    if (key != 0 && AskQuestion(program_, QStringLiteral("Удалить тип корреспонденции?"), QuestionYesCancel) == 1)
        WriteShown(program_, this, [&] { DeleteDocType(program_, key); });
    load();
    form_.ViewingState();
    refreshTypeLists();
}

void DocTypesPage::ChooseClick()
{
    const int row = gridTypes->currentRow();
    if (row < 0)
        return;
    // Name and key are set before accept(), so they are in place when the form closes. They come
    // from the current row, so a row reached by keyboard can be chosen without being loaded.
    form_.PickedTypeName = gridTypes->value(row, QStringLiteral("VID")).toString();
    form_.PickedTypeKey = gridTypes->key(row).toLongLong();
    form_.accept();
}

void DocTypesPage::AccessUserClick()
{
    const qint64 type = currentTypeKey();
    if (type == 0)
        return;
    // An answer with key 0 means no user was picked, and no access entry is written.
    const ChosenRecord user = program_.use<UserListPicker>().PickFromUserList();
    if (user.key == 0)
        return;
    if (WriteShown(program_, this, [&] { AddTypeAccessUser(program_, type, user.key); }))
        loadAccess();
}

void DocTypesPage::AccessDepartmentClick()
{
    const qint64 type = currentTypeKey();
    // The chooser is not created here: it must already be among the program's windows, otherwise
    // the button does nothing.
    if (type == 0 || !program_.windows().find<DepartmentsWindow>())
        return;
    DepartmentsWindow& chooser = *program_.windows().find<DepartmentsWindow>();
    program_.dialogs().execModal(chooser);
    // The name and the key come from different places: the name from the row the user chose, the
    // key from the list's current row. Closing without a choice still leaves a current row, so the
    // empty name is what tells that nothing was chosen.
    const QVariant department = chooser.currentDepartmentKey();
    if (chooser.ChosenDepartment.isEmpty() || !department.isValid())
        return;
    if (WriteShown(program_, this, [&] {
            AddTypeAccessDepartment(program_, type, department.toLongLong(), chooser.ChosenDepartment);
        }))
        loadAccess();
}

void DocTypesPage::AccessDeleteClick()
{
    const int row = gridTypeAccess->currentRow();
    if (row < 0)
        return;
    const QString name = gridTypeAccess->value(row, QStringLiteral("NAIM")).toString();
    if (AskQuestion(program_, QStringLiteral("Удалить \"") + name + QStringLiteral("\" из прав доступа?"),
                    QuestionYesCancel)
        != 1)
        return;
    // This is the key of the access entry itself, not of the user or department, so when the same
    // name is listed twice only the selected entry goes.
    const qint64 key = gridTypeAccess->key(row).toLongLong();
    if (WriteShown(program_, this, [&] { DeleteTypeAccessRow(program_, key); }))
        loadAccess();
}
