/*
 * Exercises saving of document cards of two kinds, internal documents (kind 0, table DOC_V) and
 * correspondence (kind 1, table LTR), by driving the real widgets and then reading the database
 * back. A test builds a session, logs a user in, inserts a row, opens its card, changes controls
 * and calls the save or clicks a button. It then compares the stored columns, the JurnalEdit rows,
 * the questions and messages shown, and the card's savedFlag. Modal dialogs and questions are
 * answered by handlers and answers queued beforehand, so these must be set up before the action
 * that opens the dialog. The row must likewise be in its final state before its card is opened,
 * except where a test deliberately changes it behind the card.
 */
#include "cards/document_card.h"
#include "cards/message_reg.h"
#include "cards/params_editor.h"
#include "cards/section_access.h"
#include "cards/section_main.h"
#include "core/program.h"
#include "fixtures/card_session.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/property_grid.h"
#include "refbooks/document_types_page.h"
#include "refbooks/persons_page.h"
#include "refbooks/reference_books.h"
#include "refbooks/statuses_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// These keys go into NOM and Nomer of the inserted rows, open the cards, and are quoted in the
// expected journal text, so the three uses have to agree.
const QString kDocKey = QStringLiteral("20240101000001");
const QString kLtrKey = QStringLiteral("20240101000002");

// Adds to the common card session two statuses, a spare folder and one ready-made row for either
// kind. The fixture values are the "from" side of the journal texts expected below, so changing a
// value here means changing those expectations too.
struct TestSession : CardSession {
    qint64 opened = 0;  // SPR_STATUS "Открыт"
    qint64 closed = 0;  // SPR_STATUS "Закрыт"

    // Both folder tables get 'Архив', because one test switches the folder of either kind from
    // 'Все' to it. Each lastInsertId is read straight after its own INSERT, before the next
    // statement replaces it.
    TestSession()
    {
        db().exec(QStringLiteral("INSERT INTO SPR_STATUS (IS_DEL, STATUS_NAME, STATUS_TYPE) VALUES (0, 'Открыт', 1)"));
        opened = db().lastInsertId();
        db().exec(QStringLiteral("INSERT INTO SPR_STATUS (IS_DEL, STATUS_NAME, STATUS_TYPE) VALUES (0, 'Закрыт', 1)"));
        closed = db().lastInsertId();
        db().exec(QStringLiteral("INSERT INTO PAPKIDOC (PAPKA) VALUES ('Архив')"));
        db().exec(QStringLiteral("INSERT INTO PAPKI (PAPKA) VALUES ('Архив')"));
    }

    // An internal document with every main field filled; DOP5 left null.
    qint64 addDoc(const QString& author = QStringLiteral("Иванов"))
    {
        // The three placeholders take the key, the status and the author. DATADOC is stored as
        // dd.mm.yyyy text while the other dates are ISO, so DATAP '2024-02-03' appears in the
        // journal as 03.02.2024. An empty author is bound as NULL, which gives a test a document
        // without one. The key is fixed, so a second call would insert a second row with the same
        // NOM.
        db().exec(QStringLiteral(
                      "INSERT INTO DOC_V (NOM, NOMER_DOC, DATADOC, DNOM, NAMEDOC, TIPDOC, INI, INI_ID, ISP, ISP_ID, "
                      "SODDOC, DATAP, DATAI, PAPK, istok_public, date_public, svodka_edit, primechanie, komm_ispol, "
                      "ID_STATUS, DATE_MOVE, otmetka_ispol, ispoln_false, USER_ADD, USER_ADD_DATE) VALUES (?, '5', "
                      "'01.02.2024', 'Д1', 'Имя', 'Приказ', 'Иванов', 3, 'Петров', 4, 'Сод', '2024-02-03', "
                      "'2024-02-04', 'Все', 'Газета', '2024-02-05', 'Св', 'Пр', 'Ком', ?, '2024-02-06', 'Выполнен', "
                      "'действующий', ?, '2024-02-01 09:05:03')"),
                  {kDocKey, opened, author.isEmpty() ? QVariant() : QVariant(author)});
        return db().lastInsertId();
    }
    qint64 addLtr()
    {
        // The amount is stored as the number 1234.5, which the journal is expected to show as
        // 1234,50. VIDS and ISV both start at '1', so a later switch to outgoing can be seen in
        // both columns. DOP5 is not listed and so stays unset, as in the internal document.
        db().exec(QStringLiteral(
                      "INSERT INTO LTR (Nomer, NOMER_DOC, Data, TIP, Opis, PAPKA_LTR, DOP7, DATE_OTP, NUM_OTP, "
                      "komm_ispol, SUMM_DOC, ID_STATUS, dop8, otmetka_ispol, dop9, Kontrol, POL_NOMER, POL_DATE, VIDS, "
                      "ISV, USER_ADD, USER_ADD_DATE) VALUES (?, 'Л-1', '01.02.2024', 'Письмо', 'Опис', 'Все', "
                      "'2024-02-07', '2024-02-08', 'О-1', 'Ком', 1234.5, ?, 'Рез', 'Не выполнен', 'Да', 'Нет', 'П-1', "
                      "'2024-02-09', '1', '1', 'Иванов', '2024-02-01 09:05:03')"),
                  {kLtrKey, opened});
        return db().lastInsertId();
    }
    // Reads one column straight from the table, past the card, so a check sees what was stored and
    // not what a widget still shows. Kind 0 selects DOC_V and any other value LTR. The column goes
    // through sqlName because it is placed into the SQL text, while the row's code is bound.
    QVariant value(int kind, qint64 code, const QString& column)
    {
        return db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE [Код] = ?")
                               .arg(sqlName(column), kind == 0 ? QStringLiteral("DOC_V") : QStringLiteral("LTR")),
                           {code});
    }
    // Returns the texts of the whole journal, not just those of one document, in KOD order, so
    // last() is the newest entry. A test that saves two documents in one session sees the rows of
    // both.
    QStringList journal()
    {
        QStringList out;
        for (const QVariantList& row :
             db().select(QStringLiteral("SELECT VALUE_SPR FROM JurnalEdit ORDER BY KOD")).rows)
            out << row.at(0).toString();
        return out;
    }
    using CardSession::card;
    // This overload would hide the inherited three-argument card, hence the using declaration
    // above it. It picks the key that addDoc or addLtr stored, so it suits only rows made by those
    // two.
    std::unique_ptr<DocumentCard> card(int kind, qint64 code) { return card(kind, code, kind == 0 ? kDocKey : kLtrKey); }
    qint64 loginAs(const QString& name, const QString& column = QString(), const QString& value = QString())
    {
        // The restriction is stored before the login, so the user's session starts with it. An
        // empty column name means a user without a restriction set here.
        const qint64 user = addUser(name);
        if (!column.isEmpty())
            setRestriction(user, column, value);
        login(user);
        return user;
    }
};

// Finds the control bound to a column and casts it to the widget class asked for. The result is
// null when the column has no control or the control is of another class, and the callers use it
// unchecked, so the column and W must match.
template <class W>
W* field(DocumentCard& card, const char* column)
{
    return qobject_cast<W*>(card.mainSection->control(QString::fromLatin1(column)));
}

