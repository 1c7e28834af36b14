#pragma once
// What the scan window reads and writes: the parameter set of a register and the recognized values written into
// one document, all in one transaction.

#include "data/register_info.h"
#include "platform/sqlite_db.h"

#include <QList>
#include <QString>
#include <QVariant>

class Session;

class ScanValuesStore {
public:
    ScanValuesStore(Session& session, Register reg) : session_(session), reg_(RegisterInfo::of(reg)) {}

    // KOD, NAME_PARAM, TYPE_PARAM, IDSPR of the register's parameters, in their order.
    SqlRows parameters();

    // One document column to write: its stored value and the text it came from, which fills the 254-character
    // companion column (when named) and, for INI and ISP, finds or adds the person (INI_ID, ISP_ID).
    struct Field {
        QString column;
        QVariant value;
        QString text;
        QString companion;
    };
    struct Param {
        qint64 param = 0;
        QString value;
    };
    // Writes the fields and adds the parameter values; false (nothing written) when the document is gone.
    bool apply(qint64 code, const QList<Field>& fields, const QList<Param>& params);

private:
    Session& session_;
    const RegisterInfo& reg_;
};
