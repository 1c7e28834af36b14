// The register lists: columns, user-parameter columns of each kind, the date range, the focused row across
// reloads, pages and the incoming/outgoing switch.

#include "register_fixture.h"

#include "data/schema_upgrade.h"
#include "platform_ui/date_field.h"
#include "fixtures/source_keys.h"
#include "platform_ui/grid/grid_source.h"
#include "platform_ui/grid_exporter.h"
#include "registers/param_columns.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Fills the data table for the tests that run once per register. QtTest calls the slot named after
// a test plus _data first, then the test once per row, so the column name "kind" and its type int
// must match QFETCH(int, kind) in each of them.
void kinds()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("internal documents") << 0;
    QTest::newRow("correspondence") << 1;
}

// Column object names start with their grid's name, so gridName(kind) plus a suffix is what the
// tests hand to Grid::column(). A kind other than 0 counts as correspondence.
QString gridName(int kind)
{
    return kind == 0 ? DocGridName() : LtrGridName();
}

// Scans from the top and compares values as text, so the first of several equal keys wins. A key
// that is not listed gives -1, and the callers pass that straight on to value() or setCurrentRow()
// without checking it.
int rowOf(Grid* g, const QString& field, const QString& key)
{
    for (int row = 0; row < g->rowCount(); ++row)
        if (g->value(row, field).toString() == key)
            return row;
    return -1;
}

// With start true this is the lower end of the range, otherwise the upper end. The fields belong
// to the form, so a text set here lasts through later folder and page changes until a test clears
// it.
DateField* dateField(RegisterSession& s, int kind, bool start)
{
    RegisterLists& r = s.r();
    if (kind == 0)
        return start ? r.internalDateFrom : r.internalDateTo;
    return start ? r.correspondenceDateFrom : r.correspondenceDateTo;
}

}  // namespace

// The slots run in the order they are declared here. The tests build their own RegisterSession or
// TestInstallation, so none relies on rows left by the one before; a new test should do the same.
// A test that runs per register needs its _data slot beside it, with exactly the same name before
// the suffix.
class TestRegisterLists : public QObject {
    Q_OBJECT
private slots:
    void gridLayoutsOutliveTheProgram();
    void columnsOfBothGrids();
    void optionsShowTheSystemNumberAndSortByChange();
    void parameterColumnsOfEachKind_data() { kinds(); }
    void parameterColumnsOfEachKind();
    void parameterColumnsFollowTheirDefinitions();
    void listsReadTheirFieldsButNoLongText_data() { kinds(); }
    void listsReadTheirFieldsButNoLongText();
    void aLoadKeepsItsOwnConnectionWhenTheMainOneCloses();
    void dateRangeReadsDayFirst_data() { kinds(); }
    void dateRangeReadsDayFirst();
    void focusedRowAcrossReloads();
    void longTextsWholeInToolTipAndExport_data() { kinds(); }
    void longTextsWholeInToolTipAndExport();
    void correspondenceKeepsTheRowOnlyForTheSameFolder();
    void pagesAndTheIncomingOutgoingSwitch();
    void captionAndEmptyText();
    void narrowKeysAndGroupsMatchTheWholeStatement_data() { kinds(); }
    void narrowKeysAndGroupsMatchTheWholeStatement();
    void textColumnsSortAlongTheirKeyIndexes_data() { kinds(); }
    void textColumnsSortAlongTheirKeyIndexes();
};

// Looks up a sample of columns by object name, then walks all columns to find those without a
// caption. The second part compares whole lists, so adding or moving a caption-less column means
// changing the list here as well.
void TestRegisterLists::columnsOfBothGrids()
{
    RegisterSession s;
    s.login(s.admin);
    struct Expect {
        int kind;
        const char* field;
        const char* caption;
    };
    // The second value is the end of the object name, in the letter case the grid uses, not
    // necessarily the field the column reads. Captions are compared exactly, so the trailing space
    // in "Дата " and "Папка " counts.
    const Expect shown[] = {
        {0, "DOP5", "№ п/п"},
        {0, "DATADOC", "Дата "},
        {0, "NAMEDOC1", "Наименование"},
        {0, "STATUS_NAME", "Статус"},
        {0, "DATAI", "Дата исполнения / Экспертиза"},
        {0, "CHECK_REG_NOEDIT", "Запрет редактирования"},
        {0, "REG_COMMENT", "Комментарий регистрации"},
        {1, "VIDS_STR", "Вид"},
        {1, "Opis1", "Описание(Информация)"},
        {1, "PAPKA_LTR", "Папка "},
        {1, "ORG_o_pocht1", "Почтовый адрес отправителя"},
        {1, "dop9", "Отметка"},
        {1, "SUMM_DOC", "Цена"},
        {1, "POL_DATE", "Дата получателя"},
    };
    for (const Expect& e : shown) {
        // Field names here are plain ASCII, so fromLatin1 is enough. The captions are Cyrillic in
        // a char array and must go through fromUtf8 below, or they would compare as garbage.
        GridColumn* c = s.grid(e.kind)->column(gridName(e.kind) + QString::fromLatin1(e.field));
        QVERIFY2(c, e.field);
        QCOMPARE(c->caption(), QString::fromUtf8(e.caption));
        QVERIFY(c->isVisible() && c->inChooser());
    }
    QCOMPARE(s.grid(Register::Internal)->column(gridName(0) + QStringLiteral("CHECK_REG"))->kind(), GridColumn::Kind::Check);
    QCOMPARE(s.grid(Register::Internal)->column(gridName(0) + QStringLiteral("Column10"))->caption(), QStringLiteral("Счетчик"));
    QCOMPARE(s.grid(Register::Correspondence)->column(gridName(1) + QStringLiteral("Column6"))->caption(), QStringLiteral("№"));

    // The caption-less columns are hidden and not offered; "Системный номер" too, by default.
    const QStringList docHidden = {QStringLiteral("NOM"), QStringLiteral("ispoln_false"), QStringLiteral("DATAI"),
                                   QStringLiteral("READ_CHEK"), QStringLiteral("USER_EDIT_DATE"),
                                   QStringLiteral("READ_CHEK_GROUP"), QStringLiteral("ACCESS_IS_GROUP"),
                                   QStringLiteral("Код")};
    // These are field names, in the order of the grid's columns. A field may stand here and among
    // the shown columns too: "dop9" has a visible column captioned "Отметка" and a second one
    // without a caption, as "DATAI" has in the other register.
    const QStringList ltrHidden = {QStringLiteral("READ_CHEK"), QStringLiteral("USER_EDIT_DATE"),
                                   QStringLiteral("READ_CHEK_GROUP"), QStringLiteral("ACCESS_IS_GROUP"),
                                   QStringLiteral("dop9"), QStringLiteral("Kontrol"), QStringLiteral("Код")};
    for (int kind : {0, 1}) {
        QStringList hidden;
        for (GridColumn* c : s.grid(kind)->columns())
            if (c->caption().isEmpty()) {
                QVERIFY(!c->isVisible() && !c->inChooser());
                hidden << c->field();
            }
        // QStringList equality checks order and repetition as well as content, so an extra,
        // missing or moved column without a caption fails here.
        QCOMPARE(hidden, kind == 0 ? docHidden : ltrHidden);
        // This column has a caption, so the loop above passes it by and its hidden state needs a
        // check of its own. The two registers name it differently, NOM and Nomer.
        GridColumn* system = s.grid(kind)->column(gridName(kind) + (kind == 0 ? QStringLiteral("NOM") : QStringLiteral("Nomer")));
        QCOMPARE(system->caption(), QStringLiteral("Системный номер"));
        QVERIFY(!system->isVisible() && !system->inChooser());
    }
}