// Builds one journal item. The change text must already end with the opening quote of the old
// value: 'Изменен номер документа с "' with 5 and 6 gives 'Изменен номер документа с "5" на "6" ;
// '. The trailing separator belongs to the item, even to the last one in a row.
QString item(const QString& change, const QString& from, const QString& to)
{
    return change + from + QStringLiteral("\" на \"") + to + QStringLiteral("\" ; ");
}

}  // namespace

// Qt Test runs the private slots in the order declared and feeds a slot from the one of the same
// name ending in _data. No state is carried between them: each test makes its own session, and
// with it its own data.
class TestCardSave : public QObject {
    Q_OBJECT
private slots:
    void eachJournaledFieldGivesItsItem_data();
    void eachJournaledFieldGivesItsItem();
    void unchangedSaveWritesNoJournalButStampsTheEditor();
    void twoFieldsOneRowAndLongTexts();
    void rightsAndTheRegistrationLock();
    void aFailedSaveChangesNothing();
    void aFailedParameterStepChangesNothing();
    void numberOffer();
    void typeDefaultsThroughTheChoosers();
    void choosersClosedWithoutAChoiceChangeNothing();
    void statusFieldShowsTheWholeName();
    void twoWorkstationsWriteOnlyWhatEachChanged_data();
    void twoWorkstationsWriteOnlyWhatEachChanged();
};

void TestCardSave::eachJournaledFieldGivesItsItem_data()
{
    // The kind is the only column; the case tables for both kinds are built in the test itself,
    // because they hold functions that need the live session.
    QTest::addColumn<int>("kind");
    QTest::newRow("internal") << 0;
    QTest::newRow("correspondence") << 1;
}

void TestCardSave::eachJournaledFieldGivesItsItem()
{
    QFETCH(int, kind);
    // One field to change: the column, named in a failure message; the action on the card; and the
    // single journal item expected from it.
    struct Case {
        const char* column;
        std::function<void(DocumentCard&)> change;
        QString item;
    };
    // These helpers return the action rather than perform it, so the new value is captured by copy
    // and outlives the call. The column is captured as a pointer, which is enough because string
    // literals are passed.
    auto text = [](const char* column, const QString& to) {
        return [column, to](DocumentCard& c) { field<QLineEdit>(c, column)->setText(to); };
    };
    auto memo = [](const char* column, const QString& to) {
        return [column, to](DocumentCard& c) { field<QPlainTextEdit>(c, column)->setPlainText(to); };
    };
    auto date = [](const char* column, const QString& to) {
        return [column, to](DocumentCard& c) { field<DateField>(c, column)->setText(to); };
    };
    // The type is set as edited text, so 'Акт' need not be in the list. The document has a number,
    // so changing the type brings no offer to generate one, which would put a question in the way
    // of the save.
    auto type = [](DocumentCard& c) { c.mainSection->typeCombo->setEditText(QStringLiteral("Акт")); };
    auto folder = [](DocumentCard& c) { c.mainSection->comboFolder->setCurrentText(QStringLiteral("Архив")); };
    auto spin = [](DocumentCard& c) { field<QSpinBox>(c, "DOP5")->setValue(7); };

    TestSession s;
    s.login(s.admin);
    // The session is captured by reference and s.closed is read when the case runs. The status id
    // and its name are passed together: the id is what ID_STATUS receives, the name is what the
    // journal quotes.
    const auto status = [&s](DocumentCard& c) { c.mainSection->setStatus(s.closed, QStringLiteral("Закрыт")); };
    QList<Case> cases;
    if (kind == 0) {
        // Each case touches a different column, so the old value is still the fixture's although
        // all the cases run on one document. Three edge cases are included: DATAI is emptied and
        // journaled with an empty new value, DOP5 goes from null, shown as empty, to 7, and the
        // two trailing spaces of 'Орлов  ' must survive into the journal.
        cases = {
            {"DATADOC", date("DATADOC", "02.02.2024"), item("Изменена дата документа с \"", "01.02.2024", "02.02.2024")},
            {"NOMER_DOC", text("NOMER_DOC", "6"), item("Изменен номер документа с \"", "5", "6")},
            {"DNOM", text("DNOM", "Д2"), item("Изменен доп. номер документа с \"", "Д1", "Д2")},
            {"NAMEDOC", memo("NAMEDOC", "Имя2"), item("Изменен наименование документа с \"", "Имя", "Имя2")},
            {"TIPDOC", type, item("Изменен тип документа с \"", "Приказ", "Акт")},
            {"INI",
             [](DocumentCard& c) { c.mainSection->setPerson(c.mainSection->initiatorField, 9, "Сидоров Склад Кладовщик"); },
             item("Изменен Инициатор/ Должностное лицо документа с \"", "Иванов", "Сидоров Склад Кладовщик")},
            {"ISP", [](DocumentCard& c) { c.mainSection->setPerson(c.mainSection->executorField, 8, "Орлов  "); },
             item("Изменен Исполнитель документа с \"", "Петров", "Орлов  ")},
            {"SODDOC", memo("SODDOC", "Сод2"), item("Изменено Содержание документа с \"", "Сод", "Сод2")},
            {"DATAP", date("DATAP", "10.02.2024"),
             item("Изменена Дата получения исполнителем документа с \"", "03.02.2024", "10.02.2024")},
            {"DATAI", date("DATAI", ""), item("Изменена Дата исполнения / Экспертиза документа с \"", "04.02.2024", "")},
            {"PAPK", folder, item("Изменена папка документа с \"", "Все", "Архив")},
            {"DOP5", spin, item("Изменен порядковый номер документа с \"", "", "7")},
            {"istok_public", text("istok_public", "Журнал"),
             item("Изменен Источник официального опубликования документа с \"", "Газета", "Журнал")},
            {"date_public", date("date_public", "11.02.2024"),
             item("Изменена Дата официального опубликования документа с \"", "05.02.2024", "11.02.2024")},
            {"svodka_edit", memo("svodka_edit", "Св2"), item("Изменены Сведения документа с \"", "Св", "Св2")},
            {"primechanie", memo("primechanie", "Пр2"), item("Изменено примечание документа с \"", "Пр", "Пр2")},
            {"komm_ispol", memo("komm_ispol", "Ком2"),
             item("Изменен комментарий исполнения документа с \"", "Ком", "Ком2")},
            {"ID_STATUS", status, item("Изменен статус документа с \"", "Открыт", "Закрыт")},
        };
    } else {
        // The amount case covers parsing and formatting: '1 000,5' is typed with a space between
        // the thousands and one decimal, the journal shows 1000,50, and the column is checked
        // further down to hold the number 1000.5. DOP5 again starts from null.
        cases = {
            {"Data", date("Data", "03.03.2024"), item("Изменена дата документа с \"", "01.02.2024", "03.03.2024")},
            {"NOMER_DOC", text("NOMER_DOC", "Л-2"), item("Изменен номер документа с \"", "Л-1", "Л-2")},
            {"TIP", type, item("Изменен тип документа с \"", "Письмо", "Акт")},
            {"Opis", memo("Opis", "Опис2"), item("Изменено описание документа с \"", "Опис", "Опис2")},
            {"PAPKA_LTR", folder, item("Изменена папка документа с \"", "Все", "Архив")},
            {"DOP5", spin, item("Изменен порядковый номер документа с \"", "", "7")},
            {"DOP7", date("DOP7", "12.02.2024"), item("Изменена дата исполнения документа с \"", "07.02.2024", "12.02.2024")},
            {"DATE_OTP", date("DATE_OTP", "13.02.2024"),
             item("Изменена дата отправителя документа с \"", "08.02.2024", "13.02.2024")},
            {"NUM_OTP", text("NUM_OTP", "О-2"), item("Изменен номер отправителя документа с \"", "О-1", "О-2")},
            {"komm_ispol", memo("komm_ispol", "Ком2"),
             item("Изменен комментарий исполнения документа с \"", "Ком", "Ком2")},
            {"SUMM_DOC", text("SUMM_DOC", "1 000,5"), item("Изменена цена документа с \"", "1234,50", "1000,50")},
            {"ID_STATUS", status, item("Изменен статус документа с \"", "Открыт", "Закрыт")},
        };
    }
    const qint64 code = kind == 0 ? s.addDoc() : s.addLtr();
    auto card = s.card(kind, code);
    // The text before the items differs by kind and quotes the document's key, not its number, so
    // it stays the same after the case that changes NOMER_DOC.
    const QString head = kind == 0 ? QStringLiteral("Изменены следующие параметры для внутреннего документа ") + kDocKey
                                   : QStringLiteral("Изменены следующие параметры для корреспонденции ") + kLtrKey;
    for (const Case& c : cases) {
        // FormShow before each change reads the card anew, so the old value in the next item comes
        // from what the previous save stored. Without it the comparison could rest on what the
        // card held from the first opening.
        card->FormShow();
        c.change(*card);
        QVERIFY2(card->saveDocument(), c.column);
        const QStringList journal = s.journal();
        const QString expected = head + QStringLiteral(" : ") + c.item;
        // Exact equality with a single item also proves that no other field was taken for changed,
        // for instance through a date or an amount being reformatted on its way through a widget.
        // The failure message prints both texts.
        QVERIFY2(journal.last() == expected, qPrintable(journal.last() + QStringLiteral(" | ") + expected));
    }
    // One row for each save: no case wrote two rows, and none was skipped.
    QCOMPARE(s.journal().size(), cases.size());
    // The written forms read back as the fields show them: saving again finds nothing to journal.
    card->FormShow();
    QVERIFY(card->saveDocument());
    QCOMPARE(s.journal().size(), cases.size());
    QCOMPARE(s.value(kind, code, QStringLiteral("ID_STATUS")).toLongLong(), s.closed);
    if (kind == 0) {
        // INI_ID was 3 and has to follow the name to 9. The dates typed as dd.mm.yyyy are back in
        // ISO form, and the emptied DATAI is stored as NULL rather than as an empty string.
        QCOMPARE(s.value(0, code, QStringLiteral("INI_ID")).toLongLong(), 9);
        QCOMPARE(s.value(0, code, QStringLiteral("DATAP")).toString(), QStringLiteral("2024-02-10"));
        QVERIFY(s.value(0, code, QStringLiteral("DATAI")).isNull());
    } else {
        QCOMPARE(s.value(1, code, QStringLiteral("SUMM_DOC")).toDouble(), 1000.5);
        QCOMPARE(s.value(1, code, QStringLiteral("DOP7")).toString(), QStringLiteral("2024-02-12"));
    }
    // Closing a card whose savedFlag is false asks whether to close without saving. Setting the
    // flag before the card goes out of scope keeps that question from coming up; the same line
    // ends other tests for the same reason.
    card->savedFlag = true;
}

