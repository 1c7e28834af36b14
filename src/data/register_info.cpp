/*
 * Describes the two registers, internal documents and correspondence, by their table, column,
 * right and journal names, so that code given a RegisterInfo can serve either one. doc() and ltr()
 * each own one constant record, of() picks between them, and the two code lookups lead from a
 * number back to a register. The two numberings differ by one, so a number must go to the lookup
 * that matches its kind: 1 is correspondence as a paramCode but internal as a storedCode.
 */
#include "data/register_info.h"

const RegisterInfo& RegisterInfo::doc()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // Designated initialisers must follow the order in which the fields are declared.
    static const RegisterInfo info{
        .reg = Register::Internal,
        .paramCode = 0,
        .storedCode = 1,
        .table = QStringLiteral("DOC_V"),
        .keyColumn = QStringLiteral("NOM"),
        .folderColumn = QStringLiteral("PAPK"),
        .dateColumn = QStringLiteral("DATADOC"),
        .typeColumn = QStringLiteral("TIPDOC"),
        .folderTable = QStringLiteral("PAPKIDOC"),
        .accessCode = QStringLiteral("1"),
        .paramTable = QStringLiteral("DOC_PARAMS"),
        .journalTag = QStringLiteral("DOCPAPKA"),
        .cardJournalTag = QStringLiteral("DOC"),
        .fileTable = QStringLiteral("DOC_F"),
        .fileOwnerColumn = QStringLiteral("NOMF"),
        .fileDescriptionColumn = QStringLiteral("OPIS"),
        .fileStore = FileDatabase::Table::Doc,
        .otherTable = QStringLiteral("DOC_P"),
        .otherOwnerColumn = QStringLiteral("NOMP"),
        .otherValueColumn = QStringLiteral("VALUES"),
        .linkTable = QStringLiteral("LINK_DOC"),
        .accessRight = QStringLiteral("IS_DOC"),
        .deleteRight = QStringLiteral("IS_DOC_DEL"),
        .folderRight = QStringLiteral("IS_FOLDER_DOC"),
        .filesRight = QStringLiteral("IS_DOC_FILES"),
        .approvalsRight = QStringLiteral("IS_DOC_SOG"),
        .executionsRight = QStringLiteral("DOC_ISP"),
        .genitive = QStringLiteral("внутреннего документа"),
        .gridName = QStringLiteral("cxGrid7DBTableView1"),
    };
    return info;
}

const RegisterInfo& RegisterInfo::ltr()
{
    // The names follow no pattern that could be derived from doc(): IS_FOLDER stands against
    // IS_FOLDER_DOC, and FILES against DOC_F. Each is therefore spelled out.
    static const RegisterInfo info{
        .reg = Register::Correspondence,
        .paramCode = 1,
        .storedCode = 2,
        .table = QStringLiteral("LTR"),
        .keyColumn = QStringLiteral("Nomer"),
        .folderColumn = QStringLiteral("PAPKA_LTR"),
        .dateColumn = QStringLiteral("Data"),
        .typeColumn = QStringLiteral("TIP"),
        .folderTable = QStringLiteral("PAPKI"),
        .accessCode = QStringLiteral("2"),
        .paramTable = QStringLiteral("LTR_PARAMS"),
        .journalTag = QStringLiteral("LTRPAPKA"),
        .cardJournalTag = QStringLiteral("LTR"),
        .fileTable = QStringLiteral("FILES"),
        .fileOwnerColumn = QStringLiteral("KOD_LTR"),
        .fileDescriptionColumn = QStringLiteral("Opis"),
        .fileStore = FileDatabase::Table::Ltr,
        .otherTable = QStringLiteral("OTHES"),
        .otherOwnerColumn = QStringLiteral("LTR_KOD"),
        .otherValueColumn = QStringLiteral("PARAM"),
        .linkTable = QStringLiteral("LINK_LTR"),
        .accessRight = QStringLiteral("IS_LTR"),
        .deleteRight = QStringLiteral("IS_LTR_DEL"),
        .folderRight = QStringLiteral("IS_FOLDER"),
        .filesRight = QStringLiteral("IS_LTR_FILES"),
        .approvalsRight = QStringLiteral("IS_LTR_SOG"),
        .executionsRight = QStringLiteral("LTR_ISP"),
        .genitive = QStringLiteral("корреспонденции"),
        .gridName = QStringLiteral("cxGrid1DBTableView1"),
    };
    return info;
}

const RegisterInfo& RegisterInfo::of(Register reg)
{
    return reg == Register::Internal ? doc() : ltr();
}

// Never fails: 0 gives the internal register, and any other number, such as 1 or 7, gives
// correspondence.
Register RegisterInfo::ofParamCode(int code)
{
    return code == doc().paramCode ? Register::Internal : Register::Correspondence;
}

std::optional<Register> RegisterInfo::ofStoredCode(int code)
{
    // Unlike ofParamCode, an unknown number is reported: 1 and 2 find a register, while 0 or 3
    // gives nullopt, which the caller has to test for. A register is found only if kRegisters
    // lists it.
    for (Register reg : kRegisters)
        if (of(reg).storedCode == code)
            return reg;
    return std::nullopt;
}
