/*
 * Lists the system and user print templates in one grid and runs the actions on the current one.
 * OpenDocTemplates stores the document key and the filter, FormShow reads both template sources
 * into rows_, and showRows copies rows_ into the grid. An action finds its row through
 * currentIndex, reads or writes it through a DocTemplateStore made for that call, and then brings
 * rows_ and the grid up to date if the list has changed. Editing, printing and copying pass the
 * template through one work file, editsh.fr3 in the program folder, so each writes the file before
 * reading it.
 */
#include "cards/doc_templates.h"

#include "cards/doc_template_store.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/sqlite_db.h"
#include "platform/text_files.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/report_designer.h"
#include "platform_ui/report_preview.h"
#include "platform_ui/window_finish.h"
#include "refbooks/refbook_widgets.h"
#include "platform_ui/standard_icons.h"

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kSystemMessage = QStringLiteral("Данная печатная форма системная и её нельзя редактировать!");
const QString kNamePrompt = QStringLiteral("Введите наименование шаблона");

QByteArray readWhole(const QString& path)
{
    return ReportTemplate::readFile(path);
}

// A template's register as its list shows it: IS_DOC 1 correspondence, anything else internal documents.
Register templateRegister(const DocumentTemplatesDialog::Row& row)
{
    return row.IS_DOC == RegisterInfo::ltr().paramCode ? Register::Correspondence : Register::Internal;
}

}  // namespace

DocumentTemplatesDialog::DocumentTemplatesDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TFormDocSH"));
    setWindowTitle(QStringLiteral("Шаблоны документов"));
    resize(760, 460);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    const auto button = [this, bar](const char* name, const QString& caption) {
        return toolBarButton(this, bar, QString::fromLatin1(name), caption, BarButtonLook::TextOnly);
    };
    btnShAdd = button("btnShAdd", QStringLiteral("Добавить"));
    auto* addMenu = new QMenu(btnShAdd);
    addMenu->setObjectName(QStringLiteral("PopupAdd"));
    internalTemplateAction = addMenu->addAction(QStringLiteral("Шаблон для внутренних документов"));
    internalTemplateAction->setObjectName(QStringLiteral("N1"));
    externalTemplateAction = addMenu->addAction(QStringLiteral("Шаблон для внешних документов"));
    externalTemplateAction->setObjectName(QStringLiteral("N2"));
    btnShAdd->setMenu(addMenu);
    // The button has no click handler of its own: a press opens the menu, and the chosen action
    // decides the register.
    btnShAdd->setPopupMode(QToolButton::InstantPopup);
    btnShEdit = button("btnShEdit", QStringLiteral("Редактировать"));
    btnShRename = button("btnShRename", QStringLiteral("Изменить наименование"));
    btnShDelete = button("btnShDelete", QStringLiteral("Удалить"));
    btnShPrint = button("btnShPrint", QStringLiteral("Печать"));
    btnShCopy = button("btnShCopy", QStringLiteral("Копировать"));
    bar->addStretch(1);
    btnShHelp = button("btnShHelp", QString());
    btnShHelp->setIcon(StandardIcon(QStyle::SP_DialogHelpButton));
    btnShHelp->setToolTip(QStringLiteral("ShDocs"));
    btnShHelp->setProperty("helpKey", QStringLiteral("ShDocs"));
    layout->addLayout(bar);

    gridSh = new Grid(this);
    gridSh->setObjectName(QStringLiteral("gridSh"));
    // The key is the ID given by this window, not KOD: system and user templates come from
    // separate databases, so the same KOD can occur in both.
    gridSh->setKeyField(QStringLiteral("ID"));
    gridSh->addColumn(QStringLiteral("gridShIS_DOC"), QStringLiteral("FOR_TEXT"), QStringLiteral("Для"),
                      GridColumn::Kind::Text, 180);
    gridSh->addColumn(QStringLiteral("gridShNAME_SH"), QStringLiteral("NAME_SH"), QStringLiteral("Наименование"),
                      GridColumn::Kind::Text, 380);
    gridSh->addColumn(QStringLiteral("gridShSYS"), QStringLiteral("SYS"), QStringLiteral("Системная"),
                      GridColumn::Kind::Check, 80);
    layout->addWidget(gridSh, 1);

    connect(internalTemplateAction, &QAction::triggered, this, [this] { AddClick(Register::Internal); });
    connect(externalTemplateAction, &QAction::triggered, this, [this] { AddClick(Register::Correspondence); });
    connect(btnShEdit, &QToolButton::clicked, this, &DocumentTemplatesDialog::EditClick);
    connect(btnShRename, &QToolButton::clicked, this, &DocumentTemplatesDialog::RenameClick);
    connect(btnShDelete, &QToolButton::clicked, this, &DocumentTemplatesDialog::DeleteClick);
    connect(btnShPrint, &QToolButton::clicked, this, &DocumentTemplatesDialog::PrintClick);
    connect(btnShCopy, &QToolButton::clicked, this, &DocumentTemplatesDialog::CopyClick);
    connect(btnShHelp, &QToolButton::clicked, this, [this] { ShowHelpFor(program_, btnShHelp); });
    // Activating a row does not pass through the Print button, so its disabled state does not stop
    // it; PrintClick tests IS_PRINT itself.
    connect(gridSh, &Grid::rowActivated, this, [this](int) { PrintClick(); });
    FinishWindow(this);
}

