#pragma once
// The legend under each register list: a coloured square and a label per row colour, each label also a one-click
// filter of its list (the list's statement until the next load), and the "%" hint of the filter row above it.

#include "registers/register_sql.h"

#include <QObject>

class Program;
class QLabel;
class RegisterLists;
struct RegisterAreas;

// The legend entries' statements (see RegisterListStatement), for the register lists' current user, folders,
// date fields and page.
enum class LegendEntry { DocNotExecuted, DocOverdue, DocUnread, LtrNotExecuted, LtrUnread, LtrOnControl };
SqlPart LegendStatement(Program& program, const RegisterLists& lists, LegendEntry entry);
// The register whose list an entry opens.
Register LegendRegister(LegendEntry entry);

class RegisterLegend : public QObject {
    Q_OBJECT
public:
    RegisterLegend(Program& program, RegisterLists& lists, const RegisterAreas& areas, QObject* parent);

    static const QColor HoverColour;  // orange, while the mouse is over a label

    QLabel* docNotExecutedLabel = nullptr;  // internal: "-неисполненные документы"
    QLabel* docOverdueLabel = nullptr;  // "-просроченные документы"
    QLabel* docUnreadLabel = nullptr;  // " - непрочитанный документ"
    QLabel* ltrNotExecutedLabel = nullptr;  // correspondence: "-неисполненные документы"
    QLabel* ltrUnreadLabel = nullptr;  // " - непрочитанный документ"
    QLabel* ltrOnControlLabel = nullptr;  // "- находится на контроле"

public slots:
    void openDocNotExecuted();
    void openDocOverdue();
    void openDocUnread();
    void openLtrNotExecuted();
    void openLtrUnread();
    void openLtrOnControl();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(Register reg, const RegisterAreas& areas);
    void open(LegendEntry entry);

    Program& program_;
    RegisterLists& lists_;
};
