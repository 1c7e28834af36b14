// Printing several cards: the marks, what the window lists, the file's separators and escaping, nothing written
// without a mark, and only the documents the user may open, in a file of the user's own.

#include "fixtures/hidden_documents.h"
#include "fixtures/logged_in.h"
#include "platform/text_files.h"
#include "platform_ui/grid/grid.h"
#include "registers/register_sql.h"
#include "platform_ui/grid/grid_column.h"
#include "registers/access_rules.h"
#include "reports/card_printing.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// The text the window's list shows in the cell of that row under the column with that caption.
QString shown(Grid* grid, int row, const QString& caption)
{
    QAbstractItemModel* model = grid->view()->model();
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == caption) {
            // A date cell as painted (its display value may still be the stored date).
            const QVariant v = model->index(row, c).data();
            const QDate date = v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString(), Qt::ISODate);
            return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : v.toString();
        }
    return QStringLiteral("<no column %1>").arg(caption);
}

// The register's list loaded, then its print window opened with its own list loaded.
CardPrintWindow* openPrintWindow(LoggedInSession& s, bool internal)
{
    if (internal)
        s.r().refreshInternalList();
    else
        s.r().RefreshLtrList();
    s.r().grid(internal ? Register::Internal : Register::Correspondence)->finishLoad();
    auto* w = qobject_cast<CardPrintWindow*>(s.p->windows().find<QWidget>(internal ? QStringLiteral("TForm11")
                                                                      : QStringLiteral("TForm10")));
    if (!w)
        return nullptr;
    s.p.dialogs->onModal([](QDialog&) {});
    w->showModalForPrinting();
    w->documentList->finishLoad();
    return w;
}

}  // namespace

class TestCardPrinting : public QObject {
    Q_OBJECT
private slots:
    void internalCards();
    void listShowsTheRows_data();
    void listShowsTheRows();
    void printsOnlyWhatTheUserMayOpen_data();
    void printsOnlyWhatTheUserMayOpen();
    void printedIsWhatOpens_data() { printsOnlyWhatTheUserMayOpen_data(); }
    void printedIsWhatOpens();
    void datesAsShownElsewhere();
    void nothingPrintedWithoutThePrintRight();
};

void TestCardPrinting::internalCards()
{
    LoggedInSession s;
    s.login(s.admin);
    for (int i = 1; i <= 5; ++i)
        s.db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, NAMEDOC, PAPK, CHECK_FOR_PRINT) "
                                   "VALUES (?, ?, ?, 'Все', 1)"),
                    {QStringLiteral("K%1").arg(i), QString::number(i), QStringLiteral("<b>Док & \"%1\"</b> €😀").arg(i)});
    s.db().exec(QStringLiteral("INSERT INTO DOC_P (NOMP, [VALUES], OPISAN) VALUES ('K2', 'v<1>', 'o')"));
    auto* w = s.p->windows().find<CardPrintWindow>(QStringLiteral("TForm11"));
    QVERIFY(w);

    // Opening clears every mark; printing without one writes nothing.
    s.r().refreshInternalList();  // the internal list, so the window has its statement
    s.r().grid(Register::Internal)->finishLoad();
    s.p.dialogs->onModal([](QDialog&) {});
    w->showModalForPrinting();
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOC_V WHERE CHECK_FOR_PRINT <> 0")).toInt(), 0);
    const QString file = CardPrintFile();
    QFile::remove(file);
    w->printMarkedCards();
    QVERIFY(!QFileInfo::exists(file));

    // A click marks a row and stores the mark.
    w->documentList->finishLoad();
    QCOMPARE(w->documentList->rowCount(), 5);
    w->toggleMark(0);
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOC_V WHERE CHECK_FOR_PRINT <> 0")).toInt(), 1);
    w->toggleMark(0);
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOC_V WHERE CHECK_FOR_PRINT <> 0")).toInt(), 0);

    s.db().exec(QStringLiteral("UPDATE DOC_V SET CHECK_FOR_PRINT = 1"));
    s.p.dialogs->onModal([](QDialog&) {});  // the viewer
    w->printMarkedCards();
    const QStringList lines = readLines1251(file);
    QCOMPARE(lines.first(), QStringLiteral("<!-- HTML-файл сгенерирован -->"));
    QStringList shape;
    for (const QString& l : lines)
        if (l.startsWith(QLatin1String("<h2>")) || l == QLatin1String("<BR>") || l == QLatin1String("<hr />"))
            shape << (l.startsWith(QLatin1String("<h2>")) ? QStringLiteral("card") : l);
    QCOMPARE(shape, (QStringList{"card", "<BR>", "<BR>", "<BR>", "card", "<hr />", "card", "<BR>", "<BR>", "<BR>",
                                 "card", "<hr />", "card"}));
    // Code page 1251 has the euro sign but no emoji: that one becomes a character reference, not "?".
    QVERIFY(lines.contains(QStringLiteral("<h4>Название:  &lt;b&gt;Док &amp; &quot;1&quot;&lt;/b&gt; €&#128512;</h4>")));
    QVERIFY(lines.contains(QStringLiteral("<td valign=\"top\">v&lt;1&gt;<br>")));
    QCOMPARE(readBytes(file).count("\r\n"), lines.size());
    QCOMPARE(lines.last(), QStringLiteral("</html>"));
    // A file of the user's own, not the shared program folder.
    QCOMPARE(QFileInfo(file).permissions() & 0x0077, QFileDevice::Permissions());
    QVERIFY(!QFileInfo::exists(s.p->programFile(QStringLiteral("KAR.htm"))));
}