// The result of showingErrors is dropped here, so steps that depend on success belong inside the
// work, where an exception skips them.
template <class F>
void DocumentTemplatesDialog::guarded(F&& work)
{
    showingErrors(program_.dialogs(), this, std::forward<F>(work));
}

// The key and the filter must be set before FormShow, which reads the filter; the key is used
// later, when a template is edited or printed.
void DocumentTemplatesDialog::OpenDocTemplates(qint64 code, std::optional<Register> filter)
{
    DocKey = code;
    Filter = filter;
    FormShow();
    program_.dialogs().execModal(*this);
}

QString DocumentTemplatesDialog::workFile() const { return program_.programFile(QStringLiteral("editsh.fr3")); }

void DocumentTemplatesDialog::FormShow()
{
    // An empty filter is unequal to both registers, so both actions show. With Internal set, the
    // second line hides the action for external documents.
    internalTemplateAction->setVisible(Filter != Register::Correspondence);
    externalTemplateAction->setVisible(Filter != Register::Internal);
    // IS_PRINT is a restriction: when it is on, printing is off.
    btnShPrint->setEnabled(!program_.CurrentUser.isOn(QStringLiteral("IS_PRINT")));
    rows_.clear();
    nextId_ = 0;
    DocTemplateStore store(program_, Filter);
    const auto add = [this](const SqlRows& found, bool system) {
        // The positions follow the SELECT of DocTemplateStore::templates: KOD, NAME_SH, IS_DOC.
        // IDs start from 1 again at every filling.
        for (const QVariantList& r : found.rows)
            rows_.append({r.at(0).toLongLong(), system, r.at(1).toString(), r.at(2).toInt(), ++nextId_});
    };
    // System templates: a missing or unreadable file only leaves them out.
    try {
        add(store.templates(true), true);
    } catch (const std::exception& e) {
        logCaught("Reading the system templates", e);
    }
    // Guarded apart from the system read, so an error here is shown and the system templates
    // already listed remain.
    guarded([&] { add(store.templates(false), false); });
    showRows(rows_.isEmpty() ? -1 : 0);
}

