#include "platform/sqlite_db.h"

#include <QTemporaryDir>
#include <QTest>

class TestSqliteDb : public QObject {
    Q_OBJECT
private slots:
    void placeholder() { QVERIFY(true); }
};

QTEST_MAIN(TestSqliteDb)
#include "test_sqlite_db.moc"
