/*
 * Drives the organizations window and its text file import through Qt Test, checking both what the
 * user sees and what ends up in the ORGS and JurnalEdit tables. Every test builds its own session,
 * so rows, messages and temporary files do not carry over between tests. Answers to file choosers,
 * questions and modal windows are handed to the session first, because the click that follows
 * consumes them before it returns. Import tests follow one path: write a file, open it into the
 * preview, adjust rows, load, then read the table back by SQL. Parsing and naming rules are also
 * checked directly through free functions, without a window.
 */
#include "fixtures/logged_in.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/organizations.h"
#include "refbooks/organizations_import.h"
#include "platform/text_files.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QScreen>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Adds to the logged-in session the two windows under test, shortcuts that read or seed the tables
// by plain SQL, and a folder for input files. Going round the windows for seeding and checking
// keeps a fault in a window from hiding itself.
struct TestSession : LoggedInSession {
    OrganizationsWindow& orgs() { return *p->windows().find<OrganizationsWindow>(QStringLiteral("TORGS")); }
    OrganizationsImportWindow& import() { return *p->windows().find<OrganizationsImportWindow>(QStringLiteral("TORGS_IMPORT")); }
    // Seeds a row by SQL, so no INN check runs and no journal entry appears; journal counts in the
    // tests rely on that. KPP gets a fixed non-empty text, which lets a test tell seeded rows from
    // those created by a window.
    qint64 addOrg(const QString& name, const QString& inn, const QString& address = QString())
    {
        db().exec(QStringLiteral("INSERT INTO ORGS (NAME_ORG, INN, ADRESS_POCHT, KPP) VALUES (?, ?, ?, 'кпп')"),
                  {name, inn, address});
        return db().lastInsertId();
    }
    // The condition is pasted into the SQL as it stands, so text values need their own quotes, as
    // in "INN = '500'". The default "1" is true for every row and counts the whole table.
    int count(const QString& where = QStringLiteral("1"))
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ORGS WHERE ") + where).toInt();
    }
    // Joins name and postal address as "name|address". IFNULL is needed because in SQL joining
    // with NULL gives NULL, which would lose the name too. Where several rows share an INN, the
    // one with the lowest key is read.
    QString org(const QString& inn)
    {
        return db().scalar(QStringLiteral("SELECT NAME_ORG || '|' || IFNULL(ADRESS_POCHT, '') FROM ORGS WHERE INN = ? "
                                          "ORDER BY [Код] LIMIT 1"),
                           {inn})
            .toString();
    }
    // One string per entry, fields joined by " | ", oldest key first, so a test can address
    // entries by the order of the actions that caused them.
    QStringList journal()
    {
        QStringList out;
        for (const QVariantList& row :
             db().select(QStringLiteral("SELECT TYPE_DO, VALUE_SPR, KOD_OBJECT, TYPE_OBJECT FROM JurnalEdit ORDER BY KOD"))
                 .rows)
            out << row.at(0).toString() + QStringLiteral(" | ") + row.at(1).toString() + QStringLiteral(" | ")
                       + row.at(2).toString() + QStringLiteral(" | ") + row.at(3).toString();
        return out;
    }
    // Selecting a row and clicking it are separate steps: setCurrentKey moves the current row, and
    // the signal sent by hand stands for the click that loads the row into the edit fields. A test
    // that wants the focus moved without loading calls setCurrentKey alone.
    void click(OrganizationsWindow& w, qint64 key)
    {
        QVERIFY(w.gridOrgs->setCurrentKey(key));
        emit w.gridOrgs->rowClicked(w.gridOrgs->currentRow());
    }
    // Opens a file in the import window in either mode.
    void open(const QString& path, bool changesOnly = false)
    {
        // The path has to be waiting before the action is triggered, since the chooser asks for it
        // during trigger(). Callers read the preview right after this returns, so the reading is
        // over by then, although it runs on another thread.
        p.dialogs->answerFile(path);
        (changesOnly ? import().actOpenChanged : import().actOpenAll)->trigger();
    }
    // Owned by the session: the folder and what is in it go when the session is destroyed.
    QTemporaryDir files;
    // Writes the bytes untouched, which lets tests choose encoding and line breaks. An existing
    // file of that name is overwritten, and the QFile destructor closes the file on return, so the
    // content is on disk before anyone opens it.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Lines are parted and ended by CR LF, so an empty string in the list becomes a blank line in
    // the file and the last line is terminated as well.
    QString file1251(const QString& name, const QStringList& lines) { return file(name, toCp1251(lines.join("\r\n") + "\r\n")); }
};

