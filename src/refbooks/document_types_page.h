#pragma once
// The tab "Тип документа" of the reference-book window: the list of document types, the editor of the
// editing pattern and the box "Права доступа по умолчанию" with the type's default access list.
//
// Object names: list "gridTypes", editing panel "panelTypeEdit" (editors, access box, tool bar; hidden by the
// TYPEDOC restriction), access box "boxTypeAccess", "Заменить" and "Удалить" in the group "panelTypeChange"
// (both disabled by IS_SPR, the access box too).

#include "refbooks/reference_books.h"

#include <QWidget>

class EditPattern;
class Grid;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;
class QTreeWidget;
struct DocTypeValues;

class DocTypesPage : public QWidget, public RefBookPage {
    Q_OBJECT
public:
    DocTypesPage(Program& program, ReferenceBooksWindow& form, QWidget* parent);

    void formShow() override;
    void viewingState() override;
    void load(const QVariant& keepKey = QVariant());

    Grid* gridTypes = nullptr;
    QWidget* panelTypeEdit = nullptr;
    QLineEdit* edtTypeName = nullptr;
    QRadioButton* rbInternal = nullptr;  // "Внутренние документы"
    QRadioButton* rbIncoming = nullptr;  // "Внешние (входящие)"
    QRadioButton* rbOutgoing = nullptr;  // "Внешние (исходящие)"
    QRadioButton* rbAll = nullptr;       // "Все"
    QLineEdit* edtPrefDo = nullptr;      // "Префикс до"
    QLineEdit* edtPrefPo = nullptr;      // "Префикс после"
    QSpinBox* edtLastNumber = nullptr;   // "Текущий номер"
    QCheckBox* chkAutoNum = nullptr;
    QCheckBox* chkFolder = nullptr;      // "Папка по умолчанию"
    QLineEdit* edtFolder = nullptr;      // the folder chosen in the tree (read only)
    QTreeWidget* treeFolders = nullptr;
    QGroupBox* boxTypeAccess = nullptr;  // "Права доступа по умолчанию"
    Grid* gridTypeAccess = nullptr;
    QToolButton* btnAccessUser = nullptr;        // "Пользователя"
    QToolButton* btnAccessDepartment = nullptr;  // "Подразделение"
    QToolButton* btnAccessDelete = nullptr;      // "Удалить"
    QToolButton* btnTypeChoose = nullptr;
    QToolButton* btnTypeNew = nullptr;
    QToolButton* btnTypeCancel = nullptr;
    QToolButton* btnTypeSave = nullptr;
    QToolButton* btnTypeReplace = nullptr;
    QToolButton* btnTypeDelete = nullptr;
    QLabel* hint = nullptr;
    EditPattern* pattern = nullptr;

public slots:
    void RowClick();
    void NewClick();
    void CancelClick();
    void SaveClick();
    void ReplaceClick();
    void DeleteClick();
    void ChooseClick();
    void AccessUserClick();
    void AccessDepartmentClick();
    void AccessDeleteClick();

private:
    void loadRow(bool full);
    void setKindEditorsEnabled(bool enabled);
    void loadFolderTree();
    void loadAccess();
    DocTypeValues editedValues() const;
    int checkedKind() const;
    void refreshTypeLists();
    qint64 currentTypeKey() const;

    Program& program_;
    ReferenceBooksWindow& form_;
    qint64 loadedNumber_ = 0;  // the number shown when the row was loaded
};
