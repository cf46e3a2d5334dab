#pragma once

#include "lateness/write_access.h"

#include <QDate>
#include <QString>
#include <functional>

class QPagedPaintDevice;
class QWidget;

namespace tardel::platform {

// What the windows need of the world outside the school files. The real
// implementation shows message boxes and ends the process; tests replace it
// with a recorder.
class Platform {
public:
    virtual ~Platform() = default;
    // A message box with the given title and text, a stop icon, right-aligned
    // text and one OK button; returns when it is closed.
    virtual void showError(QWidget* parent, const QString& title, const QString& text) = 0;
    // Ends the program at once; nothing further runs.
    virtual void quit() = 0;
    // Asks where to save a file: a save dialog that proposes a path; filters
    // as "PDF (*.pdf);;...". Returns the chosen path, or empty when the
    // clerk cancelled.
    virtual QString askSavePath(QWidget* parent, const QString& title, const QString& proposedPath,
                                const QString& filters) = 0;
    // Asks for a file to read: an open dialog in folder, showing the files
    // of the filters (as for askSavePath). Returns the chosen path, or empty
    // when the clerk cancelled.
    virtual QString askOpenPath(QWidget* parent, const QString& title, const QString& folder,
                                const QString& filters) = 0;
    // Shows the print preview (with the print dialog behind its print
    // button); paint draws the pages on the printer it is given.
    virtual void printWithPreview(QWidget* parent, const std::function<void(QPagedPaintDevice&)>& paint) = 0;
    // Asks a yes-or-no question (a deletion); true for yes.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& text) = 0;
    // The user's documents folder.
    virtual QString documentsFolder() const = 0;
};

// The outside world a window is built with.
struct Environment {
    QString dataDir;      // the school system's data folder
    QString offsetDir;    // the folder that holds date.txt
    QString settingsFile; // the clerk's settings (start of the school day)
    // Today's (Gregorian) date, asked each time it is used: a window left
    // open past midnight must not go on showing yesterday.
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    Platform* platform = nullptr;
    // Whether the login may write lateness rows at a school; the school is
    // asked (tests answer for a file, which root may always write).
    std::function<bool(const QString& location)> mayWriteLateness = lateness::mayWriteLatenessAt;
};

// The title of every error box.
inline const QString kErrorTitle = QStringLiteral("خطأ");

// The folder for date.txt: the program's own folder when it can be written
// and is not an installed program's (/usr, /opt), otherwise the user's
// configuration folder, ~/.config/tardel (created when needed).
QString chooseOffsetDir(const QString& programDir);

} // namespace tardel::platform
