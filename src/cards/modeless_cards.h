#pragma once
// Cards shown without waiting (the main window stays usable), each freed when it closes.

#include "core/entry_points.h"

#include <QObject>

class Program;

class ModelessCardOpener : public QObject, public ModelessCards {
    Q_OBJECT
public:
    ModelessCardOpener(Program& program, QObject* parent) : QObject(parent), program_(program) {}
    // Null when the document is no longer stored (the card said so).
    QWidget* OpenCardModeless(Register reg, qint64 code, const QString& stringKey) override;

private:
    Program& program_;
};