// Rebuilds the whole grid from rows_. The argument is an index into rows_, not a key; an index out
// of range, such as -1 for an empty list, selects nothing.
void DocumentTemplatesDialog::showRows(int current)
{
    SqlRows shown;
    shown.columns = {QStringLiteral("ID"), QStringLiteral("KOD"), QStringLiteral("SYS"), QStringLiteral("NAME_SH"),
                     QStringLiteral("IS_DOC"), QStringLiteral("FOR_TEXT")};
    // The values must stand in the order of the column names above, since a row carries no names
    // of its own.
    for (const Row& r : rows_)
        shown.rows << QVariantList{r.ID, r.KOD, r.SYS ? 1 : 0, r.NAME_SH, r.IS_DOC,
                                   r.IS_DOC == 1 ? QStringLiteral("Внешних документов")
                                                 : QStringLiteral("Внутренних документов")};
    gridSh->setRows(shown);
    if (current >= 0 && current < rows_.size())
        gridSh->setCurrentKey(rows_.at(current).ID);
}

// Goes from the grid row to its ID and from there to the index in rows_, so the answer does not
// rely on both being in the same order. -1 means there is no current row.
int DocumentTemplatesDialog::currentIndex() const
{
    const int row = gridSh->currentRow();
    if (row < 0)
        return -1;
    const int id = gridSh->key(row).toInt();
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_.at(i).ID == id)
            return i;
    return -1;
}

// True means the template is a system one and the user has been told, so the caller just returns.
bool DocumentTemplatesDialog::refuseSystem(const Row& row)
{
    if (!row.SYS)
        return false;
    program_.dialogs().message(this, kSystemMessage);
    return true;
}

QByteArray DocumentTemplatesDialog::readTemplate(const Row& row)
{
    return DocTemplateStore(program_, Filter).templateBytes(row.KOD, row.SYS, row.NAME_SH);
}

int DocumentTemplatesDialog::insertTemplate(const QString& name, Register reg, const QByteArray& bytes)
{
    qint64 key = 0;
    if (!WriteShown(program_, this, [&] {
            key = DocTemplateStore(program_, Filter).insert(name, reg, bytes);
        }))
        return -1;
    // Listed only after the write succeeded, with the key the database gave. showRows then makes
    // the new row current, which AddClick and CopyClick rely on when they call EditClick.
    rows_.append({key, false, name, RegisterInfo::of(reg).paramCode, ++nextId_});
    showRows(int(rows_.size()) - 1);
    return int(rows_.size()) - 1;
}

// IS_MAIN_SH is a restriction that stops adding, editing, renaming, deleting and copying; printing
// does not test it.
void DocumentTemplatesDialog::AddClick(Register reg)
{
    if (program_.CurrentUser.isOn(QStringLiteral("IS_MAIN_SH")))
        return;
    QString name;
    if (!InputValue(program_, QStringLiteral("Создание шаблона"), kNamePrompt, name))
        return;
    guarded([&] {
        // The new template starts as the content of sh.fr3. Editing then works on the copy in the
        // work file, so the blank itself stays as it is.
        const QByteArray blank = readWhole(program_.programFile(QStringLiteral("sh.fr3")));
        if (insertTemplate(name, reg, blank) >= 0)
            EditClick();
    });
}

void DocumentTemplatesDialog::EditClick()
{
    if (program_.CurrentUser.isOn(QStringLiteral("IS_MAIN_SH")))
        return;
    const int i = currentIndex();
    if (i < 0)
        return;
    // A copy, so the steps below do not depend on rows_ staying unchanged while the modal designer
    // runs.
    const Row row = rows_.at(i);
    if (refuseSystem(row))
        return;
    guarded([&] {
        const QByteArray before = readTemplate(row);
        // Prepared before the work file is written: if the .ini file is missing, the exception
        // leaves the work file untouched and no designer opens.
        const QList<ReportDataset> datasets = PrepareTemplateData(program_, DocKey, templateRegister(row));
        writeFileAtomically(workFile(), before);
        ReportDesigner designer(program_.dialogs(), datasets, this);
        designer.openFile(workFile());
        program_.dialogs().execModal(designer);
        const QByteArray after = readWhole(workFile());
        // Compares the bytes, so if the designer left the file as it was, the database is not
        // written. The list needs no refresh after a write, as it shows no template content.
        if (after == before)
            return;
        WriteShown(program_, this, [&] { DocTemplateStore(program_, Filter).setBytes(row.KOD, after); });
    });
}

