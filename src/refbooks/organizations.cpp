/*
 * Shows the organisations in a filtered grid above twelve editors, and serves both for picking one
 * and for maintaining the book. Moving to a row copies it into the editors and remembers its key
 * in loadedKey_; replacing and deleting act on that key, adding only on the editors' text. The
 * writes go to the organisation store through writeShown, after which the list is loaded again. A
 * choice travels through the ChosenOrg members, which are reset on showing and filled just before
 * the window closes.
 */
#include "refbooks/organizations.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/inn_lookup.h"
#include "refbooks/organization_store.h"
#include "refbooks/organizations_import.h"
#include "refbooks/refbook_widgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The twelve written columns, in the order of the editors.
const char* const kColumns[] = {"NAME_ORG", "INN", "KPP", "OGRN", "FIODIR", "DOLJDIR", "ADRESS_FACT",
                                "ADRESS_UR", "ADRESS_POCHT", "INDEX_FACT", "INDEX_UR", "INDEX_LTR"};

}  // namespace

// import may be null: ImportClick then does nothing.
OrganizationsWindow::OrganizationsWindow(Program& program, OrganizationsImportWindow* import, QWidget* parent)
    : QDialog(parent), program_(program), import_(import)
{
    setObjectName(QStringLiteral("TORGS"));
    setWindowTitle(QStringLiteral("Организации"));
    resize(1000, 680);
    auto* layout = new QVBoxLayout(this);

    QFrame* bar = makeBar(this, QStringLiteral("toolBarOrgs"));
    btnChoose = toolBarButton(bar, QStringLiteral("btnOrgChoose"), QStringLiteral("Выбрать"), BarButtonLook::TextOnly);
    btnAdd = toolBarButton(bar, QStringLiteral("btnOrgAdd"), QStringLiteral("Добавить"), BarButtonLook::TextOnly);
    btnReplace =
        toolBarButton(bar, QStringLiteral("btnOrgReplace"), QStringLiteral("Заменить"), BarButtonLook::TextOnly);
    btnDelete = toolBarButton(bar, QStringLiteral("btnOrgDelete"), QStringLiteral("Удалить"), BarButtonLook::TextOnly);
    btnImport = toolBarButton(bar, QStringLiteral("btnOrgImport"), QStringLiteral("Загрузить из файла"),
                              BarButtonLook::TextOnly);
    btnExcel = toolBarButton(bar, QStringLiteral("btnOrgExcel"), QStringLiteral("MS Excel"), BarButtonLook::TextOnly);
    btnLookup =
        toolBarButton(bar, QStringLiteral("btnOrgLookup"), QStringLiteral("Загрузить по ИНН"), BarButtonLook::TextOnly);
    helpBarButton(program_, bar, QStringLiteral("btnOrgHelp"), "OrgSpr");
    finishBar(bar);
    layout->addWidget(bar);

    auto* hint = new QLabel(
        QStringLiteral("Для поиска по части текста в фильтре по столбцам, сначала введите знак процента %, далее без "
                       "пробела укажите необходимый фрагмент для поиска."),
        this);
    hint->setObjectName(QStringLiteral("lblFilterHint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    gridOrgs = new Grid(this);
    gridOrgs->setObjectName(QStringLiteral("gridOrgs"));
    gridOrgs->setKeyField(QStringLiteral("Код"));
    gridOrgs->setFilterRowVisible(true);
    gridOrgs->addColumn(QStringLiteral("colOrgName"), QStringLiteral("NAME_ORG"), QStringLiteral("Организации"),
                        GridColumn::Kind::Text, 260);
    gridOrgs->addColumn(QStringLiteral("colOrgInn"), QStringLiteral("INN"), QStringLiteral("Код (ИНН)"),
                        GridColumn::Kind::Text, 110);
    gridOrgs->addColumn(QStringLiteral("colOrgAdrFact"), QStringLiteral("ADRESS_FACT"),
                        QStringLiteral("Фактический адрес"), GridColumn::Kind::Text, 200);
    gridOrgs->addColumn(QStringLiteral("colOrgAdrUr"), QStringLiteral("ADRESS_UR"), QStringLiteral("Юридический адрес"),
                        GridColumn::Kind::Text, 200);
    gridOrgs->addColumn(QStringLiteral("colOrgAdrPocht"), QStringLiteral("ADRESS_POCHT"),
                        QStringLiteral("Почтовый адрес"), GridColumn::Kind::Text, 200);
    layout->addWidget(gridOrgs, 1);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panelOrgEdit"));
    auto* fields = new QGridLayout(panel);
    fields->setContentsMargins(0, 0, 0, 0);
    // column counts label and editor pairs, not grid columns: pair 1 puts its label in grid column
    // 2 and its editor in 3. A maxLength of 0 leaves the line edit's own limit in place.
    auto field = [&](const char* name, const QString& caption, int row, int column, int maxLength = 0) {
        auto* edit = new QLineEdit(panel);
        edit->setObjectName(QString::fromLatin1(name));
        if (maxLength > 0)
            edit->setMaxLength(maxLength);
        auto* label = new QLabel(caption, panel);
        label->setBuddy(edit);
        fields->addWidget(label, row, column * 2);
        fields->addWidget(edit, row, column * 2 + 1);
        return edit;
    };
    edtName = field("edtOrgName", QStringLiteral("Организация"), 0, 0);
    edtInn = field("edtOrgInn", QStringLiteral("Код (ИНН)"), 0, 1);
    edtKpp = field("edtOrgKpp", QStringLiteral("КПП"), 1, 0);
    edtOgrn = field("edtOrgOgrn", QStringLiteral("ОГРН"), 1, 1);
    edtFioDir = field("edtOrgFioDir", QStringLiteral("ФИО Руководителя"), 2, 0);
    edtDoljDir = field("edtOrgDoljDir", QStringLiteral("Должность руководителя"), 2, 1);
    edtAdrFact = field("edtOrgAdrFact", QStringLiteral("Фактический адрес"), 3, 0, 255);
    edtIndexFact = field("edtOrgIndexFact", QStringLiteral("Индекс"), 3, 1);
    edtAdrUr = field("edtOrgAdrUr", QStringLiteral("Юридический адрес"), 4, 0, 255);
    edtIndexUr = field("edtOrgIndexUr", QStringLiteral("Индекс"), 4, 1);
    edtAdrPocht = field("edtOrgAdrPocht", QStringLiteral("Почтовый адрес"), 5, 0, 255);
    edtIndexPocht = field("edtOrgIndexPocht", QStringLiteral("Индекс"), 5, 1);
    // Only the editor columns stretch, three to one, so the names and addresses on the left get
    // most of the spare width.
    fields->setColumnStretch(1, 3);
    fields->setColumnStretch(3, 1);
    layout->addWidget(panel);

    connect(btnChoose, &QToolButton::clicked, this, &OrganizationsWindow::ChooseClick);
    connect(btnAdd, &QToolButton::clicked, this, &OrganizationsWindow::AddClick);
    connect(btnReplace, &QToolButton::clicked, this, &OrganizationsWindow::ReplaceClick);
    connect(btnDelete, &QToolButton::clicked, this, &OrganizationsWindow::DeleteClick);
    connect(btnExcel, &QToolButton::clicked, this, &OrganizationsWindow::ExcelClick);
    connect(btnImport, &QToolButton::clicked, this, &OrganizationsWindow::ImportClick);
    connect(btnLookup, &QToolButton::clicked, this, &OrganizationsWindow::LookupClick);
    // A click and a keyboard move do the same here: both load the row and enable the changes as
    // far as rights allow.
    connect(gridOrgs, &Grid::rowClicked, this, [this] { loadRow(); });
    onKeyboardMove(gridOrgs, [this] { loadRow(); });
    // ChooseClick closes the window even without a current row, so a double click on an empty list
    // has to be stopped here.
    onDoubleClick(gridOrgs, [this] {
        if (gridOrgs->rowCount() > 0)
            ChooseClick();
    });
}

QString OrganizationsWindow::innTakenText()
{
    return QStringLiteral("Указанный \"Код (ИНН)\" уже используется для другой организации. Необходимо указать "
                          "другой \"Код (ИНН)\"!");
}

// Returns after the window has closed. Because showing it resets the ChosenOrg members, closing it
// without a choice gives key 0 and empty texts, not the result of an earlier call.
ChosenOrganization OrganizationsWindow::ChooseOrganization()
{
    program_.dialogs().execModal(*this);
    ChosenOrganization o;
    o.key = ChosenOrgKey;
    o.name = ChosenOrgName;
    o.inn = ChosenOrgInn;
    o.address = ChosenOrgAddress;
    o.legalAddress = ChosenOrgLegalAddress;
    o.postAddress = ChosenOrgPostAddress;
    o.postcode = ChosenOrgPostcode;
    o.legalPostcode = ChosenOrgLegalPostcode;
    o.postPostcode = ChosenOrgPostPostcode;
    return o;
}

// The same window run for maintenance; whatever was chosen is not handed back.
void OrganizationsWindow::OpenOrganizations()
{
    program_.dialogs().execModal(*this);
}

void OrganizationsWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The right is a restriction: the flag being on forbids writing.
bool OrganizationsWindow::mayWrite() const
{
    return !program_.CurrentUser.isOn(QStringLiteral("ORG"));
}

// Also a restriction. Besides the Excel export it bars the file and INN loads, which need
// mayWrite() as well.
bool OrganizationsWindow::mayExport() const
{
    return !program_.CurrentUser.isOn(QStringLiteral("IS_PRINT"));
}

void OrganizationsWindow::FormShow()
{
    // The file and INN loads write ORGS, so ORG bars them as well.
    btnImport->setEnabled(mayExport() && mayWrite());
    btnExcel->setEnabled(mayExport());
    btnLookup->setEnabled(mayExport() && mayWrite());
    btnAdd->setEnabled(mayWrite());
    // Both wait for loadRow(), because right after showing no row has been loaded for them to act
    // on.
    btnReplace->setEnabled(false);
    btnDelete->setEnabled(false);
    // Must happen on each showing, since the window object is reused and ChooseOrganization reads
    // these members however the window was closed.
    ChosenOrgKey = 0;
    ChosenOrgName.clear();
    ChosenOrgInn.clear();
    ChosenOrgAddress.clear();
    ChosenOrgLegalAddress.clear();
    ChosenOrgPostAddress.clear();
    ChosenOrgPostcode.clear();
    ChosenOrgLegalPostcode.clear();
    ChosenOrgPostPostcode.clear();
    clearEditors();
    loadList();
}

void OrganizationsWindow::loadList(const QVariant& focusKey)
{
    // Running the query and filling the grid are both inside the try, so an error from either is
    // shown to the user and the function returns without moving the current row.
    try {
        SqlQuery q = OrganizationRows(program_.mainDb());
        gridOrgs->load(q);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
        return;
    }
    // An invalid key means no particular row is wanted.
    if (focusKey.isValid())
        gridOrgs->setCurrentKey(focusKey);
}

void OrganizationsWindow::loadRow()
{
    const int r = gridOrgs->currentRow();
    if (r < 0)
        return;
    // The order follows kColumns, with the three addresses before the three postcodes, and not the
    // order on screen, where each address sits beside its postcode.
    QLineEdit* editors[] = {edtName, edtInn, edtKpp, edtOgrn, edtFioDir, edtDoljDir,
                            edtAdrFact, edtAdrUr, edtAdrPocht, edtIndexFact, edtIndexUr, edtIndexPocht};
    // The grid shows five of these columns, but values such as KPP are read from it too, so
    // OrganizationRows has to select all twelve.
    for (int i = 0; i < 12; ++i)
        editors[i]->setText(gridOrgs->value(r, QString::fromLatin1(kColumns[i])).toString());
    // From here the changes go by this key and not by the grid's current row.
    loadedKey_ = gridOrgs->key(r);
    btnReplace->setEnabled(mayWrite());
    btnDelete->setEnabled(mayWrite());
}

// Filled by position: the order must match the members of Organization, and a swap would compile,
// as all of them are strings.
Organization OrganizationsWindow::editedOrganization() const
{
    return {edtName->text(),   edtInn->text(),     edtKpp->text(),      edtOgrn->text(),
            edtFioDir->text(), edtDoljDir->text(), edtAdrFact->text(),  edtAdrUr->text(),
            edtAdrPocht->text(), edtIndexFact->text(), edtIndexUr->text(), edtIndexPocht->text()};
}

// The key is dropped together with the texts, so ReplaceClick and DeleteClick refuse until a row
// is loaded again. The buttons are left to the caller.
void OrganizationsWindow::clearEditors()
{
    for (QLineEdit* e : {edtName, edtInn, edtKpp, edtOgrn, edtFioDir, edtDoljDir, edtAdrFact, edtAdrUr, edtAdrPocht,
                         edtIndexFact, edtIndexUr, edtIndexPocht})
        e->clear();
    loadedKey_ = QVariant();
}

bool OrganizationsWindow::writeShown(const std::function<void()>& write)
{
    return WriteShown(program_, this, write);
}

void OrganizationsWindow::ChooseClick()
{
    const int r = gridOrgs->currentRow();
    // Without a current row the members keep the reset values from FormShow, so the caller sees
    // key 0 although the window was accepted.
    if (r >= 0) {
        auto t = [&](const char* f) { return gridOrgs->value(r, QString::fromLatin1(f)).toString(); };
        ChosenOrgKey = gridOrgs->key(r).toLongLong();
        ChosenOrgName = t("NAME_ORG");
        ChosenOrgInn = t("INN");
        ChosenOrgAddress = t("ADRESS_FACT");
        ChosenOrgLegalAddress = t("ADRESS_UR");
        ChosenOrgPostAddress = t("ADRESS_POCHT");
        ChosenOrgPostcode = t("INDEX_FACT");
        ChosenOrgLegalPostcode = t("INDEX_UR");
        ChosenOrgPostPostcode = t("INDEX_LTR");
    }
    accept();
}

void OrganizationsWindow::AddClick()
{
    // The right is tested again here, so a call that does not come through the disabled button is
    // refused too.
    if (!mayWrite())
        return;
    OrganizationWrite added;
    const bool written = writeShown([&] { added = AddOrganization(program_, editedOrganization()); });
    // A taken INN comes back in the result and not as an exception, so it needs its own test. The
    // editors keep their text, and the user can correct the INN and try again.
    if (added.innTaken) {
        program_.dialogs().message(this, innTakenText());
        return;
    }
    if (!written)
        return;
    // Emptied only after a successful write; the reload then makes the new row current.
    clearEditors();
    btnReplace->setEnabled(false);
    btnDelete->setEnabled(false);
    loadList(added.key);
}

void OrganizationsWindow::ReplaceClick()
{
    // loadedKey_ is required because the editors may hold text typed for a new organisation, with
    // no stored row behind it.
    if (!mayWrite() || !loadedKey_.isValid() || gridOrgs->totalRowCount() == 0)
        return;
    const QVariant key = loadedKey_;
    OrganizationWrite replaced;
    const bool written =
        writeShown([&] { replaced = ReplaceOrganization(program_, key.toLongLong(), editedOrganization()); });
    if (replaced.innTaken) {
        program_.dialogs().message(this, innTakenText());
        return;
    }
    // The list is sorted by name, so a renamed row can move; passing its key makes it current at
    // its new place.
    if (written)
        loadList(key);
}

void OrganizationsWindow::DeleteClick()
{
    if (!mayWrite() || !loadedKey_.isValid() || gridOrgs->totalRowCount() == 0)
        return;
    // Only the answer 1 goes on to the delete.
    if (AskQuestion(program_, QStringLiteral("Удалить организацию?"), QuestionYesNoCancel) != 1)
        return;
    const QVariant key = loadedKey_;
    // The result of DeleteOrganization is not used: if the row was already gone, the editors are
    // cleared and the list reloaded just as after a delete.
    if (!writeShown([&] { DeleteOrganization(program_, key.toLongLong()); }))
        return;
    clearEditors();
    btnReplace->setEnabled(false);
    btnDelete->setEnabled(false);
    loadList();
}

void OrganizationsWindow::ExcelClick()
{
    if (!mayExport())
        return;
    // Nothing is written to the book here; writeShown is used so that an error from the export
    // takes the same path as one from a write. The export gets the columns in the grid's visible
    // order.
    writeShown([&] { ExportGridToExcel(program_, *gridOrgs->model(), gridOrgs->visibleColumnOrder()); });
}

void OrganizationsWindow::ImportClick()
{
    if (!mayExport() || !mayWrite() || !import_)
        return;
    program_.dialogs().execModal(*import_);
    // Reloads however the import window was closed, as rows may have been added while it was open.
    loadList();
}

void OrganizationsWindow::LookupClick()
{
    // The dialog is looked up among the program's windows and may not be there, so the pointer is
    // tested before use.
    InnLookupDialog* lookup = program_.windows().find<InnLookupDialog>();
    if (!mayExport() || !mayWrite() || !lookup)
        return;
    // The look-up starts from the INN typed in the editor, which need not belong to the loaded
    // row.
    const qint64 key = lookup->LoadByInn(edtInn->text());
    // A key of 0 has to become an invalid QVariant: QVariant(0) would be valid, and loadList would
    // try to move to a row with key 0.
    loadList(key != 0 ? QVariant(key) : QVariant());
}
