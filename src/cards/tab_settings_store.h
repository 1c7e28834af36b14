#pragma once
// The card tabs a user hides (SETING_TAB_DOC / SETING_TAB_LTR, one row per hidden tab).

#include <QStringList>

class Session;

class TabSettingsStore {
public:
    explicit TabSettingsStore(Session& session) : session_(session) {}

    // Replaces the user's hidden tabs of the register (registerCode 1 internal, 2 correspondence) in one
    // transaction.
    void saveHiddenTabs(int registerCode, qint64 userKey, const QStringList& tabNames);

private:
    Session& session_;
};
