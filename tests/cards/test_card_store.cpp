// The card's store without windows: the save of the fields a user changed, the save that meets another user's
// change, a document gone meanwhile, a failure after the row rolled back (the type's number not consumed).

#include "cards/card_kind.h"
#include "cards/card_store.h"
#include "core/program.h"
#include "fixtures/support.h"
#include "platform/errors.h"

#include <QTest>

namespace {

// A fresh installation holding one document: key K1, number 1, DNOM "a", author "Автор". The
// program is built on the installation's folder, so inst is declared before p: members are
// constructed in declaration order and destroyed in reverse.
struct StoreSession {
    StoreSession() : p(inst.folder())
    {
        p->openMainDb(inst.file(QStringLiteral("LtrBase.BKP")));
        SetFirstUserAsAdministrator(*p);
        db().exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [PAPK], [NOMER_DOC], [DNOM], [USER_ADD]) "
                                 "VALUES ('K1', 'Все', '1', 'a', 'Автор')"));
        // Taken straight after the INSERT, because a later INSERT on this connection, such as the
        // one in addType, replaces the last id.
        code = db().lastInsertId();
    }
    SqliteDb& db() { return p->mainDb(); }
    CardStore store() { return CardStore(*p, CardKind::doc()); }

    // A request as the card makes it after the user typed these texts (by column) into the text fields.
    CardStore::SaveRequest request(const QList<QPair<const char*, QString>>& typed)
    {
        CardStore::SaveRequest r;
        r.code = code;
        r.stringKey = QStringLiteral("K1");
        // The row is read here, not at save time. A test that alters the row between request() and
        // save() therefore plays another user, since the request still carries the old values.
        r.read = store().readDocument(code);
        r.numberAsRead = r.read.value(0, QStringLiteral("NOMER_DOC")).toString();
        // One entry goes in per main field, in MainFields order, with untouched fields included
        // and marked unchanged. The entries carry no column name, so their position is what ties
        // them to a column.
        for (const MainField& f : MainFields(CardKind::doc())) {
            FieldInput in;
            // Other controls keep an empty text. That is harmless here because their changed flag
            // stays false unless the test types into that column.
            if (f.control == FieldControl::Text)
                in.text = r.read.value(0, QString::fromUtf8(f.column)).toString();
            // A typed column that MainFields lacks is passed over without a word, so a misspelt
            // name gives a request with nothing changed.
            for (const auto& [column, text] : typed)
                if (QLatin1String(f.column) == QLatin1String(column)) {
                    in.text = text;
                    in.changed = true;
                }
            r.fields.push_back(in);
        }
        return r;
    }
    QString stored(const QString& column)
    {
        // A column name cannot be bound as a parameter, so it is put into the text through
        // sqlName; the code is bound. NULL comes back as empty text.
        return db().scalar(QStringLiteral("SELECT %1 FROM [DOC_V] WHERE [Код] = ?").arg(sqlName(column)), {code}).toString();
    }
    QStringList journal()
    {
        QStringList out;
        for (const QVariantList& row : db().select(QStringLiteral("SELECT [VALUE_SPR] FROM [JurnalEdit] ORDER BY [KOD]")).rows)
            out << row.at(0).toString();
        return out;
    }
    // Adds a type that numbers its documents itself. With prefix "П-", an empty suffix and last =
    // 7, the next number it gives is "П-8".
    qint64 addType(const QString& name, qint64 last)
    {
        db().exec(QStringLiteral("INSERT INTO [Vid_ltr] ([VID], [prefDo], [prefPo], [lastNumber], [AUTONUM]) "
                                 "VALUES (?, 'П-', '', ?, 1)"),
                  {name, last});
        return db().lastInsertId();
    }

    TestInstallation inst;
    TestProgram p;
    qint64 code = 0;
};

}  // namespace

class TestCardStore : public QObject {
    Q_OBJECT
private slots:
    void savesTheChangedFieldsWithTheirJournalRow();
    void saveMeetingAnotherUsersChange_data();
    void saveMeetingAnotherUsersChange();
    void documentGoneMeanwhile();
    void failureAfterTheRowRollsEverythingBack();
    void takenTypeNumberIsSavedAndAnswered();
};

void TestCardStore::savesTheChangedFieldsWithTheirJournalRow()
{
    // DNOM goes from "a" to "b" and nothing else is typed. The number and the author must survive,
    // USER_EDIT must name the current user, and the journal must mention the one field that
    // changed.
    StoreSession s;
    const CardStore::SaveResult r = s.store().save(s.request({{"DNOM", QStringLiteral("b")}}));
    QCOMPARE(r.outcome, CardStore::Outcome::Saved);
    QCOMPARE(s.stored(QStringLiteral("DNOM")), QStringLiteral("b"));
    QCOMPARE(s.stored(QStringLiteral("NOMER_DOC")), QStringLiteral("1"));
    QCOMPARE(s.stored(QStringLiteral("USER_ADD")), QStringLiteral("Автор"));
    QCOMPARE(s.stored(QStringLiteral("USER_EDIT")), s.p->CurrentUser.UserName);
    QCOMPARE(s.journal(), QStringList{QStringLiteral("Изменены следующие параметры для внутреннего документа K1 : "
                                                     "Изменен доп. номер документа с \"a\" на \"b\" ; ")});
}

