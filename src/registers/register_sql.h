#pragma once
// The two registers as the statements see them, and pieces of statements that carry their bound values.

#include <QString>
#include <QVariantList>

// A piece of a statement with the values of its "?" marks, in order. Pieces join with their values.
struct SqlPart {
    QString sql;
    QVariantList params;

    bool isEmpty() const { return sql.isEmpty(); }
    SqlPart& operator+=(const SqlPart& other)
    {
        sql += other.sql;
        params += other.params;
        return *this;
    }
    SqlPart& operator+=(const QString& text)
    {
        sql += text;
        return *this;
    }
};

inline SqlPart operator+(SqlPart a, const SqlPart& b)
{
    a += b;
    return a;
}

// The tables and columns of one register.
struct RegisterInfo {
    int kind;              // 0 internal documents, 1 correspondence (USER_PARAMS.IS_DOC)
    QString table;         // DOC_V, LTR
    QString keyColumn;     // string key: NOM, Nomer
    QString folderColumn;  // PAPK, PAPKA_LTR
    QString dateColumn;    // short-date text: DATADOC, Data
    QString folderTable;   // PAPKIDOC, PAPKI
    QString accessCode;    // DOPTAB2.DOPT3: "1", "2"
    int folderAccessKind;  // PAPK_USE.IS_DOC: 1, 2
    QString paramTable;    // DOC_PARAMS, LTR_PARAMS
    QString journalTag;    // folder journal rows: DOCPAPKA, LTRPAPKA

    static const RegisterInfo& doc();
    static const RegisterInfo& ltr();
    static const RegisterInfo& ofKind(int kind);  // 0 internal, anything else correspondence
};

// The names of the system folders.
const QString& AllFolderName();      // "Все"
const QString& DeletedFolderName();  // "Удалённые"
bool IsSystemFolder(const QString& name);