// Goes without RegisterSession because the options have to be on disk before the program exists:
// options file first, then the program, the database and last the windows. No user logs in, so the
// columns and the sort are checked as window creation leaves them.
void TestRegisterLists::optionsShowTheSystemNumberAndSortByChange()
{
    TestInstallation inst;
    writeText1251(inst.file(QStringLiteral("options.ini")), {QStringLiteral("system_nomer=1"), QStringLiteral("sort_date=1")});
    TestProgram p(inst.folder());
    p->openMainDb(inst.file(QStringLiteral("LtrBase.BKP")));
    CreateWindows(*p);
    for (int kind : {0, 1}) {
        Grid* g = MainForm(p->windows().main())->Registers->grid(kRegisters[kind]);
        GridColumn* system = g->column(gridName(kind) + (kind == 0 ? QStringLiteral("NOM") : QStringLiteral("Nomer")));
        QVERIFY(system->isVisible() && system->inChooser());
        QCOMPARE(g->sortColumn(), g->column(gridName(kind) + QStringLiteral("USER_EDIT_DATE")));
        QCOMPARE(g->sortOrder(), Qt::DescendingOrder);
    }
}

// Stores parameter values as text in good and bad forms, then checks what the list turns them
// into, how the columns are built, and that sorting and filtering use the converted values.
// Documents d1 to d4 cover a full set, unreadable values, no values at all, and other spellings.
void TestRegisterLists::parameterColumnsOfEachKind()
{
    QFETCH(int, kind);
    RegisterSession s;
    const qint64 text = s.addParam(kind, QStringLiteral("Текст"), QStringLiteral("TEXT"));
    const qint64 number = s.addParam(kind, QStringLiteral("Сумма"), QStringLiteral("FLOAT"));
    const qint64 date = s.addParam(kind, QStringLiteral("Срок"), QStringLiteral("DATE"));
    const qint64 book = s.addParam(kind, QStringLiteral("Книга"), QStringLiteral("SPR"));
    const qint64 unnamed = s.addParam(kind, QString(), QStringLiteral("TEXT"));
    // 1 - kind is the other register: 1 for 0 and 0 for 1. Its parameter must not give this grid a
    // column, which is checked further down.
    const qint64 foreign = s.addParam(1 - kind, QStringLiteral("Чужой"), QStringLiteral("TEXT"));
    s.db().exec(QStringLiteral("INSERT INTO [SPR_STATUS] ([IS_DEL], [STATUS_NAME], [STATUS_TYPE]) VALUES (0, 'Новый', 1)"));
    // lastInsertId() reports the latest insert on the connection, so it has to be read before the
    // documents are added.
    const qint64 status = s.db().lastInsertId();
    const RegisterInfo& reg = RegisterInfo::of(kRegisters[kind]);

    const qint64 d1 = s.addDoc(kind, QStringLiteral("d1"), QStringLiteral("Все"));
    s.setParam(kind, d1, text, QStringLiteral("абв"));
    // A space between thousands and a decimal comma must read as 1234.5. Document d4 has a decimal
    // point and a minus sign instead, so both spellings of the decimal mark are covered.
    s.setParam(kind, d1, number, QStringLiteral("1 234,5"));
    s.setParam(kind, d1, date, QStringLiteral("05.01.2024"));
    s.setParam(kind, d1, book, QStringLiteral("Значение"));
    s.setParam(kind, d1, unnamed, QStringLiteral("скрыто"));
    s.db().exec(QStringLiteral("UPDATE %1 SET [ID_STATUS] = ? WHERE [Код] = ?").arg(sqlName(reg.table)), {status, d1});
    const qint64 d2 = s.addDoc(kind, QStringLiteral("d2"), QStringLiteral("Все"));
    s.setParam(kind, d2, number, QStringLiteral("много"));
    s.setParam(kind, d2, date, QStringLiteral("31.02.2024"));
    s.addDoc(kind, QStringLiteral("d3"), QStringLiteral("Все"));
    const qint64 d4 = s.addDoc(kind, QStringLiteral("d4"), QStringLiteral("Все"));
    s.setParam(kind, d4, number, QStringLiteral("-7.25"));
    // A real day, but written without leading zeros. It has to come out as null like the
    // impossible 31.02.2024 of d2, since the list accepts the dd.MM.yyyy form alone.
    s.setParam(kind, d4, date, QStringLiteral("1.2.2024"));
    // The login comes after the parameters and documents are in the database, because the test
    // reads the grid right after it without asking for a refresh.
    s.login(s.admin);

    Grid* g = s.grid(kind);
    // Finds the row by the document's key each time, so these checks do not depend on the list's
    // order. A parameter's field is "val_" followed by its number, the same name the column is
    // bound to.
    auto value = [&](const char* key, qint64 param) {
        return g->value(rowOf(g, reg.keyColumn, QString::fromLatin1(key)), QStringLiteral("val_") + QString::number(param));
    };
    QCOMPARE(value("d1", text).toString(), QStringLiteral("абв"));
    QCOMPARE(value("d1", book).toString(), QStringLiteral("Значение"));
    QCOMPARE(value("d1", number).toDouble(), 1234.5);
    QCOMPARE(value("d2", number).toDouble(), 0.0);  // not a number
    QCOMPARE(value("d3", number).toDouble(), 0.0);  // no value row
    QCOMPARE(value("d4", number).toDouble(), -7.25);
    QCOMPARE(value("d1", date).toString(), QStringLiteral("05.01.2024"));
    QVERIFY(value("d2", date).isNull());  // no such day
    QVERIFY(value("d3", date).isNull());
    QVERIFY(value("d4", date).isNull());  // not in the date form
    QVERIFY(value("d3", text).isNull());
    QCOMPARE(g->value(rowOf(g, reg.keyColumn, QStringLiteral("d1")), QStringLiteral("STATUS_NAME")).toString(),
             QStringLiteral("Новый"));
    if (kind == 1)
        QCOMPARE(g->value(0, QStringLiteral("VIDS_STR")).toString(), QStringLiteral("Входящие"));

    auto column = [&](qint64 param) { return g->column(QStringLiteral("ColumsMainTab") + QString::number(param)); };
    QCOMPARE(column(text)->caption(), QStringLiteral("Текст"));
    QCOMPARE(column(text)->field(), QStringLiteral("val_") + QString::number(text));
    QCOMPARE(column(text)->width(), 80);
    QCOMPARE(column(number)->kind(), GridColumn::Kind::Number);
    QCOMPARE(column(number)->decimals(), 2);
    QCOMPARE(column(date)->kind(), GridColumn::Kind::Date);
    QCOMPARE(column(book)->kind(), GridColumn::Kind::Text);
    // A parameter added without a name still gets a column, hidden and not offered. This differs
    // from emptying the name later and calling AddParamColumns(), which removes the column, as
    // parameterColumnsFollowTheirDefinitions checks.
    QVERIFY(column(unnamed) && !column(unnamed)->isVisible() && !column(unnamed)->inChooser());
    QVERIFY(!column(foreign));
    // The parameter columns come after the fixed ones, in table order.
    const QList<GridColumn*> all = g->columns();
    // Compares pointers, so the last five columns must be these very objects in the order the
    // parameters were added. A parameter column placed among the fixed ones would shift the slice
    // and fail.
    QCOMPARE(all.mid(all.size() - 5),
             QList<GridColumn*>({column(text), column(number), column(date), column(book), column(unnamed)}));
    // Shown as the grid formats them: a grouped amount with two decimals.
    const int numberColumn = column(number)->index();
    const QString shown = g->model()->index(rowOf(g, reg.keyColumn, QStringLiteral("d1")), numberColumn)
                              .data(GridModel::TextRole)
                              .toString();
    // The expected text is built with the default locale instead of being written out, because the
    // group and decimal marks depend on the machine the test runs on.
    QCOMPARE(shown, QLocale().toString(1234.5, 'f', 2));

    // The list is a window onto the register: sort and filter row on parameter columns run in the database.
    QVERIFY(g->model()->isWindow());
    // Sorting or filtering may leave a load running, so finishLoad() comes before the rows are
    // counted; otherwise the result could be a partial list.
    auto keys = [&] {
        g->finishLoad();
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r)
            out << g->value(r, reg.keyColumn).toString();
        return out;
    };
    g->sortBy(column(number), Qt::DescendingOrder);
    // The values are 1234.5 for d1, 0 for d2 and d3, and -7.25 for d4. The two zeros stay in the
    // order d2, d3 here and in the ascending sort below: the direction turns the values round but
    // not the order of equal ones.
    QCOMPARE(keys(), QStringList({QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("d3"), QStringLiteral("d4")}));
    g->sortBy(column(number), Qt::AscendingOrder);
    QCOMPARE(keys(), QStringList({QStringLiteral("d4"), QStringLiteral("d2"), QStringLiteral("d3"), QStringLiteral("d1")}));
    // "АБ" has to find "абв", so the match ignores case and takes part of a value. SQLite's own
    // LIKE folds only ASCII letters, which would miss this row.
    g->setFilterText(column(text), QStringLiteral("АБ"));
    QCOMPARE(keys(), QStringList({QStringLiteral("d1")}));
    g->clearFilter();
    g->clearSort();
}

