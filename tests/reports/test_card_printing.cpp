// Printing several cards: the marks, the file's separators and escaping, and nothing written without a mark.

#include "fixtures/logged_in.h"
#include "platform/text_files.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/grid/grid_column.h"
#include "reports/card_printing.h"

#include <QCheckBox>
#include <QTest>

class TestCardPrinting : public QObject {
    Q_OBJECT
private slots:
    void internalCards();
    void datesAsShownElsewhere();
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
    auto* w = qobject_cast<CardPrintWindow*>(s.p->findWindow(QStringLiteral("TForm11")));
    QVERIFY(w);

    // Opening clears every mark; printing without one writes nothing.
    s.r().RzToolButton51Click();  // the internal list, so the window has its statement
    s.r().grid(0)->finishLoad();
    s.p.dialogs->onModal([](QDialog&) {});
    w->open();
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOC_V WHERE CHECK_FOR_PRINT <> 0")).toInt(), 0);
    const QString file = s.p->programFile(QStringLiteral("KAR.htm"));
    QFile::remove(file);
    w->cxButton4Click();
    QVERIFY(!QFileInfo::exists(file));

    // A click marks a row and stores the mark.
    w->cxGrid1->finishLoad();
    QCOMPARE(w->cxGrid1->rowCount(), 5);
    w->toggleMark(0);
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOC_V WHERE CHECK_FOR_PRINT <> 0")).toInt(), 1);
    w->toggleMark(0);
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOC_V WHERE CHECK_FOR_PRINT <> 0")).toInt(), 0);

    s.db().exec(QStringLiteral("UPDATE DOC_V SET CHECK_FOR_PRINT = 1"));
    s.p.dialogs->onModal([](QDialog&) {});  // the viewer
    w->cxButton4Click();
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
}

// A date kept in a date column prints as "dd.MM.yyyy", like the dates kept as text.
void TestCardPrinting::datesAsShownElsewhere()
{
    LoggedInSession s;
    s.login(s.admin);
    s.db().exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, Data, PAPKA_LTR, VIDS, ISV, NUM_OTP, DATE_OTP) "
                               "VALUES ('K1', 'В-1', '09.12.2026', 'Все', '1', '1', 'О-5', '2026-12-10')"));
    Grid* main = s.r().grid(1);
    QVERIFY(main);
    for (GridColumn* c : main->columns())
        if (c->field() == QLatin1String("DATE_OTP") || c->field() == QLatin1String("Data"))
            c->setVisible(true);
    auto* w = qobject_cast<CardPrintWindow*>(s.p->findWindow(QStringLiteral("TForm10")));
    QVERIFY(w);
    const QStringList lines = w->cardLines(s.db().select(QStringLiteral("SELECT * FROM LTR")));
    QVERIFY2(lines.contains(QStringLiteral("<span id=\"ag\">Дата (отправ.): 10.12.2026</span><br/>")),
             qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(lines.contains(QStringLiteral("<span id=\"ac\">Дата: 09.12.2026</span><br/><br/>")));
}

QTEST_MAIN(TestCardPrinting)
#include "test_card_printing.moc"
