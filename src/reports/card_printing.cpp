/*
 * Lists the main list's documents in a modal window, lets the user mark some of them and turns the
 * marked ones into a single HTML file for the card viewer. Opening the window clears the old marks
 * and fills the grid; each click stores a mark through CardPrintStore. Printing reads the marked
 * rows back from the database, has cardLines build the text, writes it in code page 1251 and then
 * refreshes the grid. The marks are shared by all users, so the rows are filtered by access again
 * when printing.
 */
#include "reports/card_printing.h"

#include "cards/attachment_opening.h"
#include "cards/card_viewer.h"
#include "core/entry_points.h"
#include "core/program.h"
#include "platform/date_text.h"
#include "platform/errors.h"
#include "platform/text_files.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/grid/grid_source.h"
#include "registers/access_rules.h"
#include "registers/register_lists.h"
#include "registers/register_sql.h"
#include "reports/card_print_store.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A value as the card shows it: a date column's day as "dd.MM.yyyy", like the dates kept as text.
QString esc(const QVariant& value)
{
    QString text;
    // Typed dates need their own branches because QVariant would turn them into ISO text, unlike
    // the dates stored as text.
    if (value.typeId() == QMetaType::QDate)
        text = DateText(value.toDate());
    else if (value.typeId() == QMetaType::QDateTime)
        text = ShortDateTimeText(value.toDateTime());
    else
        text = value.toString();
    // Escaping comes first: the other way round, the "&" of a numeric reference would itself be
    // escaped and the reference would show as plain text.
    return cp1251CharRefs(text.toHtmlEscaped());  // &, <, >, " and what code page 1251 lacks
}

const QString kTable = QStringLiteral(
    "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" border=\"1\" style=\"border: none; border-spacing:0px;\">");
const QString kHeadRow = QStringLiteral("<tr style=\"text-align:left; vertical-align:top;\">");
const QString kRow = QStringLiteral("<tr style=\"text-align:left;vertical-align:top;\">");

// The text goes in as HTML, so stored values must pass through esc before they get here; only the
// fixed captions are handed over directly.
void cell(QStringList& out, const QString& text)
{
    out << QStringLiteral("<td valign=\"top\">") + text + QStringLiteral("<br>") << QStringLiteral("</td>");
}

}  // namespace

QString CardPrintWindow::windowName(Register reg)
{
    return reg == Register::Internal ? QStringLiteral("TForm11") : QStringLiteral("TForm10");
}

