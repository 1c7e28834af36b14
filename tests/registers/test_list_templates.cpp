// The register grids' layouts in optiontable.ini and the list templates of ListTemplatesDialog.

#include "register_fixture.h"

#include "platform/text_files.h"
#include "registers/list_templates.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QToolButton>

namespace {

// The full object name of a grid column, as templates store it in NAME_CONTROL: col(0, "NOM")
// gives "cxGrid7DBTableView1NOM". The same short name with kind 1 belongs to the other grid.
QString col(int kind, const char* name)
{
    return (kind == 0 ? QStringLiteral("cxGrid7DBTableView1") : QStringLiteral("cxGrid1DBTableView1"))
           + QString::fromLatin1(name);
}

// Object names in the sequence columns() gives them. Two such lists are equal only when the same
// columns stand in the same places.
QStringList order(Grid* g)
{
    QStringList names;
    for (GridColumn* c : g->columns())
        names << c->objectName();
    return names;
}

// Works the templates the way a user does, through the toolbar button and the window's own
// buttons, and reads DOCSH to see what was stored. Both registers share that table.
struct TemplateSession : RegisterSession {
    // Runs the handler inside ListTemplatesDialog opened by the register's "Шаблон списка".
    void inTemplates(int kind, const std::function<void(ListTemplatesDialog&)>& handler)
    {
        // The handler is set before the click because the click opens the window modally and comes
        // back only after it closes. The cast is unchecked, so the button must open a
        // ListTemplatesDialog and nothing else.
        p.dialogs->onModal([handler](QDialog& d) { handler(static_cast<ListTemplatesDialog&>(d)); });
        auto* button = form().findChild<QToolButton*>(kind == 0 ? QStringLiteral("RzToolButton55")
                                                                 : QStringLiteral("RzToolButton56"));
        // A failed QVERIFY returns from this helper or from a handler, not from the test that
        // called it. The test is marked as failed but goes on.
        QVERIFY(button);
        button->click();
    }
    // The name is prepared before the click, because the click asks for it and waits for the
    // answer.
    void addCurrent(int kind, const QString& name)
    {
        inTemplates(kind, [this, name](ListTemplatesDialog& f) {
            type(name);
            f.btnAddCurrent->click();
        });
    }
    void choose(int kind, const QString& name, bool asDefault = false)
    {
        inTemplates(kind, [name, asDefault](ListTemplatesDialog& f) {
            // A name that is not in the list fails the test; an empty name is let through and
            // leaves the selection as it is.
            QVERIFY(f.templateGrid->setCurrentKey(name) || name.isEmpty());
            (asDefault ? f.btnApplyAsDefault : f.btnApply)->click();
        });
    }
    // The tag is the IS_DOC value, which is kind + 1: 1 for internal documents, 2 for
    // correspondence. A template takes one row per column, hence the DISTINCT.
    QStringList names(int tag)
    {
        QStringList out;
        for (const QVariantList& r :
             db().select(QStringLiteral("SELECT DISTINCT [NAME_SH] FROM [DOCSH] WHERE [IS_DOC] = ? ORDER BY [NAME_SH]"),
                         {tag})
                 .rows)
            out << r.at(0).toString();
        return out;
    }
};

}  // namespace

// Layouts reach a grid by two ways, named templates in the database and the optiontable.ini file,
// and both are tested with good and with damaged content. Each test starts from new sessions.
class TestListTemplates : public QObject {
    Q_OBJECT
private slots:
    void templateRoundTripOnItsOwnGrid();
    void brokenTemplatesApplyWhatTheyCan();
    void windowCommands();
    void layoutFileKeepsParameterColumnsOfExistingParameters();
    void damagedLayoutFilesLeaveTheDesignedColumns();
    void aFailedLayoutWriteIsShownAndKeepsNothingHalf();
};

