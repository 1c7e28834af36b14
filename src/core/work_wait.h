#pragma once
// A write of this workstation that finds the database held by another workstation's long work (the list index
// build, the upgrade) past its busy timeout: while that workstation's note (WorkNotice) is alive, the write waits
// on, and a window "WorkWaitDialog" tells what it waits for with the other's progress ("Рабочее место ... строит
// индексы списков: ..."); "Отмена" ends the wait, and the write then fails as busy, shown as a failed write.
// Without a live note the write fails as busy after its timeout, as before.

#include "platform/sqlite_db.h"

#include <memory>

std::shared_ptr<LongWait> MakeWorkWait(const QString& dbPath, int longestWaitMs = 15 * 60 * 1000);
