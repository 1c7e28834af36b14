#pragma once
// List templates: named snapshots of a register grid's columns (visibility, width, position) and column filter,
// kept in DOCSH per register (IS_DOC 1 internal documents, 2 correspondence), and the window ListTemplatesDialog that
// manages them, opened by "Шаблон списка" under each list.

#include "data/register_info.h"

#include <QDialog>
#include <QString>

class Grid;
class Program;
class QToolButton;
class RegisterLists;
struct RegisterAreas;

// Applies the template of that name to the grid of the register; nothing changes when there is no such
// template. Unknown column names and unusable widths or positions are skipped;
// columns without a caption stay hidden and "Системный номер" follows its setting. The filter is taken from the
// first row that carries one, when it is a filter stream of ours.
void ApplyListTemplate(Program& program, const QString& name, Register reg);
// Stores the grid's current layout under the name for the register, in one transaction. Answers
// false, storing nothing, when the register has a template of that name already (letter case ignored).
bool StoreListTemplate(Program& program, const Grid& grid, Register reg, const QString& name);

class ListTemplatesDialog : public QDialog {
    Q_OBJECT
public:
    ListTemplatesDialog(Program& program, QWidget* parent);

    Register shownRegister() const { return reg_; }
    void setRegister(Register reg) { reg_ = reg; }

    Grid* templateGrid = nullptr;  // "Наименование шаблона"
    QToolButton* btnDelete = nullptr;   // "Удалить"
    QToolButton* btnAddCurrent = nullptr;  // "Добавить текущий"
    QToolButton* btnApply = nullptr;   // "Выбрать"
    QToolButton* btnApplyAsDefault = nullptr;   // "Выбрать по умолчанию"
    QToolButton* btnHelp = nullptr;   // help "ShList"

public slots:
    void FormShow();
    void addCurrentLayout();
    void applySelected();
    void deleteSelected();
    void applySelectedAsDefault();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString selectedName() const;
    Program& program_;
    Register reg_ = Register::Internal;
};

// The buttons "Шаблон списка" (RzToolButton55 internal, RzToolButton56 correspondence) in the row under each
// list; each opens ListTemplatesDialog modally for its register.
void AddListTemplateButtons(Program& program, const RegisterAreas& areas, QObject* owner);