// Puts a row into one comparable string: line number, code, name, address, then four digits for
// existing, name changed, address changed and duplicate. "1 200 ооо б Тверь 1100" is an existing
// code with a changed name. Empty fields keep their separating spaces, hence the four blanks in "4
// 0000".
QString flags(const OrgPreviewRow& r)
{
    return QStringLiteral("%1 %2 %3 %4 %5%6%7%8")
        .arg(r.N)
        .arg(r.ID, r.NAMEORG, r.ADRESS)
        .arg(int(r.EXIST))
        .arg(int(r.nameChanged))
        .arg(int(r.addressChanged))
        .arg(int(r.DUB));
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// new test has to be declared here as well as defined below.
class TestOrganizations : public QObject {
    Q_OBJECT
private slots:
    void innIsRefusedAndJournaled();
    void restrictionsInTheHandlers();
    void outputsResetAndChosen();
    void previewFlagsInBothModes();
    void loadWritesByCodeInOneTransaction();
    void encodingsAndBadFiles();
    void oversizedFiles();
    void renameAfterLoading();
    void previewColumnsReadable();
    void readingOnWorkerStopsAndCloses();
    void previewRowsCapped();
};

// Walks one window through add, replace and delete, then reads the journal as a whole. The steps
// build on each other: row counts and journal positions near the end depend on every earlier
// click, so inserting a step shifts them.
void TestOrganizations::innIsRefusedAndJournaled()
{
    TestSession s;
    s.login(s.admin);
    const qint64 alpha = s.addOrg(QStringLiteral("Альфа"), QStringLiteral("7701"));
    OrganizationsWindow& w = s.orgs();
    w.show();
    // A used INN is refused with the exact message; an empty one never, even twice.
    w.edtName->setText(QStringLiteral("Бета"));
    w.edtInn->setText(QStringLiteral("7701"));
    w.AddClick();
    QCOMPARE(s.p.dialogs->messages,
             QStringList{QStringLiteral("Указанный \"Код (ИНН)\" уже используется для другой организации. Необходимо "
                                        "указать другой \"Код (ИНН)\"!")});
    // The refusal has to come before the insert: the seeded row is still alone.
    QCOMPARE(s.count(), 1);
    for (const char* name : {"Пустая 1", "Пустая 2"}) {
        w.edtName->setText(QString::fromUtf8(name));
        w.edtInn->clear();
        w.AddClick();
    }
    // An INN with blanks is another INN.
    w.edtName->setText(QStringLiteral("Гамма"));
    w.edtInn->setText(QStringLiteral(" 7701"));
    w.edtAdrFact->setText(QStringLiteral("Тверь"));
    w.AddClick();
    // Альфа, the two rows without an INN and Гамма make four; the refused Бета is not among them.
    QCOMPARE(s.count(), 4);
    // A successful add empties the input fields.
    QVERIFY(w.edtName->text().isEmpty());
    // The key is looked up because the row was added through the window, which hands none back to
    // the test.
    const qint64 gamma = s.db().scalar(QStringLiteral("SELECT [Код] FROM ORGS WHERE NAME_ORG = 'Гамма'")).toLongLong();
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT ADRESS_FACT FROM ORGS WHERE [Код] = ?"), {gamma}).toString(),
             QStringLiteral("Тверь"));

    // "Заменить" keeps its own INN, refuses another's, accepts an empty one, and acts on the row loaded even after
    // the focus moved.
    s.click(w, gamma);
    QCOMPARE(w.edtKpp->text(), QString());
    // Moves the focus to another row without the click signal, so the fields still belong to
    // Гамма. If the replace went by the current row, Альфа would be overwritten here.
    w.gridOrgs->setCurrentKey(alpha);
    w.edtName->setText(QStringLiteral("Гамма-2"));
    w.ReplaceClick();
    QCOMPARE(s.org(QStringLiteral(" 7701")), QStringLiteral("Гамма-2|"));
    s.click(w, gamma);
    w.edtInn->setText(QStringLiteral("7701"));
    w.ReplaceClick();
    // One message from the refused add above and one from this refused replace.
    QCOMPARE(s.p.dialogs->messages.size(), 2);
    QCOMPARE(s.org(QStringLiteral(" 7701")), QStringLiteral("Гамма-2|"));
    w.edtInn->clear();
    w.ReplaceClick();
    // The two rows added without an INN plus Гамма, whose INN was just emptied.
    QCOMPARE(s.count(QStringLiteral("INN = ''")), 3);

    // The delete journal names the stored name, not the edited field.
    s.click(w, alpha);
    w.edtName->setText(QStringLiteral("что-то другое"));
    s.answer(QStringLiteral("Да"));
    w.DeleteClick();
    QCOMPARE(s.questions.last(), QStringLiteral("Удалить организацию?"));
    QCOMPARE(s.count(QStringLiteral("[Код] = ") + QString::number(alpha)), 0);
    const QStringList journal = s.journal();
    // Three adds, two replaces and one delete. The seeded row and the two refusals leave no entry.
    QCOMPARE(journal.size(), 6);
    // The entry's third field is the new row's key, which this test does not know, so the
    // comparison stops after the first two fields.
    QCOMPARE(journal.at(0).section(QStringLiteral(" | "), 0, 1),
             QStringLiteral("Добавление организации в справочник | Добавлена организация в справочник : Пустая 1"));
    QCOMPARE(journal.at(3), QStringLiteral("Изменение организации в справочнике | Изменена организация в справочнике с "
                                           "Гамма на Гамма-2 | %1 | SPRORG")
                                .arg(gamma));
    QCOMPARE(journal.at(5), QStringLiteral("Удаление организации из справочника | Удалена организация из справочника : "
                                           "Альфа | %1 | SPRORG")
                                .arg(alpha));
}

