#include "cards/params_editor.h"

CardParamsEditor::CardParamsEditor(Program& program, const CardKind& kind, QWidget* parent)
    : QWidget(parent), program_(program), kind_(kind)
{
    setObjectName(QStringLiteral("paramsEditor"));
}

void CardParamsEditor::load(const CardDocument&) {}

void CardParamsEditor::setReadOnly(bool readOnly) { readOnly_ = readOnly; }

void CardParamsEditor::commitPendingEdit() {}

void CardParamsEditor::storeValues(SqliteDb&, const CardDocument&) {}
