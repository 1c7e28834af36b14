/*
 * Measures what the program's own save of a card costs beyond the SQL it has to run. Each round
 * edits the fields of one open card through its controls, times the save, and then times two
 * hand-written transactions on a neighbouring document. MainFields drives both sides: it picks the
 * controls to edit and builds the column list of the bare UPDATE, so a field added there enters
 * both. The round number goes into the values, so that a save finds changed fields.
 */
#include "card_save.h"
#include "timed.h"

#include "cards/document_card.h"
#include "cards/section_main.h"
#include "core/program.h"
#include "platform/sqlite_db.h"
#include "platform_ui/date_field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// Every field of an internal card changed to the i-th value.
void changeEveryField(DocumentCard& card, int i, qint64 statusA, qint64 statusB)
{
    MainSection& m = *card.mainSection;
    const QString v = QStringLiteral(" %1").arg(i);
    // The casts below are static, so nothing checks them at run time: f.control must name the real
    // class of the widget that m.control returns for the column.
    for (const MainField& f : MainFields(card.kind())) {
        QWidget* w = m.control(QString::fromLatin1(f.column));
        switch (f.control) {
        case FieldControl::Text: static_cast<QLineEdit*>(w)->setText(QStringLiteral("знач") + v); break;
        case FieldControl::Memo:
            // The letter moves with the round, so the whole text changes and not just its end:
            // round 3 gives 400 times "г" and " 3". The letters repeat after 20 rounds, and the
            // number still keeps rounds 0 and 20 apart.
            static_cast<QPlainTextEdit*>(w)->setPlainText(QString(400, QChar(0x0430 + i % 20)) + v);
            break;
        case FieldControl::TextDate:
        case FieldControl::Date: static_cast<DateField*>(w)->setDate(QDate(2024, 1, 1).addDays(i)); break;
        case FieldControl::Spin: static_cast<QSpinBox*>(w)->setValue(i + 1); break;
        case FieldControl::Money: static_cast<QLineEdit*>(w)->setText(QString::number(i + 1)); break;
        case FieldControl::Type: m.typeCombo->setEditText(QStringLiteral("Тип") + v); break;
        // The maximum avoids a division by zero when the list is empty. With 4 folders, rounds 0
        // to 5 pick 0, 1, 2, 3, 0, 1.
        case FieldControl::Folder: m.comboFolder->setCurrentIndex(i % std::max(1, m.comboFolder->count())); break;
        case FieldControl::Status: m.setStatus(i % 2 ? statusA : statusB, QStringLiteral("Статус") + v); break;
        case FieldControl::Person: m.setPerson(static_cast<QLineEdit*>(w), i + 1, QStringLiteral("Лицо") + v); break;
        case FieldControl::CheckYesNo:
        case FieldControl::CheckValid:
        case FieldControl::CheckBit: static_cast<QCheckBox*>(w)->setChecked(i % 2); break;
        case FieldControl::Execution: (i % 2 ? m.rbDone : m.rbNotDone)->setChecked(true); break;
        // Left unchanged here and left out of the UPDATE's columns in MeasureCardSave; the two
        // must stay in step.
        case FieldControl::Direction: break;
        }
    }
}

}  // namespace