// Each case gives a fresh user one restriction and compares the buttons with what that restriction
// leaves open. Loading needs both writing and export, so import and lookup are disabled in both
// cases, while add and Excel each follow one flag.
void TestOrganizations::restrictionsInTheHandlers()
{
    struct Case {
        const char* column;
        bool write;   // add, change, delete, both loads
        bool export_; // Excel, both loads
    };
    for (const Case& c : {Case{"ORG", false, true}, Case{"IS_PRINT", true, false}}) {
        TestSession s;
        const qint64 user = s.addUser(QStringLiteral("Петров"));
        s.setRestriction(user, QString::fromLatin1(c.column));
        s.login(user);
        const qint64 key = s.addOrg(QStringLiteral("Альфа"), QStringLiteral("1"));
        OrganizationsWindow& w = s.orgs();
        w.show();
        QCOMPARE(w.btnAdd->isEnabled(), c.write);
        QCOMPARE(w.btnImport->isEnabled(), c.write && c.export_);
        QCOMPARE(w.btnLookup->isEnabled(), c.write && c.export_);
        QCOMPARE(w.btnExcel->isEnabled(), c.export_);
        // The rest checks refused writes, so it applies to the "ORG" case alone.
        if (c.write)
            continue;
        // The handlers refuse on their own, whatever the buttons show.
        w.edtName->setText(QStringLiteral("Бета"));
        // The handlers are called directly because click() on a disabled button does nothing and
        // would prove nothing about them.
        w.AddClick();
        s.click(w, key);
        w.edtName->setText(QStringLiteral("Бета"));
        w.ReplaceClick();
        w.DeleteClick();
        w.ImportClick();
        QCOMPARE(s.org(QStringLiteral("1")), QStringLiteral("Альфа|"));
        QCOMPARE(s.count(), 1);
        // The import window's load refuses too.
        s.import().preview->setRows({OrgPreviewRow{0, "2", "Новая", "", false, false, false, false, false}});
        s.import().LoadClick();
        QCOMPARE(s.count(), 1);
        // ImportClick must have been stopped before opening the import window.
        QVERIFY(s.p.dialogs->modals.isEmpty());
    }
}

// Covers choosing a row in the modal window, the reset of the outputs on the next showing, and the
// filter row's wildcard.
void TestOrganizations::outputsResetAndChosen()
{
    TestSession s;
    s.login(s.admin);
    const qint64 key = s.addOrg(QStringLiteral("Альфа"), QStringLiteral("7701"), QStringLiteral("Москва"));
    OrganizationsWindow& w = s.orgs();
    // Installed before ChooseOrganization, which does not return until the modal window is done;
    // the handler plays the user while it is open.
    s.p.dialogs->onModal([&](QDialog&) {
        QVERIFY(w.gridOrgs->setCurrentKey(key));
        w.btnChoose->click();
    });
    const ChosenOrganization chosen = w.ChooseOrganization();
    QCOMPARE(chosen.key, key);
    QCOMPARE(chosen.inn, QStringLiteral("7701"));
    QCOMPARE(chosen.postAddress, QStringLiteral("Москва"));
    QCOMPARE(w.property("ChosenOrgName").toString(), QStringLiteral("Альфа"));
    // Shown again and closed: every output is reset.
    s.p.dialogs->onModal([](QDialog&) {});
    // Key 0 means nothing was chosen. The first choice must not show through when the second
    // showing ends without one.
    QCOMPARE(w.ChooseOrganization().key, 0);
    QCOMPARE(w.property("ChosenOrgKey").toLongLong(), 0);
    QVERIFY(w.ChosenOrgName.isEmpty() && w.ChosenOrgPostAddress.isEmpty() && w.ChosenOrgPostPostcode.isEmpty());
    // The filter row: a leading "%" searches inside, letter case ignored for Cyrillic.
    w.show();
    // "%ЛЬф" has to find "Альфа": the text sits inside the name and differs in case.
    w.gridOrgs->setFilterText(w.gridOrgs->column(QStringLiteral("colOrgName")), QStringLiteral("%ЛЬф"));
    QCOMPARE(w.gridOrgs->rowCount(), 1);
    // A filter made of wildcards alone lets the row through.
    w.gridOrgs->setFilterText(w.gridOrgs->column(QStringLiteral("colOrgName")), QStringLiteral("%%"));
    QCOMPARE(w.gridOrgs->rowCount(), 1);
}