void TestCardSave::unchangedSaveWritesNoJournalButStampsTheEditor()
{
    TestSession s;
    s.login(s.admin);
    const QString admin = s.p->CurrentUser.UserName;
    // The internal document has no author and the letter has 'Иванов', so the two passes of the
    // loop cover both sides of the rule that an existing author is kept. Both rows exist from the
    // start, and the journal must stay empty through both passes.
    const qint64 doc = s.addDoc(QString());
    const qint64 ltr = s.addLtr();
    for (int kind : {0, 1}) {
        const qint64 code = kind == 0 ? doc : ltr;
        auto card = s.card(kind, code);
        // The flag is checked before the save as well, since otherwise its being true afterwards
        // would prove nothing. refreshFlag is set by a successful save too; the failure test below
        // expects both to remain false.
        QVERIFY(!card->savedFlag);
        QVERIFY(card->saveDocument());
        QVERIFY(card->savedFlag);
        QVERIFY(card->refreshFlag);
        QCOMPARE(s.journal(), QStringList());
        QCOMPARE(s.value(kind, code, QStringLiteral("USER_EDIT")).toString(), admin);
        QVERIFY(!s.value(kind, code, QStringLiteral("USER_EDIT_DATE")).isNull());
        // The author is written only where there was none.
        QCOMPARE(s.value(kind, code, QStringLiteral("USER_ADD")).toString(),
                 kind == 0 ? admin : QStringLiteral("Иванов"));
        // The fields without a journal keep their values; the read marks are the closing's.
        if (kind == 0) {
            QCOMPARE(s.value(0, code, QStringLiteral("otmetka_ispol")).toString(), QStringLiteral("Выполнен"));
            QCOMPARE(s.value(0, code, QStringLiteral("ispoln_false")).toString(), QStringLiteral("действующий"));
            QCOMPARE(s.value(0, code, QStringLiteral("DATE_MOVE")).toString(), QStringLiteral("2024-02-06"));
            // A plain save must leave this column NULL and not fill it with a default.
            QVERIFY(s.value(0, code, QStringLiteral("ACCESS_IS_GROUP")).isNull());
        } else {
            QCOMPARE(s.value(1, code, QStringLiteral("dop9")).toString(), QStringLiteral("Да"));
            QCOMPARE(s.value(1, code, QStringLiteral("Kontrol")).toString(), QStringLiteral("Нет"));
            QCOMPARE(s.value(1, code, QStringLiteral("VIDS")).toString(), QStringLiteral("1"));
            QCOMPARE(s.value(1, code, QStringLiteral("POL_DATE")).toString(), QStringLiteral("2024-02-09"));
            // The fixture filled dop8 only, so 'Рез' in Dop81 shows that the save writes this
            // second column even when the field was not touched. NAMEDOC1 behaves the same way in
            // the next test.
            QCOMPARE(s.value(1, code, QStringLiteral("Dop81")).toString(), QStringLiteral("Рез"));
        }
        // The check boxes and radios are written from the card.
        if (kind == 0) {
            // The check box is stored as a word: checked turns 'действующий' into 'недействующий'.
            // Clearing the execution marks on the card is expected not to erase the stored
            // 'Выполнен', which is checked after the save.
            field<QCheckBox>(*card, "ispoln_false")->setChecked(true);
            card->mainSection->clearExecutionMarks();
        } else {
            field<QCheckBox>(*card, "Kontrol")->setChecked(true);
            card->mainSection->rbOutgoing->setChecked(true);
        }
        field<QCheckBox>(*card, "CHECK_REG")->setChecked(true);
        QVERIFY(card->saveDocument());
        // These controls are saved without a journal item, so the journal is still empty although
        // the stored values did change.
        QCOMPARE(s.journal(), QStringList());
        QCOMPARE(s.value(kind, code, QStringLiteral("CHECK_REG")).toInt(), 1);
        if (kind == 0) {
            QCOMPARE(s.value(0, code, QStringLiteral("ispoln_false")).toString(), QStringLiteral("недействующий"));
            QCOMPARE(s.value(0, code, QStringLiteral("otmetka_ispol")).toString(), QStringLiteral("Выполнен"));
        } else {
            QCOMPARE(s.value(1, code, QStringLiteral("Kontrol")).toString(), QStringLiteral("Да"));
            // Joining the two columns checks them at once: choosing outgoing has to move both VIDS
            // and ISV from '1' to '2', and '22' results only when both changed.
            QCOMPARE(s.value(1, code, QStringLiteral("VIDS")).toString() + s.value(1, code, QStringLiteral("ISV")).toString(),
                     QStringLiteral("22"));
        }
    }
}

