#pragma once
// List templates: named snapshots of a register grid's columns (visibility, width, position) and column filter,
// kept in DOCSH per register (IS_DOC 1 internal documents, 2 correspondence), and the window ListTemplatesDialog that
// manages them, opened by "Шаблон списка" under each list.

#include <QDialog>
#include <QString>

class Grid;
class Program;
class QToolButton;
class RegisterLists;
struct RegisterAreas;

// Applies the template of that name to the grid of the register code ("1" internal, "2" correspondence); nothing
// changes when there is no such template. Unknown column names and unusable widths or positions are skipped;
// columns without a caption stay hidden and "Системный номер" follows its setting. The filter is taken from the
// first row that carries one, when it is a filter stream of ours.
void ApplyListTemplate(Program& program, const QString& name, const QString& code);
// Stores the grid's current layout under the name for the register (tag 1 or 2), in one transaction. Answers
// false, storing nothing, when the register has a template of that name already (letter case ignored).
bool StoreListTemplate(Program& program, const Grid& grid, int tag, const QString& name);

class ListTemplatesDialog : public QDialog {
    Q_OBJECT
public:
    ListTemplatesDialog(Program& program, QWidget* parent);

    int tag() const { return property("tag").toInt(); }
    void setTag(int tag) { setProperty("tag", tag); }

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
    QString code() const { return tag() == 2 ? QStringLiteral("2") : QStringLiteral("1"); }

    Program& program_;
};

// The buttons "Шаблон списка" (RzToolButton55 internal, RzToolButton56 correspondence) in the row under each
// list; each opens ListTemplatesDialog modally with its tag.
void AddListTemplateButtons(Program& program, const RegisterAreas& areas, QObject* owner);