// Runs the same eight lines through both preview modes as a plain function, then through the
// window with its buttons. Comparing the two lists shows that the duplicate flag is worked out
// over listed rows, not over the file.
void TestOrganizations::previewFlagsInBothModes()
{
    // Stands in for the table: code key to stored name and address. Lookups and inserts both have
    // to go through OrgInnKey to meet on the same key.
    QHash<QString, KnownOrg> known;
    known.insert(OrgInnKey("100"), {QStringLiteral("ООО А"), QStringLiteral("Москва")});
    known.insert(OrgInnKey("200"), {QStringLiteral("ООО Б"), QStringLiteral("Тверь")});
    const QStringList lines{
        QStringLiteral("100;ООО А;Москва"),             // 0 unchanged
        QStringLiteral("200;ооо б;Тверь"),              // 1 case change
        QStringLiteral("100;ООО А"),                    // 2 two fields: empty address
        QStringLiteral("300;Новая;Псков;лишнее"),       // 3 new, fourth field ignored
        QStringLiteral(""),                             // 4 blank line: empty code
        QStringLiteral("400"),                          // 5 one field
        QStringLiteral("\"5;0\";В кавычках;"),          // 6 no quoting
        QStringLiteral("300;Новая-2;Псков"),            // 7 repeats line 3
    };
    const auto all = BuildOrgPreview(lines, known, false);
    QStringList got;
    for (const OrgPreviewRow& r : all)
        got << flags(r);
    // Both rows of a repeated code are flagged, the first as well as the later one: 0 and 2 share
    // code 100, 3 and 7 share 300. The quoted line splits at its first semicolon, giving code "5
    // and name 0" with the quote marks kept. The leading number is the zero-based line in the
    // file.
    QCOMPARE(got, (QStringList{"0 100 ООО А Москва 1001", "1 200 ооо б Тверь 1100", "2 100 ООО А  1011",
                               "3 300 Новая Псков 0001", "4    0000", "5 400   0000", "6 \"5 0\" В кавычках 0000",
                               "7 300 Новая-2 Псков 0001"}));
    const auto changed = BuildOrgPreview(lines, known, true);
    got.clear();
    for (const OrgPreviewRow& r : changed)
        got << flags(r);
    // The unchanged line is left out; line 2 is no longer a repeat among the listed rows.
    QCOMPARE(got, (QStringList{"1 200 ооо б Тверь 1100", "2 100 ООО А  1010", "3 300 Новая Псков 0001", "4    0000",
                               "5 400   0000", "6 \"5 0\" В кавычках 0000", "7 300 Новая-2 Псков 0001"}));

    // Through the window: both messages, the duplicates filter, "Выделить все" / "Снять все".
    TestSession s;
    // Here the known organizations come from ORGS, where code 100 is stored and 200 is not.
    s.login(s.admin);
    s.addOrg(QStringLiteral("ООО А"), QStringLiteral("100"), QStringLiteral("Москва"));
    OrganizationsImportWindow& w = s.import();
    // Two different ways to end up with nothing to list: a file without lines, and a changes-only
    // reading where the one line matches the stored row.
    s.open(s.file(QStringLiteral("empty.txt"), QByteArray()));
    s.open(s.file1251(QStringLiteral("same.txt"), {QStringLiteral("100;ООО А;Москва")}), true);
    QCOMPARE(s.p.dialogs->messages, (QStringList{QStringLiteral("В выбранном файле нет данных для загрузки!"),
                                                 QStringLiteral("В выбранном файле нет новых или измененных данных!")}));
    QVERIFY(s.p.dialogs->choosers.last().endsWith(QStringLiteral("TXT,CVS (*txt *.cvs *TXT *.CVS)")));
    s.open(s.file1251(QStringLiteral("orgs.TXT"), lines));
    QCOMPARE(w.preview->rowCount(), 8);
    QCOMPARE(w.preview->data(w.preview->index(0, OrgPreviewModel::ColName), Qt::BackgroundRole).value<QColor>(),
             QColor(Qt::yellow));
    // The masks drop the alpha byte, leaving red, green and blue to compare.
    QCOMPARE(w.preview->data(w.preview->index(3, OrgPreviewModel::ColDub), Qt::BackgroundRole).value<QColor>().rgb()
                 & 0xFFFFFF,
             QColor(254, 204, 197).rgb() & 0xFFFFFF);
    QVERIFY(!(w.preview->flags(w.preview->index(0, OrgPreviewModel::ColExist)) & Qt::ItemIsUserCheckable));
    w.btnDuplicates->click();
    // Rows 0, 2, 3 and 7 carry the duplicate flag. The second click brings the hidden rows back,
    // so the filter does not discard them.
    QCOMPARE(w.preview->rowCount(), 4);
    w.btnDuplicates->click();
    QCOMPARE(w.preview->rowCount(), 8);
    // The button toggles the "do not load" mark on all rows, and its caption names what the next
    // click will do.
    w.btnSelectAll->click();
    QCOMPARE(w.btnSelectAll->text(), QStringLiteral("Снять все"));
    QVERIFY(std::all_of(w.preview->rows().begin(), w.preview->rows().end(), [](auto& r) { return r.NOLOAD; }));
    w.btnSelectAll->click();
    QCOMPARE(w.btnSelectAll->text(), QStringLiteral("Выделить все"));
    QVERIFY(std::none_of(w.preview->rows().begin(), w.preview->rows().end(), [](auto& r) { return r.NOLOAD; }));
    w.gridPreview->setCurrentIndex(w.preview->index(4, 1));
    w.btnDeleteRow->click();
    QCOMPARE(w.preview->rowCount(), 7);
    // After the blank line at index 4 is removed, the next row moves up but keeps number 5: N goes
    // on pointing at the line in the file.
    QCOMPARE(w.preview->rows().at(4).N, 5);
    QCOMPARE(w.lblRule->text(), OrganizationsImportWindow::ruleText());
}

