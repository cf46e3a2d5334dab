/*
 * Builds the first-start dialog and runs its four ways in. Each way first finds or makes a place
 * to work (the wizard, a folder check and perhaps a copy, a server check, a demo school); when
 * that fails or the clerk cancels, it returns and the window stays open. Only then does it call
 * choose(), which keeps the answer in m_choice, writes it to the settings file and accepts the
 * dialog. Folder and file dialogs go through two replaceable functions, which the constructor
 * fills with Qt's own.
 */
#include "start_window.h"

#include "new_school_wizard.h"
#include "platform/busy_cursor.h"
#include "platform/form_layout.h"
#include "platform/settings.h"
#include "platform/wrapping_label.h"
#include "school_setup/first_run.h"
#include "school_setup/new_school.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tardel::start_window {

using school_setup::FolderContents;

namespace {

// A path inside an Arabic sentence, kept left to right as a whole.
QString isolated(const QString& path) {
    // U+2066 opens a left-to-right isolate and U+2069 closes it, so the Arabic around the path
    // cannot reorder its separators and parts. Both characters stay in the result, so it is text
    // to show and never a path to open.
    return QChar(0x2066) + QDir::toNativeSeparators(path) + QChar(0x2069);
}

// A push button has a single text, so caption and detail are joined by a line break. The name is
// read as Latin-1 and becomes the object name.
QPushButton* wayButton(QWidget* parent, const char* name, const QString& caption, const QString& detail) {
    auto* button = new QPushButton(caption + u'\n' + detail, parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumHeight(64);
    button->setStyleSheet(QStringLiteral("text-align: right; padding: 6px 12px;"));
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() + 1);
    button->setFont(font);
    return button;
}

} // namespace

