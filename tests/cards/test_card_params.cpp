/*
 * Checks the user-defined parameters of a card from the property grid down to the stored rows and
 * the journal. Definitions and stored values are inserted by SQL, a card is opened on them, text
 * is typed into grid rows, and the save is run either through the session's helper or through the
 * card's own button. The tables are then read back and compared as plain text lines. Kind 0 is the
 * internal register and kind 1 correspondence, and the kind selects the tables, titles and tags.
 * Definitions must exist before the card opens, since the grid rows are built from them.
 */
#include "cards/document_card.h"
#include "cards/params_editor.h"
#include "cards/section_main.h"
#include "fixtures/card_session.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/property_grid.h"
#include "refbooks/reference_books.h"
#include "refbooks/user_books.h"
#include "refbooks/user_params.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Logs in as the administrator on construction, so a test can open cards at once. A test that
// needs another user logs in again afterwards.
struct TestSession : CardSession {
    TestSession() { login(admin); }

    // The document key is the same constant in both registers, and card() passes it on when
    // opening. The returned code is the row's own id, which is what the parameter rows refer to.
    qint64 addDoc(int kind, const QString& number)
    {
        if (kind == 0)
            db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, DATADOC, PAPK) VALUES (?, ?, '01.02.2024', 'Все')"),
                      {QStringLiteral("20240101000001"), number});
        else
            db().exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, Data, PAPKA_LTR, VIDS, ISV) "
                                     "VALUES (?, ?, '01.02.2024', 'Все', '1', '1')"),
                      {QStringLiteral("20240101000001"), number});
        return db().lastInsertId();
    }
    // IS_DOC receives the kind unchanged, 0 or 1. A book of 0 means the parameter is tied to no
    // reference book, and pos decides where its row stands in the grid.
    qint64 addParam(int kind, const QString& name, const QString& type, int pos, qint64 book = 0)
    {
        db().exec(QStringLiteral("INSERT INTO USER_PARAMS (IS_DOC, NAME_PARAM, TYPE_PARAM, IDSPR, POS) VALUES (?, ?, ?, ?, ?)"),
                  {kind, name, type, book, pos});
        return db().lastInsertId();
    }
    QString table(int kind) const { return kind == 0 ? QStringLiteral("DOC_PARAMS") : QStringLiteral("LTR_PARAMS"); }
    void storeValue(int kind, qint64 doc, qint64 param, const QString& value)
    {
        // The table name is spliced into the text because SQL cannot bind an identifier; the
        // values themselves are bound.
        db().exec(QStringLiteral("INSERT INTO %1 (IDDOC, IDPARAM, VALUE_PARAM) VALUES (?, ?, ?)").arg(table(kind)),
                  {doc, param, value});
    }
    // IDPARAM=VALUE of the document's rows, in key order.
    QStringList stored(int kind, qint64 doc)
    {
        QStringList out;
        // KOD order is the order in which the rows were inserted, which may differ from the order
        // of the rows in the grid.
        const SqlRows rows = db().select(
            QStringLiteral("SELECT IDPARAM, VALUE_PARAM FROM %1 WHERE IDDOC = ? ORDER BY KOD").arg(table(kind)), {doc});
        for (const QVariantList& r : rows.rows)
            out << r.at(0).toString() + QLatin1Char('=') + r.at(1).toString();
        return out;
    }
    // One line per journal row, oldest first, with its four columns joined by " | ", so that a
    // test can compare the whole journal in one step.
    QStringList journal()
    {
        QStringList out;
        const SqlRows rows = db().select(QStringLiteral(
            "SELECT TYPE_DO, VALUE_SPR, KOD_OBJECT, TYPE_OBJECT FROM JurnalEdit ORDER BY KOD"));
        for (const QVariantList& r : rows.rows)
            out << QStringList{r.at(0).toString(), r.at(1).toString(), r.at(2).toString(), r.at(3).toString()}.join(
                QStringLiteral(" | "));
        return out;
    }
    std::unique_ptr<DocumentCard> card(int kind, qint64 code)
    {
        return CardSession::card(kind, code, QStringLiteral("20240101000001"));
    }
    // What the card's save does with the parameters: commit the open edit, store inside its transaction.
    void save(DocumentCard& card)
    {
        // The order matters. The open edit is committed first so that its text is among the values
        // stored. The editor is told to remember the values only after the commit: had the store
        // thrown, it would still treat them as unsaved and write them at the next save.
        CardParamsEditor* e = card.mainSection->paramsEditor;
        e->commitPendingEdit();
        SqlTransaction t(db());
        e->storeValues(db(), card.document());
        t.commit();
        e->rememberStored();
    }
};

