// The document templates window, its data, the designer on the working file, the card's printed form and the
// openers of the cards, the main window and the register lists' menus.

#include "cards/card_report.h"
#include "cards/doc_templates.h"
#include "cards/document_card.h"
#include "fixtures/card_session.h"
#include "cards/section_lines.h"
#include "cards/section_main.h"
#include "fixtures/report_text.h"
#include "registers/register_fixture.h"
#include "platform/report/report_export.h"
#include "platform/text_files.h"
#include "platform_ui/report_designer.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace {

// A session logged in as administrator, with the steps the tests share. A test builds its own
// session, seeds [DOC_SH] or the document tables directly, then does its work inside the handler
// given to open(), because the window is modal and the call returns only after it closes. Results
// are read back from the database, from the window's rows or from the recorded dialogs.
struct TemplatesSession : RegisterSession {
    TemplatesSession()
    {
        p->DbFolder = inst.folder() + QLatin1Char('/');
        login(admin);
    }
    // The register list of every document of the register.
    void loadList(int kind)
    {
        // Kind 0 reads DOC_V and any other kind reads LTR. There is no filter and the parameter
        // list is empty, so every row is loaded in key order.
        const SqlPart all{kind == 0 ? QStringLiteral("SELECT * FROM DOC_V ORDER BY [Код]")
                                    : QStringLiteral("SELECT * FROM LTR ORDER BY [Код]"),
                          {}};
        if (kind == 0)
            MainForm(p->windows().main())->Registers->OpenDocStatement(all);
        else
            MainForm(p->windows().main())->Registers->OpenLtrStatement(all);
    }
    // key is the same text that was given to addDoc(), while code is the number it returned. The
    // caller owns the card and must keep it alive while clicking its buttons.
    std::unique_ptr<DocumentCard> card(int kind, qint64 code, const QString& key) { return OpenCard(*p, kind, code, key); }
    // The lookup result is dereferenced at once, and open() relies on it before the window is
    // shown, so the window must be obtainable by this name at that point.
    DocumentTemplatesDialog& window() { return *p->windows().find<DocumentTemplatesDialog>(QStringLiteral("TFormDocSH")); }
    // Writes the row past the window, so a test can store bytes the window itself would not
    // produce, such as a foreign format. isDoc is 0 for internal documents and 1 for
    // correspondence. The values are bound in column order, which differs from the parameter
    // order.
    qint64 addTemplate(const QString& name, int isDoc, const QByteArray& bytes)
    {
        db().exec(QStringLiteral("INSERT INTO [DOC_SH] ([NAME_SH], [PRINT_SH], [IS_DOC]) VALUES (?, ?, ?)"),
                  {name, bytes, isDoc});
        return db().lastInsertId();
    }
    // Reads the main database rather than the window, so a comparison shows what was really saved.
    QByteArray stored(qint64 key)
    {
        return db().scalar(QStringLiteral("SELECT [PRINT_SH] FROM [DOC_SH] WHERE [KOD] = ?"), {key}).toByteArray();
    }
    // Shows the window for the inputs; handler runs while it is open.
    // filter: -1 all registers, 0 internal documents, 1 correspondence.
    void open(qint64 code, int filter, std::function<void(DocumentTemplatesDialog&)> handler)
    {
        // The handler has to be registered before the window opens, since OpenDocTemplates()
        // blocks. Dialogs opened from within the handler need their own onModal() call first.
        p.dialogs->onModal([this, handler](QDialog&) { handler(window()); });
        // The sign is tested before indexing, so -1 never reaches kRegisters. The explicit
        // optional gives both arms of the conditional a common type.
        window().OpenDocTemplates(code, filter < 0 ? std::nullopt : std::optional<Register>(kRegisters[filter]));
    }
    // One line per row: number, S for system or U for user, register, name. The number is the
    // row's place in the current list and not its database key: "Письмо" is 4 among all templates
    // but 2 when only correspondence is listed. The name is substituted last, so a percent sign in
    // it cannot disturb the other values.
    QStringList listed()
    {
        QStringList out;
        for (const DocumentTemplatesDialog::Row& r : window().rows())
            out << QStringLiteral("%1 %2 %3 %4").arg(r.ID).arg(r.SYS ? "S" : "U").arg(r.IS_DOC).arg(r.NAME_SH);
        return out;
    }
    // Makes the named row current, which the Click handlers then work on. An unknown name leaves
    // the current row as it was, and with duplicate names the last one wins.
    void select(const QString& name)
    {
        for (const DocumentTemplatesDialog::Row& r : window().rows())
            if (r.NAME_SH == name)
                window().gridSh->setCurrentKey(r.ID);
    }
    // The next preview exports its report to a PDF, whose text is answered.
    QString printedText(std::function<void()> print)
    {
        const QString pdf = inst.file(QStringLiteral("printed.pdf"));
        // The same path serves each print of a session, so an old file is removed first; otherwise
        // a print that exported nothing could pass on the previous text.
        QFile::remove(pdf);
        p.dialogs->answerFile(pdf);
        // Both the file answer and this handler are set up before print() runs, because the
        // preview is modal and the export asks for its file from inside it.
        p.dialogs->onModal([](QDialog& d) { d.findChild<QAction*>(QStringLiteral("actExportPdf"))->trigger(); });
        print();
        return simplified(pdfText(pdf));
    }
};

