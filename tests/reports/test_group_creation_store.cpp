// The group creation store without its window: the numbers of documents created in a group.

#include "cards/numbering.h"
#include "fixtures/logged_in.h"
#include "reports/group_creation_store.h"

#include <QTest>

class TestGroupCreationStore : public QObject {
    Q_OBJECT
private slots:
    void groupDocumentNumbers();
};

void TestGroupCreationStore::groupDocumentNumbers()
{
    LoggedInSession s;
    SqliteDb& db = s.db();
    auto addType = [&](const QString& name, int autoNumber, const QVariant& kind) {
        db.exec(QStringLiteral("INSERT INTO [Vid_ltr] ([VID], [AUTONUM], [TYPEDOC], [prefDo], [lastNumber]) "
                               "VALUES (?, ?, ?, 'П-', 6)"),
                {name, autoNumber, kind});
        return db.lastInsertId();
    };
    const qint64 numbered = addType(QStringLiteral("Приказ"), 1, 0);
    const qint64 plain = addType(QStringLiteral("Письмо"), 0, QVariant());
    addType(QStringLiteral("Входящее"), 1, 1);

    // The type's own counter, raised once per number.
    GroupDocumentNumber n = TakeGroupDocumentNumber(db, 0, QStringLiteral("Приказ"));
    QCOMPARE(n.typeKey, numbered);
    QCOMPARE(n.typeName, QStringLiteral("Приказ"));
    QVERIFY(!n.number.isEmpty());
    const QString first = n.number;
    QVERIFY(TakeGroupDocumentNumber(db, 0, QStringLiteral("Приказ")).number != first);
    // A type that does not number: the type without a number; one of another register: nothing.
    n = TakeGroupDocumentNumber(db, 0, QStringLiteral("Письмо"));
    QCOMPARE(n.typeKey, plain);
    QVERIFY(n.number.isEmpty());
    n = TakeGroupDocumentNumber(db, 0, QStringLiteral("Входящее"));
    QCOMPARE(n.typeKey, 0);
    QVERIFY(n.typeName.isEmpty() && n.number.isEmpty());

    // Without a type the register's counter, when its numbering is on.
    QVERIFY(TakeGroupDocumentNumber(db, 0, QString()).number.isEmpty());
    NumberingSettings settings = ReadNumberingSettings(db);
    settings.reg[0].on = true;
    settings.reg[0].prefix = QStringLiteral("ВД-");
    const bool counterChanged[3] = {false, false, false};
    WriteNumberingSettings(db, settings, counterChanged);
    const GroupDocumentNumber a = TakeGroupDocumentNumber(db, 0, QString());
    const GroupDocumentNumber b = TakeGroupDocumentNumber(db, 0, QString());
    QVERIFY(a.number.startsWith(QStringLiteral("ВД-")));
    QVERIFY(a.number != b.number);
    QCOMPARE(a.typeKey, 0);
    QVERIFY(TakeGroupDocumentNumber(db, 1, QString()).number.isEmpty());  // incoming numbering stays off
    QVERIFY(!db.inTransaction());
}

QTEST_MAIN(TestGroupCreationStore)
#include "test_group_creation_store.moc"