// A list reads the fields of its columns (hidden ones and columns added later included) and those read from its
// row, and never a long text: those show through their companions.
void TestRegisterLists::listsReadTheirFieldsButNoLongText()
{
    QFETCH(int, kind);
    RegisterSession s;
    const qint64 param = s.addParam(kind, QStringLiteral("Текст"), QStringLiteral("TEXT"));
    s.addDoc(kind, QStringLiteral("d1"), QStringLiteral("Все"));
    const RegisterInfo& reg = RegisterInfo::of(kRegisters[kind]);
    Grid* g = s.grid(kind);
    // Added by the test and not by the form, before the lists are loaded. The field loop below
    // covers it too, so a select list fixed to the designed columns would fail on IDEXCEL.
    g->addColumn(gridName(kind) + QStringLiteral("Later"), QStringLiteral("IDEXCEL"), QStringLiteral("Excel"));
    s.login(s.admin);
    kind == 0 ? s.r().RefreshDocList() : s.r().RefreshLtrList();
    g->finishLoad();
    QCOMPARE(g->rowCount(), 1);

    const GridRowStore& store = g->model()->store();
    // fieldIndex() below zero means the loaded rows have no such field. The names come from
    // LongTextColumns(), so a long text added there is covered without touching this test.
    for (const QString& longText : LongTextColumns(reg.table))
        QVERIFY2(store.fieldIndex(longText) < 0, qPrintable(longText));
    // Columns without a field have nothing to read and are skipped. Visibility is not looked at,
    // so hidden columns must find their field as well.
    for (const GridColumn* c : g->columns())
        if (!c->field().isEmpty())
            QVERIFY2(store.fieldIndex(c->field()) >= 0, qPrintable(c->field()));
    // Fields that must be in the row whether or not a column names them. VIDS is asked for in
    // correspondence alone.
    QStringList readFromRow = {QStringLiteral("Код"), reg.keyColumn, QStringLiteral("NOMER_DOC"),
                               QStringLiteral("val_") + QString::number(param)};
    if (kind == 1)
        readFromRow << QStringLiteral("VIDS");
    for (const QString& field : readFromRow)
        QVERIFY2(store.fieldIndex(field) >= 0, qPrintable(field));
    const QString& sql = (kind == 0 ? s.r().docStatement() : s.r().ltrStatement()).sql;
    // A ".*" would read whole table rows, long texts included, whatever columns the grid has, and
    // the field checks above depend on a list that names its fields.
    QVERIFY(!sql.contains(QStringLiteral(".*")));
}

// A list still reading its keys has a connection of its own: the main connection closes and opens again without
// stopping it, the list reads no row from the closed one, and refreshed it reads the new one.
void TestRegisterLists::aLoadKeepsItsOwnConnectionWhenTheMainOneCloses()
{
    RegisterSession s;
    // The recursive query makes 5000 rows in a single statement, named k1 to k5000. The number
    // matters: the list has to be large enough to be still loading when the connection is swapped,
    // and to have a row 4000 well beyond the first ones.
    s.db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                               "INSERT INTO [DOC_V] ([NOM], [PAPK]) SELECT 'k' || i, 'Все' FROM n"));
    s.login(s.admin);
    Grid* g = s.grid(Register::Internal);
    s.r().RefreshDocList();
    QVERIFY(g->isLoading());
    // sendPostedEvents() with a receiver delivers what is queued for the model and nothing else.
    // Running the whole event loop instead could let the load finish before the main connection
    // closes, and the test would then prove nothing.
    QCoreApplication::sendPostedEvents(g->model());  // the key reader starts
    // The path is copied before the call because openMainDb() closes the connection it is asked
    // from.
    const QString file = s.db().path();
    s.program().openMainDb(file);
    g->finishLoad();
    QVERIFY(!g->isLoading());
    // The load has ended and the row exists, yet its value is invalid. After the refresh below the
    // same row has a value, which shows that the new connection is being read.
    QVERIFY(!g->value(4000, QStringLiteral("NOM")).isValid());  // its page is not read from the closed one
    s.r().RefreshDocList();
    g->finishLoad();
    QCOMPARE(g->rowCount(), 5000);
    QVERIFY(g->value(4000, QStringLiteral("NOM")).isValid());
}

// Changes definitions directly in the table, so nothing follows until AddParamColumns() is called.
// The rest checks the select list built from the same definitions and the copying of columns to
// another grid.
void TestRegisterLists::parameterColumnsFollowTheirDefinitions()
{
    RegisterSession s;
    const qint64 a = s.addParam(0, QStringLiteral("Первый"), QStringLiteral("TEXT"));
    const qint64 b = s.addParam(0, QStringLiteral("Второй"), QStringLiteral("TEXT"));
    s.login(s.admin);
    Grid* g = s.grid(Register::Internal);
    const int before = int(g->columns().size());

    // A changed definition: the caption and kind follow, a parameter without a name loses its column.
    s.db().exec(QStringLiteral("UPDATE [USER_PARAMS] SET [NAME_PARAM] = 'Сумма', [TYPE_PARAM] = 'FLOAT' WHERE [KOD] = ?"), {a});
    s.db().exec(QStringLiteral("UPDATE [USER_PARAMS] SET [NAME_PARAM] = '' WHERE [KOD] = ?"), {b});
    s.p->use<RegisterViews>().AddParamColumns(Register::Internal);
    QCOMPARE(g->column(QStringLiteral("ColumsMainTab") + QString::number(a))->caption(), QStringLiteral("Сумма"));
    QCOMPARE(g->column(QStringLiteral("ColumsMainTab") + QString::number(a))->kind(), GridColumn::Kind::Number);
    QVERIFY(!g->column(QStringLiteral("ColumsMainTab") + QString::number(b)));
    // One column less in total: the first parameter keeps a single column with its new caption and
    // kind, and the second loses its own. A column added anew beside the old one would show up in
    // this count.
    QCOMPARE(int(g->columns().size()), before - 1);

    // The select list follows the definitions too.
    const QString prefix = BuildParamColumns(s.db(), Register::Internal);
    QVERIFY(prefix.contains(QStringLiteral("[val_") + QString::number(a) + QLatin1Char(']')));
    // The text ends with a separator so that further fields can be put right after it. Dropping
    // the separator would join the last parameter column to whatever follows.
    QVERIFY(prefix.endsWith(QStringLiteral(", ")));
    // No parameter was added for correspondence, so VIDS_STR has to be there without any parameter
    // columns beside it.
    QVERIFY(BuildParamColumns(s.db(), Register::Correspondence).contains(QStringLiteral("[VIDS_STR]")));

    // Copying a column into another grid.
    Grid other;
    // The name has to be set before copying, because a copy's object name is the target grid's
    // name, "Colum" and the given number: 7 gives cxGrid2DBTableView1Colum7.
    other.setObjectName(QStringLiteral("cxGrid2DBTableView1"));
    GridColumn* source = g->column(DocGridName() + QStringLiteral("NAMEDOC1"));
    GridColumn* copy = CopyGridColumn(&other, source, 7);
    QCOMPARE(copy->objectName(), QStringLiteral("cxGrid2DBTableView1Colum7"));
    QCOMPARE(copy->field(), source->field());
    QCOMPARE(copy->caption(), source->caption());
    QCOMPARE(copy->width(), source->width());
    GridColumn* hidden = CopyGridColumn(&other, g->column(DocGridName() + QStringLiteral("HiddenNOM")), 8);
    QVERIFY(!hidden->isVisible() && !hidden->inChooser());
}

