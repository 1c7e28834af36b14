/*
 * Describes the departments chooser to its base class: texts, list query and write routines, with
 * one callback that empties ChosenDepartment on showing and another that fills it when a row is
 * chosen.
 */
#include "refbooks/departments_window.h"

#include "core/program.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/reference_books.h"
#include "refbooks/small_books.h"

#include <QToolButton>

namespace {

NameBookWindowSetup departmentsBook(Program& program, DepartmentsWindow* window)
{
    NameBookWindowSetup s;
    s.frame = {"TSPR_PODR", "Подразделения", {440, 440}, "toolBarPodr", "PodrazdelSpr"};
    s.list = {"gridDepartments", "Код", "colDepartment", "DOLG", "Подразделение", 380, DepartmentListSql()};
    s.editorName = QStringLiteral("edtDepartment");
    s.editorCaption = QStringLiteral("Подразделение");
    s.deleteQuestion = QStringLiteral("Удалить подразделение?");
    s.chooseHidden = true;
    s.writes = DepartmentWrites(program, window);
    s.showing = [&program, window] {
        // The restriction that disables the departments toolbar of the reference-book window applies here too.
        const QWidget* books = program.windows().find<ReferenceBooksWindow>()
                                   ? program.windows().find<ReferenceBooksWindow>()->findChild<QWidget*>(QStringLiteral("toolBarDepartments"))
                                   : nullptr;
        // isEnabled() is also false when a parent of the toolbar is disabled; without the
        // reference-book window or its toolbar the buttons stay as they are.
        if (books && !books->isEnabled()) {
            window->btnAdd->hide();
            window->btnReplace->hide();
            window->btnDelete->hide();
        }
        window->ChosenDepartment.clear();
    };
    s.choose = [window](qint64, const QString& name) { window->ChosenDepartment = name; };
    return s;
}

}  // namespace

// departmentsBook() runs before the base class and the members are constructed, so it may store
// the window pointer in callbacks but must not read or write the window's members.
DepartmentsWindow::DepartmentsWindow(Program& program, QWidget* parent)
    : NameBookWindow(program, departmentsBook(program, this), parent)
{
}

QVariant DepartmentsWindow::currentDepartmentKey() const
{
    return grid->currentKey();
}
