#pragma once

#include "platform/services.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLineEdit;

namespace tardel::start_window {

// Where the program is to work: a data folder, or the office's server.
struct StartChoice {
    enum class Kind { DataFolder, Server };
    Kind kind = Kind::DataFolder;
    QString location;
};

// Asks for a folder or a file: the title, the place to start from, and
// (files only) the filters; empty when the clerk cancelled.
using PathPicker = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;

// The window of a first start, shown when the data folder holds no school
// yet and no server is set. It offers four ways in: another data folder
// (a folder of the administration system's genuine files is copied into a
// folder of the program's own first), a new school from its roster, the
// office's server, the demo school. The way chosen is written to the
// settings file so the next start goes straight to it. It owns its
// buttons and the address field; what a folder or a server holds is the
// school set-up library's to tell.
class StartWindow : public QDialog {
    Q_OBJECT
public:
    StartWindow(platform::Environment env, QWidget* parent = nullptr);

    // What the clerk chose; nothing while the window is open or when it was
    // closed without a choice.
    const std::optional<StartChoice>& choice() const { return m_choice; }

    // Tests replace the folder and file dialogs.
    void setFolderPicker(PathPicker picker) { m_pickFolder = std::move(picker); }
    void setFilePicker(PathPicker picker) { m_pickFile = std::move(picker); }

    // The four ways in, as the buttons run them.
    void openAnotherFolder();
    void makeNewSchool();
    void connectToServer();
    void openDemoSchool();

private:
    void choose(StartChoice::Kind kind, const QString& location);
    void showError(const QString& text);

    platform::Environment m_env;
    PathPicker m_pickFolder;
    PathPicker m_pickFile;
    QLineEdit* m_addressField = nullptr;
    std::optional<StartChoice> m_choice;
};

} // namespace tardel::start_window