// Loads one file that mixes new, repeated, existing, codeless and excluded lines. The first
// attempt is made to fail, the second goes through from the same preview, so a failed load must
// leave the rows listed.
void TestOrganizations::loadWritesByCodeInOneTransaction()
{
    TestSession s;
    s.login(s.admin);
    s.addOrg(QStringLiteral("ООО А"), QStringLiteral("100"), QStringLiteral("Москва"));
    s.addOrg(QStringLiteral("ООО Б"), QStringLiteral("200"), QStringLiteral("Тверь"));
    OrganizationsImportWindow& w = s.import();
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("9%1;Орг %1;Адрес %1").arg(i);
    lines[3] = QStringLiteral("500;Третья;Псков");
    lines[10] = QStringLiteral("500;Десятая;Омск");
    lines[4] = QStringLiteral("100;ООО А");            // empties the address
    lines[5] = QStringLiteral(";Без кода;Нигде");        // never loaded
    lines[6] = QStringLiteral("200;Не грузить;Нигде");   // excluded by the user
    s.open(s.file1251(QStringLiteral("orgs.txt"), lines));
    // The repeats are flagged for the user but not excluded; both lines take part in the load.
    QVERIFY(w.preview->rows().at(3).DUB && w.preview->rows().at(10).DUB);
    w.preview->setData(w.preview->index(6, OrgPreviewModel::ColNoLoad), Qt::Checked, Qt::CheckStateRole);
    // An edited cell is loaded as edited.
    w.preview->setData(w.preview->index(0, OrgPreviewModel::ColName), QStringLiteral("Правка"), Qt::EditRole);

    // A failure part way leaves ORGS as it was and shows the error's class.
    s.db().exec(QStringLiteral("CREATE TRIGGER fail_once BEFORE INSERT ON ORGS WHEN NEW.NAME_ORG = 'Орг 11' "
                               "BEGIN SELECT RAISE(ABORT, 'сбой'); END"));
    w.btnLoad->click();
    QVERIFY(s.p.dialogs->messages.last().startsWith(QStringLiteral("DatabaseError")));
    QCOMPARE(s.count(), 2);
    // The file empties this address, so finding it intact shows that updates are undone along with
    // inserts.
    QCOMPARE(s.org(QStringLiteral("100")), QStringLiteral("ООО А|Москва"));
    s.db().exec(QStringLiteral("DROP TRIGGER fail_once"));

    s.answer(QStringLiteral("Нет"));
    w.btnLoad->click();
    QCOMPARE(s.p.dialogs->messages.last(), QStringLiteral("Данные загружены! "));
    QCOMPARE(s.questions.last(), QStringLiteral("Переименовать загружаемый файл?"));
    QCOMPARE(s.count(), 2 + 8);  // seven new codes and 500
    QCOMPARE(s.org(QStringLiteral("500")), QStringLiteral("Десятая|Омск"));
    QCOMPARE(s.count(QStringLiteral("INN = '500'")), 1);
    // An address missing from the file overwrites the stored one with nothing; it does not mean
    // "keep".
    QCOMPARE(s.org(QStringLiteral("100")), QStringLiteral("ООО А|"));
    QCOMPARE(s.org(QStringLiteral("200")), QStringLiteral("ООО Б|Тверь"));
    QCOMPARE(s.org(QStringLiteral("90")), QStringLiteral("Правка|Адрес 0"));
    QCOMPARE(s.count(QStringLiteral("INN = '' OR INN IS NULL")), 0);
    // The load leaves KPP unset in rows it creates.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM ORGS WHERE INN = '91' AND KPP IS NULL")).toInt(), 1);
    // Unlike add, replace and delete in the organizations window, a load writes no journal
    // entries.
    QCOMPARE(s.journal(), QStringList());
}