CardPrintWindow::CardPrintWindow(Program& program, RegisterLists& lists, Register reg, QWidget* parent)
    : QDialog(parent), program_(program), lists_(lists), reg_(reg), store_(program, reg)
{
    setObjectName(windowName(reg));
    setWindowTitle(QStringLiteral("Печать нескольких карточек"));
    resize(1000, 600);
    auto* layout = new QVBoxLayout(this);
    documentList = new Grid(this);
    documentList->setObjectName(QStringLiteral("cxGrid1"));
    // The key of a row is what toggleMark hands to setMark, so it must be the Код of the
    // register's table.
    documentList->setKeyField(QStringLiteral("Код"));
    using K = GridColumn::Kind;
    // Names and fields are plain ASCII, while the captions are Cyrillic and have to be decoded as
    // UTF-8.
    const auto column = [this](const char* name, const char* field, const char* caption, K kind, int width) {
        return documentList->addColumn(QString::fromLatin1(name), QString::fromLatin1(field), QString::fromUtf8(caption), kind,
                                  width);
    };
    // PRINT_MARK is the alias that listSource gives to CHECK_FOR_PRINT; toggleMark reads and
    // writes the cell under this name.
    column("colMark", "PRINT_MARK", "Вывод на печать", K::Check, 90);
    column("colDOP5", "DOP5", "№ п/п", K::Text, 60);
    // The fields of each branch must match the columns listSource selects for the same register.
    if (reg == Register::Internal) {
        column("colNOMER_DOC", "NOMER_DOC", "№ Документа", K::Text, 100);
        column("colDATADOC", "DATADOC", "Дата ", K::Date, 90);
        column("colDNOM", "DNOM", "Доп. номер", K::Text, 90);
        column("colTIPDOC", "TIPDOC", "Вид", K::Text, 120);
        column("colNAMEDOC", "NAMEDOC1", "Наименование", K::Text, 250);
        column("colSODDOC", "SODDOC1", "Содержание", K::Text, 250);
    } else {
        column("colNOMER_DOC", "NOMER_DOC", "Номер", K::Text, 100);
        column("colData", "Data", "Дата", K::Date, 90);
        column("colTIP", "TIP", "Тип", K::Text, 120);
        column("colOpis", "Opis1", "Описание(Информация)", K::Text, 300);
        column("colNomer", "Nomer", "Системный номер", K::Text, 100)->setVisible(false);
    }
    documentList->setFilterRowVisible(true);
    layout->addWidget(documentList, 1);
    auto* bottom = new QHBoxLayout;
    // The box is made for correspondence only, so code that reads it has to stay within that
    // register's branch.
    if (reg == Register::Correspondence) {
        checkNoSenders = new QCheckBox(QStringLiteral("Не печатать отправителей и получателей"), this);
        checkNoSenders->setObjectName(QStringLiteral("checkNoSenders"));
        // Ticked at the start, so the senders are printed only after the user clears it.
        checkNoSenders->setChecked(true);
        bottom->addWidget(checkNoSenders);
    }
    bottom->addStretch(1);
    printButton = new QPushButton(QStringLiteral("Печатать карточки"), this);
    printButton->setObjectName(QStringLiteral("cxButton4"));
    bottom->addWidget(printButton);
    layout->addLayout(bottom);

    connect(documentList, &Grid::rowClicked, this, &CardPrintWindow::toggleMark);
    connect(printButton, &QPushButton::clicked, this, &CardPrintWindow::printMarkedCards);
}

void CardPrintWindow::showModalForPrinting()
{
    try {
        // Clearing comes before the loading, so the grid opens without marks left from earlier. It
        // covers the whole register, other users' marks included. If either step fails, the error
        // is shown and the window does not open.
        store_.clearMarks();
        reload();
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
        return;
    }
    if (reg_ == Register::Correspondence) {
        // The captions of the main list's columns, as they are now.
        if (const Grid* main = lists_.grid(Register::Correspondence))
            for (GridColumn* mine : documentList->columns())
                for (const GridColumn* theirs : main->columns())
                    if (!mine->caption().isEmpty() && theirs->caption().startsWith(mine->caption())) {
                        // A caption matches when the main one begins with it: "Номер" would take
                        // over "Номер документа". The first match in the main grid's column order
                        // wins, and empty captions are skipped because every text begins with an
                        // empty one.
                        mine->setCaption(theirs->caption());
                        // Going on would compare the remaining columns with the caption just set.
                        break;
                    }
    }
    program_.dialogs().execModal(*this);
}

void CardPrintWindow::reload()
{
    // The main list's rows (its statement with its bound values), with the columns shown here.
    const SqlPart& statement = reg_ == Register::Internal ? lists_.docStatement() : lists_.ltrStatement();
    std::unique_ptr<GridRowSource> source = store_.listSource(statement);
    // No source means the main list has no statement yet; the grid is emptied so that it does not
    // keep rows from before.
    if (!source) {
        documentList->clearRows();
        return;
    }
    documentList->openWindow(std::move(source));
}

