#pragma once
// Rebuilding the joined sender and recipient columns of every correspondence item from SpisokAG: CON_p, ORG_p
// (recipients), CON_o, ORG_o (senders), each entry followed by ";", and their 254-character companions CON_p1,
// ORG_p1, CON_o1, ORG_o1.

#include <cstddef>

class Program;
class QAbstractButton;
class QProgressBar;
class QWidget;

// Reads SpisokAG once in table order and LTR in key order, in short steps, and writes the items in batches of
// one transaction each; every few milliseconds the window handles its events (no input while a batch is open). The progress bar counts the items; the
// button is disabled while it runs. A failure rolls back the open batch and is shown; at the end the bar goes back
// to 0 and "Обновление записей завершено!" is shown. Answers whether every item was written.
bool RebuildSenders(Program& program, QWidget* window, QProgressBar* bar, QAbstractButton* button);

// The time between two looks at the window's events, and the items written in one transaction.
constexpr int kRebuildStepMs = 40;
constexpr size_t kRebuildBatch = 1000;
