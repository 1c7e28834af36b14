#!/usr/bin/python3
# A 10,000-row x 20-column workbook for the import benchmark, as .xlsx (openpyxl) and .xls (xlwt).
# Usage: make_workbook.py FOLDER
import datetime
import random
import sys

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


def main():
    folder = sys.argv[1]
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Лист1")
    sheet.append(HEADERS)
    for row in rows():
        sheet.append(row)
    book.save(folder + "/book.xlsx")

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
