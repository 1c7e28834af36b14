#pragma once
// The program: the session (locations, settings, current user, databases, clock) with the desktop services,
// the entry points of the subsystems and the windows created once at start-up.

#include "core/entry_points.h"
#include "core/session.h"
#include "core/window_registry.h"
#include "platform/shell.h"
#include "platform_ui/dialogs.h"

#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

// A part of the program that start-up did not connect.
class ProgramError : public AppError {
public:
    using AppError::AppError;
    const char* className() const override { return "ProgramError"; }
};

class Program : public Session {
public:
    Program(const QString& programFolder, std::unique_ptr<Dialogs> dialogs, std::unique_ptr<Shell> shell);
    ~Program() override;

    Dialogs& dialogs() { return *dialogs_; }
    Shell& shell() { return *shell_; }

    // The entry point of another subsystem; each is provided once at start-up (tests may provide doubles).
    // The program owns an implementation handed over here and frees it at its end, after the entry points are
    // gone and before the windows; answers it, so that it can serve further interfaces by reference.
    template <class Interface, class Implementation>
    Implementation& provide(std::unique_ptr<Implementation> implementation)
    {
        Implementation& kept = *implementation;
        provide<Interface>(static_cast<Interface&>(kept));
        ownedEntryPoints_.emplace_back(std::move(implementation));
        return kept;
    }
    // An implementation owned elsewhere (a window the program adopted, or a part of one); it must outlive the
    // program's use of it.
    template <class Interface>
    void provide(Interface& implementation)
    {
        entryPoints_[std::type_index(typeid(Interface))] = &implementation;
    }
    // Throws ProgramError naming the interface when nobody provided it.
    template <class Interface>
    Interface& use() const
    {
        return *static_cast<Interface*>(entryPoint(std::type_index(typeid(Interface)), typeid(Interface).name()));
    }
    template <class Interface>
    bool provides() const
    {
        auto it = entryPoints_.find(std::type_index(typeid(Interface)));
        return it != entryPoints_.end() && it->second;
    }
    DocumentEvents& events() { return events_; }

    // The windows created once at start-up.
    WindowRegistry& windows() { return windows_; }
    const WindowRegistry& windows() const { return windows_; }

    // Frees the entry points the program owns, then every window (the program's end).
    void freeWindows();

private:
    void* entryPoint(std::type_index type, const char* name) const;

    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<Shell> shell_;
    WindowRegistry windows_;
    std::unordered_map<std::type_index, void*> entryPoints_;
    std::vector<std::shared_ptr<void>> ownedEntryPoints_;  // freed in reverse order of provision
    DocumentEvents events_;
};