void TestRegisterLists::dateRangeReadsDayFirst()
{
    QFETCH(int, kind);
    RegisterSession s;
    // The documents are chosen so that day and month can be confused: 01.02 and 02.01 are both
    // valid dates either way. "вчера" is no date at all, so that document shows in the full list
    // but falls outside a range.
    s.addDoc(kind, QStringLiteral("first-feb"), QStringLiteral("Все"), QVariant(), QStringLiteral("01.02.2020"));
    s.addDoc(kind, QStringLiteral("second-jan"), QStringLiteral("Все"), QVariant(), QStringLiteral("02.01.2020"));
    s.addDoc(kind, QStringLiteral("mid-feb"), QStringLiteral("Все"), QVariant(), QStringLiteral("15.02.2020"));
    s.addDoc(kind, QStringLiteral("no-date"), QStringLiteral("Все"), QVariant(), QStringLiteral("вчера"));
    s.login(s.admin);
    const QStringList all = {QStringLiteral("first-feb"), QStringLiteral("mid-feb"), QStringLiteral("no-date"),
                             QStringLiteral("second-jan")};
    QCOMPARE(s.listed(kind), all);

    // One field alone changes nothing.
    dateField(s, kind, true)->setText(QStringLiteral("01.02.2020"));
    QCOMPARE(s.listed(kind), all);
    dateField(s, kind, false)->setText(QStringLiteral("01.02.2020"));
    QCOMPARE(s.listed(kind), QStringList{QStringLiteral("first-feb")});
    // From 01.02 to 29.02 takes in the first and the middle of February. Compared as plain text,
    // "02.01.2020" would also lie between the two ends and bring in second-jan, so this shows that
    // real dates are compared.
    dateField(s, kind, false)->setText(QStringLiteral("29.02.2020"));
    QCOMPARE(s.listed(kind), QStringList({QStringLiteral("first-feb"), QStringLiteral("mid-feb")}));
    // A folder change keeps the range; clearing a field drops it at the next load.
    dateField(s, kind, true)->clear();
    QCOMPARE(s.listed(kind), QStringList({QStringLiteral("first-feb"), QStringLiteral("mid-feb")}));
    kind == 0 ? s.r().RefreshDocList() : s.r().RefreshLtrList();
    QCOMPARE(s.listed(kind), all);

    // Text that is no date is refused by the field.
    DateField* from = dateField(s, kind, true);
    // Setting a line edit's text from code does not emit editingFinished, so the test emits it as
    // leaving the field would. February 2020 has 29 days, so the 31st is refused and the field
    // ends up empty.
    from->editor()->setText(QStringLiteral("31.02.2020"));
    emit from->editor()->editingFinished();
    QCOMPARE(from->text(), QString());
}

// Follows the focus by the document's key and not by row number, since reloads and folder changes
// can move a document to another row.
void TestRegisterLists::focusedRowAcrossReloads()
{
    RegisterSession s;
    for (const char* key : {"a", "b", "c"})
        s.addDoc(0, QString::fromLatin1(key), QStringLiteral("Все"));
    s.addFolder(0, QStringLiteral("Дела"));
    s.addDoc(0, QStringLiteral("d"), QStringLiteral("Дела"));
    s.login(s.admin);
    Grid* g = s.grid(Register::Internal);
    g->setCurrentRow(rowOf(g, QStringLiteral("NOM"), QStringLiteral("b")));
    const QVariant b = g->currentKey();

    s.r().RefreshDocList();
    QCOMPARE(g->currentKey(), b);
    s.addDoc(0, QStringLiteral("e"), QStringLiteral("Все"));
    s.r().refreshInternalList();  // "Обновить": the same statement again
    QCOMPARE(g->currentKey(), b);
    // Five rows are a, b, c, e and the d stored in "Дела": the folder "Все" also lists documents
    // of other folders. That is why d can stay focused when the test comes back to it below.
    QCOMPARE(g->rowCount(), 5);

    // Another folder without that document: its first row; back in "Все" that row stays focused, as it is
    // there too.
    s.openFolder(0, QStringLiteral("Дела"));
    QCOMPARE(g->currentRow(), 0);
    const QVariant d = g->currentKey();
    s.openFolder(0, QStringLiteral("Все"));
    QCOMPARE(g->currentKey(), d);
    // Being beyond row 0 shows that the focus really followed the document and did not just fall
    // back to the first row.
    QVERIFY(g->currentRow() > 0);
}

// A long text the list shows through its 254-character companion: its tool tip and its export hold the whole text.
void TestRegisterLists::longTextsWholeInToolTipAndExport()
{
    QFETCH(int, kind);
    RegisterSession s;
    const RegisterInfo& info = s.reg(kind);
    const qint64 code = s.addDoc(kind, QStringLiteral("a"), QStringLiteral("Все"));
    QString whole;
    // The pieces are numbered, so a text cut, shifted or put together wrongly cannot equal the
    // expected one. The loop overshoots and the truncation brings the length to exactly 6036.
    for (int i = 0; whole.size() < 6036; ++i)
        whole += QStringLiteral("Строка %1 содержания. ").arg(i);
    whole.truncate(6036);
    const QString column = kind == 0 ? QStringLiteral("SODDOC") : QStringLiteral("Opis");
    // This update goes past the program, so the test fills both fields itself: the long text, and
    // its first 254 characters in the field of the same name with "1" added, SODDOC1 or Opis1.
    s.db().exec(QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE [Код] = ?")
                    .arg(sqlName(info.table), sqlName(column), sqlName(column + QLatin1Char('1'))),
                {whole, whole.left(254), code});
    s.login(s.admin);
    Grid* g = s.grid(kind);
    g->finishLoad();
    GridColumn* shown = nullptr;
    // Searches by field because the column's object name need not match it. If several columns
    // read the field, the last one is taken.
    for (GridColumn* c : g->columns())
        if (c->field() == column + QLatin1Char('1'))
            shown = c;
    QVERIFY(shown);
    const QModelIndex cell = g->model()->index(0, shown->index());
    QCOMPARE(cell.data(Qt::DisplayRole).toString().size(), 254);
    QCOMPARE(cell.data(GridExporter::WholeTextRole).toString(), whole);
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), whole);
    // A short text is its own tool tip; a column without a long text has nothing else to export.
    GridColumn* number = g->column(gridName(kind) + QStringLiteral("NOMER_DOC"));
    QVERIFY(number);
    QCOMPARE(g->model()->index(0, number->index()).data(Qt::ToolTipRole).toString(), QStringLiteral("a"));
    QVERIFY(!g->model()->index(0, number->index()).data(GridExporter::WholeTextRole).isValid());
}

