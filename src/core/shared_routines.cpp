/*
 * Gathers helpers for questions, text input, help pages, spreadsheet export, the edit journal and
 * type lists. The dialog helpers reuse instances kept in the window registry: prepare, run
 * modally, then read the outcome. LastJournalMark searches the rows that WriteJournal adds, and
 * its result feeds the wording of ChangedByOtherText. The journal and combo helpers need the main
 * database open, or mainDb() throws.
 */
#include "core/shared_routines.h"

#include "core/input_dialog.h"
#include "core/message_dialog.h"
#include "core/program.h"
#include "platform/errors.h"
#include "platform/text_files.h"
#include "platform_ui/grid_exporter.h"
#include "platform_ui/help_viewer.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QWidget>

// Returns 1 for "Да", 2 for "Нет" and 0 otherwise; with kind 4 a "Нет" also comes back as 0. The
// dialog must already be registered among the windows.
int AskQuestion(Program& program, const QString& text, int kind)
{
    MessageDialog& dialog = *program.windows().find<MessageDialog>();
    dialog.prepare(text, kind);
    program.dialogs().execModal(dialog);
    return dialog.answer();
}

// value is both the starting text and the output, and it is overwritten even when the input is
// refused: the cancel button leaves it empty. Callers must test the returned flag first.
bool InputValue(Program& program, const QString& caption, const QString& prompt, QString& value, bool secret)
{
    InputQueryDialog& dialog = *program.windows().find<InputQueryDialog>();
    dialog.prepare(caption, prompt, value, secret);
    program.dialogs().execModal(dialog);
    value = dialog.value();
    // Read before the dialog is prepared again below, which resets the result to false; that
    // second prepare() keeps a secret from staying in the reused dialog.
    const bool accepted = dialog.result();
    if (secret)
        dialog.prepare(QString(), QString(), QString());
    return accepted;
}

namespace {

// A topic name names a page of help/ and nothing else.
bool isPlainTopicName(const QString& topic)
{
    return !topic.contains(QLatin1Char('/')) && !topic.contains(QLatin1Char('\\'))
           && !topic.contains(QStringLiteral(".."));
}

}  // namespace

// Goes from the key to a topic in help.ini and from there to a page under help/. A missing
// help.ini throws, while an unknown key, a refused topic name and an absent page end in the same
// message.
void ShowHelpTopic(Program& program, const QString& key)
{
    const QString iniPath = program.programFile(QStringLiteral("help.ini"));
    const SettingsFile ini = SettingsFile::load(iniPath);
    if (!ini.exists())
        throw SettingsError(QStringLiteral("Не найден файл справки ") + iniPath);

    const QString topic = ini.value(key);
    if (!topic.isEmpty() && isPlainTopicName(topic)) {
        const QString page = program.programFile(QStringLiteral("help/") + topic + QStringLiteral(".htm"));
        if (QFileInfo(page).isFile()) {
            program.windows().find<HelpViewer>()->showPage(page);
            return;
        }
    }
    program.dialogs().message(program.windows().main(), QStringLiteral("Данный раздел справки не найден!"));
}

void ShowHelpFor(Program& program, const QWidget* control)
{
    // Without a helpKey property the tooltip serves as the key, so rewording such a tooltip also
    // changes which help.ini entry is looked up.
    const QVariant key = control->property("helpKey");
    ShowHelpTopic(program, key.isValid() ? key.toString() : control->toolTip());
}

void ExportGridToExcel(Program& program, const QAbstractItemModel& model, const QList<int>& columns)
{
    if (program.CurrentUser.isOn(QStringLiteral("IS_PRINT")))
        return;
    const QString folder = QDir(QDir::currentPath()).filePath(QStringLiteral("Report"));
    QString file = program.dialogs().saveFileName(program.windows().main(), QStringLiteral("Сохранить как"), folder,
                                                  QStringLiteral("xlsx (*.xlsx *.XLSX)"));
    if (file.isEmpty())
        return;
    // The extension becomes ".xlsx": a name that has one keeps it, another extension is replaced.
    const QFileInfo info(file);
    // For example, "list.XLSX" stays as it is, while "list.v2" and "list" both become "list.xlsx".
    if (info.suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0) {
        const QString name = info.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString base = dot < 0 ? name : name.left(dot);
        file = QDir(info.path()).filePath(base + QStringLiteral(".xlsx"));
    }
    GridExporter(model, columns).writeXlsx(file);
    program.shell().openPath(file);  // a failure to open is not reported
}

// True means write() returned normally. Exceptions not derived from std::exception pass through to
// the caller.
bool WriteShown(Program& program, QWidget* window, const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const std::exception& e) {
        program.dialogs().showError(window, e);
        return false;
    }
}

