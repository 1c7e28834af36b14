// The stores behind the card's sections, without their windows: a change made elsewhere between the read and the
// write, a write that fails halfway, a document deleted meanwhile, and the user's right to act for a person.

#include "cards/card_access_store.h"
#include "cards/card_kind.h"
#include "cards/card_lines_store.h"
#include "cards/card_other_store.h"
#include "cards/card_params_store.h"
#include "cards/card_senders_store.h"
#include "cards/tab_settings_store.h"
#include "data/document_keys.h"
#include "fixtures/logged_in.h"
#include "platform/errors.h"
#include "registers/approval_lines.h"

#include <sqlite3.h>

#include <QTest>

namespace {

const QString kDocKey = QStringLiteral("20240101000001");
const QString kLtrKey = QStringLiteral("20240101000002");

struct TestSession : LoggedInSession {
    TestSession()
    {
        login(admin);
        db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, PAPK) VALUES (?, 'Д-1', 'Все')"), {kDocKey});
        doc = db().lastInsertId();
        db().exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, PAPKA_LTR, VIDS) VALUES (?, 'Л-1', 'Все', '1')"),
                  {kLtrKey});
        ltr = db().lastInsertId();
    }
    qint64 count(const QString& table, const QString& where = QStringLiteral("1 = 1"), const QVariantList& params = {})
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(sqlName(table), where), params)
            .toLongLong();
    }
    QStringList journal()
    {
        QStringList out;
        for (const QVariantList& row :
             db().select(QStringLiteral("SELECT TYPE_DO, VALUE_SPR FROM JurnalEdit ORDER BY KOD")).rows)
            out << row.at(0).toString() + QStringLiteral(" | ") + row.at(1).toString();
        return out;
    }
    qint64 addParam(const QString& name, int isDoc)
    {
        db().exec(QStringLiteral("INSERT INTO USER_PARAMS (NAME_PARAM, TYPE_PARAM, IS_DOC, POS) VALUES (?, 'TEXT', ?, 1)"),
                  {name, isDoc});
        return db().lastInsertId();
    }

    qint64 doc = 0;
    qint64 ltr = 0;
};