// Reloading the folder that is already open keeps the focused row, while moving to a different
// folder starts at the first row. Both cases depend on LastLtrFolderKey, so the test checks it
// along with the row.
void TestRegisterLists::correspondenceKeepsTheRowOnlyForTheSameFolder()
{
    RegisterSession s;
    const qint64 deals = s.addFolder(1, QStringLiteral("Дела"));
    for (const char* key : {"a", "b", "c"})
        s.addDoc(1, QString::fromLatin1(key), QStringLiteral("Дела"));
    s.addFolder(1, QStringLiteral("Прочее"));
    s.addDoc(1, QStringLiteral("b-other"), QStringLiteral("Прочее"));
    s.login(s.admin);
    // visualRect() and the mouse clicks below need a laid-out, visible tree, so the window is
    // shown and waited for first.
    s.p->windows().main()->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.p->windows().main()));
    RegisterLists& r = s.r();
    QCOMPARE(r.LastLtrFolderKey, s.folderKey(1, QStringLiteral("Все")));
    Grid* g = s.grid(Register::Correspondence);

    s.openFolder(1, QStringLiteral("Дела"));
    QCOMPARE(r.LastLtrFolderKey, deals);
    // The last of the three rows, so that falling back to row 0 on the reload cannot pass
    // unnoticed.
    g->setCurrentRow(2);
    const QVariant kept = g->currentKey();
    r.RefreshLtrList();  // the same folder again (a saved card closing): the row stays
    QCOMPARE(g->currentKey(), kept);

    // A press on the tree remembers the folder focused before it; the folder then loaded differs.
    QTreeView* tree = r.ltrFolders->view();
    const QRect other = tree->visualRect(r.ltrFolders->model()->indexOfName(QStringLiteral("Прочее")));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, other.center());
    QCOMPARE(r.ltrFolders->focusedName(), QStringLiteral("Прочее"));
    QCOMPARE(g->currentRow(), 0);
    QCOMPARE(r.LastLtrFolderKey, s.folderKey(1, QStringLiteral("Прочее")));
    const QRect back = tree->visualRect(r.ltrFolders->model()->indexOfName(QStringLiteral("Дела")));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, back.center());
    // Row 2 was focused when "Дела" was left, but coming back starts at the first row: the
    // position is not kept per folder.
    QCOMPARE(g->currentRow(), 0);
}

// Moves one letter each way and checks both pages after each step. In the data "2" marks an
// outgoing letter; the letters added without that argument are listed as incoming.
void TestRegisterLists::pagesAndTheIncomingOutgoingSwitch()
{
    RegisterSession s;
    s.addDoc(1, QStringLiteral("in1"), QStringLiteral("Все"));
    s.addDoc(1, QStringLiteral("in2"), QStringLiteral("Все"));
    s.addDoc(1, QStringLiteral("out1"), QStringLiteral("Все"), QVariant(), QString(), QStringLiteral("2"));
    s.login(s.admin);
    RegisterLists& r = s.r();
    QAction* vids = s.p->windows().main()->findChild<QAction*>(QStringLiteral("VIDSCHECK"));
    QCOMPARE(s.listed(1), QStringList({QStringLiteral("in1"), QStringLiteral("in2")}));

    // The action serves both directions, and its text depends on the open page. The test therefore
    // opens the popup before reading the text, here and again on the other page.
    r.PopupLtrPopup();
    QCOMPARE(vids->text(), QStringLiteral("Переместить в исходящие"));
    Grid* g = s.grid(Register::Correspondence);
    g->setCurrentRow(rowOf(g, QStringLiteral("Nomer"), QStringLiteral("in2")));
    vids->trigger();
    QCOMPARE(s.listed(1), QStringList{QStringLiteral("in1")});
    // Read from the table and not from the list, because the list would look right with VIDS alone
    // changed. Both VIDS and ISV have to become "2", and the check below makes sure that the move
    // writes nothing to JurnalEdit.
    const SqlRows row = s.db().select(QStringLiteral("SELECT [VIDS], [ISV] FROM [LTR] WHERE [Nomer] = 'in2'"));
    QCOMPARE(row.value(0, 0).toString(), QStringLiteral("2"));
    QCOMPARE(row.value(0, 1).toString(), QStringLiteral("2"));
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [JurnalEdit]")).toInt(), 0);

    // The spy starts after the earlier loads, so its count belongs to the page change alone. It
    // must be read before s.listed() or another call that could load the list again.
    QSignalSpy loads(g->model(), &QAbstractItemModel::modelReset);
    r.correspondencePages->setCurrentIndex(1);
    QCOMPARE(loads.count(), 1);  // the page's list is read once
    QCOMPARE(s.listed(1), QStringList({QStringLiteral("in2"), QStringLiteral("out1")}));
    QCOMPARE(g->value(0, QStringLiteral("VIDS_STR")).toString(), QStringLiteral("Исходящие"));
    r.PopupLtrPopup();
    QCOMPARE(vids->text(), QStringLiteral("Переместить во входящие"));
    g->setCurrentRow(rowOf(g, QStringLiteral("Nomer"), QStringLiteral("out1")));
    vids->trigger();
    QCOMPARE(s.listed(1), QStringList{QStringLiteral("in2")});
    r.correspondencePages->setCurrentIndex(0);
    QCOMPARE(s.listed(1), QStringList({QStringLiteral("in1"), QStringLiteral("out1")}));
}

void TestRegisterLists::captionAndEmptyText()
{
    RegisterSession s;
    s.addFolder(0, QStringLiteral("Пустая"));
    s.login(s.admin);
    s.openFolder(0, QStringLiteral("Пустая"));
    QCOMPARE(s.r().internalFolderCaption->text(), QStringLiteral("Выбрана папка Пустая"));
    s.p->windows().main()->show();
    MainForm(s.p->windows().main())->MainTabs->setCurrentWidget(s.p->windows().main()->findChild<QWidget*>(QStringLiteral("cxTabSheet7")));
    QVERIFY(s.grid(Register::Internal)->emptyTextShown());
    QCOMPARE(Grid::EmptyText, QStringLiteral("<Нет данных для отображения>"));
    // Opening a folder in the internal register must leave the caption of the other register at
    // "Все".
    QCOMPARE(s.r().correspondenceFolderCaption->text(), QStringLiteral("Выбрана папка Все"));
    // No letter was added, so the footer counts zero and shows "0", not an empty text.
    QCOMPARE(s.grid(Register::Correspondence)->footerText(s.grid(Register::Correspondence)->column(LtrGridName() + QStringLiteral("Column6"))), QStringLiteral("0"));
}

// Starts three programs on one folder: the first saves a layout, the second must load it, and the
// third meets a damaged file. The first session stays alive throughout, as its columns supply the
// object names used in the others.
void TestRegisterLists::gridLayoutsOutliveTheProgram()
{
    RegisterSession s;
    // Without optiontable.ini the designed columns stay.
    MainForm(s.p->windows().main())->LoadGridLayouts();
    // Gives the first visible column, or null if there is none. The cast on the last return is
    // needed because a lambda without a stated return type must deduce the same type from each
    // return, and a bare nullptr has its own.
    const auto visible = [](Grid* g) {
        for (GridColumn* c : g->columns())
            if (c->isVisible())
                return c;
        return static_cast<GridColumn*>(nullptr);
    };
    GridColumn* number = visible(s.grid(Register::Internal));
    GridColumn* date = visible(s.grid(Register::Correspondence));
    // The width must not be 333 already, or the check after loading would pass without anything
    // having been saved.
    QVERIFY(number && date && date->width() != 333);
    number->setVisible(false);
    date->setWidth(333);
    MainForm(s.p->windows().main())->SaveGridLayouts();

    TestProgram q(s.inst.folder());
    CreateWindows(*q);
    RegisterLists& r = *MainForm(q->windows().main())->Registers;
    // Still visible here: creating the windows does not apply the saved layout, LoadGridLayouts()
    // does. Without this line a column hidden for some other reason would pass the next check.
    QVERIFY(r.grid(Register::Internal)->column(number->objectName())->isVisible());
    MainForm(q->windows().main())->LoadGridLayouts();
    QVERIFY(!r.grid(Register::Internal)->column(number->objectName())->isVisible());
    QCOMPARE(r.grid(Register::Correspondence)->column(date->objectName())->width(), 333);

    // A damaged file is ignored.
    QFile damaged(s.inst.file(QStringLiteral("optiontable.ini")));
    // Truncate drops the saved layout, so the three bytes written below are the whole file. It has
    // to be closed before the next program starts, or the bytes might still sit in the buffer.
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("xyz");
    damaged.close();
    TestProgram t(s.inst.folder());
    CreateWindows(*t);
    MainForm(t->windows().main())->LoadGridLayouts();
    QVERIFY(MainForm(t->windows().main())->Registers->grid(Register::Internal)->column(number->objectName())->isVisible());
}

