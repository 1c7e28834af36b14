#pragma once
// "Карточка документа": the card's built-in printed form, a report over the card's rows as it last read them
// (fields changed but not saved do not appear), shown in the print preview. Nothing is written.

#include "data/register_info.h"
#include "platform/report/report_engine.h"

class DocumentCard;
class Program;

// The built-in template of the register's card.
ReportTemplate CardReportTemplate(Register reg);
// The datasets "Документ", "Согласование", "Пользовательские параметры", "Прочее" and, for correspondence,
// "Отправители", from the card.
QList<ReportDataset> CardReportData(Program& program, const DocumentCard& card);
// The card's report, prepared afresh.
std::unique_ptr<ReportDocument> BuildCardReport(Program& program, const DocumentCard& card);
// btn_doc_cardClick: the preview of the card's report; refused to a user who may not print.
void ShowCardReport(Program& program, DocumentCard& card);
