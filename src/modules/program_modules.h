#pragma once

#include <QString>

// Where the program's own modules are and loading one of them. A module is
// loaded once, the first time its entry is asked for, and stays loaded; it
// is looked for in the program's own module folder only, never in the
// current folder or in a place named by the environment or the command line.
namespace tardel::modules {

// The module folder for the program file at program: the build's module
// folder (buildFolder/lib/tardel/modules) when the program lies inside buildFolder,
// else lib/tardel/modules beside the program's bin folder (/usr/bin/tardel:
// /usr/lib/tardel/modules).
QString moduleFolderFor(const QString& program, const QString& buildFolder);

// The module folder of the running program.
QString moduleFolder();

struct ModuleEntry {
    void* entry = nullptr;
    QString problem; // in Arabic, naming the module's file; empty when entry is set
};

// The entry point entryName of the module <module>.so in the module folder,
// loading the module the first time. Safe to call from any thread.
ModuleEntry moduleEntry(const QString& module, const char* entryName);

} // namespace tardel::modules