// The keys and groups a list reads through the table's columns alone are those of its whole statement, for
// folders, access lists, pages and date ranges.
void TestRegisterLists::narrowKeysAndGroupsMatchTheWholeStatement()
{
    QFETCH(int, kind);
    RegisterSession s;
    const RegisterInfo& reg = RegisterInfo::of(kRegisters[kind]);
    const qint64 user = s.addUser(QStringLiteral("Иванов"), QStringLiteral("Пользователь"), QStringLiteral("Бухгалтерия"));
    const qint64 other = s.addUser(QStringLiteral("Петров"), QStringLiteral("Пользователь"), QStringLiteral("Склад"));
    s.addFolder(kind, QStringLiteral("Дела"));
    // This folder is allowed to the other user, not to the one who logs in. A quarter of the
    // documents go there, so the folder rule has something to act on.
    s.allowFolder(kind, s.addFolder(kind, QStringLiteral("Закрытая")), other);
    const qint64 param = s.addParam(kind, QStringLiteral("Сумма"), QStringLiteral("FLOAT"));
    const qint64 textParam = s.addParam(kind, QStringLiteral("Текст"), QStringLiteral("TEXT"));
    const qint64 dateParam = s.addParam(kind, QStringLiteral("Срок"), QStringLiteral("DATE"));
    QList<qint64> statuses;
    // The first two names differ only in letter case, so grouping and sorting by status must treat
    // them as equal.
    for (const char* name : {"Новый", "новый", "Архив"}) {
        s.db().exec(QStringLiteral("INSERT INTO [SPR_STATUS] ([IS_DEL], [STATUS_NAME], [STATUS_TYPE]) VALUES (0, ?, 1)"),
                    {QString::fromUtf8(name)});
        statuses << s.db().lastInsertId();
    }
    // Chosen to expose a wrong order: case pairs, "Ё" as its own letter, a null text, and "10"
    // against "9", which as text sort the other way round than as numbers.
    const QStringList texts = {QStringLiteral("Яблоко"), QStringLiteral("яблоко"), QStringLiteral("абв"), QString(),
                               QStringLiteral("Ёж"), QStringLiteral("10"), QStringLiteral("9")};
    const QStringList days = {QStringLiteral("05.01.2024"), QStringLiteral("31.02.2024"), QStringLiteral("1.2.2024"),
                              QStringLiteral("01.12.2019"), QString()};
    const QString type = kind == 0 ? QStringLiteral("TIPDOC") : QStringLiteral("TIP");
    const QStringList folders = {QStringLiteral("Все"), QStringLiteral("Дела"), QStringLiteral("Закрытая"),
                                 QStringLiteral("Удалённые")};
    const QStringList types = {QStringLiteral("Приказ"), QStringLiteral("приказ"), QStringLiteral("Акт"), QString()};
    // Different divisors spread the properties so that they mix. For i = 13: key d013, folder
    // "Дела", author "Сидоров", 65 days after 1 January 2020 giving 06.03.2020, number "4", text
    // "9", day 01.12.2019, status "новый", and access for the department.
    for (int i = 0; i < 120; ++i) {
        const QString key = QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0'));
        const QVariant author = i % 5 == 0 ? QVariant(QStringLiteral("Иванов")) : QVariant(QStringLiteral("Сидоров"));
        const QString date = i % 7 == 0 ? QStringLiteral("нет") : QDate(2020, 1, 1).addDays(i * 5).toString(u"dd.MM.yyyy");
        const qint64 doc = s.addDoc(kind, key, folders.at(i % folders.size()), author, date,
                                    i % 3 == 0 ? QStringLiteral("2") : QStringLiteral("1"));
        const QString t = types.at(i % types.size());
        s.db().exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE [Код] = ?").arg(sqlName(reg.table), sqlName(type)),
                    {t.isNull() ? QVariant() : QVariant(t), doc});
        if (i % 4 == 1)
            s.setParam(kind, doc, param, i % 8 == 1 ? QStringLiteral("-%1,5").arg(i % 3) : QString::number(i % 9));
        if (i % 3 != 2)
            s.setParam(kind, doc, textParam, texts.at(i % texts.size()));
        if (i % 4 != 3)
            s.setParam(kind, doc, dateParam, days.at(i % days.size()));
        if (i % 5 != 4)
            s.db().exec(QStringLiteral("UPDATE %1 SET [ID_STATUS] = ? WHERE [Код] = ?").arg(sqlName(reg.table)),
                        {statuses.at(i % statuses.size()), doc});
        // These documents are given to the other user. Every second one also goes to the user who
        // logs in: i = 2 names the other alone, i = 8 names both.
        if (i % 6 == 2)
            s.allowUser(kind, key, other);
        if (i % 12 == 8)
            s.allowUser(kind, key, user);
        // Written in lower case while the user's department is "Бухгалтерия", so the access rule
        // must compare names without regard to case, Cyrillic included.
        if (i % 10 == 3)
            s.allowDepartment(kind, key, QStringLiteral("бухгалтерия"));
    }
    // An ordinary user, because the comparison is about access lists and restricted folders, and
    // those need a user whom they apply to.
    s.login(user);
    RegisterLists& r = s.r();
    const auto keys = &sourceKeys;
    using Kind = GridColumn::Kind;
    const QString paramField = QStringLiteral("val_") + QString::number(param);
    const QString textField = QStringLiteral("val_") + QString::number(textParam);
    const QString dayField = QStringLiteral("val_") + QString::number(dateParam);
    const QString pageField = kind == 1 ? QStringLiteral("VIDS_STR") : QStringLiteral("STATUS_NAME");
    const struct {
        QString sort;
        Kind sortKind;
        bool descending;
        QString group;
        QString filter;
        // The default values let most rows below stop after the fifth value and filter NOMER_DOC
        // as text. Rows that filter a parameter field give both its name and its kind.
        QString filterField = QStringLiteral("NOMER_DOC");
        Kind filterKind = Kind::Text;
    } cases[] = {
        {QString(), Kind::Text, false, QString(), QString()},
        {QStringLiteral("NOMER_DOC"), Kind::Text, true, QString(), QString()},
        {reg.dateColumn, Kind::Date, false, QString(), QString()},
        {reg.dateColumn, Kind::Date, true, type, QString()},
        {QString(), Kind::Text, false, type, QStringLiteral("%1")},
        {paramField, Kind::Number, false, QString(), QString()},
        {QStringLiteral("NOMER_DOC"), Kind::Text, false, QStringLiteral("STATUS_NAME"), QString()},
        {paramField, Kind::Number, true, QString(), QStringLiteral("%1")},
        {textField, Kind::Text, false, QString(), QString()},
        {textField, Kind::Text, true, type, QString()},
        {dayField, Kind::Date, false, QString(), QString()},
        {dayField, Kind::Date, true, QString(), QString()},
        {QStringLiteral("STATUS_NAME"), Kind::Text, true, QString(), QString()},
        {pageField, Kind::Text, false, QString(), QStringLiteral("%2")},
        {QStringLiteral("NOMER_DOC"), Kind::Text, false, textField, QString()},
        {dayField, Kind::Date, false, paramField, QString()},
        {QString(), Kind::Text, false, QString(), QStringLiteral("%блок"), textField},
        {textField, Kind::Text, true, QString(), QStringLiteral("%"), textField},
        {paramField, Kind::Number, false, QString(), QStringLiteral("0"), paramField, Kind::Number},
        {QString(), Kind::Text, false, type, QStringLiteral("%2024"), dayField, Kind::Date},
    };
    for (const QString& folder : {QStringLiteral("Все"), QStringLiteral("Дела")}) {
        for (const bool dated : {false, true}) {
            // The internal register has no incoming and outgoing pages, so it goes round once.
            // With two folders and two date settings that makes four statements for it and eight
            // for correspondence, each run through all the cases.
            for (int page = 0; page < (kind == 1 ? 2 : 1); ++page) {
                if (kind == 1)
                    r.correspondencePages->setCurrentIndex(page);
                // The range is taken from the fields, so both are set before listStatement() is
                // called. From 01.03.2020 to 31.12.2020 spans i = 12 to i = 73, whose dates fall
                // exactly on the two ends, leaving out the multiples of 7, which have no date.
                dateField(s, kind, true)->setText(dated ? QStringLiteral("01.03.2020") : QString());
                dateField(s, kind, false)->setText(dated ? QStringLiteral("31.12.2020") : QString());
                const SqlPart statement = r.listStatement(kRegisters[kind], s.folderKey(kind, folder), folder);
                auto narrow = RegisterListSource(*s.p, kRegisters[kind], statement);
                // The reference: it runs the full statement as it stands. Both sources come from
                // the same statement and parameters, so a difference in keys or groups can come
                // only from the way they read them.
                SqlRowSource whole(s.db(), statement.sql, statement.params, QStringLiteral("Код"));
                whole.setSearchTable(reg.table);
                const QString where = folder + (dated ? QStringLiteral(" dated") : QString()) + QStringLiteral(" page ")
                                      + QString::number(page);
                QList<qint64> all;
                for (const auto& c : cases) {
                    GridSourceQuery q;
                    q.sortField = c.sort;
                    q.sortKind = c.sortKind;
                    q.descending = c.descending;
                    q.groupField = c.group;
                    if (!c.filter.isEmpty())
                        q.filters.push_back({c.filterField, c.filterKind, c.filter});
                    const QList<qint64> expected = keys(whole, q);
                    // Only a parameter or status field reads the parameter columns.
                    QVariantList binds;
                    // STATUS_NAME in the text is the sign that the computed columns were brought
                    // in. A filter is deliberately absent from the condition: the case that
                    // filters the text parameter by "%блок" without a sort must still leave them
                    // out.
                    QCOMPARE(narrow->keysStatement(q, binds).contains(QStringLiteral("STATUS_NAME")),
                             c.sort.startsWith(QStringLiteral("val_")) || c.group.startsWith(QStringLiteral("val_"))
                                 || c.sort == QStringLiteral("STATUS_NAME") || c.group == QStringLiteral("STATUS_NAME"));
                    QVERIFY2(keys(*narrow, q) == expected, qPrintable(where + QLatin1Char(' ') + c.sort + c.group));
                    // Chunks of seven are small, so a longer list crosses several borders. A key
                    // lost, repeated or misplaced at a border makes the joined list differ.
                    if (narrow->readsKeysInChunks(q))
                        QVERIFY2(chunkedKeys(*narrow, q, 7) == expected, qPrintable(where + QStringLiteral(" chunks")));
                    // A computed field's sort is ordered by the program from each row's value, from the keys held
                    // or read without the sort: the whole statement's order.
                    GridSourceQuery plain = q;
                    plain.groupField.clear();
                    QCOMPARE(narrow->ordersKeysByValues(plain),
                             c.sort.startsWith(QStringLiteral("val_")) || c.sort == QStringLiteral("STATUS_NAME")
                                 || c.sort == QStringLiteral("VIDS_STR"));
                    if (c.group.isEmpty() && narrow->ordersKeysByValues(plain)) {
                        GridSourceQuery unsorted = q;
                        unsorted.sortField.clear();
                        const QList<qint64> byKey = keys(*narrow, unsorted);
                        // The held keys are handed over backwards on purpose. The result can then
                        // be right only if the keys are ordered anew, with equal values put back
                        // in key order; keys already in order would hide a mistake there.
                        std::vector<qint64> reversed(byKey.rbegin(), byKey.rend());
                        const GridHeldKeys held{unsorted, reversed};
                        // Null makes the function read the keys itself. The cast is needed because
                        // both elements of the braced list must have one type for the loop to
                        // deduce it.
                        for (const GridHeldKeys* h : {static_cast<const GridHeldKeys*>(nullptr), &held}) {
                            const std::optional<std::vector<qint64>> ordered = OrderKeysByValues(*narrow, q, h);
                            QVERIFY2(ordered && QList<qint64>(ordered->begin(), ordered->end()) == expected,
                                     qPrintable(where + QLatin1Char(' ') + c.sort + (h ? QStringLiteral(" held") : QString())));
                        }
                    }
                    {
                        // The same groups and counts; of values that differ only in letter case the engine shows any.
                        const std::vector<std::pair<QString, int>> a = narrow->groups(q);
                        const std::vector<std::pair<QString, int>> b = whole.groups(q);
                        QVERIFY2(a.size() == b.size(), qPrintable(where + QLatin1Char(' ') + c.group));
                        // Counts must match exactly, names without regard to case, since either
                        // "Приказ" or "приказ" may stand for their common group. The groups are
                        // also asked for when the query has no group field, and both sources must
                        // agree then too.
                        for (size_t k = 0; k < a.size(); ++k)
                            QVERIFY2(a[k].second == b[k].second && compareNoCase(a[k].first, b[k].first) == 0,
                                     qPrintable(where + QLatin1Char(' ') + c.group));
                    }
                    if (!c.group.isEmpty()) {
                        // Placed group after group from the keys in order and each row's value read without the
                        // rules, the keys read or held: the whole statement's order and counts.
                        GridSourceQuery ungrouped = q;
                        ungrouped.groupField.clear();
                        const QList<qint64> inOrder = keys(*narrow, ungrouped);
                        // The keys are kept together with the query that describes their order.
                        // Here they follow the case's own sort, unlike the reversed ones above,
                        // because grouping has to preserve that order inside each group.
                        const GridHeldKeys held{ungrouped, std::vector<qint64>(inOrder.begin(), inOrder.end())};
                        const std::vector<std::pair<QString, int>> counted = whole.groups(q);
                        for (const GridHeldKeys* h : {static_cast<const GridHeldKeys*>(nullptr), &held}) {
                            const GridGroupedKeys g = ReadGroupedKeys(*narrow, q, h);
                            const QString what = where + QLatin1Char(' ') + c.sort + c.group + (h ? QStringLiteral(" held") : QString());
                            QVERIFY2(QList<qint64>(g.keys.begin(), g.keys.end()) == expected, qPrintable(what));
                            QVERIFY2(g.groups.size() == counted.size(), qPrintable(what));
                            for (size_t k = 0; k < counted.size(); ++k)
                                QVERIFY2(g.groups.count(k) == counted[k].second
                                             && compareNoCase(g.groups.value(k), counted[k].first) == 0,
                                         qPrintable(what));
                        }
                    }
                    // The case without sort, group and filter gives everything the user may see
                    // for this folder, page and range. It is kept for the check after the loop.
                    if (c.sort.isEmpty() && c.group.isEmpty() && c.filter.isEmpty())
                        all = expected;
                }
                // The fixture reaches rows on each side of every rule.
                const qint64 total = s.db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(sqlName(reg.table))).toLongLong();
                // Two empty lists would also be equal, and a list with every row would test no
                // rule. So some rows must be visible and some hidden for each combination.
                QVERIFY2(all.size() > 3 && all.size() < total, qPrintable(where));
            }
        }
    }
}

