#pragma once
// The windows created once at start-up: owned here, freed in reverse order of creation, found by class (and by
// objectName where one class serves several windows).

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class WindowRegistry {
public:
    WindowRegistry() = default;
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;
    ~WindowRegistry() { freeAll(); }

    // Takes ownership of a window created at start-up.
    template <class W>
    W* adopt(W* window)
    {
        windows_.emplace_back(window);
        return window;
    }

    // The main window: the parent of the dialogs (null until start-up sets it, and again once freed).
    QMainWindow* main() const { return main_.data(); }
    void setMain(QMainWindow* window) { main_ = window; }

    // The first window adopted that is a W (and has that objectName when one is given), or null.
    template <class W>
    W* find(const QString& objectName = QString()) const
    {
        for (const QPointer<QWidget>& w : windows_)
            if (w && (objectName.isEmpty() || w->objectName() == objectName))
                if (auto* found = dynamic_cast<W*>(w.data()))
                    return found;
        return nullptr;
    }

    // Every window still alive, in order of creation.
    QList<QWidget*> all() const
    {
        QList<QWidget*> out;
        for (const QPointer<QWidget>& w : windows_)
            if (w)
                out << w.data();
        return out;
    }

    void freeAll()
    {
        while (!windows_.empty()) {
            delete windows_.back().data();  // a window owned by another one may be gone already
            windows_.pop_back();
        }
    }

private:
    std::vector<QPointer<QWidget>> windows_;
    QPointer<QMainWindow> main_;
};