// Stores the internal grid's layout, disturbs it, and expects the template to bring it back
// without touching the other grid; then does the same from the other side.
void TestListTemplates::templateRoundTripOnItsOwnGrid()
{
    TemplateSession s;
    s.login(s.admin);
    Grid* g = s.grid(Register::Internal);
    // One change for each thing a template keeps: width, visibility, position and filter.
    g->column(col(0, "NAMEDOC1"))->setWidth(333);
    g->column(col(0, "SODDOC1"))->setVisible(false);
    g->moveColumn(g->column(col(0, "TIPDOC")), 9);
    g->setFilterText(g->column(col(0, "NOMER_DOC")), QStringLiteral("%12"));
    const QStringList stored = order(g);
    // The saved bytes of the other grid serve as its fingerprint: any change to it, however small,
    // shows up in one comparison.
    const QByteArray ltrBefore = s.grid(Register::Correspondence)->saveLayout();

    // The quotes in the name would break a statement that pasted it into its text instead of
    // binding it.
    s.addCurrent(0, QStringLiteral("Мой 'список'"));
    QCOMPARE(s.names(1), QStringList{QStringLiteral("Мой 'список'")});
    const SqlRows rows = s.db().select(QStringLiteral(
        "SELECT [NAME_CONTROL], [VISIBL], [WHITH], [INDEX_CONTROL], [MEM_FILTER] FROM [DOCSH] ORDER BY [KOD]"));
    // Columns without a caption are not stored, so the number of rows must equal the number of
    // captioned columns.
    int captioned = 0;
    for (GridColumn* c : g->columns())
        captioned += c->caption().isEmpty() ? 0 : 1;
    QCOMPARE(rows.size(), captioned);
    // Starts below the first position, so that a column at index 0 passes the comparison as well.
    int last = -1;
    for (const QVariantList& r : rows.rows) {
        GridColumn* c = g->column(r.at(0).toString());
        QVERIFY(c && !c->caption().isEmpty());
        QVERIFY(r.at(3).toInt() > last);  // KOD order is position order
        last = r.at(3).toInt();
        QCOMPARE(r.at(1).toString(), c->isVisible() ? QStringLiteral("-1") : QStringLiteral("0"));
        QCOMPARE(r.at(2).toString(), QString::number(c->width()));
        // The filter belongs to the whole grid, yet every row of the template repeats it.
        QCOMPARE(r.at(4).toByteArray(), g->saveFilter());
    }
    QVERIFY(!rows.rows.isEmpty());

    // Change everything, then choose the template.
    g->column(col(0, "NAMEDOC1"))->setWidth(120);
    g->column(col(0, "SODDOC1"))->setVisible(true);
    g->moveColumn(g->column(col(0, "TIPDOC")), 30);
    g->clearFilter();
    s.choose(0, QStringLiteral("Мой 'список'"));
    QCOMPARE(g->column(col(0, "NAMEDOC1"))->width(), 333);
    QVERIFY(!g->column(col(0, "SODDOC1"))->isVisible());
    QCOMPARE(order(g), stored);
    QCOMPARE(g->filterText(g->column(col(0, "NOMER_DOC"))), QStringLiteral("%12"));
    QCOMPARE(s.grid(Register::Correspondence)->saveLayout(), ltrBefore);

    // A template of the same name for correspondence is the other grid's; one stored without a filter clears it.
    s.grid(Register::Correspondence)->column(col(1, "Opis1"))->setWidth(401);
    s.addCurrent(1, QStringLiteral("МОЙ 'СПИСОК'"));
    QCOMPARE(s.names(2), QStringList{QStringLiteral("МОЙ 'СПИСОК'")});
    s.grid(Register::Correspondence)->column(col(1, "Opis1"))->setWidth(99);
    // Set after the template was stored, so the template holds no filter, and choosing it has to
    // empty this one.
    s.grid(Register::Correspondence)->setFilterText(s.grid(Register::Correspondence)->column(col(1, "NOMER_DOC")), QStringLiteral("x"));
    // A third width, neither the template's 333 nor the earlier 120. If the correspondence
    // template reached this grid, or the internal one of the same name were applied, the 150 would
    // not survive.
    g->column(col(0, "NAMEDOC1"))->setWidth(150);
    s.choose(1, QStringLiteral("МОЙ 'СПИСОК'"));
    QCOMPARE(s.grid(Register::Correspondence)->column(col(1, "Opis1"))->width(), 401);
    QCOMPARE(s.grid(Register::Correspondence)->filterText(s.grid(Register::Correspondence)->column(col(1, "NOMER_DOC"))), QString());
    QCOMPARE(g->column(col(0, "NAMEDOC1"))->width(), 150);

    // The same name again for a register, in another letter case: refused, nothing stored.
    const qint64 count = s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [DOCSH]")).toLongLong();
    // SQLite's built-in case folding covers ASCII letters only, so a Cyrillic name in another case
    // is recognised only when the program compares it by itself.
    s.addCurrent(0, QStringLiteral("мой 'СПИСОК'"));
    QCOMPARE(s.p.dialogs->messages.last(), QStringLiteral("Шаблон с таким наименованием уже существует!"));
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [DOCSH]")).toLongLong(), count);
}