// The grid belongs to the editor in the card's main section, so the pointer must not outlive the
// card.
PropertyGrid* grid(DocumentCard& card)
{
    return card.mainSection->paramsEditor->grid();
}

// Key presses carrying the text, Cyrillic too.
void keys(QWidget* target, const QString& text)
{
    // Each character travels as the text of an event whose key code is 0, so no key code has to
    // exist for a Cyrillic letter. Events go one per UTF-16 unit, which is enough for the letters
    // used here.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}

// Types into a row's field as a user does and leaves it.
void typeInto(PropertyGrid* g, int row, const QString& text)
{
    // Selecting everything first makes the typed text replace the old value instead of joining it.
    // Empty text needs the Delete key, since sending no keys would leave the old value in place.
    // Return then ends the edit, and that is when the value is accepted or refused.
    QLineEdit* e = g->editor(row);
    e->setFocus();
    e->selectAll();
    if (text.isEmpty())
        QTest::keyClick(e, Qt::Key_Delete);
    else
        keys(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

// Indexed by kind; the expected first column of a journal row about a parameter.
const QString kTitle[2] = {QStringLiteral("Изменение пользовательских параметров внутреннего документа"),
                           QStringLiteral("Изменение пользовательских параметров корреспонденции")};

}  // namespace

// Each test builds its own session, and the table-driven ones build one per case, so rows and
// journal entries do not carry over.
class TestCardParams : public QObject {
    Q_OBJECT
private slots:
    void storeMatrix_data();
    void storeMatrix();
    void typedValuesByKind_data();
    void typedValuesByKind();
    void rowsKindsBookChoiceAndValueThatNoLongerFits();
    void failureInsideTheSaveChangesNothing();
    void restrictions();
    void topBarButtonEditsDefinitionsAndRereads();
    void twoWorkstationsKeepEachOthersValues();
};

// Five situations for each of the two registers, ten rows in all. "P" in the expected lines stands
// for the parameter's id, which is known only once the parameter has been inserted.
void TestCardParams::storeMatrix_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("before");  // null: no row
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("journal");  // empty: none
    for (int kind : {0, 1}) {
        // For internal documents the text for a first value and the text for a changed one differ
        // by a letter. Journal lines are compared exactly, so the two leads are kept apart.
        const QString lead = kind == 0 ? QStringLiteral("Для внутреннего документа 15") : QStringLiteral("Для корреспонденции 15");
        const QString newLead = kind == 0 ? QStringLiteral("Для внутренего документа 15") : QStringLiteral("Для корреспонденции 15");
        const QByteArray k = kind == 0 ? "internal" : "correspondence";
        QTest::newRow(k + ", new value") << kind << QString() << "abc" << QStringList{"P=abc"}
                                         << newLead + " изменен параметр P1 на abc";
        QTest::newRow(k + ", changed value") << kind << "abc" << "xyz" << QStringList{"P=xyz"}
                                             << lead + " изменен параметр P1 c abc на xyz";
        // Clearing a value removes its row instead of storing an empty one, and it leaves no
        // journal entry.
        QTest::newRow(k + ", cleared value") << kind << "abc" << "" << QStringList{} << QString();
        QTest::newRow(k + ", same value") << kind << "abc" << "abc" << QStringList{"P=abc"} << QString();
        QTest::newRow(k + ", nothing") << kind << QString() << "" << QStringList{} << QString();
    }
}

void TestCardParams::storeMatrix()
{
    QFETCH(int, kind);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QStringList, after);
    QFETCH(QString, journal);
    TestSession s;
    const qint64 doc = s.addDoc(kind, QStringLiteral("15"));
    const qint64 param = s.addParam(kind, QStringLiteral("P1"), QStringLiteral("TEXT"), 1);
    // Position 0 would put this parameter above the tested one if the grid did not filter by
    // register; the row count of 1 below rules that out.
    s.addParam(1 - kind, QStringLiteral("other register"), QStringLiteral("TEXT"), 0);
    if (!before.isNull())
        s.storeValue(kind, doc, param, before);
    // Removes whatever the preparation may have journaled, so that the comparison at the end sees
    // the save alone.
    s.db().exec(QStringLiteral("DELETE FROM JurnalEdit"));

    auto card = s.card(kind, doc);
    PropertyGrid* g = grid(*card);
    QCOMPARE(g->rowCount(), 1);
    // A null and an empty QString compare equal, so this also holds for the cases without a stored
    // row.
    QCOMPARE(g->value(0), before);
    // typeInto is not used here because its Return would close the edit. The text stays in the
    // field, and the save itself has to commit it.
    g->editor(0)->setFocus();
    g->editor(0)->selectAll();
    if (typed.isEmpty())
        QTest::keyClick(g->editor(0), Qt::Key_Delete);
    else
        keys(g->editor(0), typed);
    // The edit is still open when the save starts.
    s.save(*card);

    // With a parameter id of 7, for example, "P=abc" becomes "7=abc", the form stored() returns.
    after.replaceInStrings(QStringLiteral("P="), QString::number(param) + QLatin1Char('='));
    QCOMPARE(s.stored(kind, doc), after);
    // An expected line consists of title, text, document code and register tag. For an internal
    // document with code 3 it ends in " | 3 | DOC".
    const QStringList expected = journal.isEmpty()
        ? QStringList{}
        : QStringList{QStringList{kTitle[kind], journal, QString::number(doc), kind == 0 ? "DOC" : "LTR"}.join(" | ")};
    QCOMPARE(s.journal(), expected);
    card->savedFlag = true;
}

