// "Обновить данные о получателях и отправителях в корреспонденции": the joined columns rebuilt from SpisokAG.

#include "register_fixture.h"

#include "registers/senders_rebuild.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

// A register session that fills SpisokAG and reads back the columns built from it. Parties are
// tied to a correspondence item by its number, Nom_Ltr against Nomer.
struct SendersSession : RegisterSession {
    void party(const QString& item, const QString& name, const QString& org, const QString& role)
    {
        db().exec(QStringLiteral("INSERT INTO [SpisokAG] ([Nom_Ltr], [NEME_AG], [ORG_AG], [ROL_AG]) VALUES (?, ?, ?, ?)"),
                  {item, name, org, role});
    }
    // Positions 0 to 3 are the full columns and 4 to 7 their counterparts with the suffix 1, in
    // the same order. A NULL reads as an empty string, and an unknown item gives an empty list.
    QStringList columns(const QString& item)
    {
        const SqlRows r = db().select(
            QStringLiteral("SELECT [CON_p], [ORG_p], [CON_o], [ORG_o], [CON_p1], [ORG_p1], [CON_o1], [ORG_o1] FROM [LTR] "
                           "WHERE [Nomer] = ?"),
            {item});
        QStringList out;
        for (const QVariant& v : r.rows.value(0))
            out << v.toString();
        return out;
    }
    // click() returns after the connected slot has run, so the callers check messages and columns
    // straight away.
    void press() { form().findChild<QPushButton*>(QStringLiteral("cxButton20"))->click(); }
};

// The role decides the target: recipients go into the columns with _p, senders into those with _o.
const QString kTo = QStringLiteral("Получатель");
const QString kFrom = QStringLiteral("Отправитель");

}  // namespace

class TestSendersRebuild : public QObject {
    Q_OBJECT
private slots:
    void joinsEachItemsPartiesInTableOrder();
    void noCorrespondenceFinishesAtOnce();
    void aFailedBatchIsRolledBackAndShown();
};

// The parties of A and B are entered alternately, so the rebuild must group them by item and still
// keep the table order within each. Stale text is put into the columns beforehand; C has no
// parties and must end with all eight empty.
void TestSendersRebuild::joinsEachItemsPartiesInTableOrder()
{
    SendersSession s;
    s.addDoc(1, QStringLiteral("A"), QStringLiteral("Все"));
    s.addDoc(1, QStringLiteral("B"), QStringLiteral("Все"), QVariant(), QString(), QStringLiteral("2"));
    s.addDoc(1, QStringLiteral("C"), QStringLiteral("Все"));
    s.db().exec(QStringLiteral("UPDATE [LTR] SET [CON_p] = 'старое', [CON_o1] = 'старое'"));
    s.party(QStringLiteral("A"), QStringLiteral("Иванов"), QStringLiteral("ООО А"), kTo);
    s.party(QStringLiteral("B"), QStringLiteral("Сидоров"), QStringLiteral("ЗАО В"), kFrom);
    s.party(QStringLiteral("A"), QStringLiteral("Петров"), QStringLiteral("ООО Б"), kTo);
    // An empty organisation still adds its separator, giving ";", so names and organisations keep
    // matching positions.
    s.party(QStringLiteral("A"), QStringLiteral("Кузнецов"), QString(), kFrom);
    // This role is neither recipient nor sender, so the name must appear in no column.
    s.party(QStringLiteral("A"), QStringLiteral("Никто"), QStringLiteral("-"), QStringLiteral("Копия"));
    // Long enough to overflow the short columns: "Сидоров;" with this name and its separator makes
    // 309 characters. CON_o holds them all, CON_o1 the first 254.
    const QString longName = QString(300, QChar(u'Я'));
    s.party(QStringLiteral("B"), longName, QStringLiteral("ЗАО Г"), kFrom);
    s.login(s.admin);

    s.press();
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Обновление записей завершено!")});
    const QString ab = QStringLiteral("Иванов;Петров;");
    const QString orgs = QStringLiteral("ООО А;ООО Б;");
    QCOMPARE(s.columns(QStringLiteral("A")), (QStringList{ab, orgs, QStringLiteral("Кузнецов;"), QStringLiteral(";"), ab,
                                                          orgs, QStringLiteral("Кузнецов;"), QStringLiteral(";")}));
    const QString senders = QStringLiteral("Сидоров;") + longName + QLatin1Char(';');
    const QStringList b = s.columns(QStringLiteral("B"));
    QCOMPARE(b.at(2), senders);
    QCOMPARE(b.at(3), QStringLiteral("ЗАО В;ЗАО Г;"));
    QCOMPARE(b.at(6), senders.left(254));
    QCOMPARE(b.at(0), QString());
    QCOMPARE(s.columns(QStringLiteral("C")), QStringList(8, QString()));
    auto* bar = s.form().findChild<QProgressBar*>(QStringLiteral("cxProgressBar1"));
    // After the run the bar is back at zero, but its maximum still shows the three items
    // processed.
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->maximum(), 3);
    QVERIFY(s.form().findChild<QPushButton*>(QStringLiteral("cxButton20"))->isEnabled());
}

// With no items there is nothing to step through, yet the closing message must still appear.
void TestSendersRebuild::noCorrespondenceFinishesAtOnce()
{
    SendersSession s;
    s.login(s.admin);
    s.press();
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Обновление записей завершено!")});
}

void TestSendersRebuild::aFailedBatchIsRolledBackAndShown()
{
    SendersSession s;
    s.addDoc(1, QStringLiteral("A"), QStringLiteral("Все"));
    s.addDoc(1, QStringLiteral("B"), QStringLiteral("Все"));
    s.party(QStringLiteral("A"), QStringLiteral("Иванов"), QStringLiteral("ООО А"), kTo);
    s.party(QStringLiteral("B"), QStringLiteral("Петров"), QStringLiteral("ООО Б"), kTo);
    // The trigger lets A be written and then aborts on B. As both belong to one batch, A's new
    // value has to disappear as well.
    s.db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON [LTR] WHEN NEW.[Nomer] = 'B' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    s.login(s.admin);
    s.press();
    // Exactly one message, the error, so the text announcing completion is not shown after a
    // failure.
    QCOMPARE(s.p.dialogs->messages.size(), 1);
    QVERIFY(s.p.dialogs->messages.first().startsWith(QStringLiteral("DatabaseError: ")));
    QCOMPARE(s.columns(QStringLiteral("A")).value(0), QString());  // the batch with A was rolled back
    // The failure path must also release the button and reset the bar, or the rebuild could not be
    // started again.
    QVERIFY(s.form().findChild<QPushButton*>(QStringLiteral("cxButton20"))->isEnabled());
    QCOMPARE(s.form().findChild<QProgressBar*>(QStringLiteral("cxProgressBar1"))->value(), 0);
}

QTEST_MAIN(TestSendersRebuild)
#include "test_senders_rebuild.moc"