void DocumentTemplatesDialog::RenameClick()
{
    if (program_.CurrentUser.isOn(QStringLiteral("IS_MAIN_SH")))
        return;
    const int i = currentIndex();
    if (i < 0 || refuseSystem(rows_.at(i)))
        return;
    guarded([&] {
        const Row row = rows_.at(i);
        // Offers the name now in the database, not the one listed, which another user may have
        // changed since. A template already deleted raises its error here, before the prompt.
        QString name = DocTemplateStore(program_, Filter).storedName(row.KOD, row.NAME_SH);
        if (!InputValue(program_, QStringLiteral("Изменение шаблона"), kNamePrompt, name))
            return;
        if (!WriteShown(program_, this, [&] { DocTemplateStore(program_, Filter).rename(row.KOD, name); }))
            return;
        // Reached only after a successful write, so the list does not show a name the database
        // lacks.
        rows_[i].NAME_SH = name;
        showRows(i);
    });
}

void DocumentTemplatesDialog::DeleteClick()
{
    if (program_.CurrentUser.isOn(QStringLiteral("IS_MAIN_SH")))
        return;
    const int i = currentIndex();
    if (i < 0 || refuseSystem(rows_.at(i)))
        return;
    if (AskQuestion(program_, QStringLiteral("Удалить шаблон?"), QuestionYesCancel) != 1)
        return;
    const Row row = rows_.at(i);
    if (!WriteShown(program_, this, [&] { DocTemplateStore(program_, Filter).remove(row.KOD); }))
        return;
    rows_.removeAt(i);
    // Selects the row that moved into the gap, or the new last one: after deleting index 4 of 5
    // rows, qMin(4, 3) gives 3. After deleting the only row, qMin(0, -1) gives -1 and nothing is
    // selected.
    showRows(qMin(i, int(rows_.size()) - 1));
}

// System templates are accepted here, since printing changes nothing in them. The data comes from
// the register of the template, not from the filter.
void DocumentTemplatesDialog::PrintClick()
{
    if (program_.CurrentUser.isOn(QStringLiteral("IS_PRINT")))
        return;
    const int i = currentIndex();
    if (i < 0)
        return;
    const Row row = rows_.at(i);
    guarded([&] {
        const QByteArray bytes = readTemplate(row);
        const QList<ReportDataset> datasets = PrepareTemplateData(program_, DocKey, templateRegister(row));
        writeFileAtomically(workFile(), bytes);
        // Built on a worker thread within the report limits; "Отмена" shows nothing.
        std::unique_ptr<ReportDocument> report =
            BuildReportWithProgress(this, ReportTemplate::loadFile(workFile()), datasets);
        // The pointer is null after a cancel, so it must be tested before it is dereferenced.
        if (report)
            ShowReportPreview(program_.dialogs(), this, *report);
    });
}

// There is no refuseSystem here: a system template can be copied, and since the copy is inserted
// as a user template, it can then be edited. The copy keeps the register of its source.
void DocumentTemplatesDialog::CopyClick()
{
    if (program_.CurrentUser.isOn(QStringLiteral("IS_MAIN_SH")))
        return;
    const int i = currentIndex();
    if (i < 0)
        return;
    QString name;
    if (!InputValue(program_, QStringLiteral("Копирование шаблона"), kNamePrompt, name))
        return;
    const Row source = rows_.at(i);
    guarded([&] {
        writeFileAtomically(workFile(), readTemplate(source));
        if (insertTemplate(name, templateRegister(source), readWhole(workFile())) >= 0)
            EditClick();
    });
}