void TestCardSave::twoFieldsOneRowAndLongTexts()
{
    TestSession s;
    s.login(s.admin);
    const qint64 code = s.addDoc();
    auto card = s.card(0, code);
    card->mainSection->editDate->setText(QStringLiteral("02.02.2024"));
    card->mainSection->editNumber->setText(QStringLiteral("6"));
    // 300 copies of one Cyrillic letter: longer than the 254 characters kept in SODDOC1, and two
    // bytes each in UTF-8, so a limit counted in bytes would show up as a shorter text.
    const QString longText = QString(300, QChar(0x0416));
    field<QPlainTextEdit>(*card, "SODDOC")->setPlainText(longText);
    QVERIFY(card->saveDocument());
    const SqlRows rows = s.db().select(QStringLiteral("SELECT TYPE_DO, VALUE_SPR, KOD_OBJECT, TYPE_OBJECT FROM JurnalEdit"));
    QCOMPARE(rows.size(), 1);
    // Three changes made before one save share one row, with the items joined in the order date,
    // number, content. The journal carries the whole 300-character text, not the shortened one.
    // The remaining columns tie the row to the document by its code and its register.
    QCOMPARE(rows.rows.at(0),
             (QVariantList{QStringLiteral("Изменение основных параметров внутреннего документа"),
                           QStringLiteral("Изменены следующие параметры для внутреннего документа ") + kDocKey
                               + QStringLiteral(" : Изменена дата документа с \"01.02.2024\" на \"02.02.2024\" ; "
                                                "Изменен номер документа с \"5\" на \"6\" ; Изменено Содержание "
                                                "документа с \"Сод\" на \"")
                               + longText + QStringLiteral("\" ; "),
                           QString::number(code), QStringLiteral("DOC")}));
    QCOMPARE(s.value(0, code, QStringLiteral("SODDOC")).toString(), longText);
    // SODDOC keeps the whole text while SODDOC1 takes its first 254 characters. NAMEDOC1 is filled
    // from the untouched name, which is short enough to be copied whole.
    QCOMPARE(s.value(0, code, QStringLiteral("SODDOC1")).toString(), longText.left(254));
    QCOMPARE(s.value(0, code, QStringLiteral("NAMEDOC1")).toString(), QStringLiteral("Имя"));

    // An amount that is no number is refused before anything is written.
    auto ltr = s.card(1, s.addLtr());
    // With two commas the text cannot be read as a number. The refusal has to name the field,
    // leave savedFlag false and add nothing to the one journal row already written by the internal
    // document's save.
    field<QLineEdit>(*ltr, "SUMM_DOC")->setText(QStringLiteral("1,2,3"));
    QVERIFY(!ltr->saveDocument());
    QVERIFY(s.p.dialogs->messages.last().contains(QStringLiteral("Цена")));
    QVERIFY(!ltr->savedFlag);
    QCOMPARE(s.journal().size(), 1);
    ltr->savedFlag = true;
    card->savedFlag = true;
}

void TestCardSave::rightsAndTheRegistrationLock()
{
    // Each case is one restriction of one user against one kind of document, with the outcome
    // expected. Exactly three outcomes occur: saved, refused silently because the user may only
    // view, or refused with the registration notice.
    struct Case {
        int kind;
        QString column;
        QString value;
        bool locked;  // CHECK_REG_NOEDIT of the document
        bool saves;
        bool notice;  // RegistrationMessage shown
    };
    // The last rows are the counter-examples. A restriction on internal documents does not stop a
    // letter from being saved, a registration restriction for letters does not lock an internal
    // document, and the matching restriction has no effect while the document itself is not
    // locked.
    const QList<Case> cases{
        {0, "PRAVA_US", "Гость", false, false, false},
        {1, "PRAVA_US", "Гость", false, false, false},
        {0, "IS_DOC", "Только просмотр", false, false, false},
        {1, "IS_LTR", "Только просмотр", false, false, false},
        {1, "IS_DOC", "Только просмотр", false, true, false},
        {0, "IS_REG_DOC", "1", true, false, true},
        {1, "IS_REG_LTR", "1", true, false, true},
        {0, "IS_REG_LTR", "1", true, true, false},
        {0, "IS_REG_DOC", "1", false, true, false},
    };
    for (const Case& c : cases) {
        const QString what = c.column + c.value + QString::number(c.kind);
        // A fresh session for each case keeps restrictions, questions and modal windows of one
        // case out of the next. The user's restriction and the document's lock are both in place
        // before the card is opened.
        TestSession s;
        s.loginAs(QStringLiteral("Петров"), c.column, c.value);
        const qint64 code = c.kind == 0 ? s.addDoc() : s.addLtr();
        if (c.locked)
            s.db().exec(QStringLiteral("UPDATE %1 SET CHECK_REG_NOEDIT = 1").arg(c.kind == 0 ? "DOC_V" : "LTR"));
        s.db().exec(QStringLiteral("INSERT INTO DOLGNOST (DOLG, DOP1) VALUES ('Склад', '1')"));
        auto card = s.card(c.kind, code);
        card->mainSection->editNumber->setText(QStringLiteral("Н-9"));
        // A user who may not change the document finds "Сохранить и закрыть" off, and its command refuses too;
        // otherwise it runs the save itself, past a disabled "Сохранить".
        const bool viewOnly = !c.saves && !c.notice;
        QVERIFY2(card->saveAndClose->isEnabled() == !viewOnly, qPrintable(what));
        // The notice is modal and would block the test, so its handler is queued before the
        // command. 'Отмена' then answers the question about closing without saving, which keeps a
        // card open whose save was refused. A save that succeeds asks nothing.
        if (c.notice)
            s.p.dialogs->onModal([](QDialog& d) { clickButton(d, QStringLiteral("Закрыть")); });
        if (!viewOnly)
            s.answer(QStringLiteral("Отмена"));
        card->saveAndCloseDocument();
        // The card is gone exactly when it was saved. A refused save must leave the window open,
        // so that what the user typed is not lost.
        QVERIFY2(card->isVisible() != c.saves, qPrintable(what));
        QVERIFY2((s.value(c.kind, code, QStringLiteral("NOMER_DOC")).toString() == QStringLiteral("Н-9")) == c.saves,
                 qPrintable(what));
        QVERIFY2(s.p.dialogs->modals.contains(QStringLiteral("TMessageReg")) == c.notice, qPrintable(what));
        // A saved card is closed already; what follows concerns only those left open.
        if (c.saves)
            continue;
        QVERIFY2(!card->savedFlag, qPrintable(what));
        QVERIFY2(s.value(c.kind, code, QStringLiteral("USER_EDIT")).isNull(), qPrintable(what));
        // A view-only user gets no question, since the command stops before it tries to save or
        // close. With the notice the command goes on to closing, and that is where the question
        // arises.
        QCOMPARE(s.questions, viewOnly ? QStringList() : QStringList{QStringLiteral("Закрыть без сохранения?")});
        // The access section's commands meet the same lock.
        if (c.notice) {
            // The number of modal windows is noted first, so that mid() returns only those opened
            // by this command. It has to show exactly one notice and add no row to DOPTAB2.
            const int modals = s.p.dialogs->modals.size();
            card->findChild<AccessSection*>()->AddAllDepartmentsClick();
            QCOMPARE(s.p.dialogs->modals.mid(modals), QStringList{QStringLiteral("TMessageReg")});
            QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOPTAB2")).toInt(), 0);
        }
        card->savedFlag = true;
    }
    // The notice's texts.
    TestSession s;
    // The window is looked up by name and read without being opened, so no handler is needed for
    // it.
    auto* notice = s.p->windows().find<RegistrationMessage>(QStringLiteral("TMessageReg"));
    QVERIFY(notice);
    QCOMPARE(notice->windowTitle(), QStringLiteral("Документ зарегистрирован"));
    QCOMPARE(notice->text(), QStringLiteral("Для изменения необходимо снять документ с регистрации. \n\nСнять документ "
                                            "с регистрации можно на вкладке \"Основные \\ Регистрация документа\"  "));
}

