#include "registers/register_sql.h"

const RegisterInfo& RegisterInfo::doc()
{
    static const RegisterInfo info{0,
                                   QStringLiteral("DOC_V"),
                                   QStringLiteral("NOM"),
                                   QStringLiteral("PAPK"),
                                   QStringLiteral("DATADOC"),
                                   QStringLiteral("PAPKIDOC"),
                                   QStringLiteral("1"),
                                   1,
                                   QStringLiteral("DOC_PARAMS"),
                                   QStringLiteral("DOCPAPKA")};
    return info;
}

const RegisterInfo& RegisterInfo::ltr()
{
    static const RegisterInfo info{1,
                                   QStringLiteral("LTR"),
                                   QStringLiteral("Nomer"),
                                   QStringLiteral("PAPKA_LTR"),
                                   QStringLiteral("Data"),
                                   QStringLiteral("PAPKI"),
                                   QStringLiteral("2"),
                                   2,
                                   QStringLiteral("LTR_PARAMS"),
                                   QStringLiteral("LTRPAPKA")};
    return info;
}

const RegisterInfo& RegisterInfo::ofKind(int kind)
{
    return kind == 0 ? doc() : ltr();
}

const QString& AllFolderName()
{
    static const QString name = QStringLiteral("Все");
    return name;
}

const QString& DeletedFolderName()
{
    static const QString name = QStringLiteral("Удалённые");
    return name;
}

bool IsSystemFolder(const QString& name)
{
    return name == AllFolderName() || name == DeletedFolderName();
}
