#include "cards/doc_templates.h"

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

QString filterCondition(int filter) { return filter == -1 ? QString() : QStringLiteral(" AND [IS_DOC] = ?"); }

QVariantList withFilter(QVariantList params, int filter)
{
    if (filter != -1)
        params << filter;
    return params;
}

QByteArray readWhole(const QString& path)
{
    return ReportTemplate::readFile(path);
}

}  // namespace

QList<ReportDataset> PrepareTemplateData(Program& program, qint64 code, int registerCode)
{
    SqliteDb& db = program.mainDb();
    const bool ltr = registerCode == 1;
    const QString table = ltr ? QStringLiteral("LTR") : QStringLiteral("DOC_V");
    const QString iniPath = program.programFile(table + QStringLiteral(".ini"));
    const SettingsFile names = SettingsFile::load(iniPath);
    if (!names.exists())
        throw FileError(QStringLiteral("Не найден файл %1").arg(iniPath));

    ReportDataset main;
    main.name = QStringLiteral("ОСНОВНЫЕ");
    for (const QString& column : db.columnNames(table)) {
        const QString alias = names.value(column);
        main.addField(column, alias.isEmpty() ? column : alias,
                      db.columnDeclaration(table, column).startsWith(QLatin1String("NUMERIC")));
    }
    ReportDataset params;
    params.name = QStringLiteral("ПОЛЬЗОВАТЕЛЬСКИЕ");
    const SqlRows defined = db.select(
        QStringLiteral("SELECT [KOD], [NAME_PARAM] FROM [USER_PARAMS] WHERE [IS_DOC] = ? ORDER BY [KOD]"),
        {registerCode});
    for (const QVariantList& p : defined.rows)
        params.addField(QStringLiteral("val") + p.at(0).toString(), p.at(1).toString());
    params.addField(QStringLiteral("Код"), QStringLiteral("Код"));

    if (code != 0) {
        const SqlRows row = db.select(QStringLiteral("SELECT * FROM %1 WHERE [Код] = ?").arg(sqlName(table)), {code});
        if (!row.isEmpty()) {
            QVariantList values;
            for (const ReportField& f : main.fields)
                values << row.value(0, f.column);
            main.rows << values;

            QHash<qint64, QVariant> stored;
            SqlQuery q = db.query(QStringLiteral("SELECT [IDPARAM], [VALUE_PARAM] FROM %1 WHERE [IDDOC] = ? "
                                                 "ORDER BY [KOD]")
                                      .arg(ltr ? QStringLiteral("[LTR_PARAMS]") : QStringLiteral("[DOC_PARAMS]")),
                                  {code});
            while (q.next())
                if (!stored.contains(q.integer(0)))
                    stored.insert(q.integer(0), q.value(1));
            QVariantList paramValues;
            for (const QVariantList& p : defined.rows)
                paramValues << stored.value(p.at(0).toLongLong());
            paramValues << code;
            params.rows << paramValues;
        }
    }
    return {main, params};
}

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
    N1 = addMenu->addAction(QStringLiteral("Шаблон для внутренних документов"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = addMenu->addAction(QStringLiteral("Шаблон для внешних документов"));
    N2->setObjectName(QStringLiteral("N2"));
    btnShAdd->setMenu(addMenu);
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
    gridSh->setKeyField(QStringLiteral("ID"));
    gridSh->addColumn(QStringLiteral("gridShIS_DOC"), QStringLiteral("FOR_TEXT"), QStringLiteral("Для"),
                      GridColumn::Kind::Text, 180);
    gridSh->addColumn(QStringLiteral("gridShNAME_SH"), QStringLiteral("NAME_SH"), QStringLiteral("Наименование"),
                      GridColumn::Kind::Text, 380);
    gridSh->addColumn(QStringLiteral("gridShSYS"), QStringLiteral("SYS"), QStringLiteral("Системная"),
                      GridColumn::Kind::Check, 80);
    layout->addWidget(gridSh, 1);

    connect(N1, &QAction::triggered, this, [this] { AddClick(0); });
    connect(N2, &QAction::triggered, this, [this] { AddClick(1); });
    connect(btnShEdit, &QToolButton::clicked, this, &DocumentTemplatesDialog::EditClick);
    connect(btnShRename, &QToolButton::clicked, this, &DocumentTemplatesDialog::RenameClick);
    connect(btnShDelete, &QToolButton::clicked, this, &DocumentTemplatesDialog::DeleteClick);
    connect(btnShPrint, &QToolButton::clicked, this, &DocumentTemplatesDialog::PrintClick);
    connect(btnShCopy, &QToolButton::clicked, this, &DocumentTemplatesDialog::CopyClick);
    connect(btnShHelp, &QToolButton::clicked, this, [this] { ShowHelpFor(program_, btnShHelp); });
    connect(gridSh, &Grid::rowActivated, this, [this](int) { PrintClick(); });
    FinishWindow(this);
}

template <class F>
void DocumentTemplatesDialog::guarded(F&& work)
{
    showingErrors(program_.dialogs(), this, std::forward<F>(work));
}

void DocumentTemplatesDialog::OpenDocTemplates(qint64 code, int filter)
{
    DocKey = code;
    Filter = filter;
    FormShow();
    program_.dialogs().execModal(*this);
}

QString DocumentTemplatesDialog::printDbPath() const { return program_.DbFolder + QStringLiteral("PRINT.BD"); }
QString DocumentTemplatesDialog::workFile() const { return program_.programFile(QStringLiteral("editsh.fr3")); }

void DocumentTemplatesDialog::FormShow()
{
    N1->setVisible(Filter != 1);
    N2->setVisible(Filter != 0);
    btnShPrint->setEnabled(!program_.CurrentUser.isOn(QStringLiteral("IS_PRINT")));
    rows_.clear();
    nextId_ = 0;
    const QString sql = QStringLiteral("SELECT [KOD], [NAME_SH], [IS_DOC] FROM [DOC_SH] WHERE 1 = 1")
                        + filterCondition(Filter) + QStringLiteral(" ORDER BY [KOD]");
    const auto add = [this](const SqlRows& found, bool system) {
        for (const QVariantList& r : found.rows)
            rows_.append({r.at(0).toLongLong(), system, r.at(1).toString(), r.at(2).toInt(), ++nextId_});
    };
    // System templates: a missing or unreadable file only leaves them out.
    try {
        std::unique_ptr<SqliteDb> print =
            SqliteDb::open(printDbPath(), program_.Install.dbPassword, SqliteDb::Mode::ReadOnly);
        add(print->select(sql, withFilter({}, Filter)), true);
    } catch (const std::exception& e) {
        logCaught("Reading the system templates", e);
    }
    guarded([&] { add(program_.mainDb().select(sql, withFilter({}, Filter)), false); });
    showRows(rows_.isEmpty() ? -1 : 0);
}

void DocumentTemplatesDialog::showRows(int current)
{
    SqlRows shown;
    shown.columns = {QStringLiteral("ID"), QStringLiteral("KOD"), QStringLiteral("SYS"), QStringLiteral("NAME_SH"),
                     QStringLiteral("IS_DOC"), QStringLiteral("FOR_TEXT")};
    for (const Row& r : rows_)
        shown.rows << QVariantList{r.ID, r.KOD, r.SYS ? 1 : 0, r.NAME_SH, r.IS_DOC,
                                   r.IS_DOC == 1 ? QStringLiteral("Внешних документов")
                                                 : QStringLiteral("Внутренних документов")};
    gridSh->setRows(shown);
    if (current >= 0 && current < rows_.size())
        gridSh->setCurrentKey(rows_.at(current).ID);
}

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

bool DocumentTemplatesDialog::refuseSystem(const Row& row)
{
    if (!row.SYS)
        return false;
    program_.dialogs().message(this, kSystemMessage);
    return true;
}

QByteArray DocumentTemplatesDialog::readTemplate(const Row& row)
{
    const QString sql =
        QStringLiteral("SELECT [PRINT_SH] FROM [DOC_SH] WHERE [KOD] = ?") + filterCondition(Filter);
    SqlRows found;
    if (row.SYS) {
        std::unique_ptr<SqliteDb> print =
            SqliteDb::open(printDbPath(), program_.Install.dbPassword, SqliteDb::Mode::ReadOnly);
        found = print->select(sql, withFilter({row.KOD}, Filter));
    } else {
        found = program_.mainDb().select(sql, withFilter({row.KOD}, Filter));
    }
    if (found.isEmpty())
        throw DatabaseError(QStringLiteral("Шаблон \"%1\" не найден").arg(row.NAME_SH));
    return found.value(0, 0).toByteArray();
}

int DocumentTemplatesDialog::insertTemplate(const QString& name, int isDoc, const QByteArray& bytes)
{
    qint64 key = 0;
    if (!WriteShown(program_, this, [&] {
            SqliteDb& db = program_.mainDb();
            SqlTransaction t(db);
            db.exec(QStringLiteral("INSERT INTO [DOC_SH] ([NAME_SH], [PRINT_SH], [IS_DOC]) VALUES (?, ?, ?)"),
                    {name, bytes, isDoc});
            key = db.lastInsertId();
            t.commit();
        }))
        return -1;
    rows_.append({key, false, name, isDoc, ++nextId_});
    showRows(int(rows_.size()) - 1);
    return int(rows_.size()) - 1;
}

void DocumentTemplatesDialog::AddClick(int isDoc)
{
    if (program_.CurrentUser.isOn(QStringLiteral("IS_MAIN_SH")))
        return;
    QString name;
    if (!InputValue(program_, QStringLiteral("Создание шаблона"), kNamePrompt, name))
        return;
    guarded([&] {
        const QByteArray blank = readWhole(program_.programFile(QStringLiteral("sh.fr3")));
        if (insertTemplate(name, isDoc, blank) >= 0)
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
    const Row row = rows_.at(i);
    if (refuseSystem(row))
        return;
    guarded([&] {
        const QByteArray before = readTemplate(row);
        const QList<ReportDataset> datasets = PrepareTemplateData(program_, DocKey, row.IS_DOC);
        writeFileAtomically(workFile(), before);
        ReportDesigner designer(program_.dialogs(), datasets, this);
        designer.openFile(workFile());
        program_.dialogs().execModal(designer);
        const QByteArray after = readWhole(workFile());
        if (after == before)
            return;
        WriteShown(program_, this, [&] {
            program_.mainDb().exec(QStringLiteral("UPDATE [DOC_SH] SET [PRINT_SH] = ? WHERE [KOD] = ?"),
                                   {after, row.KOD});
        });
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
        const SqlRows stored = program_.mainDb().select(
            QStringLiteral("SELECT [NAME_SH] FROM [DOC_SH] WHERE [KOD] = ?") + filterCondition(Filter),
            withFilter({row.KOD}, Filter));
        if (stored.isEmpty())
            throw DatabaseError(QStringLiteral("Шаблон \"%1\" не найден").arg(row.NAME_SH));
        QString name = stored.value(0, 0).toString();
        if (!InputValue(program_, QStringLiteral("Изменение шаблона"), kNamePrompt, name))
            return;
        if (!WriteShown(program_, this, [&] {
                program_.mainDb().exec(QStringLiteral("UPDATE [DOC_SH] SET [NAME_SH] = ? WHERE [KOD] = ?"),
                                       {name, row.KOD});
            }))
            return;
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
    if (!WriteShown(program_, this, [&] {
            program_.mainDb().exec(QStringLiteral("DELETE FROM [DOC_SH] WHERE [KOD] = ?") + filterCondition(Filter),
                                   withFilter({row.KOD}, Filter));
        }))
        return;
    rows_.removeAt(i);
    showRows(qMin(i, int(rows_.size()) - 1));
}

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
        const QList<ReportDataset> datasets = PrepareTemplateData(program_, DocKey, row.IS_DOC);
        writeFileAtomically(workFile(), bytes);
        std::unique_ptr<ReportDocument> report = BuildReport(ReportTemplate::loadFile(workFile()), datasets);
        ShowReportPreview(program_.dialogs(), this, *report);
    });
}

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
        if (insertTemplate(name, source.IS_DOC, readWhole(workFile())) >= 0)
            EditClick();
    });
}
