#pragma once
// OrganizationsWindow "Организации": the organizations (ORGS), edited here and chosen by the person editor and the cards.
//
//   auto chosen = program.windows().find<OrganizationsWindow>()->ChooseOrganization();  // key 0: nothing chosen
//
// The outputs are also properties of the window (ChosenOrgKey ... ChosenOrgPostPostcode), reset each time it is
// shown. An INN may be used by one organization only; an empty INN is never refused.

#include "core/entry_points.h"

#include <QDialog>
#include <QVariant>

struct Organization;

// An organization as the window answers it; key 0 = nothing chosen.
struct ChosenOrganization {
    qint64 key = 0;
    QString name;
    QString inn;
    QString address;
    QString legalAddress;
    QString postAddress;
    QString postcode;
    QString legalPostcode;
    QString postPostcode;
};

class EditPattern;
class Grid;
class Program;
class QLineEdit;
class QToolButton;
class OrganizationsImportWindow;

class OrganizationsWindow : public QDialog {
    Q_OBJECT
    Q_PROPERTY(qint64 ChosenOrgKey MEMBER ChosenOrgKey)
    Q_PROPERTY(QString ChosenOrgName MEMBER ChosenOrgName)
    Q_PROPERTY(QString ChosenOrgInn MEMBER ChosenOrgInn)
    Q_PROPERTY(QString ChosenOrgAddress MEMBER ChosenOrgAddress)
    Q_PROPERTY(QString ChosenOrgLegalAddress MEMBER ChosenOrgLegalAddress)
    Q_PROPERTY(QString ChosenOrgPostAddress MEMBER ChosenOrgPostAddress)
    Q_PROPERTY(QString ChosenOrgPostcode MEMBER ChosenOrgPostcode)
    Q_PROPERTY(QString ChosenOrgLegalPostcode MEMBER ChosenOrgLegalPostcode)
    Q_PROPERTY(QString ChosenOrgPostPostcode MEMBER ChosenOrgPostPostcode)
public:
    OrganizationsWindow(Program& program, OrganizationsImportWindow* import, QWidget* parent = nullptr);

    ChosenOrganization ChooseOrganization();
    void OpenOrganizations();

    // The message shown for an INN already in use.
    static QString innTakenText();

    // Outputs.
    qint64 ChosenOrgKey = 0;
    QString ChosenOrgName;
    QString ChosenOrgInn;
    QString ChosenOrgAddress;
    QString ChosenOrgLegalAddress;
    QString ChosenOrgPostAddress;
    QString ChosenOrgPostcode;
    QString ChosenOrgLegalPostcode;
    QString ChosenOrgPostPostcode;

    Grid* gridOrgs = nullptr;
    QLineEdit* edtName = nullptr;        // "Организация"
    QLineEdit* edtInn = nullptr;         // "Код (ИНН)"
    QLineEdit* edtKpp = nullptr;         // "КПП"
    QLineEdit* edtOgrn = nullptr;        // "ОГРН"
    QLineEdit* edtFioDir = nullptr;      // "ФИО Руководителя"
    QLineEdit* edtDoljDir = nullptr;     // "Должность руководителя"
    QLineEdit* edtAdrFact = nullptr;     // "Фактический адрес"
    QLineEdit* edtAdrUr = nullptr;       // "Юридический адрес"
    QLineEdit* edtAdrPocht = nullptr;    // "Почтовый адрес"
    QLineEdit* edtIndexFact = nullptr;   // "Индекс" of the actual address
    QLineEdit* edtIndexUr = nullptr;     // "Индекс" of the legal address
    QLineEdit* edtIndexPocht = nullptr;  // "Индекс" of the postal address
    QToolButton* btnChoose = nullptr;
    QToolButton* btnAdd = nullptr;
    QToolButton* btnReplace = nullptr;
    QToolButton* btnDelete = nullptr;
    QToolButton* btnImport = nullptr;    // "Загрузить из файла"
    QToolButton* btnExcel = nullptr;     // "MS Excel"
    QToolButton* btnLookup = nullptr;    // "Загрузить по ИНН"

public slots:
    void FormShow();
    void ChooseClick();
    void AddClick();
    void ReplaceClick();
    void DeleteClick();
    void ExcelClick();
    void ImportClick();
    void LookupClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadList(const QVariant& focusKey = QVariant());
    void loadRow();
    bool mayWrite() const;   // not restricted by ORG
    bool mayExport() const;  // not restricted by IS_PRINT
    Organization editedOrganization() const;
    void clearEditors();
    bool writeShown(const std::function<void()>& write);

    Program& program_;
    OrganizationsImportWindow* import_ = nullptr;
    QVariant loadedKey_;  // the row loaded into the editors
};