// The same organization is written in several encodings and must come out identical, or be refused
// with nothing listed. After that the line splitting is checked on files with awkward endings.
void TestOrganizations::encodingsAndBadFiles()
{
    const QString name = QStringLiteral("ООО Ёлка");
    struct Case {
        const char* what;
        QByteArray bytes;
        QString id;  // empty: refused
    };
    const QByteArray utf8 = (QStringLiteral("1;") + name + QStringLiteral(";Москва")).toUtf8();
    const std::vector<Case> cases{
        {"cp1251", toCp1251(QStringLiteral("1;") + name + QStringLiteral(";Москва\r\n")), "1"},
        {"utf-8", utf8 + "\n", "1"},
        {"utf-8 with mark", "\xEF\xBB\xBF" + utf8, "1"},
        {"utf-16", QByteArray("\xFF\xFE" "1\0;\0", 6), QString()},
    };
    for (const Case& c : cases) {
        // A new session per case, so the first message and the listed rows belong to this file
        // alone.
        TestSession s;
        s.login(s.admin);
        s.open(s.file(QStringLiteral("f.txt"), c.bytes));
        const auto& rows = s.import().preview->rows();
        if (c.id.isEmpty()) {
            QVERIFY2(rows.empty(), c.what);
            // value(0) yields an empty string when no message came, so a missing message fails the
            // check instead of stopping the program.
            QVERIFY2(s.p.dialogs->messages.value(0).contains(QStringLiteral("не является текстовым файлом")), c.what);
            continue;
        }
        QCOMPARE(int(rows.size()), 1);
        QVERIFY2(rows.at(0).NAMEORG == name, c.what);
        QVERIFY2(rows.at(0).ADRESS == QStringLiteral("Москва"), c.what);
    }
    // A vanished file, mixed line breaks and blank lines only.
    TestSession s;
    s.login(s.admin);
    s.open(s.files.filePath(QStringLiteral("нет.txt")));
    QVERIFY(s.p.dialogs->messages.value(0).startsWith(QStringLiteral("Не удалось открыть файл")));
    QCOMPARE(ReadOrgFile(s.file(QStringLiteral("mixed.txt"), "1;a\r\n2;b\n3;c")).lines,
             (QStringList{"1;a", "2;b", "3;c"}));
    // A line break ends a line and does not begin another: two breaks give two empty lines, not
    // three.
    QCOMPARE(ReadOrgFile(s.file(QStringLiteral("blank.txt"), "\r\n\r\n")).lines, (QStringList{"", ""}));
    // The window's reader splits them alike.
    const auto ids = [](const OrgPreview& read) {
        QStringList out;
        for (const OrgPreviewRow& r : read.rows)
            out << r.ID;
        return out;
    };
    QCOMPARE(ids(ReadOrgPreview(s.files.filePath(QStringLiteral("mixed.txt")), {}, false)), (QStringList{"1", "2", "3"}));
    QCOMPARE(ids(ReadOrgPreview(s.files.filePath(QStringLiteral("blank.txt")), {}, false)), (QStringList{"", ""}));
    // 10000 letters plus "1;" make 10002: a long line under the cap arrives whole.
    const QString longName(10000, QChar(u'Щ'));
    QCOMPARE(ReadOrgFile(s.file(QStringLiteral("long.txt"), toCp1251(QStringLiteral("1;") + longName))).lines.value(0).size(),
             10002);
}

// Both limits are tested just past their edge, by one byte for the file and by two characters for
// the line, and the numbers in the messages must match.
void TestOrganizations::oversizedFiles()
{
    // A file past the size cap (sparse: nothing is written) and a line past the line cap are refused with a
    // message that says what is wrong; the preview stays empty.
    TestSession s;
    s.login(s.admin);
    const QString big = s.files.filePath(QStringLiteral("big.txt"));
    {
        // The block closes the file before the window opens it. Resizing an empty file gives it
        // the length without writing content.
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(OrgFileMaxBytes + 1));
    }
    // The bad line is the second of three, so the message has to count lines from one. Its length
    // is the cap plus the two characters of "2;".
    const QString longLine = s.file(QStringLiteral("line.txt"), "1;a\r\n2;" + QByteArray(OrgLineMaxChars, 'x') + "\r\n3;b");
    const std::vector<std::pair<QString, QString>> cases{
        {big, QStringLiteral("Файл %1 слишком велик (%2 байт): файл организаций может быть не больше 256 МБ.")
                  .arg(big)
                  .arg(OrgFileMaxBytes + 1)},
        {longLine, QStringLiteral("Строка 2 файла %1 слишком длинная (%2 знаков): строка организации может быть не "
                                  "длиннее %3 знаков.")
                       .arg(longLine)
                       .arg(OrgLineMaxChars + 2)
                       .arg(OrgLineMaxChars)},
    };
    for (const auto& [path, message] : cases) {
        // Both files go through one session; clearing lets the comparison demand exactly one
        // message per file.
        s.p.dialogs->messages.clear();
        s.open(path);
        QCOMPARE(s.p.dialogs->messages, QStringList{message});
        QVERIFY(s.import().preview->rows().empty());
    }
}