// Serialises a template with only a body, in the format that ReportTemplate::load() reads back.
QByteArray templateBytes(const QString& body)
{
    ReportTemplate t;
    t.body = body;
    return t.save();
}

}  // namespace

class TestDocTemplates : public QObject {
    Q_OBJECT

private slots:
    // The expected lines put system templates from PRINT.BD before user templates from [DOC_SH],
    // numbered through. A filter narrows both sources and also decides which of the two "add" menu
    // items is shown.
    void listsBothFiles_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("printDb");  // "shipped", "missing", "garbage", "other key"
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("internalItem");
        QTest::addColumn<bool>("externalItem");
        QTest::newRow("all") << -1 << "shipped"
                             << QStringList{"1 S 0 Служебная записка", "2 S 1 Конверт", "3 U 0 Приказ", "4 U 1 Письмо"}
                             << true << true;
        QTest::newRow("internal card") << 0 << "shipped" << QStringList{"1 S 0 Служебная записка", "2 U 0 Приказ"}
                                       << true << false;
        QTest::newRow("correspondence") << 1 << "shipped" << QStringList{"1 S 1 Конверт", "2 U 1 Письмо"} << false
                                        << true;
        // Three ways in which PRINT.BD cannot be read. In each, the user templates are still
        // listed and their numbers start from 1, as no system rows come before them.
        for (const char* broken : {"missing", "garbage", "other key"})
            QTest::newRow(broken) << -1 << broken << QStringList{"1 U 0 Приказ", "2 U 1 Письмо"} << true << true;
    }
    void listsBothFiles()
    {
        QFETCH(int, filter);
        QFETCH(QString, printDb);
        QFETCH(QStringList, expected);
        QFETCH(bool, internalItem);
        QFETCH(bool, externalItem);
        TemplatesSession s;
        s.addTemplate(QStringLiteral("Приказ"), 0, templateBytes(QStringLiteral("<p>x</p>")));
        s.addTemplate(QStringLiteral("Письмо"), 1, templateBytes(QStringLiteral("<p>y</p>")));
        const QString file = s.inst.file(QStringLiteral("PRINT.BD"));
        // Taken before the file is damaged, so it is compared only in the "shipped" run, where the
        // test leaves the file alone.
        const QByteArray before = readBytes(file);
        if (printDb == QLatin1String("missing"))
            QFile::remove(file);
        else if (printDb == QLatin1String("garbage"))
            writeFileAtomically(file, QByteArray(8192, 'z'));
        else if (printDb == QLatin1String("other key"))
            s.p->Install.dbPassword = QStringLiteral("0000");  // the main connection stays open as it was
        s.open(0, filter, [&](DocumentTemplatesDialog& w) {
            QCOMPARE(s.listed(), expected);
            QCOMPARE(w.internalTemplateAction->isVisible(), internalItem);
            QCOMPARE(w.externalTemplateAction->isVisible(), externalItem);
            QCOMPARE(w.gridSh->column(QStringLiteral("gridShSYS"))->caption(), QStringLiteral("Системная"));
        });
        // An unreadable PRINT.BD is passed over silently: the user sees a shorter list and no
        // error.
        QVERIFY(s.p.dialogs->messages.isEmpty());
        if (printDb == QLatin1String("shipped"))
            QCOMPARE(readBytes(file), before);  // never written
    }

    // Each .ini file maps a table's column names to the names shown in templates. The columns come
    // from the live table, so adding a column without naming it in the .ini file fails here.
    void fieldNamesCoverEveryColumn()
    {
        TemplatesSession s;
        for (const QString& table : {QStringLiteral("DOC_V"), QStringLiteral("LTR")}) {
            const SettingsFile names = SettingsFile::load(s.inst.file(table + QStringLiteral(".ini")));
            for (const QString& column : s.db().columnNames(table))
                QVERIFY2(!names.value(column).isEmpty(), qPrintable(table + QLatin1Char('.') + column));
        }
        // Code 0 stands for no document. The datasets then still carry their field descriptions,
        // so names can be looked up, but hold no rows.
        const QList<ReportDataset> data = PrepareTemplateData(*s.p, 0, Register::Correspondence);
        QCOMPARE(data.at(0).fields.at(data.at(0).fieldIndex(QStringLiteral("Номер"))).column,
                 QStringLiteral("NOMER_DOC"));
        QVERIFY(data.at(0).fields.at(data.at(0).fieldIndex(QStringLiteral("Цена"))).money);
        QVERIFY(data.at(0).rows.isEmpty());
        QVERIFY(data.at(1).rows.isEmpty());
    }

    // Takes one template through adding, editing, renaming and deleting in a single window. No
    // select() is called, so each step depends on the added row becoming current and staying so;
    // the steps cannot be reordered.
    void userTemplateLife()
    {
        TemplatesSession s;
        s.open(0, 0, [&](DocumentTemplatesDialog& w) {
            // "Добавить" with an empty name: the blank template, then the designer, closed without saving.
            s.type(QString(""));
            // Adding raises two dialogs, the name input answered above and then the designer. This
            // handler only checks which dialog came and returns, which closes it unsaved.
            s.p.dialogs->onModal([](QDialog& d) { QCOMPARE(d.objectName(), QStringLiteral("TReportDesigner")); });
            w.internalTemplateAction->trigger();
            // The table starts empty, so the highest key is the row just added.
            const qint64 key = s.db().scalar(QStringLiteral("SELECT max([KOD]) FROM [DOC_SH]")).toLongLong();
            QCOMPARE(s.db().scalar(QStringLiteral("SELECT [NAME_SH] FROM [DOC_SH] WHERE [KOD] = ?"), {key}).toString(),
                     QString(""));
            // The new row holds the blank file byte for byte, and it stays even though the
            // designer was closed without saving.
            QCOMPARE(s.stored(key), readBytes(s.inst.file(QStringLiteral("sh.fr3"))));
            // The system memo is row 1, so the new one is row 2. The trailing space is the
            // separator before the empty name.
            QCOMPARE(s.listed().last(), QStringLiteral("2 U 0 "));

            // "Редактировать": text and a field typed, "Сохранить".
            s.p.dialogs->onModal([](QDialog& d) {
                auto& designer = static_cast<ReportDesigner&>(d);
                // The cursor goes to the end first, so that the typed text and the field land next
                // to each other after the blank's own content; the check below looks for them as
                // one string.
                designer.editor->moveCursor(QTextCursor::End);
                designer.editor->insertPlainText(QStringLiteral("Номер: "));
                designer.InsertField(QStringLiteral("ОСНОВНЫЕ"), QStringLiteral("Номер"));
                designer.InsertTable(2, 2);
                QVERIFY(designer.saveTemplate());
            });
            w.EditClick();
            const ReportTemplate saved = ReportTemplate::load(s.stored(key));
            // The editor's HTML may hold the quotes around the field name escaped or plain, and
            // either form is accepted.
            QVERIFY(saved.body.contains(QStringLiteral("Номер: [ОСНОВНЫЕ.&quot;Номер&quot;]"))
                    || saved.body.contains(QStringLiteral("Номер: [ОСНОВНЫЕ.\"Номер\"]")));
            QVERIFY(saved.body.contains(QStringLiteral("<table")));

            // Closing the designer without saving changes nothing.
            const QByteArray before = s.stored(key);
            s.p.dialogs->onModal([](QDialog& d) {
                static_cast<ReportDesigner&>(d).editor->insertPlainText(QStringLiteral("лишнее"));
            });
            w.EditClick();
            QCOMPARE(s.stored(key), before);

            // "Изменить наименование", then "Удалить" with "Да".
            s.type(QStringLiteral("Акт"));
            w.RenameClick();
            QCOMPARE(s.listed().last(), QStringLiteral("2 U 0 Акт"));
            // The answer is queued before the click, because DeleteClick() waits for the
            // confirmation.
            s.answer(QStringLiteral("Да"));
            w.DeleteClick();
            // The row is gone from the database and not only from the list; the system template
            // remains and the list is numbered anew.
            QCOMPARE(s.db().scalar(QStringLiteral("SELECT count(*) FROM [DOC_SH]")).toInt(), 0);
            QCOMPARE(s.listed(), QStringList{QStringLiteral("1 S 0 Служебная записка")});
        });
        QVERIFY(s.p.dialogs->messages.isEmpty());
    }

    // Editing, renaming and deleting a system template end in the same message, and PRINT.BD has
    // to be byte-identical at the end, after the copy as well.
    void systemTemplatesStayReadOnly()
    {
        TemplatesSession s;
        const QByteArray before = readBytes(s.inst.file(QStringLiteral("PRINT.BD")));
        s.open(0, -1, [&](DocumentTemplatesDialog& w) {
            s.select(QStringLiteral("Конверт"));
            w.EditClick();
            w.RenameClick();
            w.DeleteClick();
            QCOMPARE(s.p.dialogs->messages,
                     QStringList(3, QStringLiteral("Данная печатная форма системная и её нельзя редактировать!")));
            // The single recorded dialog is the templates window itself.
            QVERIFY(s.p.dialogs->modals.size() == 1);  // no question, no input, no designer

            // "Копировать" makes an editable copy with the same bytes.
            s.type(QStringLiteral("Мой конверт"));
            // Lets one dialog of the copy step open and close with nothing done in it, so the
            // stored bytes remain those of the source.
            s.p.dialogs->onModal([](QDialog&) {});
            w.CopyClick();
            // Two system rows come first, hence number 3. The copy is a user template and keeps
            // the source's register, 1.
            QCOMPARE(s.listed().last(), QStringLiteral("3 U 1 Мой конверт"));
            // A separate read-only connection, so the check cannot alter the file compared below.
            // It is closed when the handler ends, before that comparison.
            std::unique_ptr<SqliteDb> print = SqliteDb::open(s.inst.file(QStringLiteral("PRINT.BD")),
                                                             s.p->Install.dbPassword, SqliteDb::Mode::ReadOnly);
            QCOMPARE(s.db().scalar(QStringLiteral("SELECT [PRINT_SH] FROM [DOC_SH] WHERE [NAME_SH] = ?"),
                                   {QStringLiteral("Мой конверт")}).toByteArray(),
                     print->scalar(QStringLiteral("SELECT [PRINT_SH] FROM [DOC_SH] WHERE [NAME_SH] = 'Конверт'"))
                         .toByteArray());
        });
        QCOMPARE(readBytes(s.inst.file(QStringLiteral("PRINT.BD"))), before);
    }

    void printsDocumentData()
    {
        TemplatesSession s;
        const qint64 doc = s.addDoc(0, QStringLiteral("20260101"), QStringLiteral("Входящие"));
        // The name looks like markup on purpose: it must come out as literal text, which shows
        // that field values are escaped before they enter the HTML body.
        s.db().exec(QStringLiteral("UPDATE [DOC_V] SET [NOMER_DOC] = '15', [NAMEDOC] = ? WHERE [Код] = ?"),
                    {QStringLiteral("<script>A&B</script>"), doc});
        const qint64 param = s.addParam(0, QStringLiteral("Куратор"), QStringLiteral("Строка"));
        s.setParam(0, doc, param, QStringLiteral("abc"));
        s.addTemplate(QStringLiteral("Бланк"), 0,
                      templateBytes(QStringLiteral("<p>№[ОСНОВНЫЕ.\"Номер\"] куратор [ПОЛЬЗОВАТЕЛЬСКИЕ.\"Куратор\"] "
                                                   "тема [ОСНОВНЫЕ.\"Наименование\"] конец</p>")));
        // The same template is printed with a document and with none. For code 0 each field
        // becomes empty and the fixed text stays, giving "№ куратор тема конец".
        for (const qint64 code : {doc, qint64(0)}) {
            s.open(code, 0, [&](DocumentTemplatesDialog& w) {
                s.select(QStringLiteral("Бланк"));
                // The preview opens on top of the templates window, so printedText() registers its
                // handler from within this one.
                const QString text = s.printedText([&] { w.PrintClick(); });
                QCOMPARE(text, code ? QStringLiteral("№15 куратор abc тема <script>A&B</script> конец")
                                    : QStringLiteral("№ куратор тема конец"));
            });
        }
        // The shipped system template prints too.
        s.open(doc, 0, [&](DocumentTemplatesDialog& w) {
            s.select(QStringLiteral("Служебная записка"));
            const QString text = s.printedText([&] { w.PrintClick(); });
            QVERIFY2(text.contains(QStringLiteral("СЛУЖЕБНАЯ ЗАПИСКА № 15 от")), qPrintable(text));
        });
        QVERIFY(s.p.dialogs->messages.isEmpty());
    }

    void foreignTemplateBytes()
    {
        TemplatesSession s;
        // Well-formed XML but not what ReportTemplate::save() writes, so loading it has to fail
        // with a ReportError.
        const QByteArray foreign = QByteArrayLiteral("<?xml version=\"1.0\"?><TfrxReport Version=\"4.9\"/>");
        const qint64 key = s.addTemplate(QStringLiteral("Старый"), 0, foreign);
        s.open(0, 0, [&](DocumentTemplatesDialog& w) {
            s.select(QStringLiteral("Старый"));
            w.PrintClick();
            w.EditClick();
            // One message from printing and one from editing; the window stays open after both.
            QCOMPARE(s.p.dialogs->messages.size(), 2);
            for (const QString& m : s.p.dialogs->messages)
                QVERIFY2(m.startsWith(QStringLiteral("ReportError: ")), qPrintable(m));
            QCOMPARE(s.p.dialogs->modals.size(), 1);  // neither preview nor designer
            QVERIFY(w.isVisible());
        });
        // A failed load must not rewrite the row, or the user would lose a template that this
        // program cannot read.
        QCOMPARE(s.stored(key), foreign);

        // A missing blank template or field-name file is reported, nothing is written.
        QFile::remove(s.inst.file(QStringLiteral("sh.fr3")));
        QFile::remove(s.inst.file(QStringLiteral("DOC_V.ini")));
        // Cleared so that positions 0 and 1 below belong to the second round.
        s.p.dialogs->messages.clear();
        s.open(0, 0, [&](DocumentTemplatesDialog& w) {
            s.type(QStringLiteral("Новый"));
            w.internalTemplateAction->trigger();
            s.select(QStringLiteral("Старый"));
            w.PrintClick();
        });
        QCOMPARE(s.p.dialogs->messages.size(), 2);
        QVERIFY(s.p.dialogs->messages.at(0).startsWith(QStringLiteral("FileError: ")));
        // The template is still the unreadable one, yet the message names DOC_V.ini: the field
        // names are loaded before the template is parsed.
        QVERIFY(s.p.dialogs->messages.at(1).contains(QStringLiteral("DOC_V.ini")));
        // Only the template stored at the start is left, so the failed "add" inserted no row.
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT count(*) FROM [DOC_SH]")).toInt(), 1);
    }

    // The blank template read by "Добавить" has the template loader's cap: a larger file (sparse, nothing is
    // written) is refused before it is read, with the loader's message, and adds nothing.
    void oversizedBlank()
    {
        TemplatesSession s;
        QFile blank(s.inst.file(QStringLiteral("sh.fr3")));
        // One byte over the cap, the smallest size that must be refused. Extending by resize()
        // avoids building such a buffer in the test.
        QVERIFY(blank.resize(ReportTemplate::kMaxBytes + 1));
        s.open(0, 0, [&](DocumentTemplatesDialog& w) {
            s.type(QStringLiteral("Огромный"));
            w.internalTemplateAction->trigger();
        });
        // The number in the message is the size of the file, not the cap.
        QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("ReportError: Шаблон слишком велик (%1 байт)")
                                                        .arg(ReportTemplate::kMaxBytes + 1)});
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT count(*) FROM [DOC_SH]")).toInt(), 0);
    }

    // A template under the byte cap whose text is more than a report may hold: "Печать" and "Редактировать" refuse
    // it at once with a message. A long one within the limits is built on a worker thread, and its "Отмена" shows
    // nothing.
    void boundedWorkAndCancel()
    {
        TemplatesSession s;
        const QString para = QStringLiteral("<p>абзац</p>");
        // One paragraph more than the element limit allows.
        const QByteArray hugeBytes = templateBytes(para.repeated(int(ReportLimits().elements) + 1));
        // Makes sure the refusal below comes from the element limit and not from the byte cap,
        // which would give a different message.
        QVERIFY(hugeBytes.size() < ReportTemplate::kMaxBytes);
        const qint64 huge = s.addTemplate(QStringLiteral("Огромный"), 0, hugeBytes);
        // Within the limits, but long enough for the progress dialog to appear and be cancelled.
        s.addTemplate(QStringLiteral("Длинный"), 0, templateBytes(para.repeated(30000)));
        s.open(0, 0, [&](DocumentTemplatesDialog& w) {
            s.select(QStringLiteral("Огромный"));
            QElapsedTimer clock;
            clock.start();
            w.PrintClick();
            w.EditClick();
            // The bound covers both refusals together: they have to come from counting, without
            // laying out the report first.
            QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(s.p.dialogs->messages.size(), 2);
            for (const QString& m : s.p.dialogs->messages)
                QVERIFY2(m.startsWith(QStringLiteral("ReportError: Шаблон слишком сложен")), qPrintable(m));
            QCOMPARE(s.p.dialogs->modals.size(), 1);  // neither preview nor designer

            s.select(QStringLiteral("Длинный"));
            bool cancelled = false;
            QTimer press;
            int ticks = 0;
            press.setInterval(10);
            // PrintClick() does not return while the report is being built, so the cancel is
            // pressed from a timer. This works because events are still processed during the build
            // and the progress dialog is a child of the window.
            connect(&press, &QTimer::timeout, &w, [&] {
                if (auto* progress = w.findChild<QProgressDialog*>(QStringLiteral("reportProgress"))) {
                    QCOMPARE(progress->labelText(), QStringLiteral("Построение отчёта..."));
                    auto* cancel = progress->findChild<QPushButton*>();
                    QVERIFY(cancel && cancel->text() == QStringLiteral("Отмена"));
                    cancel->click();
                    cancelled = true;
                }
                // Stops after the cancel, or after about 1000 ticks of 10 ms, roughly ten seconds,
                // if no dialog shows up. In the latter case the check of cancelled after the print
                // fails.
                if (cancelled || ++ticks > 1000)
                    press.stop();
            });
            press.start();
            w.PrintClick();
            QVERIFY(cancelled);
            // Still only the templates window and the two earlier messages: a cancel opens no
            // preview and is not reported as an error.
            QCOMPARE(s.p.dialogs->modals.size(), 1);
            QCOMPARE(s.p.dialogs->messages.size(), 2);
        });
        QCOMPARE(s.stored(huge), hugeBytes);
    }

    // With both restrictions set the window still opens, but changing and printing templates are
    // blocked, first by disabled buttons and then by the handlers themselves.
    void rights()
    {
        TemplatesSession s;
        const qint64 user = s.addUser(QStringLiteral("Сидоров"));
        s.setRestriction(user, QStringLiteral("IS_MAIN_SH"));
        s.setRestriction(user, QStringLiteral("IS_PRINT"));
        s.login(user);
        s.open(0, -1, [&](DocumentTemplatesDialog& w) {
            for (QToolButton* b : {w.btnShAdd, w.btnShEdit, w.btnShRename, w.btnShDelete, w.btnShCopy})
                QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
            QVERIFY(!w.btnShPrint->isEnabled());
            // The handlers refuse as well.
            w.AddClick(Register::Internal);
            w.CopyClick();
            w.PrintClick();
            // Activating a row in the grid is another way into the handlers that the buttons'
            // state does not cover, so the signal is emitted by hand.
            emit w.gridSh->rowActivated(0);
        });
        // Exactly one dialog for the whole test: none of the calls reached a name input, the
        // designer or a preview.
        QCOMPARE(s.p.dialogs->modals, QStringList{QStringLiteral("TFormDocSH")});
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT count(*) FROM [DOC_SH]")).toInt(), 0);
    }

    // Each way of opening the window has to pass the right pair of inputs, the document key and
    // the register filter. The handlers check both while the window is open.
    void openers()
    {
        TemplatesSession s;
        // The register lists' menus: nothing on an empty list, else the current row and the register.
        s.loadList(0);
        s.form().OpenRegisterTemplates(Register::Internal);
        QVERIFY(s.p.dialogs->modals.isEmpty());
        const qint64 doc = s.addDoc(0, QStringLiteral("k1"), QStringLiteral("Входящие"));
        const qint64 ltr = s.addDoc(1, QStringLiteral("k2"), QStringLiteral("Входящие"));
        // The documents were added after the first load, so the lists are loaded again to get a
        // current row; the menu actions take their document from it.
        s.loadList(0);
        s.loadList(1);
        for (int kind : {0, 1}) {
            s.p.dialogs->onModal([&, kind](QDialog&) {
                QCOMPARE(s.window().DocKey, kind == 0 ? doc : ltr);
                QVERIFY(s.window().Filter == kRegisters[kind]);
            });
            s.form().findChild<QAction*>(kind == 0 ? QStringLiteral("N20") : QStringLiteral("N19"))->trigger();
        }
        // The main window's button: no document, every register.
        s.p.dialogs->onModal([&](QDialog&) {
            // Key 0 together with an empty filter is how the main window asks for every register
            // without a document.
            QCOMPARE(s.window().DocKey, qint64(0));
            QVERIFY(!s.window().Filter.has_value());
        });
        s.form().openDocTemplates();
        // The cards' buttons.
        auto card = s.card(1, ltr, QStringLiteral("k2"));
        s.p.dialogs->onModal([&](QDialog&) {
            QCOMPARE(s.window().DocKey, ltr);
            QVERIFY(s.window().Filter == Register::Correspondence);
        });
        card->templatesButton->click();
        // Two list menus, the main window and the card make four. The call on the empty list added
        // none.
        QCOMPARE(s.p.dialogs->modals, QStringList(4, QStringLiteral("TFormDocSH")));
    }

    void cardReport_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("internal") << 0;
        QTest::newRow("correspondence") << 1;
    }
    void cardReport()
    {
        QFETCH(int, kind);
        TemplatesSession s;
        // The text key 'c1' ties the document to the approval, parameter and party rows inserted
        // below.
        const qint64 code = s.addDoc(kind, QStringLiteral("c1"), QStringLiteral("Входящие"), QVariant(),
                                     QStringLiteral("05.06.2026"));
        // Tags, an ampersand and quotes, which must all reach the printed card unchanged.
        const QString title = QStringLiteral("<script>A&B</script> \"q\"");
        if (kind == 0) {
            // The date is stored as 2026-07-01 and expected in print as 01.07.2026.
            s.db().exec(QStringLiteral("UPDATE [DOC_V] SET [NOMER_DOC] = '15', [NAMEDOC] = ?, [DATE_MOVE] = "
                                       "'2026-07-01' WHERE [Код] = ?"),
                        {title, code});
            s.db().exec(QStringLiteral("INSERT INTO [DOPTAB1] ([dop5], [dop1], [dop2], [dop4], [TIP]) "
                                       "VALUES ('c1', 'Иванов', 'Ромашка', '1', 0)"));
            s.db().exec(QStringLiteral("INSERT INTO [DOC_P] ([NOMP], [VALUES], [OPISAN]) VALUES ('c1', 'v1', 'o1')"));
        } else {
            // The stored sum 1234.5 is expected as "1 234,50", with grouped thousands, a decimal
            // comma and two decimals.
            s.db().exec(QStringLiteral("UPDATE [LTR] SET [NOMER_DOC] = '15', [Opis] = ?, [SUMM_DOC] = 1234.5 "
                                       "WHERE [Код] = ?"),
                        {title, code});
            s.db().exec(QStringLiteral("INSERT INTO [SpisokSOG] ([LTR_NOM], [FIO_SOG], [ORG_SOG], [SOG_CHEK], [TIP]) "
                                       "VALUES ('c1', 'Иванов', 'Ромашка', '1', 0)"));
            s.db().exec(QStringLiteral("INSERT INTO [SpisokAG] ([Nom_Ltr], [NEME_AG], [ORG_AG], [ROL_AG]) "
                                       "VALUES ('c1', 'Петров', 'Лютик', 'Отправитель')"));
        }
        // The card is opened after the rows are written, so it loads the finished document.
        auto card = s.card(kind, code, QStringLiteral("c1"));
        // A change not saved does not print.
        card->mainSection->editNumber->setText(QStringLiteral("999"));
        const QString text = s.printedText([&] { card->cardReportButton->click(); });
        // Number 15 comes from the database, while the card's editor shows 999 at this moment.
        QVERIFY2(text.startsWith(QStringLiteral("Карточка документа №15 ")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("999")));
        QVERIFY(text.contains(title));
        // The expected pieces in printing order. A label ending in a colon checks only that the
        // label is present, and says nothing of its value.
        const QStringList labels =
            kind == 0 ? QStringList{"Номер документ: 15", "Дополнительный номер:", "Дата: 05.06.2026",
                                    "Наименование: " + title, "Тип:", "Папки: Входящие", "Инициатор:",
                                    "Исполнитель:", "Содержание:", "Статус:", "Примечание:", "Сведения:",
                                    "Источник официального опубликования:", "Дата официального опубликования:",
                                    "Комментарий:", "Отметка исполнения:", "Дата исполнения / Экспертиза:",
                                    "Дата введения в действие: 01.07.2026", "Согласования",
                                    "Организация ФИО", "Ромашка Иванов", "Пользовательские параметры", "Параметр Значение",
                                    "Прочее", "Значение Описание v1 o1"}
                      : QStringList{"Номер: 15", "Дата: 05.06.2026", "Тип:", "Статус:", "Папка: Входящие",
                                    "Описание: " + title, "Резолюция:", "Комментарий:", "Цена: 1 234,50",
                                    "Дата исполнения:", "Номер отправителя:", "Дата отправителя:",
                                    "Номер получателя:", "Дата получателя:", "Согласования",
                                    "Организация ФИО", "Ромашка Иванов", "Пользовательские параметры", "Прочее",
                                    "Значение Описание", "Отправитель и получатель",
                                    "Организация ФИО Роль Должность Лютик Петров Отправитель", "Подпись"};
        // Each search starts where the previous match ended, so the pieces must appear in this
        // order without overlapping. That also tells repeated headings apart: for correspondence,
        // "Организация ФИО" must occur once for the approvals and again for the sender and
        // recipient.
        qsizetype at = 0;
        for (const QString& label : labels) {
            const qsizetype found = text.indexOf(label, at);
            QVERIFY2(found >= 0, qPrintable(label + QStringLiteral(" | ") + text.mid(at)));
            at = found + label.size();
        }
        // The approval status prints its stored code.
        QVERIFY(QRegularExpression(QStringLiteral("Ромашка Иванов 1 ")).match(text).hasMatch());
        QVERIFY(s.p.dialogs->messages.isEmpty());

        // A user who may not print gets nothing.
        const qint64 user = s.addUser(QStringLiteral("Сидоров"));
        s.setRestriction(user, QStringLiteral("IS_PRINT"));
        s.login(user);
        // The earlier preview was recorded here, so the list is emptied before checking that
        // nothing new opens.
        s.p.dialogs->modals.clear();
        // Called directly instead of through the button, so the refusal has to come from the
        // function itself.
        ShowCardReport(*s.p, *card);
        QVERIFY(s.p.dialogs->modals.isEmpty());
    }
};

QTEST_MAIN(TestDocTemplates)
#include "test_doc_templates.moc"