// An empty value differs from a null one: empty means the clearing is accepted and the row
// disappears, null means the input is refused.
void TestCardParams::typedValuesByKind_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("value");  // null: refused, the value stays "old"
    QTest::newRow("date") << "DATE" << "05.03.2024" << "05.03.2024";
    QTest::newRow("date, short day and month") << "DATE" << "5.3.2024" << "05.03.2024";
    // A day past the end of the month is refused, not carried over into March.
    QTest::newRow("date that does not exist") << "DATE" << "31.02.2024" << QString();
    QTest::newRow("date, words") << "DATE" << "завтра" << QString();
    QTest::newRow("date cleared") << "DATE" << "" << "";
    // Blanks between digits are dropped and the fraction is filled up to two places, so "1 234,5"
    // is kept as "1234,50". A point is accepted as the decimal sign as well, but the stored sign
    // is the comma.
    QTest::newRow("money with blanks") << "FLOAT" << "1 234,5" << "1234,50";
    QTest::newRow("money with a point") << "FLOAT" << "1234.5" << "1234,50";
    // Half a hundredth rounds away from zero: -7,125 gives -7,13, not -7,12.
    QTest::newRow("money, negative, rounded") << "FLOAT" << "-7,125" << "-7,13";
    QTest::newRow("money, three parts") << "FLOAT" << "1,2,3" << QString();
    QTest::newRow("money, letters") << "FLOAT" << "12р" << QString();
    // Text is kept exactly as typed, with its blanks at both ends, and the quotes and the percent
    // sign must survive the SQL unchanged.
    QTest::newRow("text with quotes and percent") << "TEXT" << "  'a' \"b\" 50% " << "  'a' \"b\" 50% ";
    // 255 Cyrillic letters take 510 bytes in UTF-8, so a limit counted in bytes would fail here.
    QTest::newRow("text of 255") << "TEXT" << QString(255, QChar(0x0416)) << QString(255, QChar(0x0416));
    // A row tied to a book also accepts text that was typed and not chosen from the book.
    QTest::newRow("book row typed") << "SPR" << "свой текст" << "свой текст";
}

