#!/usr/bin/python3
# A 10,000-row x 20-column workbook for the import benchmark: book.xlsx written as Excel writes it (UTF-8, text in
# the shared strings), book-openpyxl.xlsx as openpyxl writes it (inline strings, every letter a character
# reference) and book.xls (xlwt).
# Usage: make_workbook.py FOLDER
import datetime
import random
import sys
import zipfile
from xml.sax.saxutils import escape

import openpyxl
import xlwt

HEADERS = ["Идентификатор", "п/п", "Номер", "Дата документа", "Доп. номер", "Наименование", "Тип", "Статус",
           "Исполнитель", "Инициатор", "Содержание", "Дата получения", "Дата исполнения", "Примечание", "Сведения",
           "Источник", "Дата публикации", "Дата введения", "Сумма", "Комментарий"]
DATES = {3, 11, 12, 16, 17}


def rows():
    rnd = random.Random(11)
    base = datetime.date(2020, 1, 1)
    for i in range(10000):
        row = []
        for c in range(20):
            if c == 0:
                row.append("XL-%06d" % i)
            elif c == 1:
                row.append(i + 1)
            elif c in DATES:
                row.append(base + datetime.timedelta(days=rnd.randrange(2000)))
            elif c == 7:
                row.append("Статус %d" % rnd.randrange(12))
            elif c in (8, 9):
                row.append("Сотрудник %d" % rnd.randrange(40))
            elif c == 18:
                row.append(round(rnd.uniform(10, 100000), 2))
            else:
                row.append("%s %d: " % (HEADERS[c], i) + "текст документа " * rnd.randrange(1, 8))
        yield row


def column(c):
    return chr(ord("A") + c)


def excel_like(path):
    strings, index, lines = [], {}, []

    def shared(text):
        if text not in index:
            index[text] = len(strings)
            strings.append(text)
        return index[text]

    base = datetime.date(1899, 12, 30)
    for r, row in enumerate([HEADERS] + list(rows()), start=1):
        cells = []
        for c, v in enumerate(row):
            ref = "%s%d" % (column(c), r)
            if isinstance(v, str):
                cells.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, shared(v)))
            elif isinstance(v, datetime.date):
                cells.append('<c r="%s" s="1"><v>%d</v></c>' % (ref, (v - base).days))
            else:
                cells.append('<c r="%s"><v>%s</v></c>' % (ref, v))
        lines.append('<row r="%d">%s</row>' % (r, "".join(cells)))
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>')
        z.writestr("_rels/.rels", '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel)
        z.writestr("xl/workbook.xml", '<?xml version="1.0" encoding="UTF-8"?><workbook %s xmlns:r="%s"><sheets><sheet name="Лист1" sheetId="1" r:id="rId1"/></sheets></workbook>' % (ns, rel))
        z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="%s/styles" Target="styles.xml"/></Relationships>' % (rel, rel, rel))
        z.writestr("xl/styles.xml", '<?xml version="1.0" encoding="UTF-8"?><styleSheet %s><numFmts count="1"><numFmt numFmtId="164" formatCode="dd\\.mm\\.yyyy"/></numFmts><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/></cellXfs></styleSheet>' % ns)
        z.writestr("xl/sharedStrings.xml", '<?xml version="1.0" encoding="UTF-8"?><sst %s count="%d" uniqueCount="%d">%s</sst>' % (ns, len(strings), len(strings), "".join("<si><t>%s</t></si>" % escape(t) for t in strings)))
        z.writestr("xl/worksheets/sheet1.xml", '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData>%s</sheetData></worksheet>' % (ns, "".join(lines)))


def main():
    folder = sys.argv[1]
    excel_like(folder + "/book.xlsx")
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Лист1")
    sheet.append(HEADERS)
    for row in rows():
        sheet.append(row)
    book.save(folder + "/book-openpyxl.xlsx")

    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Лист1")
    date_style = xlwt.easyxf(num_format_str="DD.MM.YYYY")
    for c, h in enumerate(HEADERS):
        sheet.write(0, c, h)
    for r, row in enumerate(rows(), start=1):
        for c, v in enumerate(row):
            if isinstance(v, datetime.date):
                sheet.write(r, c, v, date_style)
            else:
                sheet.write(r, c, v)
    book.save(folder + "/book.xls")


main()