void TestCardSave::aFailedSaveChangesNothing()
{
    TestSession s;
    s.login(s.admin);
    const qint64 code = s.addDoc();
    auto card = s.card(0, code);
    // One edit serves all three rounds: a failed save leaves the typed number in the card, so the
    // next round has the same change to write.
    card->mainSection->editNumber->setText(QStringLiteral("6"));
    // The row's write fails after the journal row was written; the parameter step fails after both.
    for (const QString& trigger :
         {QStringLiteral("CREATE TRIGGER fail BEFORE UPDATE ON DOC_V BEGIN SELECT RAISE(ABORT, 'refused'); END"),
          QStringLiteral("CREATE TRIGGER fail BEFORE INSERT ON JurnalEdit BEGIN SELECT RAISE(ABORT, 'refused'); END"),
          QStringLiteral("CREATE TRIGGER fail AFTER UPDATE ON DOC_V BEGIN INSERT INTO DOC_PARAMS_none VALUES (1); END")}) {
        s.db().exec(trigger);
        QVERIFY(!card->saveDocument());
        QVERIFY(s.p.dialogs->messages.last().contains(QStringLiteral("DatabaseError")));
        QVERIFY(!card->savedFlag);
        QVERIFY(!card->refreshFlag);
        // An empty journal, the old number and no editor stamp together show that everything was
        // rolled back. The check for an open transaction matters too: one left behind would take
        // in the later statements of this connection, including the DROP below.
        QCOMPARE(s.journal(), QStringList());
        QCOMPARE(s.value(0, code, QStringLiteral("NOMER_DOC")).toString(), QStringLiteral("5"));
        QVERIFY(s.value(0, code, QStringLiteral("USER_EDIT")).isNull());
        QVERIFY(!s.db().inTransaction());
        s.db().exec(QStringLiteral("DROP TRIGGER fail"));
    }
    // After the failures the card still counts as unsaved, so closing it asks, and 'Отмена' keeps
    // it open for the next part.
    s.answer(QStringLiteral("Отмена"));
    QVERIFY(!card->close());

    // A document another user deleted: the save says so and writes nothing.
    s.db().exec(QStringLiteral("DELETE FROM DOC_V"));
    QVERIFY(!card->saveDocument());
    QCOMPARE(s.p.dialogs->messages.last(), QStringLiteral("Документ удалён другим пользователем; сохранить его нельзя."));
    QCOMPARE(s.journal(), QStringList());
    // Trying again gives the same refusal; the first failure does not switch the card into a state
    // where a later save appears to succeed.
    QVERIFY(card->saveDocument() == false && !card->savedFlag);
    card->savedFlag = true;
}

