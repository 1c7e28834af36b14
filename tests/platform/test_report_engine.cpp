// The report engine: the template container, filling placeholders and repeating rows, and the printed and
// exported results read back with Poppler and LibreOffice.

#include "fixtures/report_text.h"
#include "fixtures/support.h"
#include "platform/report/report_engine.h"
#include "platform/report/report_export.h"
#include "platform/text_files.h"
#include "platform_ui/background_work.h"
#include "platform_ui/report_preview.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTextTable>

namespace {

// Wraps a fragment in a page with a fixed font and size. Page set-up and pictures stay at their
// defaults, for the test to change on the returned value.
ReportTemplate templateOf(const QString& body)
{
    ReportTemplate t;
    t.body = QStringLiteral("<html><body style=\"font-family:'Times New Roman'; font-size:12pt\">") + body
             + QStringLiteral("</body></html>");
    return t;
}

// "ОСНОВНЫЕ" with one row (none when empty), "ПОЛЬЗОВАТЕЛЬСКИЕ" likewise, and a repeating "Строки".
QList<ReportDataset> sample(bool withRow, int lines = 2)
{
    ReportDataset main;
    // A placeholder can name a field by its label or by its field name: the sample body uses both
    // for the number, and both must give 15.
    main.name = QStringLiteral("ОСНОВНЫЕ");
    main.addField(QStringLiteral("NOMER_DOC"), QStringLiteral("Номер"));
    main.addField(QStringLiteral("DATADOC"), QStringLiteral("Дата"));
    // The flag marks a field whose 1234.5 the tests expect as "1 234,50"; the plain integers of
    // the repeating rows are printed as they are.
    main.addField(QStringLiteral("SUMM_DOC"), QStringLiteral("Цена"), true);
    main.addField(QStringLiteral("Opis"), QStringLiteral("Описание"));
    main.addField(QStringLiteral("DATE_MOVE"), QStringLiteral("Введён"));
    // Without a row the dataset still has its fields, so its placeholders are known and become
    // empty instead of staying in the text.
    if (withRow)
        main.rows << QVariantList{QStringLiteral("15"), QStringLiteral("01.02.2026"), 1234.5,
                                  QStringLiteral("<script>A&B</script>\r\nвторая строка 😀"), QDate(2026, 3, 4)};
    ReportDataset params;
    params.name = QStringLiteral("ПОЛЬЗОВАТЕЛЬСКИЕ");
    params.addField(QStringLiteral("val7"), QStringLiteral("Куратор"));
    if (withRow)
        params.rows << QVariantList{QStringLiteral("Петров")};
    ReportDataset rows;
    rows.name = QStringLiteral("Строки");
    // This flag makes the table row that names the dataset appear once per data row. Its length
    // depends on lines alone, not on withRow; 0 gives an empty list.
    rows.repeating = true;
    rows.addField(QStringLiteral("A"), QStringLiteral("Имя"));
    rows.addField(QStringLiteral("B"), QStringLiteral("Значение"));
    for (int i = 1; i <= lines; ++i)
        rows.rows << QVariantList{QStringLiteral("строка%1").arg(i), i * 10};
    return {main, params, rows};
}

// Covers the cases in one page: known fields, an unknown field, an unknown dataset, a placeholder
// inside bold, and a table whose middle row mixes the repeating dataset with a single one.
const QString kSampleBody = QStringLiteral(
    "<p>Документ №[ОСНОВНЫЕ.\"Номер\"] от [ОСНОВНЫЕ.\"Дата\"] на [ОСНОВНЫЕ.\"Цена\"] руб.</p>"
    "<p>Куратор: [ПОЛЬЗОВАТЕЛЬСКИЕ.\"Куратор\"]; код [ОСНОВНЫЕ.\"NOMER_DOC\"]; [ОСНОВНЫЕ.\"Нет такого\"] "
    "[Нет.\"Номер\"]</p>"
    "<p>Введён [ОСНОВНЫЕ.\"Введён\"]</p>"
    "<p>Описание: <b>[ОСНОВНЫЕ.\"Описание\"]</b></p>"
    "<table border=\"1\"><tr><td>Имя</td><td>Значение</td></tr>"
    "<tr><td>[Строки.\"Имя\"]</td><td>[Строки.\"Значение\"] / [ОСНОВНЫЕ.\"Номер\"]</td></tr>"
    "<tr><td>Итого</td><td></td></tr></table>");

}  // namespace