// Checks the new name as a pure function first, then the renaming after a load, once with a free
// target and once with a taken one.
void TestOrganizations::renameAfterLoading()
{
    QCOMPARE(LoadedFileName(QStringLiteral("/in/orgs.txt"), QDateTime(QDate(2024, 3, 5), QTime(14, 7))),
             QStringLiteral("/in/orgs загружен 2024.03.05 14.07.txt"));
    // The stamp goes before the last extension only, so the "a.b" part stays together, and hours
    // and minutes are padded to two digits.
    QCOMPARE(LoadedFileName(QStringLiteral("/in/a.b.cvs"), QDateTime(QDate(2024, 3, 5), QTime(9, 0))),
             QStringLiteral("/in/a.b загружен 2024.03.05 09.00.cvs"));
    TestSession s;
    s.login(s.admin);
    OrganizationsImportWindow& w = s.import();
    const QString path = s.file1251(QStringLiteral("orgs.txt"), {QStringLiteral("1;А;Б")});
    s.open(path);
    s.answer(QStringLiteral("Да"));
    w.btnLoad->click();
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(s.files.path()).entryList({QStringLiteral("orgs загружен *.txt")}).size(), 1);

    // A taken name is never replaced; the failure is shown and the load stays done.
    const QString again = s.file1251(QStringLiteral("orgs.txt"), {QStringLiteral("2;В;Г")});
    const QString taken = QDir(s.files.path()).entryList({QStringLiteral("orgs загружен *.txt")}).value(0);
    const QByteArray before = readBytes(s.files.filePath(taken));
    s.open(again);
    // The minute may have turned: make the target the name of this very minute.
    const QString target = LoadedFileName(again, QDateTime::currentDateTime());
    // Whichever minute it is, the target now exists and holds the first file's bytes, so one
    // comparison with "before" serves both cases.
    if (!QFile::exists(target))
        QFile::copy(s.files.filePath(taken), target);
    s.answer(QStringLiteral("Да"));
    w.btnLoad->click();
    // One organization from each file: the failed rename comes after the data is stored and does
    // not undo it.
    QCOMPARE(s.count(), 2);
    QVERIFY(QFile::exists(again));
    QCOMPARE(readBytes(target), before);
    QVERIFY(s.p.dialogs->messages.last().startsWith(QStringLiteral("Файл не переименован")));
}

// Every caption whole; the name and the address as wide as their longest value, up to a third of the screen,
// the list scrolling sideways beyond.
void TestOrganizations::previewColumnsReadable()
{
    TestSession s;
    s.login(s.admin);
    OrganizationsImportWindow& w = s.import();
    const QString name = QStringLiteral("ООО «Ромашка и партнёры»");
    const QString address = QStringLiteral("г. Москва, ул. Ленина, д. 1");
    s.open(s.file1251(QStringLiteral("orgs.txt"), {QStringLiteral("7701234567;") + name + QLatin1Char(';') + address,
                                                     QStringLiteral("7702;ООО Б;Тверь")}));
    QHeaderView* header = w.gridPreview->horizontalHeader();
    const QFontMetrics metrics = w.gridPreview->fontMetrics();
    const int third = w.gridPreview->screen()->availableGeometry().width() / 3;
    // The size hint of a header section is what its caption needs, so no column may be narrower
    // than that.
    for (int c = 0; c < OrgPreviewModel::ColCount; ++c)
        QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                 qPrintable(w.preview->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()));
    // Strictly wider than the text, because a cell also needs room for its margins.
    QVERIFY(header->sectionSize(OrgPreviewModel::ColName) > metrics.horizontalAdvance(name));
    QVERIFY(header->sectionSize(OrgPreviewModel::ColAddress) > metrics.horizontalAdvance(address));
    QVERIFY(header->sectionSize(OrgPreviewModel::ColId) > metrics.horizontalAdvance(QStringLiteral("7701234567")));

    // A name longer than a third of the screen: the column stops there and the list scrolls sideways.
    const QString longName = QStringLiteral("Общество с ограниченной ответственностью ").repeated(10);
    s.open(s.file1251(QStringLiteral("long.txt"), {QStringLiteral("1;") + longName + QStringLiteral(";Тверь")}));
    // The caption still has to fit, so where a third of the screen is narrower than the caption,
    // the caption's width wins.
    QCOMPARE(header->sectionSize(OrgPreviewModel::ColName), std::max(third, header->sectionSizeHint(OrgPreviewModel::ColName)));
    // Viewport and scroll bar get their real sizes once the window is laid out, so it is shown and
    // waited for before they are read.
    w.resize(1000, 500);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(header->length() > w.gridPreview->viewport()->width());
    QVERIFY(w.gridPreview->horizontalScrollBar()->maximum() > 0);
    w.hide();
}