void TestListTemplates::brokenTemplatesApplyWhatTheyCan()
{
    TemplateSession s;
    // Added before the login so that the parameter's column is in the grid when the template names
    // it.
    const qint64 param = s.addParam(0, QStringLiteral("Сумма"), QStringLiteral("FLOAT"));
    s.login(s.admin);
    Grid* g = s.grid(Register::Internal);
    g->setFilterText(g->column(col(0, "NOMER_DOC")), QStringLiteral("7"));
    const QByteArray foreign("not a filter of ours");
    // The values are texts, so anything may stand in them. Each row breaks something different: an
    // unknown column, a width that is a word, negative or "1e9", an index out of range or not a
    // number, and columns that must stay hidden although the row shows them.
    const struct {
        QString control, visible, width, index;
    } rows[] = {
        {QStringLiteral("ColumsMainTab999"), QStringLiteral("-1"), QStringLiteral("50"), QStringLiteral("0")},
        {col(0, "NAMEDOC1"), QStringLiteral("0"), QStringLiteral("широкий"), QStringLiteral("2")},
        {col(0, "SODDOC1"), QStringLiteral("1"), QStringLiteral("-5"), QStringLiteral("9999")},
        {col(0, "HiddenREAD_CHEK"), QStringLiteral("-1"), QStringLiteral("80"), QStringLiteral("1")},
        {col(0, "NOM"), QStringLiteral("-1"), QStringLiteral("80"), QStringLiteral("abc")},
        {QStringLiteral("ColumsMainTab") + QString::number(param), QStringLiteral("0"), QStringLiteral("90"),
         QStringLiteral("1")},
        {col(0, "TIPDOC"), QStringLiteral("-1"), QStringLiteral("1e9"), QStringLiteral("3")},
    };
    for (const auto& r : rows)
        s.db().exec(QStringLiteral("INSERT INTO [DOCSH] ([IS_DOC], [NAME_SH], [NAME_CONTROL], [VISIBL], [WHITH], "
                                   "[INDEX_CONTROL], [MEM_FILTER]) VALUES (1, 'Старый', ?, ?, ?, ?, ?)"),
                    {r.control, r.visible, r.width, r.index, foreign});
    // Read before the template is applied, since an unusable width has to leave the present one.
    const int sodWidth = g->column(col(0, "SODDOC1"))->width();
    const int tipWidth = g->column(col(0, "TIPDOC"))->width();

    ApplyListTemplate(s.program(), QStringLiteral("Старый"), Register::Internal);
    QVERIFY(!g->column(col(0, "NAMEDOC1"))->isVisible());
    // Stored as "1", where the program itself writes "-1": both mean visible.
    QVERIFY(g->column(col(0, "SODDOC1"))->isVisible());
    QCOMPARE(g->column(col(0, "SODDOC1"))->width(), sodWidth);
    QCOMPARE(g->column(col(0, "TIPDOC"))->width(), tipWidth);
    // The row's width "1e9" was refused, but its position 3 is still applied. The fields of a row
    // are judged one by one.
    QCOMPARE(g->column(col(0, "TIPDOC"))->visualIndex(), 3);
    // Caption-less columns and "Системный номер" (off by the settings) stay hidden and out of the chooser.
    QVERIFY(!g->column(col(0, "HiddenREAD_CHEK"))->isVisible());
    QVERIFY(!g->column(col(0, "HiddenREAD_CHEK"))->inChooser());
    QVERIFY(!g->column(col(0, "NOM"))->isVisible());
    QVERIFY(!g->column(QStringLiteral("ColumsMainTab") + QString::number(param))->isVisible());
    // The filter bytes cannot be read, so the grid keeps the filter it had. That differs from a
    // template stored without a filter, which clears it.
    QCOMPARE(g->filterText(g->column(col(0, "NOMER_DOC"))), QStringLiteral("7"));

    // An unknown name, or a name of the other register, changes nothing.
    const QByteArray before = g->saveLayout();
    ApplyListTemplate(s.program(), QStringLiteral("Нет такого"), Register::Internal);
    ApplyListTemplate(s.program(), QStringLiteral("Старый"), Register::Correspondence);
    QCOMPARE(g->saveLayout(), before);
}