class TestReportEngine : public QObject {
    Q_OBJECT

private slots:
    void containerRoundTrip()
    {
        ReportTemplate t = templateOf(QStringLiteral("<p>Привет</p><img src=\"img1\">"));
        // Values other than the defaults, with four different margins, so a field that is lost or
        // a pair of sides that is swapped shows after loading.
        t.pageSize = QPageSize::A5;
        t.orientation = QPageLayout::Landscape;
        t.margins = QMarginsF(10, 11, 12, 13);
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::red);
        std::unique_ptr<ReportDocument> doc = t.document();
        doc->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("img1")), image);  // as pasted
        // The full way of an edited template: document to template, template to bytes, and bytes
        // back to a template.
        const ReportTemplate back = ReportTemplate::load(ReportTemplate::fromDocument(*doc).save());
        QCOMPARE(back.pageSize, QPageSize::A5);
        QCOMPARE(back.orientation, QPageLayout::Landscape);
        QCOMPARE(back.margins, QMarginsF(10, 11, 12, 13));
        QVERIFY(back.body.contains(QStringLiteral("Привет")));
        QCOMPARE(back.images.keys(), QStringList{QStringLiteral("img1")});
        // The picture is kept as encoded bytes, which must still decode to the original 20 by 10
        // pixels.
        QCOMPARE(QImage::fromData(back.images.value(QStringLiteral("img1"))).size(), QSize(20, 10));
    }

    void foreignBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The damaged rows are made from a container that loads, so each of them is refused for
        // its one change.
        const QByteArray good = templateOf(QStringLiteral("<p>x</p>")).save();
        QByteArray newer = good;
        newer[19] = char(9);  // the version's low byte
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("foreign") << QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport Version=\"4.9\">");
        QTest::newRow("garbage") << QByteArray(5000, '\x7f');
        QTest::newRow("newer") << newer;
        // Three bytes short, and in the next row two bytes too long: the container must end
        // exactly where its contents do.
        QTest::newRow("truncated") << good.left(good.size() - 3);
        QTest::newRow("trailing") << good + QByteArrayLiteral("xx");
    }
    void foreignBytes()
    {
        QFETCH(QByteArray, bytes);
        try {
            ReportTemplate::load(bytes);
            QFAIL("loaded");
        } catch (const ReportError& e) {
            QCOMPARE(QString::fromLatin1(e.className()), QStringLiteral("ReportError"));
            // A container of a later version needs its own message, since the remedy is a newer
            // program and not another file.
            if (QByteArray(QTest::currentDataTag()) == "newer")
                QVERIFY(e.message().contains(QStringLiteral("более новой версией")));
        }
    }

    void fillsPlaceholders()
    {
        // Three data rows, so the table has a first, a middle and a last copy to tell apart.
        std::unique_ptr<ReportDocument> doc = BuildReport(templateOf(kSampleBody), sample(true, 3));
        const QString text = doc->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("Документ №15 от 01.02.2026 на 1 234,50 руб.")), qPrintable(text));
        // A placeholder with an unknown field or dataset stays as it was typed, which lets the
        // template's author see the mistake.
        QVERIFY(text.contains(QStringLiteral("Куратор: Петров; код 15; [ОСНОВНЫЕ.\"Нет такого\"] [Нет.\"Номер\"]")));
        // A date value is written as day, month, year, unlike the other date field, which is
        // already text.
        QVERIFY(text.contains(QStringLiteral("Введён 04.03.2026")));
        // Values are text: markup stays visible, a line break stays inside its paragraph.
        QVERIFY(text.contains(QStringLiteral("<script>A&B</script>")));
        // In the document's HTML the value is escaped, which shows that it was inserted as
        // characters and not parsed as markup.
        QVERIFY(doc->toHtml().contains(QStringLiteral("&lt;script&gt;A&amp;B&lt;/script&gt;")));
        QVERIFY(text.contains(QStringLiteral("вторая строка 😀")));
        // The value keeps the placeholder's bold.
        QTextCursor found = doc->find(QStringLiteral("A&B"));
        // find() answers a null cursor when the text is absent, and its format would say nothing
        // about the placeholder.
        QVERIFY(!found.isNull());
        QCOMPARE(found.charFormat().fontWeight(), int(QFont::Bold));
        // The row naming "Строки" repeats per row, the others stay once.
        QTextTable* table = doc->rootFrame()->childFrames().isEmpty()
                                ? nullptr
                                : qobject_cast<QTextTable*>(doc->rootFrame()->childFrames().first());
        QVERIFY(table);
        // The heading, three copies of the middle row and the total: 1 + 3 + 1 = 5.
        QCOMPARE(table->rows(), 5);
        // Selects from the cell's first position to its last. Moving with KeepAnchor leaves the
        // start in place, so the selection is the cell's text.
        const auto cell = [&](int r, int c) {
            QTextCursor a = table->cellAt(r, c).firstCursorPosition();
            a.setPosition(table->cellAt(r, c).lastPosition(), QTextCursor::KeepAnchor);
            return a.selectedText();
        };
        QCOMPARE(cell(0, 0), QStringLiteral("Имя"));
        QCOMPARE(cell(1, 0), QStringLiteral("строка1"));
        QCOMPARE(cell(3, 0), QStringLiteral("строка3"));
        // The third data row gives 3 * 10 = 30, while the single dataset's number, 15, is repeated
        // in each copy.
        QCOMPARE(cell(3, 1), QStringLiteral("30 / 15"));
        QCOMPARE(cell(4, 0), QStringLiteral("Итого"));
    }

    void keyZeroGivesEmptyValues()
    {
        std::unique_ptr<ReportDocument> doc = BuildReport(templateOf(kSampleBody), sample(false, 0));
        const QString text = doc->toPlainText();
        // Just the placeholders vanish; the blanks around them stay, hence the double spaces.
        QVERIFY2(text.contains(QStringLiteral("Документ № от  на  руб.")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Куратор: ; код ;")));
        auto* table = qobject_cast<QTextTable*>(doc->rootFrame()->childFrames().first());
        QCOMPARE(table->rows(), 2);  // the header and "Итого"; the empty list leaves its row out
    }

    void loadingFetchesNothing()
    {
        QTemporaryDir dir;
        const QString secret = dir.filePath(QStringLiteral("secret.png"));
        // A picture that exists and can be read, so a document that did load it would answer 40 by
        // 40 pixels.
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.save(secret);
        // The same file as a bare path and as a file address, and a network address: three ways a
        // template could name something outside itself.
        std::unique_ptr<ReportDocument> doc =
            templateOf(QStringLiteral("<img src=\"%1\"><img src=\"file://%1\"><img src=\"http://127.0.0.1:9/x.png\">")
                           .arg(secret))
                .document();
        // Writing the PDF lays the page out and paints it, which makes the document ask for its
        // pictures.
        WriteReportPdf(*doc, dir.filePath(QStringLiteral("r.pdf")));
        for (const QUrl& url : {QUrl(secret), QUrl::fromLocalFile(secret)}) {
            const QVariant r = doc->resource(QTextDocument::ImageResource, url);
            // The document answers with the bytes of a one-pixel picture in place of the file's
            // contents.
            QCOMPARE(r.typeId(), QMetaType::QByteArray);
            QCOMPARE(QImage::fromData(r.toByteArray()).size(), QSize(1, 1));
        }
    }

    void pdfReadsBack()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
        std::unique_ptr<ReportDocument> doc = BuildReport(templateOf(kSampleBody), sample(true));
        WriteReportPdf(*doc, pdf);
        // Line breaks and runs of blanks depend on the layout, so they are reduced before
        // comparing.
        const QString text = simplified(pdfText(pdf));
        QVERIFY2(text.contains(QStringLiteral("Документ №15 от 01.02.2026 на 1 234,50 руб.")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Куратор: Петров")));
        QVERIFY(text.contains(QStringLiteral("<script>A&B</script>")));
        // Also fixes the order: both data rows, then the total, with the number repeated in each
        // data row.
        QVERIFY(text.contains(QStringLiteral("строка1 10 / 15 строка2 20 / 15 Итого")));
        QCOMPARE(pdfPages(pdf), 1);

        // A page break and the page set-up hold.
        ReportTemplate two = templateOf(QStringLiteral("<p>первая</p><p style=\"page-break-before:always\">вторая</p>"));
        two.pageSize = QPageSize::A5;
        two.orientation = QPageLayout::Landscape;
        const QString pdf2 = dir.filePath(QStringLiteral("two.pdf"));
        WriteReportPdf(*two.document(), pdf2);
        QCOMPARE(pdfPages(pdf2), 2);
        // A5 is 148 by 210 mm, about 419.5 by 595.3 points; landscape puts 595 first, and the
        // short side may be rounded to 419 or 420.
        QVERIFY2(runTool(QStringLiteral("pdfinfo"), {pdf2}).contains(QRegularExpression(QStringLiteral("Page size: +595\\S* x 4(19|20)\\S* pts \\(A5\\)"))),
                 qPrintable(runTool(QStringLiteral("pdfinfo"), {pdf2})));
    }

    void htmlAndOdtExports()
    {
        QTemporaryDir dir;
        std::unique_ptr<ReportDocument> doc = BuildReport(templateOf(kSampleBody), sample(true));
        const QString html = dir.filePath(QStringLiteral("r.html"));
        const QString odt = dir.filePath(QStringLiteral("r.odt"));
        WriteReportHtml(*doc, html);
        WriteReportOdt(*doc, odt);

        const QByteArray bytes = readBytes(html);
        // The declared character set must match the bytes, or a reader would decode the Cyrillic
        // text wrongly. The next check rules out a second, contradicting declaration.
        QVERIFY(bytes.contains("<meta charset=\"windows-1251\" />"));
        QVERIFY(!bytes.contains("utf-8"));
        const QString page = fromCp1251(bytes);
        QVERIFY(page.contains(QStringLiteral("&lt;script&gt;A&amp;B&lt;/script&gt;")));
        // Windows-1251 has no such character, so it is written as a reference to its code point:
        // U+1F600 is 128512. It is one reference, although the QString holds it as two units.
        QVERIFY(page.contains(QStringLiteral("вторая строка &#128512;")));
        // A finished export leaves no temporary file beside the result.
        QVERIFY(!QFileInfo::exists(html + QStringLiteral(".tmp")));

        // Both files are opened by another program, which tests that they can be read and not
        // merely that they were written.
        for (const QString& file : {html, odt}) {
            const QString text = simplified(officeText(file));
            QVERIFY2(text.contains(QStringLiteral("Документ №15 от 01.02.2026 на 1 234,50 руб.")),
                     qPrintable(file + QStringLiteral(": ") + text));
            QVERIFY(text.contains(QStringLiteral("<script>A&B</script>")));
            QVERIFY(text.contains(QStringLiteral("строка2")));
        }
    }

    void previewExports()
    {
        QTemporaryDir dir;
        TestProgram p(dir.path());
        std::unique_ptr<ReportDocument> doc = BuildReport(templateOf(kSampleBody), sample(true));
        const QString pdf = dir.filePath(QStringLiteral("from-preview"));
        // Answers are used in the order given: this one for the PDF, the next for the ODT. The
        // name has no extension; the export adds ".pdf", as the reading below expects.
        p.dialogs->answerFile(pdf);
        // The folder does not exist, so this export has to fail.
        p.dialogs->answerFile(dir.filePath(QStringLiteral("no-such-folder/x.odt")));
        // Runs in place of the user while the preview is open, and finds the actions by their
        // object names.
        p.dialogs->onModal([](QDialog& d) {
            QVERIFY(qobject_cast<QPrintPreviewDialog*>(&d));
            d.findChild<QAction*>(QStringLiteral("actExportPdf"))->trigger();
            d.findChild<QAction*>(QStringLiteral("actExportOdt"))->trigger();
        });
        ShowReportPreview(*p.dialogs, nullptr, *doc);
        QCOMPARE(p.dialogs->modals, QStringList{QStringLiteral("ReportPreview")});
        QVERIFY(simplified(pdfText(pdf + QStringLiteral(".pdf"))).contains(QStringLiteral("Куратор: Петров")));
        // One message for two exports: the PDF succeeded silently, and the failed ODT was reported
        // without the error leaving the preview.
        QCOMPARE(p.dialogs->messages.size(), 1);
        QVERIFY(p.dialogs->messages.first().startsWith(QStringLiteral("FileError: ")));
    }

    // The bytes are under the cap, the work is not: a template with more elements or text than a report may hold
    // is refused when it is read, before anything is laid out; a filled report that grows past the limits, a
    // layout of more pages and a stopped build are refused too.
    void workIsBoundedNotOnlyBytes_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("lines");     // rows of the repeating dataset
        QTest::addColumn<qint64>("elements");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("refusal");  // a fragment of the message; empty: built
        const QString para = QStringLiteral("<p>абзац</p>");
        // The limits a caller gets by default. Rows that test one limit keep the others at these
        // values.
        const ReportLimits d;
        // Ten paragraphs more than the element limit, refused already by load(), which is called
        // without limits and so uses its own.
        QTest::newRow("many small paragraphs") << para.repeated(int(d.elements) + 10) << 0 << d.elements << d.pages
                                               << false << QStringLiteral("элементов");
        // A single paragraph, far below the element limit, with one character too many.
        QTest::newRow("much text") << QStringLiteral("<p>%1</p>").arg(QString(int(d.textChars) + 1, QLatin1Char('x')))
                                   << 0 << d.elements << d.pages << false << QStringLiteral("знаков текста");
        // The template itself is small. Filling it makes 2000 rows of two cells, which passes the
        // 500 elements allowed to the build.
        QTest::newRow("rows past the limit") << kSampleBody << 2000 << qint64(500) << d.pages << false
                                             << QStringLiteral("строк и ячеек");
        QTest::newRow("pages past the limit") << para.repeated(400) << 0 << d.elements << 3 << false
                                              << QStringLiteral("страниц");
        // Must be built, so that limits which refuse ordinary reports fail the test too. The body
        // names no dataset, so the 50 rows are not used.
        QTest::newRow("within the limits") << para.repeated(400) << 50 << d.elements << d.pages << false << QString();
        QTest::newRow("stopped") << kSampleBody << 2 << d.elements << d.pages << true << QStringLiteral("отменено");
    }
    void workIsBoundedNotOnlyBytes()
    {
        QFETCH(QString, body);
        QFETCH(int, lines);
        QFETCH(qint64, elements);
        QFETCH(int, pages);
        QFETCH(bool, stop);
        QFETCH(QString, refusal);
        ReportLimits limits;
        limits.elements = elements;
        limits.pages = pages;
        QElapsedTimer clock;
        clock.start();
        QString message;
        try {
            // Read as a stored template is, then built as "Печать" builds it.
            const ReportTemplate read = ReportTemplate::load(templateOf(body).save());
            ReportProgress progress;
            // Set before the build starts, so the build meets the request at one of its own
            // checks.
            progress.stop = stop;
            std::unique_ptr<ReportDocument> doc = BuildReport(read, sample(true, lines), limits, &progress);
            QVERIFY(doc->pageCount() <= limits.pages);
            // A finished build reports its progress as complete, 1000 of 1000.
            QCOMPARE(progress.permille.load(), 1000);
        } catch (const AppError& e) {
            message = e.message();
        }
        // A row with a fragment also fails when nothing was thrown, because the empty message does
        // not contain it.
        QVERIFY2(refusal.isEmpty() ? message.isEmpty() : message.contains(refusal), qPrintable(message));
        // Being refused is not enough: it has to happen before the excessive work is done.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    }

    void picturesAreBoundedByTheirPixels()
    {
        ReportTemplate t = templateOf(QStringLiteral("<p><img src=\"logo\"></p>"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        t.images.insert(QStringLiteral("logo"), png);
        ReportLimits limits;
        // 40 * 30 = 1200 pixels, so this limit is met exactly and must pass; 1199 is one short and
        // must throw. The size of the PNG in bytes plays no part.
        limits.imagePixels = 1200;
        t.checkLimits(limits);
        limits.imagePixels = 1199;
        QVERIFY_THROWS_EXCEPTION(ReportError, t.checkLimits(limits));
    }

    // The program's end (QCoreApplication::exit, as at the end of the session) while a report is built behind its
    // progress window: the work is told to stop and the window's call returns soon, not when the work is done.
    // Last: it ends the application's event loops.
    void programEndStopsTheBackgroundWork()
    {
        // Shared by the worker thread and the call that waits for it, hence atomic. It outlives
        // both, since the slot leaves exec() before it returns.
        std::atomic<bool> stop{false};
        qint64 took = -1;
        // Starts as soon as exec() runs. The call inside does not return until the work ends, so
        // the 200 ms timer below fires while it is still waiting.
        QTimer::singleShot(0, [&] {
            QElapsedTimer clock;
            clock.start();
            RunInBackground(
                [&stop] {
                    QElapsedTimer spent;
                    spent.start();
                    // Work that heeds the stop request and would otherwise last 8 seconds, so a
                    // late return can be told from a prompt one.
                    while (!stop.load() && spent.elapsed() < 8000)
                        QThread::msleep(5);
                },
                [] {}, &stop);
            took = clock.elapsed();
        });
        QTimer::singleShot(200, [] { QCoreApplication::exit(0); });
        QTimer::singleShot(15000, [] { QCoreApplication::exit(1); });  // bound
        QCoreApplication::exec();
        // Nothing in this test sets the flag, so it must have been set by RunInBackground() when
        // the application was told to exit.
        QVERIFY(stop.load());
        // -1 would mean that the call never returned. The exit comes at about 200 ms and unstopped
        // work would take 8000, so a result under 4000 shows that the stop worked.
        QVERIFY2(took >= 0 && took < 4000, qPrintable(QString::number(took)));
    }
};

QTEST_MAIN(TestReportEngine)
#include "test_report_engine.moc"