void TestCardSave::aFailedParameterStepChangesNothing()
{
    TestSession s;
    s.login(s.admin);
    // The parameter has to be defined before the card is opened, since that is when the grid gets
    // its row; the row count of 1 is checked before a value is put into row 0.
    s.db().exec(QStringLiteral("INSERT INTO USER_PARAMS (IS_DOC, NAME_PARAM, TYPE_PARAM, POS) VALUES (0, 'P', 'TEXT', 1)"));
    const qint64 code = s.addDoc();
    auto card = s.card(0, code);
    card->mainSection->editNumber->setText(QStringLiteral("6"));
    PropertyGrid* params = card->mainSection->paramsEditor->grid();
    QCOMPARE(params->rowCount(), 1);
    params->setValue(0, QStringLiteral("value"));
    // Only the insert into DOC_PARAMS fails here, not the write of the document. The number must
    // nevertheless stay '5' and the journal empty, which shows that parameters and main fields
    // share one transaction.
    s.db().exec(QStringLiteral("CREATE TRIGGER fail BEFORE INSERT ON DOC_PARAMS BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QVERIFY(!card->saveDocument());
    QVERIFY(!card->savedFlag);
    QCOMPARE(s.journal(), QStringList());
    QCOMPARE(s.value(0, code, QStringLiteral("NOMER_DOC")).toString(), QStringLiteral("5"));
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOC_PARAMS")).toInt(), 0);

    // Without the failure the row, its journal rows and the value are written together.
    s.db().exec(QStringLiteral("DROP TRIGGER fail"));
    // Nothing is entered again: the number and the grid value survived the failed attempt and are
    // written now. The journal gets two rows, as against one in the tests that change main fields
    // only.
    QVERIFY(card->saveDocument());
    QVERIFY(card->savedFlag);
    QCOMPARE(s.value(0, code, QStringLiteral("NOMER_DOC")).toString(), QStringLiteral("6"));
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT VALUE_PARAM FROM DOC_PARAMS WHERE IDDOC = ?"), {code}).toString(),
             QStringLiteral("value"));
    QCOMPARE(s.journal().size(), 2);
}

void TestCardSave::numberOffer()
{
    TestSession s;
    s.login(s.admin);
    // Only 'Вх' meets both conditions for the offer, AUTONUM 1 and TYPEDOC -1. 'Ручной' fails on
    // the first and 'Чужой' on the second. The next number is built from prefDo, lastNumber + 1
    // and prefPo, here 'ВХ-' with 42 and '/К'.
    s.db().exec(QStringLiteral("INSERT INTO Vid_ltr (VID, TYPEDOC, AUTONUM, prefDo, lastNumber, prefPo) VALUES "
                               "('Вх', -1, 1, 'ВХ-', 41, '/К'), ('Ручной', -1, 0, 'Р-', 5, ''), "
                               "('Чужой', 2, 1, 'Ч-', 1, '')"));
    const qint64 code = s.addDoc();
    // The offer is made only for an empty number field, so the fixture's number is removed before
    // the card reads the row.
    s.db().exec(QStringLiteral("UPDATE DOC_V SET NOMER_DOC = ''"));
    auto card = s.card(0, code);
    QComboBox* combo = card->mainSection->typeCombo;
    // Queries the table on each call, so it shows the counter as stored at that moment.
    const auto last = [&s] {
        return s.db().scalar(QStringLiteral("SELECT lastNumber FROM Vid_ltr WHERE VID = 'Вх'")).toLongLong();
    };

    // A type without numbering or of another register offers nothing; "Нет" leaves the number empty, unsaved.
    combo->setEditText(QStringLiteral("Ручной"));
    combo->setEditText(QStringLiteral("Чужой"));
    QCOMPARE(s.questions, QStringList());
    s.answer(QStringLiteral("Нет"));
    combo->setEditText(QStringLiteral("Вх"));
    // Exactly one question in all, so neither of the two types before raised one. After 'Нет' the
    // counter stays at 41, so a declined offer uses up no number.
    QCOMPARE(s.questions, QStringList{QStringLiteral("Сгенерировать номер автоматически? После документ будет сохранен.")});
    QCOMPARE(card->mainSection->editNumber->text(), QString());
    QCOMPARE(last(), 41);
    QVERIFY(!card->savedFlag);

    // A save that fails gives the number back.
    s.db().exec(QStringLiteral("CREATE TRIGGER fail BEFORE UPDATE ON DOC_V BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // Setting a combo box to the text it already shows signals no change, so it is emptied first;
    // otherwise choosing 'Вх' again would bring no offer.
    combo->setEditText(QString());
    s.answer(QStringLiteral("Да"));
    combo->setEditText(QStringLiteral("Вх"));
    // The generated number is withdrawn from the field and the counter is back at 41. If the
    // counter stayed raised, 42 would be missing from the sequence.
    QCOMPARE(card->mainSection->editNumber->text(), QString());
    QCOMPARE(last(), 41);
    s.db().exec(QStringLiteral("DROP TRIGGER fail"));

    // "Да": the next number, consumed and saved in one go.
    combo->setEditText(QString());
    s.answer(QStringLiteral("Да"));
    combo->setEditText(QStringLiteral("Вх"));
    QCOMPARE(card->mainSection->editNumber->text(), QStringLiteral("ВХ-42/К"));
    QCOMPARE(last(), 42);
    QVERIFY(card->savedFlag);
    // The window's title follows the number stored, by the offer or typed and saved with "Сохранить".
    QCOMPARE(card->windowTitle(), QStringLiteral("Документ №ВХ-42/К"));
    QCOMPARE(s.value(0, code, QStringLiteral("NOMER_DOC")).toString(), QStringLiteral("ВХ-42/К"));
    QCOMPARE(s.value(0, code, QStringLiteral("TIPDOC")).toString(), QStringLiteral("Вх"));
    // Selecting everything first makes the typed text replace 'ВХ-42/К' instead of being added to
    // it.
    card->mainSection->editNumber->selectAll();
    QTest::keyClicks(card->mainSection->editNumber, QStringLiteral("N-9"));
    card->saveButton->click();
    QCOMPARE(s.value(0, code, QStringLiteral("NOMER_DOC")).toString(), QStringLiteral("N-9"));
    QCOMPARE(card->windowTitle(), QStringLiteral("Документ №N-9"));

    // A number in the field offers nothing.
    const int asked = s.questions.size();
    combo->setEditText(QStringLiteral("Ручной"));
    combo->setEditText(QStringLiteral("Вх"));
    QCOMPARE(s.questions.size(), asked);

    // A locked document: the notice before the question, nothing consumed.
    const qint64 user = s.loginAs(QStringLiteral("Петров"), QStringLiteral("IS_REG_DOC"), QStringLiteral("1"));
    Q_UNUSED(user);
    s.db().exec(QStringLiteral("UPDATE DOC_V SET CHECK_REG_NOEDIT = 1, NOMER_DOC = ''"));
    auto locked = s.card(0, code);
    // The stored type is already 'Вх', so the card passes through 'Ручной' first to make the next
    // choice a change. The number is empty again and the offer would otherwise be due, so it is
    // the lock that stops it, and the counter remains at 42.
    locked->mainSection->typeCombo->setEditText(QStringLiteral("Ручной"));
    locked->mainSection->typeCombo->setEditText(QStringLiteral("Вх"));
    QCOMPARE(s.questions.size(), asked);
    QCOMPARE(s.p.dialogs->modals.last(), QStringLiteral("TMessageReg"));
    QCOMPARE(last(), 42);
    locked->savedFlag = true;
}

void TestCardSave::typeDefaultsThroughTheChoosers()
{
    // The replaced flag tells whether this user's choice of a type may replace the access list.
    // The IS_ACCESS restriction forbids that, while the type itself can still be chosen.
    struct Case {
        int kind;
        QString column;  // restriction of the user, or empty for the administrator
        bool replaced;
    };
    const QList<Case> cases{{0, QString(), true}, {1, QString(), true}, {0, "IS_ACCESS", false}};
    for (const Case& c : cases) {
        TestSession s;
        if (c.column.isEmpty())
            s.login(s.admin);
        else
            s.loginAs(QStringLiteral("Петров"), c.column, QStringLiteral("1"));
        s.db().exec(QStringLiteral("INSERT INTO Vid_ltr (VID, TYPEDOC, AUTONUM) VALUES ('Договор', -1, 0), "
                                   "('Пустой', -1, 0)"));
        const qint64 contract = s.db().scalar(QStringLiteral("SELECT [Код] FROM Vid_ltr WHERE VID = 'Договор'")).toLongLong();
        // Two default rows for 'Договор', tied to it by its code, written as text in DOPT4.
        // Between them they cover filled and NULL values of DOPT7 and DOPT8. 'Пустой' gets no
        // defaults on purpose.
        s.db().exec(QStringLiteral("INSERT INTO DOPTAB2_TYPEDOC (DOPT1, DOPT2, DOPT4, DOPT5, DOPT6, DOPT7, DOPT8) VALUES "
                                   "('7', '0', ?, '', NULL, NULL, 'x'), ('3,', '0', ?, '', 'Подразделение', 'Склад', NULL)"),
                    {QString::number(contract), QString::number(contract)});
        const QString key = c.kind == 0 ? kDocKey : kLtrKey;
        const QString reg = c.kind == 0 ? QStringLiteral("1") : QStringLiteral("2");
        const qint64 code = c.kind == 0 ? s.addDoc() : s.addLtr();
        // A hand-made list, and the same key in the other register.
        s.db().exec(QStringLiteral("INSERT INTO DOPTAB2 (DOPT1, DOPT3, DOPT4) VALUES ('5', ?, ?), ('6', ?, ?)"),
                    {reg, key, c.kind == 0 ? "2" : "1", key});
        auto card = s.card(c.kind, code);
        // Gives each row of this register as DOPT1/DOPT7/DOPT8 in order of insertion, with NULL as
        // an empty part. The default with '3,' and 'Склад' thus reads '3,/Склад/'.
        const auto list = [&] {
            QStringList out;
            for (const QVariantList& row :
                 s.db().select(QStringLiteral("SELECT DOPT1, DOPT3, DOPT4, IFNULL(DOPT7, ''), IFNULL(DOPT8, '') FROM DOPTAB2 "
                                              "WHERE DOPT3 = ? ORDER BY [Код]"),
                               {reg})
                     .rows)
                out << row.at(0).toString() + QLatin1Char('/') + row.at(3).toString() + QLatin1Char('/') + row.at(4).toString();
            return out;
        };
        QComboBox* combo = card->mainSection->typeCombo;
        // Opening and closing the list on the stored type keeps the hand-made list.
        emit combo->activated(combo->currentIndex());
        QCOMPARE(list(), QStringList{QStringLiteral("5//")});

        // The type chosen in the reference books.
        s.p.dialogs->onModal([&](QDialog& d) {
            auto& books = static_cast<ReferenceBooksWindow&>(d);
            QCOMPARE(books.PageControl->currentWidget(), books.tabTypes);
            Grid* types = books.Types->gridTypes;
            for (int row = 0; row < types->rowCount(); ++row)
                if (types->value(row, QStringLiteral("VID")).toString() == QLatin1String("Договор"))
                    types->setCurrentRow(row);
            books.Types->ChooseClick();
        });
        card->mainSection->typeChooserButton->click();
        QCOMPARE(combo->currentText(), QStringLiteral("Договор"));
        // The hand-made row 5 is replaced by the defaults of the type, in their order, rather than
        // added to. For the restricted user the type changes but the row stays.
        if (c.replaced)
            QCOMPARE(list(), (QStringList{QStringLiteral("7//x"), QStringLiteral("3,/Склад/")}));
        else
            QCOMPARE(list(), QStringList{QStringLiteral("5//")});
        // A type without defaults chosen from the list empties it; the other register keeps its row.
        combo->setEditText(QStringLiteral("Пустой"));
        emit combo->activated(combo->currentIndex());
        // A permitted user ends with no rows and the restricted one still has the hand-made row.
        // The single row of the other register remains in both cases.
        QCOMPARE(list().isEmpty(), c.replaced);
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOPTAB2 WHERE DOPT3 <> ?"), {reg}).toInt(), 1);
        card->savedFlag = true;
    }
}

void TestCardSave::choosersClosedWithoutAChoiceChangeNothing()
{
    TestSession s;
    s.login(s.admin);
    s.db().exec(QStringLiteral("INSERT INTO AGENT (AG_NAME, AG_DOLG, DOP1) VALUES ('Сидоров', 'Кладовщик', 'Склад')"));
    const qint64 code = s.addDoc();
    auto card = s.card(0, code);
    MainSection& m = *card->mainSection;
    // One handler is queued for each dialog, just before the action that opens it. Rejecting all
    // three has to leave the names, the person's key and the type as they were read from the row.
    s.p.dialogs->onModal([](QDialog& d) { d.reject(); });
    m.initiatorButton->trigger();
    s.p.dialogs->onModal([](QDialog& d) { d.reject(); });
    m.statusButton->trigger();
    s.p.dialogs->onModal([](QDialog& d) { d.reject(); });
    m.typeChooserButton->click();
    QCOMPARE(m.initiatorField->text(), QStringLiteral("Иванов"));
    // The key is checked along with the name: it is stored separately in INI_ID, and losing it
    // would not be visible in the field.
    QCOMPARE(m.personKey(m.initiatorField), 3);
    QCOMPARE(m.statusField->text(), QStringLiteral("Открыт"));
    QCOMPARE(m.typeCombo->currentText(), QStringLiteral("Приказ"));

    // Chosen: the person's name, department and position; the status of the internal register.
    s.p.dialogs->onModal([](QDialog& d) {
        auto& books = static_cast<ReferenceBooksWindow&>(d);
        QCOMPARE(books.PageControl->currentWidget(), books.tabPersons);
        books.Persons->gridAgents->setCurrentRow(0);
        books.Persons->ChooseClick();
    });
    m.executorButton->trigger();
    // Starts with the value that must not come out, so the comparison below fails if the handler
    // never ran as well as if the wrong register was shown.
    Register registerShown = Register::Correspondence;
    s.p.dialogs->onModal([&](QDialog& d) {
        auto& statuses = static_cast<StatusesWindow&>(d);
        registerShown = statuses.StatusRegister;
        // The status is found by its key, not by its name or position, so other statuses in the
        // table do not disturb the choice.
        for (int row = 0; row < statuses.grid->rowCount(); ++row)
            if (statuses.grid->key(row).toLongLong() == s.closed)
                statuses.grid->setCurrentRow(row);
        statuses.ChooseClick();
    });
    m.statusButton->trigger();
    QCOMPARE(registerShown, Register::Internal);
    // The text is put together from AG_NAME, DOP1 and AG_DOLG in that order: name, department,
    // position.
    QCOMPARE(m.executorField->text(), QStringLiteral("Сидоров Склад Кладовщик"));
    // A narrow field shows the name (the text's start), the whole text in its tool tip.
    QCOMPARE(m.executorField->cursorPosition(), 0);
    QCOMPARE(m.executorField->toolTip(), QStringLiteral("Сидоров Склад Кладовщик"));
    QCOMPARE(m.statusField->text(), QStringLiteral("Закрыт"));
    QVERIFY(card->saveDocument());
    QCOMPARE(s.value(0, code, QStringLiteral("ISP")).toString(), QStringLiteral("Сидоров Склад Кладовщик"));
    QCOMPARE(s.value(0, code, QStringLiteral("ID_STATUS")).toLongLong(), s.closed);
    // The initiator's dialog was only rejected, so saving the new executor must leave INI_ID at 3.
    QCOMPARE(s.value(0, code, QStringLiteral("INI_ID")).toLongLong(), 3);
}

// The status field reads from the name's start and has room for a usual name; the whole name is its tool tip.
void TestCardSave::statusFieldShowsTheWholeName()
{
    TestSession s;
    s.login(s.admin);
    auto card = s.card(0, s.addDoc());
    MainSection& m = *card->mainSection;
    card->show();
    // The width checked below is settled only once the window is laid out on screen, so the test
    // waits for it to be exposed.
    QVERIFY(QTest::qWaitForWindowExposed(card.get()));
    const QString name = QStringLiteral("На исполнении");
    // The name does not belong to this id in SPR_STATUS, where it is 'Закрыт'; the field has to
    // show the name it was given.
    m.setStatus(s.closed, name);
    QCOMPARE(m.statusField->text(), name);
    QCOMPARE(m.statusField->cursorPosition(), 0);
    QCOMPARE(m.statusField->toolTip(), name);
    // The width is measured with the field's own font, so the check holds for any font. The 24
    // pixels on top leave room around the text; a failure prints the actual width.
    QVERIFY2(m.statusField->width() >= m.statusField->fontMetrics().horizontalAdvance(name) + 24,
             qPrintable(QStringLiteral("%1 px").arg(m.statusField->width())));
}

void TestCardSave::twoWorkstationsWriteOnlyWhatEachChanged_data()
{
    // The three fields of a row must differ from each other, or a save meant to be free of
    // conflict would meet one. The label is the field name expected in the question, which is
    // shown to the user in place of the column name.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shared");  // a field both workstations change
    QTest::addColumn<QString>("other");   // a field only the second one changes
    QTest::addColumn<QString>("own");     // a field only the first one changes
    QTest::addColumn<QString>("label");
    QTest::newRow("internal") << 0 << "NAMEDOC" << "DNOM" << "SODDOC" << "Наименование";
    QTest::newRow("correspondence") << 1 << "Opis" << "NUM_OTP" << "komm_ispol" << "Описание";
}

// Two workstations on one file, each with the card of the same document open. Each save writes the fields its
// user typed into; one that another user changed since the card read it is not overwritten: nothing is written,
// the user is told which field and by whom, and may reload the card.
void TestCardSave::twoWorkstationsWriteOnlyWhatEachChanged()
{
    QFETCH(int, kind);
    QFETCH(QString, shared);
    QFETCH(QString, other);
    QFETCH(QString, own);
    QFETCH(QString, label);
    TestSession s;
    s.login(s.admin);
    const QString first = s.p->CurrentUser.UserName;
    const qint64 code = kind == 0 ? s.addDoc() : s.addLtr();
    const QString key = kind == 0 ? kDocKey : kLtrKey;

    const qint64 petrov = s.addUser(QStringLiteral("Петров"));
    // A second program on the same folder and database file stands for the other workstation, with
    // its own connection and user. Its windows are created before the login steps, and a card is
    // opened only after both.
    TestProgram second(s.inst.folder());
    second->openMainDb(s.inst.file(QStringLiteral("LtrBase.BKP")));
    CreateWindows(*second);
    AfterLogin(*second, petrov, QStringLiteral("Петров"));

    // Both cards are opened before either one saves, so both start from the same values. From then
    // on each knows of the other's changes only through the database.
    auto a = s.card(kind, code);
    auto b = OpenCard(*second, kind, code, key);

    // Goes through key presses, as a user would, rather than setting the text from code. A failed
    // QVERIFY2 inside a lambda returns from the lambda only, so the test itself would go on.
    auto typeInto = [](DocumentCard& card, const QString& column, const QString& text) {
        QWidget* w = card.mainSection->control(column);
        QVERIFY2(w, qPrintable(column));
        typeKeys(w, text);
    };
    // Reads the text of the two widget classes used by the columns in the data rows; a column with
    // another kind of control would need its own branch.
    auto shown = [](DocumentCard& card, const QString& column) {
        QWidget* w = card.mainSection->control(column);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->text();
        return qobject_cast<QPlainTextEdit*>(w)->toPlainText();
    };
    const QString sharedBefore = s.value(kind, code, shared).toString();
    const QString otherBefore = s.value(kind, code, other).toString();
    const QString ownBefore = s.value(kind, code, own).toString();

    // The second workstation changes two fields and saves.
    typeInto(*b, shared, QStringLiteral("Б"));
    typeInto(*b, other, QStringLiteral("Б"));
    // The expected values are read from the widgets after typing, so the test does not depend on
    // where in the existing text the typed letter lands.
    const QString sharedByB = shown(*b, shared);
    const QString otherByB = shown(*b, other);
    QTest::mouseClick(b->saveButton, Qt::LeftButton);
    QCOMPARE(s.value(kind, code, other).toString(), otherByB);
    const int journalAfterB = s.journal().size();

    // The first changes a third field only: the second one's values stay, its journal row names its own field.
    typeInto(*a, own, QStringLiteral("А"));
    const QString ownByA = shown(*a, own);
    QTest::mouseClick(a->saveButton, Qt::LeftButton);
    QCOMPARE(s.value(kind, code, own).toString(), ownByA);
    QCOMPARE(s.value(kind, code, other).toString(), otherByB);
    QCOMPARE(s.value(kind, code, shared).toString(), sharedByB);
    // Card a still shows the old value of the field that b changed. Had the save written all its
    // fields, it would have put that value back and journaled it; one further row without the old
    // text shows that only the typed field was taken.
    QCOMPARE(s.journal().size(), journalAfterB + 1);
    QVERIFY2(!s.journal().last().contains(otherBefore) && s.journal().last().contains(ownBefore),
             qPrintable(s.journal().last()));
    QVERIFY(a->savedFlag);

    // Then a field the second one changed meanwhile: nothing is written, the question names the field and who.
    a->savedFlag = false;
    typeInto(*a, shared, QStringLiteral("А"));
    s.answer(QStringLiteral("Отмена"));
    QTest::mouseClick(a->saveButton, Qt::LeftButton);
    QCOMPARE(s.questions.size(), 1);
    QVERIFY2(s.questions.first().contains(QStringLiteral("\"") + label + QStringLiteral("\""))
                 && s.questions.first().contains(QStringLiteral("Петров")),
             qPrintable(s.questions.first()));
    // The refusal covers the whole save: the shared field, the other field and the journal are
    // exactly as they were before the click.
    QCOMPARE(s.value(kind, code, shared).toString(), sharedByB);
    QCOMPARE(s.value(kind, code, other).toString(), otherByB);
    QCOMPARE(s.journal().size(), journalAfterB + 1);
    QVERIFY(!a->savedFlag);

    // "Да" reads the card again: the second one's values are shown, and the next change is saved over them.
    s.answer(QStringLiteral("Да"));
    QTest::mouseClick(a->saveButton, Qt::LeftButton);
    QCOMPARE(shown(*a, shared), sharedByB);
    QCOMPARE(shown(*a, other), otherByB);
    typeInto(*a, shared, QStringLiteral("В"));
    const QString sharedByA = shown(*a, shared);
    QTest::mouseClick(a->saveButton, Qt::LeftButton);
    QCOMPARE(s.value(kind, code, shared).toString(), sharedByA);
    QCOMPARE(s.value(kind, code, other).toString(), otherByB);
    QCOMPARE(s.journal().size(), journalAfterB + 2);
    // The old value in the item is b's, not the one a first opened with, which shows that the
    // reload renewed the base. USER_EDIT names the first user again, since that was the last save.
    QVERIFY(s.journal().last().contains(QStringLiteral("\"") + sharedByB + QStringLiteral("\" на \"") + sharedByA));
    QCOMPARE(s.value(kind, code, QStringLiteral("USER_EDIT")).toString(), first);
    Q_UNUSED(sharedBefore);
    a->savedFlag = true;
    b->savedFlag = true;
}

// Supplies main() with an application object, which the widgets need. The class with Q_OBJECT is
// defined in this source file, so its generated moc code is included after the definition.
QTEST_MAIN(TestCardSave)
#include "test_card_save.moc"