// A register sorted by a shown text column reads the first screen and the keys along the column's sort-key index
// (no sort of every row; the keys from the index alone), in RU_NOCASE's order: Cyrillic and Latin letter case alike, "Ё" as its own letter, NULL
// then the empty text first. Grouping by the column gives the groups of the whole statement in that order.
void TestRegisterLists::textColumnsSortAlongTheirKeyIndexes()
{
    QFETCH(int, kind);
    RegisterSession s;
    const RegisterInfo& reg = RegisterInfo::of(kRegisters[kind]);
    const qint64 user = s.addUser(QStringLiteral("Иванов"), QStringLiteral("Пользователь"), QStringLiteral("Бухгалтерия"));
    const QStringList columns = kind == 0 ? QStringList{QStringLiteral("TIPDOC"), QStringLiteral("NAMEDOC1"), QStringLiteral("USER_ADD")}
                                          : QStringList{QStringLiteral("TIP"), QStringLiteral("Opis1"), QStringLiteral("ORG_o1")};
    // QString("") is empty but not null, while QVariant() is stored as NULL. Both are needed
    // because the order tells them apart, NULL coming before the empty text.
    const QVariantList texts = {QStringLiteral("Яблоко"), QStringLiteral("яблоко"), QStringLiteral("ЁЛКА"),
                                QStringLiteral("ёж"),     QStringLiteral("Ежевика"), QStringLiteral("apple"),
                                QStringLiteral("Zebra"),  QStringLiteral("zebra"),  QStringLiteral("архив"),
                                QStringLiteral("АРХИВ 2"), QStringLiteral("Ђак"),    QStringLiteral("ѓ"),
                                QStringLiteral("_1"),     QStringLiteral("Иванов"), QString(""),
                                QVariant()};
    for (int i = 0; i < 90; ++i) {
        const QString key = QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0'));
        const qint64 doc = s.addDoc(kind, key, QStringLiteral("Все"), QStringLiteral("Иванов"));
        // The step grows with the column, so a document has different texts in its three columns.
        // For i = 5 they are texts 5, 11 and 1: "apple", "ѓ" and "яблоко". With 90 documents and
        // 16 texts the values repeat, so the order of equal ones is tested too.
        for (int c = 0; c < columns.size(); ++c)
            s.db().exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE [Код] = ?").arg(sqlName(reg.table), sqlName(columns[c])),
                        {texts.at((i * (c + 1) + c) % texts.size()), doc});
        if (i % 4 == 1)
            s.allowUser(kind, key, s.admin);  // another's: hidden from the user
    }
    s.login(user);
    const SqlPart statement = s.r().listStatement(kRegisters[kind], s.folderKey(kind, QStringLiteral("Все")), QStringLiteral("Все"));
    auto narrow = RegisterListSource(*s.p, kRegisters[kind], statement);
    SqlRowSource whole(s.db(), statement.sql, statement.params, QStringLiteral("Код"));
    // EXPLAIN QUERY PLAN describes how SQLite would run the statement without running it. The
    // readable step is the last column of each row; the steps are joined so that the checks can
    // search them as one text.
    const auto planOf = [&](const QString& sql, QVariantList binds) {
        QStringList steps;
        for (const QVariantList& row : s.db().select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, binds).rows)
            steps << row.last().toString();
        return steps.join(QLatin1Char('\n'));
    };
    // Other letters with a case keep it in the sort key: their values may sort apart from RU_NOCASE's order, the
    // rows and groups stay whole.
    for (const bool otherLetters : {false, true}) {
        if (otherLetters)
            for (const QString& column : columns)
                s.db().exec(QStringLiteral("UPDATE %1 SET %2 = CASE [Код] % 3 WHEN 0 THEN 'École' WHEN 1 THEN 'école' ELSE "
                                           "'ΩΜΈΓΑ' END WHERE [Код] % 5 = 0").arg(sqlName(reg.table), sqlName(column)));
        for (const QString& column : columns) {
            const QString index = QStringLiteral("ixl_%1_%2_folded").arg(reg.table, column);
            for (const bool descending : {false, true}) {
                GridSourceQuery q;
                q.sortField = column;
                q.descending = descending;
                const QString what = column + (descending ? QStringLiteral(" desc") : QString());
                QVariantList binds;
                const QString first = narrow->firstRowsStatement(q, binds);
                // firstRowsStatement() fills in its own values and leaves the row limit as the
                // last one, which the caller adds. Forty is also the number given to firstRows()
                // below.
                binds << 40;
                const QString firstPlan = planOf(first, binds);
                // SQLite reports a temporary B-tree when it has to sort the rows itself. Its
                // absence, along with the index name, shows that the order comes from the index
                // and the reading can stop after the first rows.
                QVERIFY2(firstPlan.contains(index) && !firstPlan.contains(QStringLiteral("TEMP B-TREE FOR ORDER BY")),
                         qPrintable(what + QLatin1Char('\n') + firstPlan));
                // The list still holds the values and the limit of the previous statement. Left in
                // place, they would be bound ahead of this statement's own.
                binds.clear();
                const QString keysSql = narrow->keysStatement(q, binds);
                const QString keysPlan = planOf(keysSql, binds);
                // "COVERING INDEX" is a stronger demand than for the first rows: it means SQLite
                // finds all it needs in the index and never visits the table. Adding to the
                // statement a field that the index lacks would break it.
                QVERIFY2(keysPlan.contains(QStringLiteral("COVERING INDEX ") + index)
                             && !keysPlan.contains(QStringLiteral("TEMP B-TREE FOR ORDER BY")),
                         qPrintable(what + QLatin1Char('\n') + keysPlan));

                // The keys the user sees, ordered in C++ by RU_NOCASE (NULL least), equal values by key.
                QList<QPair<QVariant, qint64>> rows;
                for (const QVariantList& row : s.db().select(QStringLiteral("SELECT g.%1, g.[Код] FROM (%2) AS g")
                                                                     .arg(sqlName(column), statement.sql),
                                                                 statement.params).rows)
                    rows.append({row.at(0), row.at(1).toLongLong()});
                std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
                    // If one side is null the difference decides: a null against a text gives 0 -
                    // 1 = -1, so null comes first, and two nulls give 0 and go on to the key.
                    const int byValue = a.first.isNull() || b.first.isNull()
                                            ? int(b.first.isNull()) - int(a.first.isNull())
                                            : compareNoCase(a.first.toString(), b.first.toString());
                    // The direction turns round the values alone. Equal values fall through to the
                    // key, which stays ascending in a descending sort too, as the list itself
                    // orders them.
                    if (byValue != 0)
                        return descending ? byValue > 0 : byValue < 0;
                    return a.second < b.second;
                });
                QList<qint64> expected;
                for (const auto& r : rows)
                    expected << r.second;
                // The loop above hides i = 1, 5, and so on to 89 from the user, 23 of the 90
                // documents. The 67 others are more than the 40 of the first screen, so cutting
                // the list at 40 really cuts something.
                QVERIFY2(expected.size() > 40, qPrintable(what));
                const QList<qint64> sorted = sourceKeys(*narrow, q);
                QList<qint64> firstScreen;
                SqlQuery read = narrow->firstRows(q, 40);
                const int key = read.columnIndex(QStringLiteral("Код"));
                while (read.next())
                    firstScreen << read.integer(key);
                // The first rows and the full key list come from different statements. They must
                // agree, or rows already shown would change places once the keys arrive.
                QCOMPARE(firstScreen, sorted.mid(0, 40));
                if (!otherLetters) {
                    QCOMPARE(sorted, expected);
                } else {
                    // With the other letters present the order may differ, so both lists are
                    // sorted by key before comparing. That still catches a document that is
                    // missing or listed twice.
                    QList<qint64> a = sorted, b = expected;
                    std::sort(a.begin(), a.end());
                    std::sort(b.begin(), b.end());
                    QCOMPARE(a, b);
                }
            }
            // Grouped by the column: the whole statement's groups and counts, in RU_NOCASE's order.
            GridSourceQuery grouped;
            grouped.groupField = column;
            const GridGroupedKeys g = ReadGroupedKeys(*narrow, grouped);
            const std::vector<std::pair<QString, int>> counted = whole.groups(grouped);
            QCOMPARE(g.groups.size(), counted.size());
            for (size_t k = 0; k < counted.size(); ++k) {
                QVERIFY2(g.groups.count(k) == counted[k].second && compareNoCase(g.groups.value(k), counted[k].first) == 0,
                         qPrintable(column + QLatin1Char(' ') + counted[k].first));
                // Strictly less, not just in order: two neighbouring groups such as "Zebra" and
                // "zebra" would compare as equal and fail, so this also shows that case variants
                // were merged.
                if (k > 0)
                    QVERIFY(compareNoCase(g.groups.value(k - 1), g.groups.value(k)) < 0);
            }
        }
    }
}

// Supplies main() with an application object, which the widgets need. The class with Q_OBJECT
// stands in this source file, so the generated moc code is included after it; without that include
// its meta-object would be missing at link time.
QTEST_MAIN(TestRegisterLists)
#include "test_register_lists.moc"