// Fails the write when it reaches the table: the transaction around it must leave nothing.
void failWritesOf(SqliteDb& db, const QString& table, const QString& event)
{
    db.exec(QStringLiteral("CREATE TRIGGER fail_%1 BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(table, event, sqlName(table)));
}

QString failureOf(const std::function<void()>& write)
{
    try {
        write();
    } catch (const std::exception& e) {
        return errorMessage(e);
    }
    return QString();
}

// The sender every senders test starts from.
CardSendersStore::Entry ivanovSender()
{
    CardSendersStore::Entry entry;
    entry.name = QStringLiteral("Иванов");
    entry.organization = QStringLiteral("ООО Ромашка");
    entry.role = QStringLiteral("Отправитель");
    return entry;
}

}  // namespace

class TestCardSectionStores : public QObject {
    Q_OBJECT

private slots:
    // The parameter values are written only where the user changed them, and not at all when another user changed
    // one of those since the card read it.
    void paramsWriteOnlyWhatChanged()
    {
        TestSession s;
        const qint64 a = s.addParam(QStringLiteral("Шифр"), 0);
        const qint64 b = s.addParam(QStringLiteral("Тема"), 0);
        CardParamsStore store(s.program(), CardKind::doc());
        const SqlRows read = store.parameters(s.doc);
        QCOMPARE(read.size(), 2);
        QVERIFY(read.value(0, QStringLiteral("VALUE_PARAM")).isNull());

        const auto save = [&](const QList<CardParamsStore::Edit>& edits) {
            SqlTransaction t(s.db());
            const QString refused = store.storeValues(s.db(), s.doc, kDocKey, QStringLiteral("Д-1"), edits);
            t.commit();
            return refused;
        };
        QCOMPARE(save({{a, QStringLiteral("Шифр"), true, QString(), QStringLiteral("А-7")},
                       {b, QStringLiteral("Тема"), true, QString(), QString()}}),
                 QString());
        QCOMPARE(s.count(QStringLiteral("DOC_PARAMS")), 1);
        QCOMPARE(s.journal(), QStringList{QStringLiteral("Изменение пользовательских параметров внутреннего документа | "
                                                         "Для внутренего документа Д-1 изменен параметр Шифр на А-7")});

        // Another workstation changes "Шифр" after this card read "А-7": nothing of this save is written.
        s.db().exec(QStringLiteral("UPDATE DOC_PARAMS SET VALUE_PARAM = 'Б-1' WHERE IDPARAM = ?"), {a});
        QCOMPARE(save({{a, QStringLiteral("Шифр"), true, QStringLiteral("А-7"), QStringLiteral("В-2")},
                       {b, QStringLiteral("Тема"), true, QString(), QStringLiteral("новая")}}),
                 QStringLiteral("Шифр"));
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT VALUE_PARAM FROM DOC_PARAMS WHERE IDPARAM = ?"), {a}).toString(),
                 QStringLiteral("Б-1"));
        QCOMPARE(s.count(QStringLiteral("DOC_PARAMS")), 1);
        QCOMPARE(s.journal().size(), 1);

        // Read again, the value is emptied: its row goes, with no journal row.
        QCOMPARE(save({{a, QStringLiteral("Шифр"), true, QStringLiteral("Б-1"), QString()}}), QString());
        QCOMPARE(s.count(QStringLiteral("DOC_PARAMS")), 0);
        QCOMPARE(s.journal().size(), 1);

        // A document deleted meanwhile takes no values.
        s.db().exec(QStringLiteral("DELETE FROM DOC_V WHERE [Код] = ?"), {s.doc});
        QCOMPARE(failureOf([&] { save({{a, QStringLiteral("Шифр"), false, QString(), QStringLiteral("X")}}); }),
                 kDocumentGone);
        QCOMPARE(s.count(QStringLiteral("DOC_PARAMS")), 0);
    }

    // A sender's row, its journal row and the letter's summary columns are one write: a failure of the summary
    // leaves no row and no journal row; a letter deleted meanwhile takes none.
    void sendersWriteRowJournalAndSummaryTogether()
    {
        TestSession s;
        CardSendersStore store(s.program());
        CardSendersStore::Entry entry = ivanovSender();

        const qint64 key = store.add(s.ltr, kLtrKey, entry, QStringLiteral("Добавлен Отправитель"));
        QVERIFY(key > 0);
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT CON_o FROM LTR WHERE [Код] = ?"), {s.ltr}).toString(),
                 QStringLiteral("Иванов "));
        QCOMPARE(s.journal().size(), 1);

        failWritesOf(s.db(), QStringLiteral("LTR"), QStringLiteral("UPDATE"));
        entry.name = QStringLiteral("Петров");
        QVERIFY(failureOf([&] { store.add(s.ltr, kLtrKey, entry, QStringLiteral("Добавлен Отправитель")); })
                    .contains(QStringLiteral("refused")));
        QVERIFY(failureOf([&] { store.remove(s.ltr, kLtrKey, QStringLiteral("Н-1"), key); })
                    .contains(QStringLiteral("refused")));
        QCOMPARE(s.count(QStringLiteral("SpisokAG")), 1);
        QCOMPARE(s.journal().size(), 1);
        s.db().exec(QStringLiteral("DROP TRIGGER fail_LTR"));

        s.db().exec(QStringLiteral("DELETE FROM LTR WHERE [Код] = ?"), {s.ltr});
        QCOMPARE(failureOf([&] { store.replace(s.ltr, kLtrKey, QStringLiteral("Н-1"), key, {}, entry); }),
                 kDocumentGone);
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT NEME_AG FROM SpisokAG WHERE [Код] = ?"), {key}).toString(),
                 QStringLiteral("Иванов"));
    }

    // The summary columns are written only when they change: the same values again write nothing (no row, no
    // list index entry rewritten); a changed organization is written.
    void senderSummaryWrittenOnlyWhenChanged()
    {
        TestSession s;
        CardSendersStore store(s.program());
        CardSendersStore::Entry entry = ivanovSender();
        const qint64 key = store.add(s.ltr, kLtrKey, entry, QStringLiteral("Добавлен Отправитель"));
        const int before = sqlite3_total_changes(s.db().handle());
        UpdateSenderSummary(s.db(), s.ltr, kLtrKey);
        QCOMPARE(sqlite3_total_changes(s.db().handle()), before);
        s.db().exec(QStringLiteral("UPDATE SpisokAG SET ORG_AG = 'ООО ромашка' WHERE [Код] = ?"), {key});
        UpdateSenderSummary(s.db(), s.ltr, kLtrKey);
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT ORG_o || '|' || ORG_o1 FROM LTR WHERE [Код] = ?"), {s.ltr}).toString(),
                 QStringLiteral("ООО ромашка |ООО ромашка "));
    }

    // "Заменить" of a line: written only when the line still holds what the panel loaded, belongs to the
    // document and its person is the user's own (or the user is an administrator).
    void linesReplaceChecksTheLineAsLoaded()
    {
        TestSession s;
        const LineTableInfo& info = LineTableInfo::doc();
        CardLinesStore store(s.program(), CardKind::doc(), false);
        CardLinesStore::Line line;
        line.person = QStringLiteral("Сидоров");
        line.planned = QStringLiteral("01.02.2024");
        line.state = QStringLiteral("0");
        line.journalValues = QStringList{line.person, QString(), QString(), QString(), line.planned, line.state};
        qint64 key = 0;
        QVERIFY(store.add(s.doc, kDocKey, QStringLiteral("Д-1"), line, &key) == CardLinesStore::Outcome::Written);
        const QVariantList loaded = ReadLineValues(s.db(), info, key);
        QCOMPARE(store.rows(kDocKey).size(), 1);

        // Another workstation writes a comment: the panel's values are refused.
        s.db().exec(QStringLiteral("UPDATE %1 SET %2 = 'чужой' WHERE [Код] = ?").arg(sqlName(info.table), sqlName(info.comment)),
                    {key});
        line.comment = QStringLiteral("мой");
        QVERIFY(store.replace(s.doc, kDocKey, QStringLiteral("Д-1"), key, loaded, line)
                == CardLinesStore::Outcome::Changed);
        QCOMPARE(ReadLineValues(s.db(), info, key).value(12).toString(), QStringLiteral("чужой"));

        // Read again, it is written, with its journal row.
        QVERIFY(store.replace(s.doc, kDocKey, QStringLiteral("Д-1"), key, ReadLineValues(s.db(), info, key), line)
                == CardLinesStore::Outcome::Written);
        QCOMPARE(ReadLineValues(s.db(), info, key).value(12).toString(), QStringLiteral("мой"));
        QCOMPARE(s.journal().size(), 2);

        // Under another document's key the line counts as gone.
        QVERIFY(store.replace(s.doc, QStringLiteral("другой"), QStringLiteral("Д-1"), key,
                              ReadLineValues(s.db(), info, key), line)
                == CardLinesStore::Outcome::Gone);

        // A user who is no administrator may not act for a person linked to another user.
        const qint64 other = s.addUser(QStringLiteral("Другой"));
        s.db().exec(QStringLiteral("INSERT INTO AGENT (AG_NAME, USER_ID) VALUES ('Сидоров', ?)"), {other});
        const qint64 person = s.db().lastInsertId();
        s.db().exec(QStringLiteral("UPDATE %1 SET AGENT_ID = ? WHERE [Код] = ?").arg(sqlName(info.table)), {person, key});
        s.login(s.addUser(QStringLiteral("Сотрудник")));
        QVERIFY(store.replace(s.doc, kDocKey, QStringLiteral("Д-1"), key, ReadLineValues(s.db(), info, key), line)
                == CardLinesStore::Outcome::Refused);
        LineStateStore states(s.program(), Register::Internal, 0);
        const LineStateStore::State state = states.read(key);
        QVERIFY(state.found);
        QVERIFY(states.save(key, state.loaded, QStringLiteral("1"), QStringLiteral("02.02.2024"), QString(), QTime())
                == LineStateStore::Outcome::Refused);
        line.state = QStringLiteral("1");
        line.personKey = person;
        QVERIFY(store.add(s.doc, kDocKey, QStringLiteral("Д-1"), line, &key) == CardLinesStore::Outcome::Refused);
        QCOMPARE(store.rows(kDocKey).size(), 1);
        QCOMPARE(s.journal().size(), 2);
    }

    // The state dialog's save: refused when the line changed since the dialog read it; written and journaled
    // (as done) when not.
    void lineStateSaveChecksTheLineAsRead()
    {
        TestSession s;
        const LineTableInfo& info = LineTableInfo::ltr();
        CardLinesStore lines(s.program(), CardKind::ltr(), true);
        CardLinesStore::Line line;
        line.person = QStringLiteral("Сидоров");
        line.state = QStringLiteral("0");
        qint64 key = 0;
        QVERIFY(lines.add(s.ltr, kLtrKey, QStringLiteral("Л-1"), line, &key) == CardLinesStore::Outcome::Written);
        const int before = s.journal().size();

        LineStateStore store(s.program(), Register::Correspondence, 1);
        const LineStateStore::State read = store.read(key);
        QVERIFY(read.found);
        QCOMPARE(read.state, QStringLiteral("0"));
        s.db().exec(QStringLiteral("UPDATE %1 SET %2 = 'чужой' WHERE [Код] = ?").arg(sqlName(info.table), sqlName(info.comment)),
                    {key});
        QVERIFY(store.save(key, read.loaded, QStringLiteral("1"), QStringLiteral("03.03.2024"), QStringLiteral("мой"),
                           QTime(10, 30))
                == LineStateStore::Outcome::Changed);
        QCOMPARE(store.read(key).state, QStringLiteral("0"));

        const LineStateStore::State again = store.read(key);
        QVERIFY(store.save(key, again.loaded, QStringLiteral("1"), QStringLiteral("03.03.2024"), QStringLiteral("мой"),
                           QTime(10, 30))
                == LineStateStore::Outcome::Saved);
        const LineStateStore::State saved = store.read(key);
        QCOMPARE(saved.state, QStringLiteral("1"));
        QCOMPARE(saved.comment, QStringLiteral("мой"));
        QCOMPARE(saved.time, QTime(10, 30));
        QCOMPARE(s.journal().size(), before + 1);
        QVERIFY(s.journal().last().startsWith(QStringLiteral("Исполнения для корреспонденции | ")));

        s.db().exec(QStringLiteral("DELETE FROM %1 WHERE [Код] = ?").arg(sqlName(info.table)), {key});
        QVERIFY(store.save(key, again.loaded, QStringLiteral("2"), QString(), QString(), QTime())
                == LineStateStore::Outcome::Gone);
    }

    // "Заменить" of "Прочее": a column another user changed since the read is named and nothing is written; a row
    // moved to another document counts as changed in its owner column.
    void otherReplaceNamesWhatChangedMeanwhile()
    {
        TestSession s;
        CardOtherStore store(s.program(), CardKind::ltr());
        const qint64 key = store.add(s.ltr, kLtrKey, QStringLiteral("Л-1"), QStringLiteral("10"), QStringLiteral("вес"));
        QCOMPARE(store.rows(kLtrKey).size(), 1);

        s.db().exec(QStringLiteral("UPDATE OTHES SET OPISAN = 'масса' WHERE [Код] = ?"), {key});
        RowUpdate update = store.replace(s.ltr, kLtrKey, QStringLiteral("Л-1"), key, QStringLiteral("10"),
                                         QStringLiteral("12"), QStringLiteral("вес"), QStringLiteral("вес, кг"));
        QVERIFY(update.outcome == RowUpdate::Outcome::Changed);
        QCOMPARE(update.changedColumn, QStringLiteral("OPISAN"));
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT PARAM FROM OTHES WHERE [Код] = ?"), {key}).toString(),
                 QStringLiteral("10"));
        QCOMPARE(s.journal().size(), 1);

        // Only the value changed here: the description changed elsewhere does not stop it.
        update = store.replace(s.ltr, kLtrKey, QStringLiteral("Л-1"), key, QStringLiteral("10"), QStringLiteral("12"),
                               QStringLiteral("вес"), QStringLiteral("вес"));
        QVERIFY(update.outcome == RowUpdate::Outcome::Written);
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT OPISAN FROM OTHES WHERE [Код] = ?"), {key}).toString(),
                 QStringLiteral("масса"));
        QCOMPARE(s.journal().size(), 2);

        update = store.replace(s.ltr, QStringLiteral("другой"), QStringLiteral("Л-1"), key, QStringLiteral("12"),
                               QStringLiteral("13"), QStringLiteral("масса"), QStringLiteral("масса"));
        QVERIFY(update.outcome == RowUpdate::Outcome::Changed);
        QCOMPARE(update.changedColumn, QStringLiteral("LTR_KOD"));

        store.remove(s.ltr, kLtrKey, QStringLiteral("Л-1"), key);
        QCOMPARE(store.rows(kLtrKey).size(), 0);
        QCOMPARE(s.journal().last(), QStringLiteral("Удаление параметра в прочее для корреспонденции | Удаление "
                                                    "параметра в прочее для корреспонденции Л-1 ; Значение 12"));
    }

    // The access list: every write refuses a deleted document; the type's defaults replace the list whole, and a
    // failed insert of them keeps the old list.
    void accessListWritesAreWhole()
    {
        TestSession s;
        CardAccessStore store(s.program(), CardKind::doc());
        store.addUser(kDocKey, s.admin);
        QCOMPARE(store.rows(kDocKey).size(), 1);
        QCOMPARE(store.rows(kDocKey).value(0, QStringLiteral("DOPT6_STR")).toString(), QStringLiteral("Пользователь"));

        s.db().exec(QStringLiteral("INSERT INTO DOPTAB2_TYPEDOC (DOPT1, DOPT2, DOPT4) VALUES ('5', '0', '77')"));
        failWritesOf(s.db(), QStringLiteral("DOPTAB2"), QStringLiteral("INSERT"));
        QVERIFY(failureOf([&] { store.replaceWithTypeDefaults(kDocKey, 77); }).contains(QStringLiteral("refused")));
        QCOMPARE(store.rows(kDocKey).value(0, QStringLiteral("DOPT1")).toString(), QString::number(s.admin));
        s.db().exec(QStringLiteral("DROP TRIGGER fail_DOPTAB2"));

        store.replaceWithTypeDefaults(kDocKey, 77);
        QCOMPARE(store.rows(kDocKey).size(), 1);
        QCOMPARE(store.rows(kDocKey).value(0, QStringLiteral("DOPT1")).toString(), QStringLiteral("5"));

        store.remove(s.doc, kDocKey, store.rows(kDocKey).value(0, QStringLiteral("Код")), QStringLiteral("Д-1"),
                     QStringLiteral("Петров"));
        QCOMPARE(store.rows(kDocKey).size(), 0);
        QCOMPARE(s.journal(), QStringList{QStringLiteral("Удаление из прав доступа | Из прав доступа к документу Д-1 "
                                                         "удалено Петров")});

        s.db().exec(QStringLiteral("DELETE FROM DOC_V WHERE [Код] = ?"), {s.doc});
        QCOMPARE(failureOf([&] { store.addUser(kDocKey, s.admin); }), kDocumentGone);
        QCOMPARE(failureOf([&] { store.addAllDepartments(kDocKey); }), kDocumentGone);
        QCOMPARE(s.count(QStringLiteral("DOPTAB2")), 0);
    }

    // The hidden tabs of one user and register are replaced whole; the other register's stay.
    void tabSettingsReplaceTheUsersRows()
    {
        TestSession s;
        TabSettingsStore store(s.program());
        store.saveHiddenTabs(1, s.admin, {QStringLiteral("tabFiles"), QStringLiteral("tabOther")});
        store.saveHiddenTabs(2, s.admin, {QStringLiteral("tabLinks")});
        store.saveHiddenTabs(1, s.admin, {QStringLiteral("tabJournal")});
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT group_concat(TAB_NAME) FROM SETING_TAB_DOC WHERE USER_ID = ?"),
                               {s.admin})
                     .toString(),
                 QStringLiteral("tabJournal"));
        QCOMPARE(s.count(QStringLiteral("SETING_TAB_LTR"), QStringLiteral("USER_ID = ?"), {s.admin}), 1);
    }
};

QTEST_MAIN(TestCardSectionStores)
#include "test_card_section_stores.moc"