void TestCardParams::typedValuesByKind()
{
    QFETCH(QString, type);
    QFETCH(QString, typed);
    QFETCH(QString, value);
    TestSession s;
    const qint64 doc = s.addDoc(0, QStringLiteral("1"));
    const qint64 param = s.addParam(0, QStringLiteral("Поле"), type, 1);
    // The earlier value has to suit the type, so that the one message expected after a refusal can
    // come only from the typed text.
    const QString old = type == QLatin1String("FLOAT") ? QStringLiteral("1,00") : type == QLatin1String("DATE") ? QStringLiteral("01.01.2020") : QStringLiteral("old");
    s.storeValue(0, doc, param, old);
    auto card = s.card(0, doc);
    PropertyGrid* g = grid(*card);
    typeInto(g, 0, typed);
    // A refusal shows in three places: the grid's value stays the old one, the field keeps the
    // typed text, and exactly one message quotes it.
    if (value.isNull()) {
        QCOMPARE(g->value(0), old);
        QCOMPARE(g->editor(0)->text(), typed);  // kept for the user to mend
        QCOMPARE(s.p.dialogs->messages.size(), 1);
        QVERIFY(s.p.dialogs->messages.first().contains(typed));
        // From here on the old value is the expected one: saving after a refusal must leave the
        // stored row as it was.
        value = old;
    } else {
        QVERIFY2(s.p.dialogs->messages.isEmpty(), qPrintable(s.p.dialogs->messages.join('\n')));
        QCOMPARE(g->value(0), value);
    }
    // Thousands are separated by a no-break space on display only. The value, and therefore the
    // stored row, has no separator.
    if (value == QLatin1String("1234,50"))
        QCOMPARE(g->editor(0)->text(), QStringLiteral("1\u00A0234,50"));
    s.save(*card);
    // An empty value is expected to leave no row at all.
    QCOMPARE(s.stored(0, doc), value.isEmpty() ? QStringList{} : QStringList{QString::number(param) + '=' + value});
    // The stored forms are the ones the list columns read.
    if (type == QLatin1String("FLOAT") && !value.isEmpty())
        QCOMPARE(s.db().scalar("SELECT param_number(VALUE_PARAM) FROM DOC_PARAMS").toDouble(),
                 QString(value).replace(',', '.').toDouble());
    // The SQL function gives back the same dd.mm.yyyy text, including the zeros added to
    // "5.3.2024".
    if (type == QLatin1String("DATE") && !value.isEmpty())
        QCOMPARE(s.db().scalar("SELECT param_date(VALUE_PARAM) FROM DOC_PARAMS").toString(), value);
    card->savedFlag = true;
}

