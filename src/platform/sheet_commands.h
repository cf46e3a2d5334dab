#pragma once

#include "output/sheet.h"
#include "services.h"

#include <QDate>

class QMenuBar;
class QWidget;

namespace tardel::platform {

// The print and save commands of a window, for whatever list it makes:
// "ملف" → "طباعة…" (Ctrl+P: print preview, then the print dialog) and
// "حفظ…" (Ctrl+S: PDF, Excel workbook or CSV, named by the clerk in a save
// dialog that proposes the list's own name in the documents folder).
// makeSheet builds the list when a command runs; it returns nothing (after
// saying why itself) when there is nothing to print. Errors are shown in the
// error box; the window goes on.
// What the window says after a file is written: its name and folder.
QString savedNoteText(const QString& path);
// Says so in the window without a box to dismiss: in the window's own
// "savedNote" label when it has one, otherwise in a line laid over the
// foot of the window that goes away by itself.
void showSavedNote(QWidget* window, const QString& path);

class SheetCommands {
public:
    using SheetMaker = std::function<std::optional<output::Sheet>()>;
    SheetCommands(QWidget* window, Environment env, SheetMaker makeSheet);

    // The "ملف" menu with both commands, in a bar placed above the window's
    // controls.
    // Returns the bar, for windows that add menus of their own.
    QMenuBar* addMenuBar(const QString& printCaption, const QString& saveCaption);

    void print();
    void save();

private:
    QWidget* m_window;
    Environment m_env;
    SheetMaker m_makeSheet;
};

} // namespace tardel::platform