void WriteJournal(Session& program, const QString& title, const QString& text, const QString& objectKey,
                  const QString& tag)
{
    // The sqlite layer stores the moment to the second.
    const QDateTime now = program.now();
    program.mainDb().exec(QStringLiteral("INSERT INTO [JurnalEdit] ([TYPE_DO], [VALUE_SPR], [USER_ADD], [KOD_OBJECT], "
                                         "[TYPE_OBJECT], [DATE_ADD]) VALUES (?, ?, ?, ?, ?, ?)"),
                          {title, text, program.CurrentUser.UserName, objectKey, tag, now});
}

JournalMark LastJournalMark(Session& program, const QString& objectKey, const QString& tag,
                            const QStringList& titles, const QString& containing)
{
    QStringList marks;
    QVariantList params{objectKey, tag};
    // One placeholder per title: two titles give "?, ?" and five bound values in all, in the order
    // key, tag, titles, searched text, matching the question marks in the SQL.
    for (const QString& t : titles) {
        marks << QStringLiteral("?");
        params << t;
    }
    params << containing;
    const SqlRows rows = program.mainDb().select(
        QStringLiteral("SELECT [USER_ADD], [DATE_ADD] FROM [JurnalEdit] WHERE [KOD_OBJECT] = ? AND [TYPE_OBJECT] = ? "
                       "AND [TYPE_DO] IN (%1) AND instr([VALUE_SPR], ?) > 0 ORDER BY [KOD] DESC LIMIT 1")
            .arg(marks.join(QStringLiteral(", "))),
        params);
    if (rows.isEmpty())
        return {};
    const QVariant when = rows.value(0, 1);
    const QDateTime moment = when.toDateTime();
    return {rows.value(0, 0).toString(),
            moment.isValid() ? moment.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : when.toString()};
}

QString ChangedByOtherText(const QString& what, const JournalMark& mark)
{
    QString who = QStringLiteral("другим пользователем");
    if (!mark.user.isEmpty())
        who += QStringLiteral(" (") + mark.user + (mark.when.isEmpty() ? QString() : QStringLiteral(", ") + mark.when)
               + QLatin1Char(')');
    return what + QStringLiteral(" изменено ") + who
           + QStringLiteral(" после того, как было прочитано здесь. Ничего не сохранено.");
}

namespace {

// Replaces the combo's list; the text it shows stays when it is still possible.
void setComboItems(QComboBox* combo, const SqlRows& rows)
{
    QStringList names;
    names.reserve(rows.size());
    for (const QVariantList& row : rows.rows)
        names << row.at(0).toString();
    // Clearing and refilling would otherwise send index and text changes to connected slots.
    const QSignalBlocker blocker(combo);
    const QString shown = combo->currentText();
    combo->clear();
    combo->addItems(names);
    // A fixed list can show only its own entries: findText() gives -1 for a text that is gone, and
    // the combo is left without a selection.
    if (combo->isEditable())
        combo->setEditText(shown);
    else
        combo->setCurrentIndex(combo->findText(shown));
}

}  // namespace

void FillTypeCombo(Program& program, int typeKind, QComboBox* combo)
{
    QString sql = QStringLiteral("SELECT [VID] FROM [Vid_ltr] WHERE [TYPEDOC] IS NULL OR [TYPEDOC] = -1");
    QVariantList params;
    // A negative typeKind leaves just the general types (NULL or -1); from 0 up its own types are
    // added, so 2 lists NULL, -1 and 2.
    if (typeKind >= 0) {
        sql += QStringLiteral(" OR [TYPEDOC] = ?");
        params << typeKind;
    }
    sql += QStringLiteral(" ORDER BY [Код]");
    setComboItems(combo, program.mainDb().select(sql, params));
}

void FillTypeComboSorted(Program& program, int typeKind, QComboBox* combo)
{
    QString sql = QStringLiteral("SELECT [VID] FROM [Vid_ltr] WHERE [Код] <> 0");
    QVariantList params;
    // Here 0 or less means no filter by type. With a filter, rows marked -1 are left out, unlike
    // in FillTypeCombo, and the parentheses keep the exclusion of Код 0 in force for both
    // alternatives.
    if (typeKind > 0) {
        sql += QStringLiteral(" AND ([TYPEDOC] IS NULL OR [TYPEDOC] = ?)");
        params << typeKind;
    }
    sql += QStringLiteral(" ORDER BY [VID] COLLATE RU_NOCASE");
    setComboItems(combo, program.mainDb().select(sql, params));
}

bool CopyFileTo(Program& program, const QString& source, const QString& target)
{
    return program.shell().copyFile(source, target);
}
