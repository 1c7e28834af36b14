#pragma once
// The card tabs a user hides (SETING_TAB_DOC / SETING_TAB_LTR, one row per hidden tab).

#include <QStringList>

class Program;

class TabSettingsStore {
public:
    explicit TabSettingsStore(Program& program) : program_(program) {}

    // Replaces the user's hidden tabs of the register (registerCode 1 internal, 2 correspondence) in one
    // transaction.
    void saveHiddenTabs(int registerCode, qint64 userKey, const QStringList& tabNames);

private:
    Program& program_;
};