StartWindow::StartWindow(platform::Environment env, QWidget* parent)
    : QDialog(parent), m_env(std::move(env)) {
    setObjectName(QStringLiteral("startWindow"));
    platform::setUpWindow(this, QStringLiteral("Tardel — البداية"), 10800, 7650);
    // Both of Qt's functions return an empty string when the clerk cancels, as PathPicker
    // requires; a replacement has to do the same.
    m_pickFolder = [](QWidget* owner, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, title, start);
    };
    m_pickFile = [](QWidget* owner, const QString& title, const QString& start) {
        return QFileDialog::getOpenFileName(
            owner, title, start, QStringLiteral("قوائم الطلاب (*.csv *.xlsx *.xls);;كل الملفات (*)"));
    };

    // The folder is read from m_env because the initialiser list has already moved the parameter
    // env away.
    auto* heading = new platform::WrappingLabel(
        QStringLiteral("لا توجد مدرسة بعد في مجلد البيانات %1. من أين تبدأ؟").arg(isolated(m_env.dataDir)),
        this);
    heading->setObjectName(QStringLiteral("startHeading"));
    QFont big = heading->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() + 2);
    heading->setFont(big);

    auto* newSchool = wayButton(this, "newSchool", QStringLiteral("&1  مدرسة جديدة"),
                                QStringLiteral("من قائمة طلابها (CSV أو XLSX أو XLS) وبداية فصليها"));
    auto* otherFolder =
        wayButton(this, "otherFolder", QStringLiteral("&2  فتح مجلد بيانات آخر"),
                  QStringLiteral("مجلد فيه ZIZ3.mdb، أو مجلد نظام الإدارة فتُنسخ ملفاته إلى مجلد جديد"));
    auto* demo = wayButton(this, "demoSchool", QStringLiteral("&4  المدرسة التجريبية"),
                           QStringLiteral("طلاب وسجلات مخترعة للتجربة، في مجلد خاص بها"));
    m_addressField = new QLineEdit(this);
    m_addressField->setObjectName(QStringLiteral("serverAddress"));
    m_addressField->setLayoutDirection(Qt::LeftToRight);
    m_addressField->setPlaceholderText(QStringLiteral("postgresql://user@host/dbname"));
    auto* connectButton = new QPushButton(QStringLiteral("&3  الاتصال بخادم المكتب"), this);
    connectButton->setObjectName(QStringLiteral("connectServer"));
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(connectButton);
    serverRow->addWidget(m_addressField, 1);
    auto* quit = new QPushButton(QStringLiteral("خروج"), this);
    quit->setObjectName(QStringLiteral("quitStart"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(12);
    layout->addWidget(heading);
    layout->addWidget(newSchool);
    layout->addWidget(otherFolder);
    layout->addLayout(serverRow);
    layout->addWidget(demo);
    layout->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(quit);
    layout->addLayout(bottom);
    // Qt's default tab order is the order of creation, which here puts the demo button before the
    // address field and the field before its own button. These calls make Tab follow the layout
    // from top to bottom.
    setTabOrder(newSchool, otherFolder);
    setTabOrder(otherFolder, connectButton);
    setTabOrder(connectButton, m_addressField);
    setTabOrder(m_addressField, demo);
    setTabOrder(demo, quit);
    newSchool->setFocus();

    connect(newSchool, &QPushButton::clicked, this, &StartWindow::makeNewSchool);
    connect(otherFolder, &QPushButton::clicked, this, &StartWindow::openAnotherFolder);
    connect(connectButton, &QPushButton::clicked, this, &StartWindow::connectToServer);
    connect(m_addressField, &QLineEdit::returnPressed, this, &StartWindow::connectToServer);
    connect(demo, &QPushButton::clicked, this, &StartWindow::openDemoSchool);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
}

void StartWindow::showError(const QString& text) {
    m_env.platform->showError(this, platform::kErrorTitle, text);
}

// The single place where m_choice is set and the dialog accepted. The location must already be
// checked or made, for nothing is tested here. The kind decides which setting is written: the
// server's address or the data folder.
void StartWindow::choose(StartChoice::Kind kind, const QString& location) {
    m_choice = StartChoice{kind, location};
    // The next start goes straight there. A settings file that cannot be
    // written costs only this: the window comes again next time.
    if (kind == StartChoice::Kind::Server)
        platform::writeServer(m_env.settingsFile, location);
    else
        platform::writeChosenDataDir(m_env.settingsFile, location);
    accept();
}

// The wizard gets this window's own pickers, so a replaced picker works there too. Cancelling the
// wizard, or a wizard without a made folder, leaves the start window open with no choice.
void StartWindow::makeNewSchool() {
    NewSchoolWizard wizard(m_env, m_env.dataDir, m_pickFile, m_pickFolder, this);
    if (wizard.exec() == QDialog::Accepted && !wizard.madeFolder().isEmpty())
        choose(StartChoice::Kind::DataFolder, wizard.madeFolder());
}

// Sorts the picked folder by its contents and opens it, refuses it or copies it. The copy is named
// after the last part of the path, so /data/office gives "office"; a root such as / has no last
// part and "school" is used.
void StartWindow::openAnotherFolder() {
    const QString picked = m_pickFolder(this, QStringLiteral("مجلد البيانات"), QDir::homePath());
    if (picked.isEmpty())
        return;
    // The path is kept in the settings file, so it is made absolute: a relative one would point
    // elsewhere when the program starts from another directory.
    const QString folder = QFileInfo(picked).absoluteFilePath();
    switch (school_setup::folderContents(folder)) {
    case FolderContents::StandInSchool:
        choose(StartChoice::Kind::DataFolder, folder);
        return;
    case FolderContents::NothingYet:
        showError(QStringLiteral("لا يوجد في المجلد %1 الملف ZIZ3.mdb ولا ملف مدرسة.").arg(isolated(folder)));
        return;
    case FolderContents::Broken:
        showError(QStringLiteral("في المجلد %1 ملفات مدرسة ناقصة أو تالفة (ZIZ3.mdb ليس قاعدة بيانات، أو "
                                 "مفقود وملفات المدارس موجودة)؛ لا يُفتح.")
                      .arg(isolated(folder)));
        return;
    // The one case that leaves the switch without returning; the copying below is for it alone.
    case FolderContents::GenuineSchool:
        break;
    }
    // The administration system's own files are never written: the school
    // is copied into a folder of the program's own, which it then works in.
    const QString copy = school_setup::freeOwnFolder(
        QFileInfo(folder).fileName().isEmpty() ? QStringLiteral("school") : QFileInfo(folder).fileName());
    if (!m_env.platform->confirm(
            this, QStringLiteral("ملفات نظام الإدارة"),
            QStringLiteral("في المجلد %1 ملفات نظام الإدارة نفسه، ولا يكتب فيها البرنامج أبداً. تُنسخ المدرسة "
                           "(المدارس والصفوف والفصول والطلاب والأسابيع وسجلات التأخر) إلى المجلد الجديد %2 "
                           "ويعمل البرنامج فيه. أتنسخها الآن؟")
                .arg(isolated(folder), isolated(copy))))
        return;
    try {
        // The cursor object lives inside the try block, so it is destroyed before the handler
        // shows its message.
        const platform::BusyCursor busy;
        school_setup::copyGenuineSchool(folder, copy);
    } catch (const school_setup::SetupError& e) {
        showError(e.message());
        return;
    }
    choose(StartChoice::Kind::DataFolder, copy);
}

void StartWindow::connectToServer() {
    const QString address = m_addressField->text().trimmed();
    if (address.isEmpty()) {
        // The focus moves first, so the clerk is back in the address field once the message is
        // closed.
        m_addressField->setFocus();
        showError(QStringLiteral("اكتب عنوان خادم المكتب، مثل postgresql://clerk@server/school، ثم اضغط "
                                 "«الاتصال بخادم المكتب»."));
        return;
    }
    // Declared outside the braces so that the answer outlives the busy cursor, which has to be
    // gone before an error is shown. An empty optional means the server can be chosen.
    std::optional<QString> problem;
    {
        const platform::BusyCursor busy;
        problem = school_setup::serverProblem(address);
    }
    if (problem) {
        showError(*problem);
        return;
    }
    choose(StartChoice::Kind::Server, address);
}

// The demo school is made, or the error shown, before anything is chosen; after a failure the
// other ways in are still open to the clerk.
void StartWindow::openDemoSchool() {
    const QString folder = school_setup::demoFolder();
    try {
        const platform::BusyCursor busy;
        school_setup::makeDemoSchool(folder, m_env.today());
    } catch (const school_setup::SetupError& e) {
        showError(e.message());
        return;
    }
    choose(StartChoice::Kind::DataFolder, folder);
}

} // namespace tardel::start_window
