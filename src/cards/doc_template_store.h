#pragma once
// The print templates: the system ones of PRINT.BD in the database folder (read only) and the user ones of DOC_SH;
// and the data a template is filled with. No filter takes the templates of both registers, a register those of
// one (IS_DOC).

#include "data/register_info.h"
#include "platform/report/report_engine.h"
#include "platform/sqlite_db.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class Session;

// The datasets "ОСНОВНЫЕ" and "ПОЛЬЗОВАТЕЛЬСКИЕ" of one document of a register,
// with no row for key 0. The field names come from DOC_V.ini / LTR.ini of the program folder (FileError when
// missing); a column without a line keeps its own name.
QList<ReportDataset> PrepareTemplateData(Session& session, qint64 code, Register reg);

class DocTemplateStore {
public:
    DocTemplateStore(Session& session, std::optional<Register> filter) : session_(session), filter_(filter) {}

    // KOD, NAME_SH, IS_DOC of the system (PRINT.BD; a missing file fails) or the user templates, in key order.
    SqlRows templates(bool system);
    // The stored bytes of a template; DatabaseError naming it when it is not there (or not of the filter).
    QByteArray templateBytes(qint64 code, bool system, const QString& name);
    // The stored name of a user template; DatabaseError naming it (by the name shown) when it is not there.
    QString storedName(qint64 code, const QString& shownName);
    // A new user template; answers its KOD.
    qint64 insert(const QString& name, Register reg, const QByteArray& bytes);
    void setBytes(qint64 code, const QByteArray& bytes);
    void rename(qint64 code, const QString& name);
    void remove(qint64 code);

private:
    QString filterCondition() const;
    QVariantList withFilter(QVariantList params) const;
    std::unique_ptr<SqliteDb> openSystemTemplates();

    Session& session_;
    const std::optional<Register> filter_;
};
