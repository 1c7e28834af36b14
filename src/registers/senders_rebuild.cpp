/*
 * Joins the people listed per item in SpisokAG into recipient and sender texts and stores them in
 * the LTR rows, keeping the window alive meanwhile. RebuildSenders loads all items, gathers the
 * people in a hash by case-folded item number, then walks the items and writes those whose eight
 * columns differ. Pacer measures when events are due to be processed. Each batch commits by
 * itself, so a failure keeps the earlier batches, and a new run skips the rows already up to date.
 */
#include "registers/senders_rebuild.h"

#include "core/program.h"
#include "platform/errors.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QProgressBar>

#include <limits>
#include <vector>

namespace {

const QString kRecipient = QStringLiteral("Получатель");
const QString kSender = QStringLiteral("Отправитель");
constexpr int kChunk = 500;

struct Joined {
    QString names[2];  // recipients, senders
    QString orgs[2];
};

struct Item {
    qint64 code;
    QString key;
    QVariantList stored;  // the eight columns as they are
};

// Lets the window answer when a step has taken its time.
class Pacer {
public:
    Pacer() { timer_.start(); }
    void maybeYield()
    {
        if (timer_.elapsed() >= kRebuildStepMs)
            yield();
    }
    void yield(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents)
    {
        // The clock restarts after the events, so time spent on them does not count towards the
        // next step.
        QCoreApplication::processEvents(flags);
        timer_.restart();
    }
    bool due() const { return timer_.elapsed() >= kRebuildStepMs; }

private:
    QElapsedTimer timer_;
};

// Letter case does not tell two keys apart, as in the database.
QString keyOf(const QString& key)
{
    return key.toCaseFolded();
}

}  // namespace

bool RebuildSenders(Program& program, QWidget* window, QProgressBar* bar, QAbstractButton* button)
{
    // Event handling during the run may destroy the bar or the button; these pointers then turn
    // null and the widget is skipped.
    QPointer<QProgressBar> progress = bar;
    QPointer<QAbstractButton> trigger = button;
    // Clicks handled between steps must not start a second run from this button.
    if (trigger)
        trigger->setEnabled(false);
    const auto finish = [&] {
        if (progress)
            progress->setValue(0);
        if (trigger)
            trigger->setEnabled(true);
    };
    try {
        SqliteDb& db = program.mainDb();
        Pacer pacer;

        // The items, in key order, read in steps.
        std::vector<Item> items;
        // Pages go by key: each one starts after the last key read. With 1200 rows the pages hold
        // 500, 500 and 200, and the short one ends the loop.
        for (qint64 after = std::numeric_limits<qint64>::min();;) {
            const SqlRows rows = db.select(
                QStringLiteral("SELECT [Код], [Nomer], [CON_p], [ORG_p], [CON_o], [ORG_o], [CON_p1], [ORG_p1], [CON_o1], "
                               "[ORG_o1] FROM [LTR] WHERE [Код] > ? ORDER BY [Код] LIMIT ?"),
                {after, kChunk});
            for (const QVariantList& r : rows.rows)
                items.push_back({r.at(0).toLongLong(), r.at(1).toString(), r.mid(2)});
            if (rows.size() < kChunk)
                break;
            after = items.back().code;
            pacer.maybeYield();
        }
        if (progress) {
            progress->setMaximum(int(items.size()));
            progress->setValue(0);
        }

        // Senders and recipients, in table order, read once.
        QHash<QString, Joined> joined;
        for (qint64 after = std::numeric_limits<qint64>::min();;) {
            SqlQuery q = db.query(QStringLiteral("SELECT [Код], [Nom_Ltr], [NEME_AG], [ORG_AG], [ROL_AG] FROM [SpisokAG] "
                                                 "WHERE [Код] > ? ORDER BY [Код] LIMIT ?"),
                                  {after, kChunk});
            int read = 0;
            while (q.next()) {
                // The count and the key advance before the role is tested; otherwise skipped rows
                // would make a full page look short and end the reading early.
                ++read;
                after = q.integer(0);
                const QString role = q.text(4);
                const int side = role == kRecipient ? 0 : role == kSender ? 1 : -1;
                if (side < 0)
                    continue;
                Joined& j = joined[keyOf(q.text(1))];
                j.names[side] += q.text(2) + QLatin1Char(';');
                j.orgs[side] += q.text(3) + QLatin1Char(';');
            }
            if (read < kChunk)
                break;
            pacer.maybeYield();
        }

        // The writes, in batches of one transaction each. Within a batch the window repaints and runs its timers
        // but takes no input; between batches it takes everything.
        const QString update = QStringLiteral(
            "UPDATE [LTR] SET [CON_p] = ?, [ORG_p] = ?, [CON_o] = ?, [ORG_o] = ?, [CON_p1] = ?, [ORG_p1] = ?, "
            "[CON_o1] = ?, [ORG_o1] = ? WHERE [Код] = ?");
        const Joined none;
        size_t next = 0;
        while (next < items.size()) {
            {
                SqlTransaction transaction(db);
                // For 2500 items the batches end at 1000, 2000 and 2500.
                const size_t end = std::min(items.size(), next + kRebuildBatch);
                while (next < end) {
                    const Item& item = items[next++];
                    auto it = joined.constFind(keyOf(item.key));
                    const Joined& j = it == joined.constEnd() ? none : *it;
                    // The order must match both the SELECT after its first two columns and the
                    // UPDATE, since stored values and parameters go by position. Recipients "A"
                    // and "B" give "A;B;"; the last four values are cut to 254 characters.
                    const QString values[8] = {j.names[0], j.orgs[0], j.names[1], j.orgs[1], j.names[0].left(254),
                                               j.orgs[0].left(254), j.names[1].left(254), j.orgs[1].left(254)};
                    bool same = true;
                    // A NULL column counts as different, even when the joined text is empty.
                    for (int c = 0; c < 8 && same; ++c)
                        same = !item.stored.at(c).isNull() && item.stored.at(c).toString() == values[c];
                    if (!same) {  // an item that holds its values already is not written
                        QVariantList params(values, values + 8);
                        params << item.code;
                        db.exec(update, params);
                    }
                    if (pacer.due()) {
                        if (progress)
                            progress->setValue(int(next));
                        pacer.yield(QEventLoop::ExcludeUserInputEvents);
                    }
                }
                transaction.commit();
            }
            if (progress)
                progress->setValue(int(next));
            // The transaction's scope has ended here, so whatever the user does now runs outside
            // it.
            pacer.yield();
        }
    } catch (const std::exception& e) {
        finish();
        program.dialogs().showError(window, e);
        return false;
    }
    finish();
    program.dialogs().message(window, QStringLiteral("Обновление записей завершено!"));
    return true;
}