void TestListTemplates::windowCommands()
{
    TemplateSession s;
    s.login(s.admin);
    // On an empty list "Удалить" does nothing and "Выбрать" closes the window.
    s.inTemplates(0, [](ListTemplatesDialog& f) {
        QCOMPARE(f.windowTitle(), QStringLiteral("Шаблоны списка"));
        QCOMPARE(f.shownRegister(), Register::Internal);
        QCOMPARE(f.btnHelp->property("helpKey").toString(), QStringLiteral("ShList"));
        // Tried before "Выбрать", which closes the window.
        f.btnDelete->click();
        f.btnApply->click();
        QVERIFY(!f.isVisible());
    });
    // "Отмена" of the name stores nothing.
    s.inTemplates(0, [&s](ListTemplatesDialog& f) {
        // An empty answer to the question for the name stands for "Отмена".
        s.type(QString());
        f.btnAddCurrent->click();
    });
    QVERIFY(s.names(1).isEmpty());

    s.addCurrent(0, QStringLiteral("А"));
    s.addCurrent(0, QStringLiteral("Б"));
    s.addCurrent(1, QStringLiteral("А"));
    s.inTemplates(0, [](ListTemplatesDialog& f) {
        // Two and not three: the list shows the templates of its own register only.
        QCOMPARE(f.templateGrid->rowCount(), 2);
        QVERIFY(f.templateGrid->setCurrentKey(QStringLiteral("А")));
        f.btnDelete->click();
        QCOMPARE(f.templateGrid->rowCount(), 1);
    });
    QCOMPARE(s.names(1), QStringList{QStringLiteral("Б")});
    // The deleted template shared its name with this one, so a deletion by name alone would have
    // taken both.
    QCOMPARE(s.names(2), QStringList{QStringLiteral("А")});

    // "Выбрать по умолчанию" remembers the name for the register; the close writes it to options.ini.
    s.choose(1, QStringLiteral("А"), true);
    QCOMPARE(s.program().DefaultLtrListTemplate, QStringLiteral("А"));
    QCOMPARE(s.program().DefaultDocListTemplate, QString());
    // The file is read only after this call, because until then the choice is held in the
    // program's memory.
    s.form().EndSession();
    const SettingsFile options = SettingsFile::load(s.inst.file(QStringLiteral("options.ini")));
    QCOMPARE(options.value(QStringLiteral("IS_LTRSH")), QStringLiteral("А"));
}

