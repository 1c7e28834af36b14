#pragma once
// The two registers: internal documents and correspondence, and what their tables, columns and stored codes are.

#include "platform/file_database.h"

#include <QString>

#include <optional>

enum class Register { Internal, Correspondence };

inline constexpr Register kRegisters[] = {Register::Internal, Register::Correspondence};

// The place of a register in arrays of two, in kRegisters' order: 0 internal documents, 1 correspondence.
constexpr int registerIndex(Register reg)
{
    return reg == Register::Internal ? 0 : 1;
}

// The register of a document type kind (0 internal, 1 incoming, 2 outgoing): incoming and outgoing documents
// are correspondence.
constexpr Register registerOfTypeKind(int typeKind)
{
    return typeKind == 0 ? Register::Internal : Register::Correspondence;
}

// The tables, columns and stored codes of one register.
struct RegisterInfo {
    Register reg;
    int paramCode;   // 0, 1: USER_PARAMS.IS_DOC, DOC_SH.IS_DOC, LINK_*.OBJECT_TYPE
    int storedCode;  // 1, 2: PAPK_USE.IS_DOC, NAP_USER.IS_DOC, DOCSH.IS_DOC, SETING_TAB_*.DOC_IS,
                     // SPR_STATUS.STATUS_TYPE
    QString table;         // DOC_V, LTR
    QString keyColumn;     // string key: NOM, Nomer
    QString folderColumn;  // PAPK, PAPKA_LTR
    QString dateColumn;    // short-date text: DATADOC, Data
    QString typeColumn;    // the document type's name: TIPDOC, TIP
    QString folderTable;   // PAPKIDOC, PAPKI
    QString accessCode;    // DOPTAB2.DOPT3: "1", "2"
    QString paramTable;    // DOC_PARAMS, LTR_PARAMS
    QString journalTag;      // folder journal rows: DOCPAPKA, LTRPAPKA
    QString cardJournalTag;  // document journal rows (JurnalEdit.TYPE_OBJECT): DOC, LTR
    QString fileTable;              // attachment rows: DOC_F, FILES
    QString fileOwnerColumn;        // their string key of the document: NOMF, KOD_LTR
    QString fileDescriptionColumn;  // OPIS, Opis
    FileDatabase::Table fileStore;  // where the attachments' bytes are
    QString otherTable;        // "Прочее" rows: DOC_P, OTHES
    QString otherOwnerColumn;  // their string key of the document: NOMP, LTR_KOD
    QString otherValueColumn;  // VALUES, PARAM
    QString linkTable;         // links from the document: LINK_DOC, LINK_LTR
    // USERS columns of the user's rights.
    QString accessRight;  // the access to the register: IS_DOC, IS_LTR
    QString deleteRight;  // forbids deleting documents: IS_DOC_DEL, IS_LTR_DEL
    QString folderRight;  // forbids changing folders: IS_FOLDER_DOC, IS_FOLDER
    QString filesRight;   // forbids changing attachments: IS_DOC_FILES, IS_LTR_FILES
    QString approvalsRight;   // forbids changing approvals: IS_DOC_SOG, IS_LTR_SOG
    QString executionsRight;  // forbids changing executions: DOC_ISP, LTR_ISP
    // A name shown and a control's name.
    QString genitive;    // "внутреннего документа", "корреспонденции": journal texts "… для <genitive>"
    QString gridName;    // the main window's list: cxGrid7DBTableView1, cxGrid1DBTableView1

    bool isInternal() const { return reg == Register::Internal; }

    static const RegisterInfo& of(Register reg);
    static const RegisterInfo& doc();
    static const RegisterInfo& ltr();
    // The register of a stored USER_PARAMS.IS_DOC-style code: 0 internal, anything else correspondence.
    static Register ofParamCode(int code);
    // The register of a stored NAP_USER.IS_DOC-style code: 1 internal, 2 correspondence, none for other codes.
    static std::optional<Register> ofStoredCode(int code);
};
