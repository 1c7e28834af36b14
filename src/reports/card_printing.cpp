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
    if (value.typeId() == QMetaType::QDate)
        text = DateText(value.toDate());
    else if (value.typeId() == QMetaType::QDateTime)
        text = ShortDateTimeText(value.toDateTime());
    else
        text = value.toString();
    return cp1251CharRefs(text.toHtmlEscaped());  // &, <, >, " and what code page 1251 lacks
}

const QString kTable = QStringLiteral(
    "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" border=\"1\" style=\"border: none; border-spacing:0px;\">");
const QString kHeadRow = QStringLiteral("<tr style=\"text-align:left; vertical-align:top;\">");
const QString kRow = QStringLiteral("<tr style=\"text-align:left;vertical-align:top;\">");

void cell(QStringList& out, const QString& text)
{
    out << QStringLiteral("<td valign=\"top\">") + text + QStringLiteral("<br>") << QStringLiteral("</td>");
}

}  // namespace

CardPrintWindow::CardPrintWindow(Program& program, bool internal, QWidget* parent)
    : QDialog(parent), program_(program), internal_(internal)
{
    setObjectName(internal ? QStringLiteral("TForm11") : QStringLiteral("TForm10"));
    setWindowTitle(QStringLiteral("Печать нескольких карточек"));
    resize(1000, 600);
    auto* layout = new QVBoxLayout(this);
    cxGrid1 = new Grid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setKeyField(QStringLiteral("Код"));
    using K = GridColumn::Kind;
    const auto column = [this](const char* name, const char* field, const char* caption, K kind, int width) {
        return cxGrid1->addColumn(QString::fromLatin1(name), QString::fromLatin1(field), QString::fromUtf8(caption), kind,
                                  width);
    };
    column("colMark", "PRINT_MARK", "Вывод на печать", K::Check, 90);
    column("colDOP5", "DOP5", "№ п/п", K::Text, 60);
    if (internal) {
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
    cxGrid1->setFilterRowVisible(true);
    layout->addWidget(cxGrid1, 1);
    auto* bottom = new QHBoxLayout;
    if (!internal) {
        checkNoSenders = new QCheckBox(QStringLiteral("Не печатать отправителей и получателей"), this);
        checkNoSenders->setObjectName(QStringLiteral("checkNoSenders"));
        checkNoSenders->setChecked(true);
        bottom->addWidget(checkNoSenders);
    }
    bottom->addStretch(1);
    cxButton4 = new QPushButton(QStringLiteral("Печатать карточки"), this);
    cxButton4->setObjectName(QStringLiteral("cxButton4"));
    bottom->addWidget(cxButton4);
    layout->addLayout(bottom);

    connect(cxGrid1, &Grid::rowClicked, this, &CardPrintWindow::toggleMark);
    connect(cxButton4, &QPushButton::clicked, this, &CardPrintWindow::cxButton4Click);
}

void CardPrintWindow::showModalForPrinting()
{
    const QString table = internal_ ? QStringLiteral("[DOC_V]") : QStringLiteral("[LTR]");
    try {
        program_.mainDb().exec(
            QStringLiteral("UPDATE %1 SET [CHECK_FOR_PRINT] = 0 WHERE [CHECK_FOR_PRINT] <> 0").arg(table));
        reload();
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
        return;
    }
    if (!internal_) {
        // The captions of the main list's columns, as they are now.
        if (const Grid* main = program_.use<RegisterViews>().grid(1))
            for (GridColumn* mine : cxGrid1->columns())
                for (const GridColumn* theirs : main->columns())
                    if (!mine->caption().isEmpty() && theirs->caption().startsWith(mine->caption())) {
                        mine->setCaption(theirs->caption());
                        break;
                    }
    }
    program_.dialogs().execModal(*this);
}

void CardPrintWindow::reload()
{
    auto* lists = dynamic_cast<RegisterLists*>(&program_.use<RegisterViews>());
    if (!lists)
        return;
    const SqlPart& main = internal_ ? lists->docStatement() : lists->ltrStatement();
    if (main.sql.isEmpty()) {
        cxGrid1->clearRows();
        return;
    }
    // The main list's rows (its statement with its bound values), with the columns shown here.
    // Every column under the name the grid reads: without an alias an engine may name it "d.[DOP5]".
    const QString columns = internal_
        ? QStringLiteral("d.[Код] AS [Код], d.[CHECK_FOR_PRINT] AS [PRINT_MARK], d.[DOP5] AS [DOP5], "
                         "d.[NOMER_DOC] AS [NOMER_DOC], d.[DATADOC] AS [DATADOC], d.[DNOM] AS [DNOM], "
                         "d.[TIPDOC] AS [TIPDOC], d.[NAMEDOC1] AS [NAMEDOC1], d.[SODDOC1] AS [SODDOC1]")
        : QStringLiteral("d.[Код] AS [Код], d.[CHECK_FOR_PRINT] AS [PRINT_MARK], d.[DOP5] AS [DOP5], "
                         "d.[NOMER_DOC] AS [NOMER_DOC], d.[Data] AS [Data], d.[TIP] AS [TIP], d.[Opis1] AS [Opis1], "
                         "d.[Nomer] AS [Nomer]");
    const QString sql = QStringLiteral("SELECT %1 FROM (%2) m JOIN %3 d ON d.[Код] = m.[Код]")
                            .arg(columns, main.sql, internal_ ? QStringLiteral("[DOC_V]") : QStringLiteral("[LTR]"));
    cxGrid1->openWindow(std::make_unique<SqlRowSource>(program_.mainDb(), sql, main.params, QStringLiteral("Код")));
}

void CardPrintWindow::toggleMark(int row)
{
    if (row < 0 || row >= cxGrid1->rowCount())
        return;
    const bool marked = cxGrid1->value(row, QStringLiteral("PRINT_MARK")).toInt() != 0;
    try {
        program_.mainDb().exec(QStringLiteral("UPDATE %1 SET [CHECK_FOR_PRINT] = ? WHERE [Код] = ?")
                                   .arg(internal_ ? QStringLiteral("[DOC_V]") : QStringLiteral("[LTR]")),
                               {marked ? 0 : 1, cxGrid1->key(row)});
        cxGrid1->setValue(row, QStringLiteral("PRINT_MARK"), marked ? 0 : 1);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

QStringList CardPrintWindow::cardLines(const SqlRows& rows)
{
    const QDateTime now = program_.now();
    QStringList out{QStringLiteral("<!-- HTML-файл сгенерирован -->"),
                    QStringLiteral("<!-- Дата и время генерации: ") + now.date().toString(QStringLiteral("dd.MM.yyyy"))
                        + QStringLiteral(" || ") + now.time().toString(QStringLiteral("H:mm:ss")) + QStringLiteral(" -->"),
                    QStringLiteral("<!-- -->"), QStringLiteral("<html>"), QStringLiteral("<head>"),
                    QStringLiteral("<title></title>")};
    out << (internal_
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
    bool outgoing = false;
    if (!internal_) {
        if (const Grid* main = program_.use<RegisterViews>().grid(1))
            for (const GridColumn* c : main->columns())
                if (c->isVisible())
                    shown.insert(c->field().toLower(), c->caption());
        if (auto* lists = dynamic_cast<RegisterLists*>(&program_.use<RegisterViews>()))
            outgoing = lists->ltrPageVids() == QLatin1String("2");
    }
    const auto line = [&](const char* field, const QString& before, const QVariant& value, const QString& after) {
        const auto it = shown.constFind(QString::fromLatin1(field).toLower());
        if (it != shown.constEnd())
            out << before + esc(*it) + QStringLiteral(": ") + esc(value) + after;
    };

    int counter = 0;
    for (int r = 0; r < rows.size(); ++r) {
        if (counter == 1)
            out << QStringLiteral("<BR>") << QStringLiteral("<BR>") << QStringLiteral("<BR>");
        else if (counter == 2) {
            out << QStringLiteral("<hr />");
            counter = 0;
        }
        const auto v = [&](const char* column) { return rows.value(r, QString::fromLatin1(column)); };
        SqliteDb& db = program_.mainDb();
        if (internal_) {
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
            const SqlRows other = db.select(
                QStringLiteral("SELECT [VALUES], [OPISAN] FROM [DOC_P] WHERE [NOMP] = ? ORDER BY [Код]"), {v("NOM")});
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
            if (!checkNoSenders->isChecked()) {
                out << QStringLiteral("<span id=\"ad\">Приложения: </span><br/><br/>");
                const SqlRows senders = db.select(QStringLiteral("SELECT [ORG_AG], [NEME_AG], [DOLG_AG], [ROL_AG] FROM "
                                                                 "[SpisokAG] WHERE [Nom_Ltr] = ? ORDER BY [Код]"),
                                                  {v("Nomer")});
                if (!senders.isEmpty()) {
                    out << QStringLiteral("<span id=\"ad\">Отправитель и получатель:</span><br/>") << kTable << kHeadRow;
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
        ++counter;
    }
    if (!internal_)
        out << QStringLiteral("</div>");
    out << QStringLiteral("</body>") << QStringLiteral("</html>");
    return out;
}

QString CardPrintFile()
{
    return AttachmentCopyFolder() + QStringLiteral("/KAR.htm");
}

void CardPrintWindow::cxButton4Click()
{
    // Only the marked documents this user may open: a mark may come from another workstation.
    const RegisterInfo& reg = internal_ ? RegisterInfo::doc() : RegisterInfo::ltr();
    SqlPart select;
    if (internal_) {
        select.sql = QStringLiteral("SELECT * FROM [DOC_V] WHERE [CHECK_FOR_PRINT] <> 0");
    } else {
        auto* lists = dynamic_cast<RegisterLists*>(&program_.use<RegisterViews>());
        select.sql = QStringLiteral("SELECT * FROM [LTR] WHERE [VIDS] = ? AND [CHECK_FOR_PRINT] <> 0");
        select.params << (lists ? lists->ltrPageVids() : QStringLiteral("1"));
    }
    select += OpenToUserFilter(program_, reg);
    select.sql += QStringLiteral(" ORDER BY [Код]");
    try {
        const SqlRows rows = program_.mainDb().select(select.sql, select.params);
        if (rows.isEmpty()) {
            reload();
            return;
        }
        const QString file = CardPrintFile();
        writeLines1251(file, cardLines(rows), "\r\n");
        if (!QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw FileError(QStringLiteral("Не удалось закрыть файл от других: ") + file);
        if (auto* viewer = qobject_cast<CardViewer*>(program_.findWindow(QStringLiteral("Tfm_doc_card"))))
            viewer->showFile(file);
        if (!internal_)
            for (int r = 0; r < rows.size(); ++r)
                program_.mainDb().exec(QStringLiteral("UPDATE [LTR] SET [CHECK_FOR_PRINT] = 0 WHERE [Код] = ?"),
                                       {rows.value(r, "Код")});
        reload();
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}