// Another user's change of a column this save writes stops it whole; a change of another column does not.
void TestCardStore::saveMeetingAnotherUsersChange_data()
{
    QTest::addColumn<QString>("otherColumn");
    QTest::addColumn<QString>("changed");  // the column the answer names, empty when saved
    QTest::newRow("same column") << QStringLiteral("DNOM") << QStringLiteral("DNOM");
    QTest::newRow("other column") << QStringLiteral("NOMER_DOC") << QString();
}

void TestCardStore::saveMeetingAnotherUsersChange()
{
    QFETCH(QString, otherColumn);
    QFETCH(QString, changed);
    StoreSession s;
    // The request must be built before the UPDATE below; built after it, the request would already
    // hold "other" and there would be no conflict to find.
    const CardStore::SaveRequest request = s.request({{"DNOM", QStringLiteral("b")}});
    s.db().exec(QStringLiteral("UPDATE [DOC_V] SET %1 = 'other' WHERE [Код] = ?").arg(sqlName(otherColumn)), {s.code});
    const CardStore::SaveResult r = s.store().save(request);
    // With DNOM, the read "a" no longer matches the stored "other", so nothing is written. With
    // NOMER_DOC, the save writes DNOM alone and both users' changes remain.
    QCOMPARE(r.outcome, changed.isEmpty() ? CardStore::Outcome::Saved : CardStore::Outcome::Changed);
    QCOMPARE(r.changedColumn, changed);
    QCOMPARE(s.stored(otherColumn), QStringLiteral("other"));
    QCOMPARE(s.stored(QStringLiteral("DNOM")), changed.isEmpty() ? QStringLiteral("b") : QStringLiteral("other"));
    QCOMPARE(s.journal().size(), changed.isEmpty() ? 1 : 0);
}

void TestCardStore::documentGoneMeanwhile()
{
    StoreSession s;
    const CardStore::SaveRequest request = s.request({{"DNOM", QStringLiteral("b")}});
    s.db().exec(QStringLiteral("DELETE FROM [DOC_V] WHERE [Код] = ?"), {s.code});
    QCOMPARE(s.store().save(request).outcome, CardStore::Outcome::Gone);
    QVERIFY(s.journal().isEmpty());
}

// The parameters refused (another user's change) or failing after the row: the row, its journal row and the
// type's counter stay as they were.
void TestCardStore::failureAfterTheRowRollsEverythingBack()
{
    StoreSession s;
    const qint64 type = s.addType(QStringLiteral("Приказ"), 7);
    // Both passes share one session on purpose: if the refused first pass had used up a number,
    // the second would see "П-9" instead of "П-8".
    for (bool raise : {false, true}) {
        CardStore::SaveRequest request = s.request({{"DNOM", QStringLiteral("b")}});
        request.takeTypeNumber = type;
        QString numberSeen;
        // The callback has two ways to stop the save: a returned parameter name becomes the
        // Changed answer, and an exception passes through save() to the caller. Either must undo
        // what was done before it.
        request.writeParams = [&](SqliteDb&, const SqlRows&, const QString& number) -> QString {
            numberSeen = number;
            if (raise)
                throw DatabaseError(QStringLiteral("refused"));
            return QStringLiteral("Цвет");
        };
        if (raise) {
            QVERIFY_THROWS_EXCEPTION(DatabaseError, s.store().save(request));
        } else {
            const CardStore::SaveResult r = s.store().save(request);
            QCOMPARE(r.outcome, CardStore::Outcome::Changed);
            QCOMPARE(r.changedParam, QStringLiteral("Цвет"));
        }
        // Proves that the callback ran and was handed the new number, 7 + 1, so the checks below
        // concern a real rollback and not a save that stopped earlier.
        QCOMPARE(numberSeen, QStringLiteral("П-8"));
        QCOMPARE(s.stored(QStringLiteral("DNOM")), QStringLiteral("a"));
        QCOMPARE(s.stored(QStringLiteral("NOMER_DOC")), QStringLiteral("1"));
        QVERIFY(s.journal().isEmpty());
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT [lastNumber] FROM [Vid_ltr] WHERE [Код] = ?"), {type}).toLongLong(), 7);
    }
}

void TestCardStore::takenTypeNumberIsSavedAndAnswered()
{
    StoreSession s;
    const qint64 type = s.addType(QStringLiteral("Приказ"), 7);
    // No field is typed, so the number taken from the type is the sole change. It must still be
    // stored, journalled and answered to the caller.
    CardStore::SaveRequest request = s.request({});
    request.takeTypeNumber = type;
    const CardStore::SaveResult r = s.store().save(request);
    QCOMPARE(r.outcome, CardStore::Outcome::Saved);
    QCOMPARE(r.takenNumber, QStringLiteral("П-8"));
    QCOMPARE(s.stored(QStringLiteral("NOMER_DOC")), QStringLiteral("П-8"));
    QCOMPARE(s.journal(), QStringList{QStringLiteral("Изменены следующие параметры для внутреннего документа K1 : "
                                                     "Изменен номер документа с \"1\" на \"П-8\" ; ")});
}

QTEST_MAIN(TestCardStore)
#include "test_card_store.moc"