// A file is read on another thread: the window answers meanwhile, "Отмена" stops the reading and the close box
// stops it and closes the window; nothing of the file is listed then.
void TestOrganizations::readingOnWorkerStopsAndCloses()
{
    TestSession s;
    s.login(s.admin);
    OrganizationsImportWindow& w = s.import();
    // Enough lines for the reading to be still under way when the timer fires. The codes exceed 32
    // bits, hence the LL suffix.
    QByteArray lines;
    for (int i = 0; i < 400000; ++i)
        lines += QByteArray::number(7700000000LL + i) + ";ORG;ADDR\r\n";
    const QString path = s.file(QStringLiteral("many.txt"), lines);
    for (const bool byCloseBox : {false, true}) {
        w.show();
        bool answered = false;
        // A zero timer fires as soon as events are handled. open() is the next call and returns
        // after the reading, so the lambda can run in time only if the window handles events
        // during it; otherwise "answered" stays false.
        QTimer::singleShot(0, &w, [&] {
            answered = w.busy() && w.btnCancel->isEnabled() && !w.btnOpen->isEnabled();
            if (byCloseBox)
                w.close();
            else
                w.btnCancel->click();
        });
        s.open(path);
        QVERIFY(answered);
        QVERIFY(!w.busy());
        QVERIFY(w.preview->rows().empty());
        // Stopping is the user's own choice, so it is not reported as an error.
        QVERIFY(s.p.dialogs->messages.isEmpty());
        QVERIFY(w.openedFile().isEmpty());
        // Cancelling leaves the window open; the close box stops the reading and closes it in one
        // go.
        QCOMPARE(w.isVisible(), !byCloseBox);
        QVERIFY(!w.btnCancel->isEnabled() && w.btnOpen->isEnabled());
    }
    // Read to its end, every line is there.
    s.open(path);
    QCOMPARE(int(w.preview->rows().size()), 400000);
    // The last index is 399999, so the last code is 7700000000 + 399999 = 7700399999.
    QCOMPARE(w.preview->rows().back().ID, QStringLiteral("7700399999"));
    QCOMPARE(w.openedFile(), path);
}

// The preview keeps at most the stated number of rows: a file listing more is refused, saying so; lines left out
// as unchanged do not count.
void TestOrganizations::previewRowsCapped()
{
    TestSession s;
    const QString path = s.file1251(QStringLiteral("five.txt"), {QStringLiteral("1;А;x"), QStringLiteral("2;Б;x"),
                                                                 QStringLiteral("3;В;x"), QStringLiteral("4;Г;x"),
                                                                 QStringLiteral("5;Д;x")});
    OrgPreview read = ReadOrgPreview(path, {}, false, nullptr, 3);
    // Going over the cap drops everything: the first three rows are not kept as a partial list.
    QVERIFY(read.rows.empty());
    QCOMPARE(read.error, QStringLiteral("В файле %1 больше 3 строк для просмотра: за один раз загружается не больше 3 "
                                        "организаций. Разделите файл на части.")
                             .arg(path));
    QHash<QString, KnownOrg> known;
    known.insert(OrgInnKey(QStringLiteral("1")), {QStringLiteral("А"), QStringLiteral("x")});
    known.insert(OrgInnKey(QStringLiteral("2")), {QStringLiteral("Б"), QStringLiteral("x")});
    // Codes 1 and 2 match what is known and are left out, so three of the five lines remain.
    // Exactly the cap is still accepted.
    read = ReadOrgPreview(path, known, true, nullptr, 3);
    QVERIFY(read.error.isEmpty());
    QCOMPARE(int(read.rows.size()), 3);
    // Number 2 is the zero-based position of code 3 in the file, counted with the omitted lines.
    QCOMPARE(read.rows.front().N, 2);
    QCOMPARE(OrgPreviewMaxRows, 1000000);
}

// Supplies main() with the application object the windows need. The .moc include below is required
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TestOrganizations)
#include "test_organizations.moc"