void TestCardParams::rowsKindsBookChoiceAndValueThatNoLongerFits()
{
    TestSession s;
    const qint64 doc = s.addDoc(1, QStringLiteral("В-1"));
    s.db().exec(QStringLiteral("INSERT INTO USER_SPR_TYPE (NAME_SPR) VALUES ('Города')"));
    // The id has to be read before the next insert, which would replace it.
    const qint64 book = s.db().lastInsertId();
    s.db().exec(QStringLiteral("INSERT INTO USER_SPR_VALUE (IDSPR, SPR_VALUE) VALUES (?, 'Тверь'), (?, 'Омск'), (0, 'чужое')"),
                {book, book});
    // Definition order differs from position order; the first by position is stored too.
    const qint64 city = s.addParam(1, QStringLiteral("Город"), QStringLiteral("SPR"), 4, book);
    // The positions 4, 2, 1, 3 of the four parameters give the grid order due, sum, note, city.
    const qint64 sum = s.addParam(1, QStringLiteral("Сумма"), QStringLiteral("FLOAT"), 2);
    const qint64 due = s.addParam(1, QStringLiteral("Срок"), QStringLiteral("DATE"), 1);
    // A type that is none of the other three in this test comes out as kind 0, a plain text row.
    const qint64 note = s.addParam(1, QStringLiteral("Заметка"), QStringLiteral("OTHER"), 3);
    // "Срок" was a text parameter once: its stored text is no date.
    s.storeValue(1, doc, due, QStringLiteral("после праздников"));
    s.db().exec(QStringLiteral("DELETE FROM JurnalEdit"));

    auto card = s.card(1, doc);
    PropertyGrid* g = grid(*card);
    QStringList rows;
    for (int r = 0; r < g->rowCount(); ++r)
        rows << g->caption(r) + QLatin1Char(':') + QString::number(int(g->kind(r))) + QLatin1Char(':') + g->value(r);
    // Each line reads caption:kind:value. Kind 1 is the date, 2 the money, 3 the book and 0 the
    // text row.
    QCOMPARE(rows, (QStringList{"Срок:1:после праздников", "Сумма:2:", "Заметка:0:", "Город:3:"}));
    // The hint of a book row carries the book's id.
    QCOMPARE(g->hint(3), QString::number(book));
    // The date row and the book row have a button, the money and text rows have none.
    QVERIFY(g->button(0) && g->button(3) && !g->button(1) && !g->button(2));

    // The book's values offered for the "SPR" row; closing without a choice changes nothing.
    QStringList offered;
    s.p.dialogs->onModal([&](QDialog& d) {
        auto& values = static_cast<UserBookValuesWindow&>(d);
        for (int r = 0; r < values.gridValues->rowCount(); ++r)
            offered << values.gridValues->value(r, QStringLiteral("SPR_VALUE")).toString();
    });
    g->button(3)->click();
    // The value inserted under book 0 must not be offered, since it belongs to no part of this
    // parameter's book.
    QCOMPARE(offered, (QStringList{"Тверь", "Омск"}));
    QCOMPARE(g->value(3), QString());
    s.p.dialogs->onModal([](QDialog& d) {
        auto& values = static_cast<UserBookValuesWindow&>(d);
        // Row 1 is the second value of the book, "Омск".
        values.gridValues->setCurrentRow(1);
        values.btnChoose->click();
    });
    g->button(3)->click();
    QCOMPARE(g->value(3), QStringLiteral("Омск"));
    typeInto(g, 1, QStringLiteral("12345.6"));
    QCOMPARE(g->editor(1)->text(), QStringLiteral("12\u00A0345,60"));

    s.save(*card);
    // Rows come in insertion order: the date was stored before the card opened, and the save then
    // added sum and city. The note was left empty and has no row.
    QCOMPARE(s.stored(1, doc), (QStringList{QString::number(due) + "=после праздников", QString::number(sum) + "=12345,60",
                                            QString::number(city) + "=Омск"}));
    // One entry each for sum and city. The date text that does not fit was not touched, so the
    // save neither rewrites nor journals it.
    QCOMPARE(s.journal().size(), 2);
    Q_UNUSED(note);

    // Read again: the value that no longer fits is still there.
    card->FormShow();
    QCOMPARE(grid(*card)->value(0), QStringLiteral("после праздников"));
    card->savedFlag = true;
}