CardSaveTimes MeasureCardSave(Program& p, int count)
{
    CardSaveTimes out;
    SqliteDb& db = p.mainDb();
    const qint64 code = db.scalar(QStringLiteral("SELECT MAX([Код]) FROM [DOC_V]")).toLongLong();
    const QString key = db.scalar(QStringLiteral("SELECT [NOM] FROM [DOC_V] WHERE [Код] = ?"), {code}).toString();
    // The bare transactions write another document: a write to the card's own row would be another user's change,
    // and the card would (rightly) refuse its next save.
    const qint64 bareCode =
        db.scalar(QStringLiteral("SELECT MAX([Код]) FROM [DOC_V] WHERE [Код] < ?"), {code}).toLongLong();
    // Two keys to alternate between, odd rounds taking the first and even ones the second; 1 and 2
    // replace keys the table cannot supply.
    const SqlRows statuses = db.select(QStringLiteral("SELECT [KOD] FROM [SPR_STATUS] ORDER BY [KOD] LIMIT 2"));
    const qint64 statusA = statuses.size() > 0 ? statuses.value(0, 0).toLongLong() : 1;
    const qint64 statusB = statuses.size() > 1 ? statuses.value(1, 0).toLongLong() : 2;
    // At most ten keys; a smaller table makes the transaction with parameters write fewer rows.
    const SqlRows params =
        db.select(QStringLiteral("SELECT [KOD] FROM [USER_PARAMS] WHERE [IS_DOC] = 0 ORDER BY [KOD] LIMIT 10"));

    InternalDocumentCard card(p, p.windows().main());
    card.setDocument(code, key);
    card.FormShow();
    QStringList columns;
    // One placeholder for each column, and a second one for a field that also fills f.extra. The
    // two edit stamps must stay last, because the value list below treats the last two columns
    // separately.
    for (const MainField& f : MainFields(card.kind())) {
        if (f.control == FieldControl::Direction)
            continue;
        columns << sqlName(QString::fromLatin1(f.column)) + QStringLiteral(" = ?");
        if (f.extra)
            columns << sqlName(QString::fromLatin1(f.extra)) + QStringLiteral(" = ?");
    }
    columns << QStringLiteral("[USER_EDIT] = ?") << QStringLiteral("[USER_EDIT_DATE] = ?");
    const QString update = QStringLiteral("UPDATE [DOC_V] SET %1 WHERE [Код] = ?").arg(columns.join(u", "));

    for (int i = 0; i < count; ++i) {
        changeEveryField(card, i, statusA, statusB);
        // Counted just before the save and again right after it, so the journal rows inserted by
        // the bare transactions stay out of the sum. Both counts lie outside the timed span.
        const int before = db.scalar(QStringLiteral("SELECT COUNT(*) FROM [JurnalEdit]")).toInt();
        QElapsedTimer t;
        t.start();
        // A refusal ends the run; the times of the earlier rounds are kept.
        if (!card.saveDocument()) {
            out.refused = true;
            break;
        }
        out.saves.push_back(MsSince(t));
        out.journaled += db.scalar(QStringLiteral("SELECT COUNT(*) FROM [JurnalEdit]")).toInt() - before;

        const QString text = QString(400, QChar(0x0430 + i % 20)) + QStringLiteral(" %1").arg(i);
        // Pass 0 fills out.bare; pass 1 adds the parameter rows and fills out.bareParams.
        for (int withParams = 0; withParams < 2; ++withParams) {
            QVariantList values;
            // With 30 columns this gives 28 texts; the name, the time and the key then make 31
            // values, the last one for the WHERE.
            for (int c = 0; c < columns.size() - 2; ++c)
                values << text;
            values << p.CurrentUser.UserName << isoDateTime(QDateTime::currentDateTime()) << bareCode;
            QElapsedTimer b;
            b.start();
            SqlTransaction transaction(db);
            // The rows are dropped: only the cost of reading them counts.
            db.select(QStringLiteral("SELECT * FROM [DOC_V] WHERE [Код] = ?"), {bareCode});
            db.exec(QStringLiteral("INSERT INTO [JurnalEdit] ([TYPE_DO], [VALUE_SPR], [USER_ADD], [KOD_OBJECT], "
                                   "[TYPE_OBJECT], [DATE_ADD]) VALUES (?, ?, ?, ?, 'DOC', ?)"),
                    {QStringLiteral("bench"), text + text, p.CurrentUser.UserName, QString::number(bareCode),
                     isoDateTime(QDateTime::currentDateTime())});
            db.exec(update, values);
            if (withParams) {
                for (int r = 0; r < params.size(); ++r) {
                    // Deleting first keeps one row per document and parameter, however many rounds
                    // run.
                    db.exec(QStringLiteral("DELETE FROM [DOC_PARAMS] WHERE [IDDOC] = ? AND [IDPARAM] = ?"),
                            {bareCode, params.value(r, 0)});
                    db.exec(QStringLiteral("INSERT INTO [DOC_PARAMS] ([IDDOC], [IDPARAM], [VALUE_PARAM]) VALUES (?, ?, ?)"),
                            {bareCode, params.value(r, 0), QStringLiteral("знач %1").arg(i)});
                    db.exec(QStringLiteral("INSERT INTO [JurnalEdit] ([TYPE_DO], [VALUE_SPR], [USER_ADD], [KOD_OBJECT], "
                                           "[TYPE_OBJECT], [DATE_ADD]) VALUES ('bench', ?, ?, ?, 'DOC', ?)"),
                            {text, p.CurrentUser.UserName, QString::number(bareCode),
                             isoDateTime(QDateTime::currentDateTime())});
                }
            }
            // The commit belongs to the measured time, since that is where SQLite makes the
            // changes durable.
            transaction.commit();
            (withParams ? out.bareParams : out.bare).push_back(MsSince(b));
        }
    }
    card.savedFlag = true;
    return out;
}
