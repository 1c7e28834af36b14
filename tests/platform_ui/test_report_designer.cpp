// The template designer on a working file: formatting, tables, pictures, page breaks and page set-up, fields from
// the data tree, the preview with data, and "Сохранить" against closing without saving.

#include "fixtures/report_text.h"
#include "fixtures/support.h"
#include "platform/report/report_export.h"
#include "platform_ui/report_designer.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QSpinBox>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <QTreeWidget>

namespace {

// One dataset with one field and one row, the smallest data that shows a field being filled. Row
// values go by position, so "15" belongs to the first field added. The designer and BuildReport
// both get this same set.
QList<ReportDataset> data()
{
    ReportDataset main;
    main.name = QStringLiteral("ОСНОВНЫЕ");
    main.addField(QStringLiteral("NOMER_DOC"), QStringLiteral("Номер"));
    main.rows << QVariantList{QStringLiteral("15")};
    return {main};
}

// Each test gets its own folder, program and open template. Member order matters: dir comes before
// p, which is built from its path, and designer comes last so that it is destroyed first, while
// the dialogs it was given and the folder still exist.
struct DesignerFixture {
    DesignerFixture() : p(dir.path())
    {
        path = dir.filePath(QStringLiteral("editsh.fr3"));
        ReportTemplate blank;
        blank.body = QStringLiteral("<p>Начало</p>");
        blank.saveFile(path);
        // Read back from disk after saving, so later comparisons are byte for byte against what
        // the designer really opened.
        original = readBytes(path);
        designer = std::make_unique<ReportDesigner>(*p.dialogs, data());
        designer->openFile(path);
    }
    // Lookup is by object name, so renaming an action in the designer breaks the tests that
    // trigger it.
    QAction* action(const char* name) { return designer->findChild<QAction*>(QString::fromLatin1(name)); }
    QTextEdit* editor() { return designer->editor; }
    void end() { editor()->moveCursor(QTextCursor::End); }

    QTemporaryDir dir;
    TestProgram p;
    QString path;
    QByteArray original;
    std::unique_ptr<ReportDesigner> designer;
};

}  // namespace