void TestCardPrinting::listShowsTheRows_data()
{
    QTest::addColumn<bool>("internal");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("internal") << true
                              << QStringList{"№ п/п", "№ Документа", "Дата ", "Доп. номер", "Вид", "Наименование",
                                             "Содержание"}
                              << QStringList{"7", "Д-7", "05.03.2026", "A1", "Приказ", "Название", "Текст"};
    QTest::newRow("correspondence") << false << QStringList{"№ п/п", "Номер", "Дата", "Тип", "Описание(Информация)"}
                                    << QStringList{"7", "Д-7", "05.03.2026", "Письмо", "Описание"};
}

void TestCardPrinting::listShowsTheRows()
{
    QFETCH(bool, internal);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, texts);
    LoggedInSession s;
    s.login(s.admin);
    if (internal)
        s.db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, DOP5, NOMER_DOC, DATADOC, DNOM, TIPDOC, NAMEDOC, NAMEDOC1, "
                                   "SODDOC, SODDOC1, PAPK) VALUES ('K7', 7, 'Д-7', '2026-03-05', 'A1', 'Приказ', "
                                   "'Название', 'Название', 'Текст', 'Текст', 'Все')"));
    else
        s.db().exec(QStringLiteral("INSERT INTO LTR (Nomer, VIDS, DOP5, NOMER_DOC, Data, TIP, Opis, Opis1, PAPKA_LTR) "
                                   "VALUES ('L7', '1', 7, 'Д-7', '2026-03-05', 'Письмо', 'Описание', 'Описание', 'Все')"));
    CardPrintWindow* w = openPrintWindow(s, internal);
    QVERIFY(w);
    QCOMPARE(w->documentList->rowCount(), 1);
    for (int i = 0; i < captions.size(); ++i)
        QCOMPARE(shown(w->documentList, 0, captions.at(i)), texts.at(i));
}

void TestCardPrinting::printsOnlyWhatTheUserMayOpen_data()
{
    QTest::addColumn<bool>("internal");
    QTest::newRow("internal") << true;
    QTest::newRow("correspondence") << false;
}

void TestCardPrinting::printsOnlyWhatTheUserMayOpen()
{
    QFETCH(bool, internal);
    LoggedInSession s;
    const qint64 user = s.addUser(QStringLiteral("Петров"));
    const qint64 other = s.addUser(QStringLiteral("Сидоров"));
    const RegisterInfo& reg = internal ? RegisterInfo::doc() : RegisterInfo::ltr();
    s.db().exec(QStringLiteral("INSERT INTO %1 (PAPKA) VALUES ('Закрытая')").arg(reg.folderTable));
    s.db().exec(QStringLiteral("INSERT INTO PAPK_USE (ID_PAPKA, IS_DOC, KOD_USER) VALUES (?, ?, ?)"),
                {s.db().lastInsertId(), reg.storedCode, other});
    // Open to the user; refused by its access list; in a folder closed to the user.
    const QStringList numbers{QStringLiteral("Открытый"), QStringLiteral("Чужой"), QStringLiteral("Скрытый")};
    const QStringList folders{QStringLiteral("Все"), QStringLiteral("Все"), QStringLiteral("Закрытая")};
    for (int i = 0; i < numbers.size(); ++i) {
        const QString key = QStringLiteral("K%1").arg(i);
        if (internal)
            s.db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, PAPK) VALUES (?, ?, ?)"),
                        {key, numbers.at(i), folders.at(i)});
        else
            s.db().exec(QStringLiteral("INSERT INTO LTR (Nomer, VIDS, NOMER_DOC, PAPKA_LTR) VALUES (?, '1', ?, ?)"),
                        {key, numbers.at(i), folders.at(i)});
    }
    s.db().exec(QStringLiteral("INSERT INTO DOPTAB2 (DOPT1, DOPT2, DOPT3, DOPT4) VALUES (?, '0', ?, 'K1')"),
                {QString::number(other), reg.accessCode});
    s.login(user);
    CardPrintWindow* w = openPrintWindow(s, internal);
    QVERIFY(w);
    QCOMPARE(w->documentList->rowCount(), 1);

    // Another workstation marks every document, as the window's click does.
    s.db().exec(QStringLiteral("UPDATE %1 SET CHECK_FOR_PRINT = 1").arg(reg.table));
    const QString file = CardPrintFile();
    QFile::remove(file);
    s.p.dialogs->onModal([](QDialog&) {});  // the viewer
    QTest::mouseClick(w->printButton, Qt::LeftButton);
    const QString text = readLines1251(file).join(QLatin1Char('\n'));
    QVERIFY(text.contains(numbers.at(0)));
    QVERIFY2(!text.contains(numbers.at(1)), "a document its access list refuses");
    QVERIFY2(!text.contains(numbers.at(2)), "a document in a folder closed to the user");
    QCOMPARE(QFileInfo(file).permissions() & 0x0077, QFileDevice::Permissions());
}