// Shows that the document's row, its parameters and the journal stand or fall together, and that
// the editor can try again after a failure.
void TestCardParams::failureInsideTheSaveChangesNothing()
{
    TestSession s;
    const qint64 doc = s.addDoc(0, QStringLiteral("Ф-1"));
    const qint64 first = s.addParam(0, QStringLiteral("Первый"), QStringLiteral("TEXT"), 1);
    s.addParam(0, QStringLiteral("Второй"), QStringLiteral("TEXT"), 2);
    s.storeValue(0, doc, first, QStringLiteral("было"));
    s.db().exec(QStringLiteral("DELETE FROM JurnalEdit"));
    const QStringList storedBefore = s.stored(0, doc);
    // The second parameter has no stored row, so saving it needs an insert and the trigger fires
    // there at the latest. By then the document row has already been updated, which gives the
    // rollback something to undo.
    s.db().exec(QStringLiteral("CREATE TRIGGER refuse_params BEFORE INSERT ON DOC_PARAMS "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    auto card = s.card(0, doc);
    PropertyGrid* g = grid(*card);
    typeInto(g, 0, QStringLiteral("стало"));
    typeInto(g, 1, QStringLiteral("новое"));
    bool raised = false;
    try {
        // As the card's save: the row, then the parameters, in one transaction.
        SqlTransaction t(s.db());
        s.db().exec(QStringLiteral("UPDATE DOC_V SET NOMER_DOC = 'Ф-2' WHERE [Код] = ?"), {doc});
        card->mainSection->paramsEditor->storeValues(s.db(), card->document());
        // Not reached when storeValues throws. The transaction object then leaves scope
        // uncommitted, and the checks below confirm that this ended the transaction and undid the
        // update.
        t.commit();
    } catch (const AppError&) {
        raised = true;
    }
    QVERIFY(raised);
    QVERIFY(!s.db().inTransaction());
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT NOMER_DOC FROM DOC_V WHERE [Код] = ?"), {doc}).toString(),
             QStringLiteral("Ф-1"));
    QCOMPARE(s.stored(0, doc), storedBefore);
    // The journal rows are written inside the same transaction, so they vanish with it.
    QCOMPARE(s.journal(), QStringList{});
    // The typed values wait for the next save.
    QCOMPARE(g->value(0), QStringLiteral("стало"));
    s.db().exec(QStringLiteral("DROP TRIGGER refuse_params"));
    // rememberStored was not called after the failure, so both parameters still count as changed:
    // one is replaced, one is new, and each is journaled.
    s.save(*card);
    QCOMPARE(s.stored(0, doc).size(), 2);
    QCOMPARE(s.journal().size(), 2);
    card->savedFlag = true;
}

// Each case sets one restriction and checks it twice: by the state of the controls, and by what a
// save stores after typing.
void TestCardParams::restrictions()
{
    struct Case {
        int kind;
        QString column;
        QString value;
        bool readOnly;
    };
    // A restriction works on its own register alone, hence the case of kind 0 with IS_LTR_PARAM,
    // which stays editable. The last case shows that IS_MAIN_PARAM does not reach these
    // parameters.
    const QList<Case> cases{
        {0, QStringLiteral("IS_DOC_PARAM"), QStringLiteral("1"), true},
        {1, QStringLiteral("IS_LTR_PARAM"), QStringLiteral("1"), true},
        {0, QStringLiteral("IS_LTR_PARAM"), QStringLiteral("1"), false},
        {0, QStringLiteral("IS_DOC"), QStringLiteral("Только просмотр"), true},
        {1, QStringLiteral("IS_LTR"), QStringLiteral("Только просмотр"), true},
        {1, QStringLiteral("IS_LTR"), QStringLiteral("Редактирование"), false},
        {0, QStringLiteral("IS_MAIN_PARAM"), QStringLiteral("1"), false},
    };
    for (const Case& c : cases) {
        TestSession s;
        const qint64 user = s.addUser(QStringLiteral("Петров"));
        // The restriction is in place before the login and before the card opens, so either may
        // read it.
        s.setRestriction(user, c.column, c.value);
        s.login(user);
        const qint64 doc = s.addDoc(c.kind, QStringLiteral("1"));
        const qint64 param = s.addParam(c.kind, QStringLiteral("Текст"), QStringLiteral("TEXT"), 1);
        s.addParam(c.kind, QStringLiteral("Книга"), QStringLiteral("SPR"), 2);
        s.storeValue(c.kind, doc, param, QStringLiteral("было"));
        auto card = s.card(c.kind, doc);
        PropertyGrid* g = grid(*card);
        const QString what = c.column + QLatin1Char('=') + c.value;
        QCOMPARE(g->editor(0)->isReadOnly(), c.readOnly);
        // The book row's button would be a second way to change a value, so it has to follow the
        // same restriction as typing.
        QCOMPARE(g->button(1)->isEnabled(), !c.readOnly);
        // Typing is attempted in the read-only cases too; the stored value then has to remain the
        // old one.
        typeInto(g, 0, QStringLiteral("стало"));
        s.save(*card);
        QVERIFY2(s.stored(c.kind, doc)
                     == QStringList{QString::number(param) + (c.readOnly ? "=было" : "=стало")},
                 qPrintable(what));
        card->savedFlag = true;
    }
}

void TestCardParams::topBarButtonEditsDefinitionsAndRereads()
{
    for (int kind : {0, 1}) {
        TestSession s;
        const qint64 doc = s.addDoc(kind, QStringLiteral("1"));
        const qint64 param = s.addParam(kind, QStringLiteral("Старый"), QStringLiteral("TEXT"), 1);
        s.storeValue(kind, doc, param, QStringLiteral("сохранено"));
        auto card = s.card(kind, doc);
        PropertyGrid* g = grid(*card);
        // This edit is accepted by the grid but never saved, so the value read afterwards tells a
        // fresh read from the database apart from a grid left as it was.
        typeInto(g, 0, QStringLiteral("не сохранено"));

        // Both flags start false and are set only inside the dialog handler, so a button that
        // opens no dialog fails the test as well.
        bool onParams = false;
        bool switchSet = false;
        s.p.dialogs->onModal([&](QDialog& d) {
            auto& books = static_cast<ReferenceBooksWindow&>(d);
            onParams = books.PageControl->currentWidget() == books.tabParams;
            UserParamsPage& page = *books.Params;
            // The page must already be switched to the register of the card it was opened from,
            // because the definition added below goes to the selected register.
            switchSet = (kind == 0 ? page.rbInternal : page.rbLtr)->isChecked();
            page.edtParamName->setText(QStringLiteral("Новый"));
            // Position 0 comes before the existing parameter's 1, so the new row takes index 0 and
            // the old one moves to index 1.
            page.edtParamPos->setValue(0);
            page.btnParamAdd->click();
        });
        auto* button = card->findChild<QToolButton*>(kind == 0 ? QStringLiteral("RzToolButton29")
                                                              : QStringLiteral("RzToolButton33"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Пользовательские параметры"));
        button->click();
        QVERIFY(onParams);
        QVERIFY(switchSet);
        // The grid object stays the same while its rows are rebuilt, so the pointer taken before
        // the click is still used here.
        QCOMPARE(g->rowCount(), 2);
        QCOMPARE(g->caption(0), QStringLiteral("Новый"));
        QCOMPARE(g->value(1), QStringLiteral("сохранено"));
        card->savedFlag = true;
    }
}

// Two workstations with the card of one document open: a save writes the parameters its user typed into, never
// one the other workstation changed meanwhile.
void TestCardParams::twoWorkstationsKeepEachOthersValues()
{
    TestSession s;
    const qint64 doc = s.addDoc(0, QStringLiteral("Ф-1"));
    const qint64 first = s.addParam(0, QStringLiteral("Цвет"), QStringLiteral("TEXT"), 1);
    const qint64 second = s.addParam(0, QStringLiteral("Вес"), QStringLiteral("TEXT"), 2);
    s.storeValue(0, doc, first, QStringLiteral("синий"));
    s.storeValue(0, doc, second, QStringLiteral("1"));
    const qint64 petrov = s.addUser(QStringLiteral("Петров"));
    // A second program object opens the same database file under another user. The database is
    // opened first, then the windows are created and the login is completed, and only then can a
    // card be opened.
    TestProgram other(s.inst.folder());
    other->openMainDb(s.inst.file(QStringLiteral("LtrBase.BKP")));
    CreateWindows(*other);
    AfterLogin(*other, petrov, QStringLiteral("Петров"));

    // Both cards are open before either saves, so each starts from the values "синий" and "1".
    auto a = s.card(0, doc);
    auto b = OpenCard(*other, 0, doc, QStringLiteral("20240101000001"));
    typeInto(grid(*b), 1, QStringLiteral("2"));
    QTest::mouseClick(b->saveButton, Qt::LeftButton);
    // This card still shows "1" for the second parameter although "2" is stored by now. Its save
    // must write the first parameter alone.
    typeInto(grid(*a), 0, QStringLiteral("красный"));
    QTest::mouseClick(a->saveButton, Qt::LeftButton);
    QCOMPARE(s.stored(0, doc),
             (QStringList{QStringLiteral("%1=красный").arg(first), QStringLiteral("%1=2").arg(second)}));

    // Now the same parameter has been changed on both sides: the card typed "3" over the "1" it
    // had read, while "2" is stored.
    typeInto(grid(*a), 1, QStringLiteral("3"));
    // The answer is queued before the click because the question is asked during the save.
    s.answer(QStringLiteral("Отмена"));
    QTest::mouseClick(a->saveButton, Qt::LeftButton);
    // Exactly one question so far, so the earlier save of this card, which touched a different
    // parameter, asked nothing.
    QCOMPARE(s.questions.size(), 1);
    QVERIFY2(s.questions.first().contains(QStringLiteral("\"Вес\"")) && s.questions.first().contains(QStringLiteral("Петров")),
             qPrintable(s.questions.first()));
    QCOMPARE(s.stored(0, doc),
             (QStringList{QStringLiteral("%1=красный").arg(first), QStringLiteral("%1=2").arg(second)}));
    a->savedFlag = true;
    b->savedFlag = true;
}

QTEST_MAIN(TestCardParams)
#include "test_card_params.moc"