void CardPrintWindow::toggleMark(int row)
{
    // A row number outside the loaded rows, such as -1, is ignored.
    if (row < 0 || row >= documentList->rowCount())
        return;
    // The new state is the opposite of what the grid shows, not of what is stored: a shown 0
    // stores 1, even if another user has marked the document meanwhile.
    const bool marked = documentList->value(row, QStringLiteral("PRINT_MARK")).toInt() != 0;
    try {
        // The database goes first: if it throws, the cell is left alone and the grid does not show
        // a mark that was not stored.
        store_.setMark(documentList->key(row).toLongLong(), !marked);
        documentList->setValue(row, QStringLiteral("PRINT_MARK"), marked ? 0 : 1);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

QStringList CardPrintWindow::cardLines(const SqlRows& rows)
{
    // Taken once, so the date and the time in the heading belong to the same moment even around
    // midnight.
    const QDateTime now = program_.now();
    QStringList out{QStringLiteral("<!-- HTML-файл сгенерирован -->"),
                    QStringLiteral("<!-- Дата и время генерации: ") + now.date().toString(QStringLiteral("dd.MM.yyyy"))
                        + QStringLiteral(" || ") + now.time().toString(QStringLiteral("H:mm:ss")) + QStringLiteral(" -->"),
                    QStringLiteral("<!-- -->"), QStringLiteral("<html>"), QStringLiteral("<head>"),
                    QStringLiteral("<title></title>")};
    out << (reg_ == Register::Internal
                ? QStringLiteral("<style> <!--hr {page-break-before: always;}--></style")
                : QStringLiteral("<style> #aa{ text-align: center; width:800px ; font: bold; } #all{  width:700px ; "
                                 "height:1000px;  } #ab{ text-align: left; width:300px ;  } #ac{ position: absolute; "
                                 "margin-left: 290px; float: right; text-align: right; width:200px ;  } #ad{ text-align: "
                                 "left; width:700px ;  } #ag{ position: absolute; margin-left: -205px; text-align: right; "
                                 "width:300px ;  } #aq{ position: absolute; left: 505px; text-align: right; width:300px ;  "
                                 "} <!--hr {page-break-before: always;}--></style"));
    out << QStringLiteral("</head>") << QString() << QStringLiteral("<body>");

    // The main correspondence grid's visible columns by field: their current captions.
    QHash<QString, QString> shown;
    // Filled for correspondence only. The keys are lower-cased here and again at the look-up, so
    // "Data" and "DATA" are the same field.
    bool outgoing = false;
    if (reg_ == Register::Correspondence) {
        if (const Grid* main = lists_.grid(Register::Correspondence))
            for (const GridColumn* c : main->columns())
                if (c->isVisible())
                    shown.insert(c->field().toLower(), c->caption());
        // Page "2" is treated as outgoing, which decides the number and date fields printed below.
        outgoing = lists_.ltrPageVids() == QLatin1String("2");
    }
    // Prints a field only if the main grid shows its column, under the caption used there. A
    // hidden column, or no main grid at all, leaves the line out without a trace. The field finds
    // the caption and the value is passed separately, so "Opis1" can supply the caption for the
    // text of Opis.
    const auto line = [&](const char* field, const QString& before, const QVariant& value, const QString& after) {
        const auto it = shown.constFind(QString::fromLatin1(field).toLower());
        if (it != shown.constEnd())
            out << before + esc(*it) + QStringLiteral(": ") + esc(value) + after;
    };

    // Counts the cards since the last rule. Card 1 finds 0 and gets no separator, card 2 finds 1
    // and gets three breaks, card 3 finds 2, gets the "hr" and resets the count to 0, and card 4
    // finds 1 again. The cards thus come in pairs with a rule between the pairs.
    int counter = 0;
    for (int r = 0; r < rows.size(); ++r) {
        if (counter == 1)
            out << QStringLiteral("<BR>") << QStringLiteral("<BR>") << QStringLiteral("<BR>");
        else if (counter == 2) {
            out << QStringLiteral("<hr />");
            counter = 0;
        }
        // Reads a column of the current row by name; markedRows selects whole rows, so columns the
        // grid does not list are available too.
        const auto v = [&](const char* column) { return rows.value(r, QString::fromLatin1(column)); };
        if (reg_ == Register::Internal) {
            out << QStringLiteral("<h2>Карточка документа № ") + esc(v("NOMER_DOC")) + QStringLiteral("</h2>")
                << QStringLiteral("<h4>Номер документ:  ") + esc(v("NOMER_DOC")) + QStringLiteral("</h4>")
                << QStringLiteral("<h4>Дополнительный номер:  ") + esc(v("DNOM")) + QStringLiteral("</h4>")
                << QStringLiteral("<h4>Дата:  ") + esc(v("DATADOC")) + QStringLiteral("</h4>")
                << QStringLiteral("<h4>Название:  ") + esc(v("NAMEDOC")) + QStringLiteral("</h4>")
                << QStringLiteral("<h4>Тип:  ") + esc(v("TIPDOC")) + QStringLiteral("</h4>")
                << QStringLiteral("<h4>Папки:  ") + esc(v("PAPK")) + QStringLiteral("</h4>")
                << QStringLiteral("<h4>Инициатор:  ") + esc(v("INI")) + QStringLiteral("</h4>")
                << QStringLiteral("<h4>Исполнитель:  ") + esc(v("ISP")) + QStringLiteral("</h4>")
                << QStringLiteral("<h4>Содержание:  ") + esc(v("SODDOC")) + QStringLiteral("</h4>");
            // One query for each card, by the document's NOM rather than its Код. Without rows the
            // heading and the table are left out.
            const SqlRows other = store_.otherRows(v("NOM"));
            if (!other.isEmpty()) {
                out << QStringLiteral("<p></p>") << QStringLiteral("<h3>Прочее</h3>") << kTable << kHeadRow;
                cell(out, QStringLiteral(" Значение "));
                cell(out, QStringLiteral(" Описание "));
                out << QStringLiteral("</tr>");
                for (int i = 0; i < other.size(); ++i) {
                    out << kRow;
                    cell(out, esc(other.value(i, "VALUES")));
                    cell(out, esc(other.value(i, "OPISAN")));
                    out << QStringLiteral("</tr>");
                }
                out << QStringLiteral("</table>");
            }
        } else {
            out << QStringLiteral("<div id=\"all\">")
                << QStringLiteral("<span id=\"aa\">Карточка входящего документа № ") + esc(v("NOMER_DOC"))
                       + QStringLiteral("</span>");
            line("NOMER_DOC", QStringLiteral("<span id=\"ab\">"), v("NOMER_DOC"), QStringLiteral("</span>"));
            line("Data", QStringLiteral("<span id=\"ac\">"), v("Data"), QStringLiteral("</span><br/><br/>"));
            line("Opis1", QStringLiteral("<span id=\"ad\">"), v("Opis"), QStringLiteral("</span><br/>"));
            line("komm_ispol1", QStringLiteral("<span id=\"ad\">"), v("komm_ispol"), QStringLiteral("</span><br/>"));
            // The two branches differ only in the fields: POL_NOMER and POL_DATE on page "2",
            // NUM_OTP and DATE_OTP on the other pages.
            if (outgoing) {
                line("POL_NOMER", QStringLiteral("<span id=\"ad\">"), v("POL_NOMER"), QStringLiteral("</span>"));
                line("POL_DATE", QStringLiteral("<span id=\"ag\">"), v("POL_DATE"), QStringLiteral("</span><br/>"));
            } else {
                line("NUM_OTP", QStringLiteral("<span id=\"ad\">"), v("NUM_OTP"), QStringLiteral("</span>"));
                line("DATE_OTP", QStringLiteral("<span id=\"ag\">"), v("DATE_OTP"), QStringLiteral("</span><br/>"));
            }
            line("TIP", QStringLiteral("<span id=\"ad\">"), v("TIP"), QStringLiteral("</span><br/>"));
            if (outgoing)
                line("NOMER_DOC", QStringLiteral("<span id=\"aq\">"), v("NOMER_DOC"), QStringLiteral("</span><br/>"));
            line("PAPKA_LTR", QStringLiteral("<span id=\"ad\">"), v("PAPKA_LTR"), QStringLiteral("</span><br/>"));
            // A ticked box skips this whole block, the "Приложения" line included, and saves the
            // query for each letter. The rows are found by the letter's Nomer.
            if (!checkNoSenders->isChecked()) {
                out << QStringLiteral("<span id=\"ad\">Приложения: </span><br/><br/>");
                const SqlRows senders = store_.senderRows(v("Nomer"));
                if (!senders.isEmpty()) {
                    out << QStringLiteral("<span id=\"ad\">Отправитель и получатель:</span><br/>") << kTable << kHeadRow;
                    // The order of these captions must match the order of the columns read for
                    // each row below.
                    for (const QString& head : {QStringLiteral(" Организация "), QStringLiteral(" ФИО "),
                                                QStringLiteral(" Должность "), QStringLiteral(" Роль ")})
                        cell(out, head);
                    out << QStringLiteral("</tr>");
                    for (int i = 0; i < senders.size(); ++i) {
                        out << kRow;
                        for (const char* c : {"ORG_AG", "NEME_AG", "DOLG_AG", "ROL_AG"})
                            cell(out, esc(senders.value(i, QString::fromLatin1(c))));
                        out << QStringLiteral("</tr>");
                    }
                    out << QStringLiteral("</table><br/>");
                }
            }
            line("dop81", QStringLiteral("<span id=\"ad\">"), v("Dop8"), QStringLiteral("</span><br/>"));
            line("DOP7", QStringLiteral("<span id=\"ad\">"), v("DOP7"), QStringLiteral("</span><br/>"));
            out << QStringLiteral("<br>") << QStringLiteral("<br>") << QStringLiteral("<h3 align=\"right\">Подпись</h3>");
        }
        // Counted after the card is written, so the test at the top of the loop sees the number of
        // cards before the current one.
        ++counter;
    }
    if (reg_ == Register::Correspondence)
        out << QStringLiteral("</div>");
    out << QStringLiteral("</body>") << QStringLiteral("</html>");
    return out;
}

// The name is fixed, so each print replaces the file of the one before.
QString CardPrintFile()
{
    return AttachmentCopyFolder() + QStringLiteral("/KAR.htm");
}

void CardPrintWindow::printMarkedCards()
{
    // The setting works as a ban: when IS_PRINT is on, the click does nothing and no message
    // appears.
    if (program_.CurrentUser.isOn(QStringLiteral("IS_PRINT")))
        return;
    // Only the marked documents this user may open: a mark may come from another workstation.
    const RegisterInfo& reg = RegisterInfo::of(reg_);
    // Stays empty for internal documents, where markedRows does not use it.
    QString vids;
    if (reg_ == Register::Correspondence)
        vids = lists_.ltrPageVids();
    try {
        // These rows are used for both the file and the clearing of marks, so a mark that another
        // user sets after this point is neither printed nor cleared here.
        const SqlRows rows = store_.markedRows(vids, OpenToUserFilter(program_, reg));
        // With nothing to print, the previous file and the viewer stay as they are; the reload
        // only brings the shown marks up to date.
        if (rows.isEmpty()) {
            reload();
            return;
        }
        const QString file = CardPrintFile();
        writeLines1251(file, cardLines(rows), "\r\n");
        // Leaves the file readable and writable by its owner alone. A failure throws before the
        // viewer opens the file and before marks are cleared, so the same cards can be printed
        // again.
        if (!QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw FileError(QStringLiteral("Не удалось закрыть файл от других: ") + file);
        // The file is shown only when a viewer window is registered under this name.
        if (auto* viewer = program_.windows().find<CardViewer>(QStringLiteral("Tfm_doc_card")))
            viewer->showFile(file);
        // Only correspondence loses its marks after printing; internal documents keep theirs until
        // the window is opened again and clearMarks runs. The marks go one by one, so if the third
        // of five fails, the first two are already cleared and the error is shown.
        if (reg_ == Register::Correspondence)
            for (int r = 0; r < rows.size(); ++r)
                store_.clearCorrespondenceMark(rows.value(r, "Код").toLongLong());
        // Brings the grid in line with the stored marks, which the loop above changed without
        // touching the cells.
        reload();
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}