void TestListTemplates::layoutFileKeepsParameterColumnsOfExistingParameters()
{
    // Declared outside the block so that the bytes outlive the first session. They are then put
    // into a second, separate installation that has fewer parameters.
    QByteArray file;
    {
        TemplateSession a;
        a.addParam(0, QStringLiteral("Первый"), QStringLiteral("TEXT"));
        a.addParam(0, QStringLiteral("Второй"), QStringLiteral("TEXT"));
        a.login(a.admin);
        Grid* g = a.grid(Register::Internal);
        // A column the program does not design. It gets into the saved file, and loading must not
        // bring it to life.
        g->addColumn(col(0, "Bogus"), QStringLiteral("BOGUS"), QStringLiteral("Чужой"));
        g->column(QStringLiteral("ColumsMainTab1"))->setWidth(140);
        g->moveColumn(g->column(QStringLiteral("ColumsMainTab2")), 12);
        g->column(col(0, "HiddenNOM"))->setVisible(true);  // what an older program may have written
        g->column(col(0, "NOM"))->setVisible(true);
        a.r().SaveGridLayouts();
        QFile f(a.inst.file(QStringLiteral("optiontable.ini")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        file = f.readAll();
    }
    TemplateSession b;  // a parameter of key 1 only: the second was deleted
    b.addParam(0, QStringLiteral("Первый"), QStringLiteral("TEXT"));
    QFile f(b.inst.file(QStringLiteral("optiontable.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    // Closed by hand so that everything is on disk before LoadGridLayouts opens the same file.
    f.close();
    b.form().LoadGridLayouts();
    Grid* g = b.grid(Register::Internal);
    QVERIFY(g->column(QStringLiteral("ColumsMainTab2")));  // created until the login decides
    QVERIFY(!g->column(col(0, "Bogus")));
    QVERIFY(!g->column(col(0, "HiddenNOM"))->isVisible());
    QVERIFY(!g->column(col(0, "NOM"))->isVisible());
    b.login(b.admin);
    // The layout is loaded before the login, when it is not yet known which parameters exist. The
    // login then removes the column whose parameter is missing.
    QVERIFY(!g->column(QStringLiteral("ColumsMainTab2")));
    GridColumn* first = g->column(QStringLiteral("ColumsMainTab1"));
    QVERIFY(first);
    // Field and caption are tied to the parameter's key: key 1 gives ColumsMainTab1 and val_1.
    QCOMPARE(first->field(), QStringLiteral("val_1"));
    QCOMPARE(first->caption(), QStringLiteral("Первый"));
    QVERIFY(first->isVisible());
}

void TestListTemplates::damagedLayoutFilesLeaveTheDesignedColumns()
{
    // A session without a login gives the reference. The sessions below do not log in either, so a
    // difference can come only from the file.
    TemplateSession designed;
    const QByteArray doc = designed.grid(Register::Internal)->saveLayout();
    const QByteArray ltr = designed.grid(Register::Correspondence)->saveLayout();

    QByteArray future;
    {
        // The layout file is two byte arrays written by QDataStream, each with its length in four
        // bytes in front. This one is well formed except for the version, so the refusal has to
        // come from the layout and not from the framing.
        QDataStream out(&future, QIODevice::WriteOnly);
        QByteArray layout = doc;
        layout[5] = char(9);  // version 9
        out << layout << layout;
    }
    QByteArray random(100000, Qt::Uninitialized);
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 104729 + 7) % 253);
    // Two of these lie about the length: "truncated" announces 440 bytes and brings at most 100,
    // "huge length" announces about 2 GB and brings 100000. Reading must stop at the end of the
    // file without trusting the announced size.
    const QList<QPair<const char*, QByteArray>> files = {
        {"empty", QByteArray()},
        {"truncated", QByteArray::fromHex("000001b8") + doc.left(100)},
        {"random", random},
        {"huge length", QByteArray::fromHex("7ffffff0") + random},
        {"future version", future},
    };
    for (const auto& file : files) {
        TemplateSession s;
        QFile f(s.inst.file(QStringLiteral("optiontable.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file.second);
        f.close();
        s.form().LoadGridLayouts();
        // Compared as a whole, so a layout applied halfway before the damage was noticed fails
        // too. The name of the file goes into the message, because the loop would not show which
        // one it was.
        QVERIFY2(s.grid(Register::Internal)->saveLayout() == doc, file.first);
        QVERIFY2(s.grid(Register::Correspondence)->saveLayout() == ltr, file.first);
    }
}

void TestListTemplates::aFailedLayoutWriteIsShownAndKeepsNothingHalf()
{
    TemplateSession s;
    s.login(s.admin);
    const QString path = s.inst.file(QStringLiteral("optiontable.ini"));
    QVERIFY(QDir().mkpath(path));  // a folder where the file should be: no write can succeed
    // Called directly, the save passes the error on to its caller.
    QVERIFY_THROWS_EXCEPTION(FileError, s.r().SaveGridLayouts());
    // The same failure at the end of the session must not escape: it is shown as a message and the
    // session still ends.
    s.form().EndSession();
    QVERIFY(!s.p.dialogs->messages.isEmpty());
    QVERIFY(s.p.dialogs->messages.last().startsWith(QStringLiteral("FileError: ")));
    QVERIFY(QFileInfo(path).isDir());
    // Looks for temporary files left by the failed write. QDir::Files leaves out the folder of
    // that name, so the list has to be empty.
    QCOMPARE(QDir(s.inst.folder()).entryList({QStringLiteral("optiontable.ini*")}, QDir::Files), QStringList());
}

QTEST_MAIN(TestListTemplates)
#include "test_list_templates.moc"
