#pragma once
// What a new installation ships for document templates, made from the files of templates/ in the sources: the
// blank template "sh.fr3", the field-name files "DOC_V.ini" and "LTR.ini" (code page 1251) and one system
// template per register for "PRINT.BD".

#include "data/register_info.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct ShippedTemplate {
    QString name;
    Register reg = Register::Internal;
    QByteArray bytes;
};

QList<ShippedTemplate> SystemTemplates();
QByteArray BlankTemplate();
// The shipped program-folder files by name: "sh.fr3", "DOC_V.ini", "LTR.ini".
QList<QPair<QString, QByteArray>> ShippedTemplateFiles();