// The first test is one long editing session whose steps build on each other, ending in a saved
// file, a built document and a PDF. The other two cover the preview and rejected input. Dialogs
// are answered through TestProgram's dialogs object: the answer is queued first, then the action
// that needs it is triggered.
class TestReportDesigner : public QObject {
    Q_OBJECT

private slots:
    void editsAndSaves()
    {
        DesignerFixture f;
        // Bold text, centred.
        f.end();
        // textCursor() returns a copy, but inserting at the shared position moves the editor's own
        // cursor too, so the text that follows lands in the new block.
        f.editor()->textCursor().insertBlock();
        f.editor()->insertPlainText(QStringLiteral("Заголовок"));
        f.editor()->moveCursor(QTextCursor::StartOfBlock);
        // Selects the whole new block, so that bold has existing text to act on and "Начало" stays
        // as it was.
        f.editor()->moveCursor(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        f.action("actBold")->trigger();
        f.action("actAlignCenter")->trigger();

        // A field by double click in the tree.
        f.end();
        f.editor()->textCursor().insertBlock();
        // The top-level item is the dataset and its child is the field, "Номер" here. Emitting the
        // signal directly spares the test from finding the item's screen position.
        QTreeWidgetItem* field = f.designer->treeFields->topLevelItem(0)->child(0);
        emit f.designer->treeFields->itemDoubleClicked(field, 0);

        // A 2 x 3 table through its dialog, a row and a column added, two cells merged, borders and a width.
        f.end();
        // The handler must be in place before the trigger, because the action opens a modal dialog
        // and would not return until someone answered it.
        f.p.dialogs->onModal([](QDialog& d) {
            d.findChild<QSpinBox*>(QStringLiteral("spinRows"))->setValue(2);
            d.findChild<QSpinBox*>(QStringLiteral("spinColumns"))->setValue(3);
            clickButton(d, QStringLiteral("btnOk"));
        });
        f.action("actInsertTable")->trigger();
        // Works because the insertion leaves the cursor inside the new table; the row and column
        // actions below depend on that position as well.
        QTextTable* table = f.editor()->textCursor().currentTable();
        QVERIFY(table);
        f.action("actAddRow")->trigger();
        f.action("actAddColumn")->trigger();
        // From 2 x 3, one added row gives 3 and one added column gives 4; removing a column then
        // brings the columns back to 3.
        QCOMPARE(table->rows(), 3);
        QCOMPARE(table->columns(), 4);
        f.action("actRemoveColumn")->trigger();
        QCOMPARE(table->columns(), 3);
        QTextCursor cells = table->cellAt(0, 0).firstCursorPosition();
        // Keeping the anchor in cell (0, 0) while moving to (0, 1) makes a selection across both
        // cells, which merge into one with a column span of 2.
        cells.setPosition(table->cellAt(0, 1).firstPosition(), QTextCursor::KeepAnchor);
        f.editor()->setTextCursor(cells);
        f.action("actMergeCells")->trigger();
        QCOMPARE(table->cellAt(0, 0).columnSpan(), 2);
        f.designer->SetBorders(2);
        f.designer->SetColumnWidth(50);
        // The cursor moves to row 1 first, so the row to be removed is not row 0 with the merged
        // cells.
        f.editor()->setTextCursor(table->cellAt(1, 2).firstCursorPosition());
        f.action("actRemoveRow")->trigger();
        QCOMPARE(table->rows(), 2);

        // A picture from a file and a page break.
        const QString png = f.dir.filePath(QStringLiteral("logo.png"));
        QImage logo(30, 20, QImage::Format_RGB32);
        logo.fill(Qt::darkGreen);
        logo.save(png);
        // Leaves the table, so the picture and the page break go after it and not into a cell.
        f.end();
        f.p.dialogs->answerFile(png);
        f.action("actImage")->trigger();
        f.action("actPageBreak")->trigger();
        f.editor()->insertPlainText(QStringLiteral("Вторая страница"));

        // A5 landscape with its margins.
        f.p.dialogs->onModal([](QDialog& d) {
            auto* size = d.findChild<QComboBox*>(QStringLiteral("comboPageSize"));
            // The size is picked by its label, so the order of the list does not matter.
            // Orientation is picked by index, and index 1 must be the landscape entry for the
            // check on the saved template to hold.
            size->setCurrentIndex(size->findText(QStringLiteral("A5")));
            d.findChild<QComboBox*>(QStringLiteral("comboOrientation"))->setCurrentIndex(1);
            d.findChild<QDoubleSpinBox*>(QStringLiteral("spinLeft"))->setValue(25);
            clickButton(d, QStringLiteral("btnOk"));
        });
        f.action("actPageSetup")->trigger();

        // Closing without "Сохранить" leaves the file as it was.
        f.designer->reject();
        QCOMPARE(readBytes(f.path), f.original);

        QVERIFY(f.designer->saveTemplate());
        // Loading the file again checks what reached the disk, not the designer's state in memory.
        const ReportTemplate saved = ReportTemplate::loadFile(f.path);
        QCOMPARE(saved.pageSize, QPageSize::A5);
        QCOMPARE(saved.orientation, QPageLayout::Landscape);
        QCOMPARE(saved.margins.left(), 25.0);
        QCOMPARE(saved.images.size(), 1);
        // Decoding the stored bytes shows that the template carries the picture itself, at its
        // original 30 x 20 pixels.
        QCOMPARE(QImage::fromData(saved.images.first()).size(), QSize(30, 20));

        // The saved template prints: the field filled, bold and centred title, two pages.
        std::unique_ptr<ReportDocument> doc = BuildReport(saved, data());
        const QString pdf = f.dir.filePath(QStringLiteral("out.pdf"));
        WriteReportPdf(*doc, pdf);
        QCOMPARE(pdfPages(pdf), 2);
        const QString text = simplified(pdfText(pdf));
        // The three blocks come out separated by single spaces once whitespace is collapsed, and
        // "15" in third place shows that the field was replaced by the row's value.
        QVERIFY2(text.contains(QStringLiteral("Начало Заголовок 15")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Вторая страница")));
        QTextCursor title = doc->find(QStringLiteral("Заголовок"));
        QCOMPARE(title.charFormat().fontWeight(), int(QFont::Bold));
        // The alignment is masked because the flags can also hold a vertical part.
        QCOMPARE(title.blockFormat().alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        QVERIFY(f.p.dialogs->messages.isEmpty());
    }

    void previewUsesData()
    {
        DesignerFixture f;
        f.end();
        f.designer->InsertField(QStringLiteral("ОСНОВНЫЕ"), QStringLiteral("Номер"));
        const QString pdf = f.dir.filePath(QStringLiteral("preview.pdf"));
        f.p.dialogs->answerFile(pdf);
        // Both answers are queued before the trigger because they nest: the preview opens as a
        // modal dialog, the handler starts the export inside it, and the export then takes the
        // queued file name.
        f.p.dialogs->onModal([](QDialog& d) { d.findChild<QAction*>(QStringLiteral("actExportPdf"))->trigger(); });
        f.action("actPreview")->trigger();
        // There is no space here, unlike in the first test, because the field was inserted in the
        // same block straight after "Начало".
        QCOMPARE(simplified(pdfText(pdf)), QStringLiteral("Начало15"));
        QCOMPARE(readBytes(f.path), f.original);  // the preview writes nothing
    }

    void badFiles()
    {
        QTemporaryDir dir;
        TestProgram p(dir.path());
        ReportDesigner designer(*p.dialogs, data());
        const QString foreign = dir.filePath(QStringLiteral("foreign.fr3"));
        // This file exists and can be read, but its content is not a template, so it raises
        // ReportError; the missing file raises FileError.
        writeText1251(foreign, {QStringLiteral("<TfrxReport/>")});
        QVERIFY_THROWS_EXCEPTION(ReportError, designer.openFile(foreign));
        QVERIFY_THROWS_EXCEPTION(FileError, designer.openFile(dir.filePath(QStringLiteral("missing.fr3"))));
        // A picture that is no picture is refused with a message.
        designer.InsertImage(foreign);
        // Unlike openFile(), InsertImage() lets no exception out: the failure becomes exactly one
        // recorded message, which starts with the error's type name.
        QCOMPARE(p.dialogs->messages.size(), 1);
        QVERIFY(p.dialogs->messages.first().startsWith(QStringLiteral("FileError: ")));
    }
};

QTEST_MAIN(TestReportDesigner)
#include "test_report_designer.moc"
