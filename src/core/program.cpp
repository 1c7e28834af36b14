#include "core/program.h"

Program::Program(const QString& programFolder, std::unique_ptr<Dialogs> dialogs, std::unique_ptr<Shell> shell)
    : Session(programFolder),
      dialogs_(std::move(dialogs)),
      shell_(std::move(shell))
{
}

Program::~Program()
{
    freeWindows();
    closeMainDb();
}

void Program::freeWindows()
{
    entryPoints_.clear();
    // The owned implementations may point at windows, never the reverse.
    while (!ownedEntryPoints_.empty())
        ownedEntryPoints_.pop_back();
    windows_.freeAll();
}

void* Program::entryPoint(std::type_index type, const char* name) const
{
    auto it = entryPoints_.find(type);
    if (it == entryPoints_.end() || !it->second)
    {
        QString className = QString::fromLatin1(name);  // the mangled name: its length, then the class name
        while (!className.isEmpty() && className.front().isDigit())
            className.remove(0, 1);
        throw ProgramError(QStringLiteral("Не подключена часть программы: ") + className);
    }
    return it->second;
}