// The cards printed are those of the documents the open check lets the user open: neither the author's name in
// another letter case nor a key shared with a document in a closed folder sets the two apart.
void TestCardPrinting::printedIsWhatOpens()
{
    QFETCH(bool, internal);
    LoggedInSession s;
    const HiddenDocuments h(s.db(), internal ? 0 : 1);
    s.login(h.user);
    CardPrintWindow* w = openPrintWindow(s, internal);
    QVERIFY(w);
    QCOMPARE(w->documentList->rowCount(), h.mayOpen.size());
    s.db().exec(QStringLiteral("UPDATE %1 SET CHECK_FOR_PRINT = 1").arg(h.reg.table));
    const QString file = CardPrintFile();
    QFile::remove(file);
    s.p.dialogs->onModal([](QDialog&) {});  // the viewer
    QTest::mouseClick(w->printButton, Qt::LeftButton);
    const QString text = readLines1251(file).join(QLatin1Char('\n'));
    for (const QString& number : h.numbers()) {
        const bool printed = text.contains(QStringLiteral("документа № ") + number + QLatin1Char('<'));
        s.p.dialogs->messages.clear();
        const bool opens = CanOpen(*s.p, h.reg, h.key.value(number));
        QVERIFY2(printed == h.mayOpen.contains(number), qPrintable(number));
        QVERIFY2(opens == printed, qPrintable(number));
    }
}

// A date kept in a date column prints as "dd.MM.yyyy", like the dates kept as text.
void TestCardPrinting::datesAsShownElsewhere()
{
    LoggedInSession s;
    s.login(s.admin);
    s.db().exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, Data, PAPKA_LTR, VIDS, ISV, NUM_OTP, DATE_OTP) "
                               "VALUES ('K1', 'В-1', '09.12.2026', 'Все', '1', '1', 'О-5', '2026-12-10')"));
    Grid* main = s.r().grid(Register::Correspondence);
    QVERIFY(main);
    for (GridColumn* c : main->columns())
        if (c->field() == QLatin1String("DATE_OTP") || c->field() == QLatin1String("Data"))
            c->setVisible(true);
    auto* w = s.p->windows().find<CardPrintWindow>(QStringLiteral("TForm10"));
    QVERIFY(w);
    const QStringList lines = w->cardLines(s.db().select(QStringLiteral("SELECT * FROM LTR")));
    QVERIFY2(lines.contains(QStringLiteral("<span id=\"ag\">Дата (отправ.): 10.12.2026</span><br/>")),
             qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(lines.contains(QStringLiteral("<span id=\"ac\">Дата: 09.12.2026</span><br/><br/>")));
}

// "Запретить печать и экспорт": the buttons under both lists are off, the command opens no window and the
// window's own "Печатать карточки" writes no file and shows no viewer.
void TestCardPrinting::nothingPrintedWithoutThePrintRight()
{
    LoggedInSession s;
    const qint64 clerk = s.addUser(QStringLiteral("Клерк"));
    s.setRestriction(clerk, QStringLiteral("IS_PRINT"));
    s.db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, PAPK) VALUES ('K1', 'Д-1', 'Все')"));
    s.db().exec(QStringLiteral("INSERT INTO LTR (Nomer, VIDS, NOMER_DOC, PAPKA_LTR) VALUES ('L1', '1', 'Л-1', 'Все')"));
    s.login(clerk);
    for (const char* name : {"RzToolButton57", "BtnPrint"}) {
        auto* button = s.form().findChild<QToolButton*>(QString::fromLatin1(name));
        QVERIFY2(button && !button->isEnabled(), name);
    }
    s.form().PrintSeveralCards(Register::Internal);
    s.form().PrintSeveralCards(Register::Correspondence);
    QCOMPARE(s.p.dialogs->modals, QStringList());

    s.db().exec(QStringLiteral("UPDATE DOC_V SET CHECK_FOR_PRINT = 1"));
    s.db().exec(QStringLiteral("UPDATE LTR SET CHECK_FOR_PRINT = 1"));
    const QString file = CardPrintFile();
    QFile::remove(file);
    for (const char* name : {"TForm11", "TForm10"}) {
        auto* w = s.p->windows().find<CardPrintWindow>(QString::fromLatin1(name));
        QVERIFY(w);
        w->printMarkedCards();
    }
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(s.p.dialogs->modals, QStringList());
}

QTEST_MAIN(TestCardPrinting)
#include "test_card_printing.moc"
