/*
 * Leads the user through making a new school: its name, code and folder, the student list, a
 * preview of that list, and the two terms. The pages share one WizardState, in which each leaves
 * its input fields or its checked results for the later ones. Each validatePage() shows the
 * problem it finds on the page's error line and returns false, which keeps the wizard on that
 * page. Nothing is made until the calendar page passes its own checks and calls makeSchool, after
 * which madeFolder() gives the folder.
 */
#include "new_school_wizard.h"

#include "platform/wrapping_label.h"
#include "school_setup/new_school.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWizardPage>

namespace tardel::start_window {

using namespace school_setup;

namespace {

// A page's error line: red, above the buttons, empty until a check fails.
platform::WrappingLabel* errorLine(QWidget* page) {
    auto* line = new platform::WrappingLabel(page);
    line->setObjectName(QStringLiteral("pageError"));
    line->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold;"));
    return line;
}

// A path field with its "اختيار…" button after it.
QHBoxLayout* pathRow(QLineEdit* field, QPushButton* button) {
    auto* row = new QHBoxLayout;
    row->addWidget(field, 1);
    row->addWidget(button);
    return row;
}

} // namespace

// What the pages share, owned by NewSchoolWizard and held by reference in each page. The widgets
// belong to the pages that create them, so a pointer is null until its page has been constructed.
// None of them is registered as a QWizard field, so going back does not reset what was typed.
struct WizardState {
    platform::Environment env;
    PathPicker pickFile, pickFolder;
    QLineEdit* name = nullptr;
    QLineEdit* code = nullptr;
    QLineEdit* folder = nullptr;
    QLineEdit* rosterFile = nullptr;
    QLineEdit* term1 = nullptr;
    QLineEdit* term2 = nullptr;
    QSpinBox* weeks1 = nullptr;
    QSpinBox* weeks2 = nullptr;
    QCheckBox* withoutRefused = nullptr;
    // Filled in step by step: name and code by SchoolInfoPage, roster by RosterFilePage, weeks by
    // CalendarPage, which then passes the whole to makeSchool.
    NewSchool school;
    // Set only after makeSchool has returned, so it stays empty when the wizard is cancelled or
    // the making fails.
    QString made;
};

namespace {

class SchoolInfoPage : public QWizardPage {
public:
    explicit SchoolInfoPage(WizardState& pages);
    bool validatePage() override;

private:
    WizardState& m_pages;
    platform::WrappingLabel* m_error;
};

class RosterFilePage : public QWizardPage {
public:
    explicit RosterFilePage(WizardState& pages);
    bool validatePage() override;

private:
    WizardState& m_pages;
    platform::WrappingLabel* m_error;
};

class PreviewPage : public QWizardPage {
public:
    explicit PreviewPage(WizardState& pages);
    void initializePage() override;
    bool validatePage() override;

private:
    WizardState& m_pages;
    platform::WrappingLabel* m_counts;
    QTableWidget* m_firstRows;
    QListWidget* m_refused;
    platform::WrappingLabel* m_error;
};

class CalendarPage : public QWizardPage {
public:
    explicit CalendarPage(WizardState& pages);
    bool validatePage() override;

private:
    WizardState& m_pages;
    platform::WrappingLabel* m_error;
};

SchoolInfoPage::SchoolInfoPage(WizardState& pages) : m_pages(pages), m_error(errorLine(this)) {
    setTitle(QStringLiteral("المدرسة"));
    setSubTitle(QStringLiteral("اسم المدرسة ورمزها، والمجلد الذي تُحفظ فيه ملفاتها (مجلد جديد أو فارغ)."));
    pages.name = new QLineEdit(this);
    pages.name->setObjectName(QStringLiteral("schoolName"));
    pages.code = new QLineEdit(this);
    pages.code->setObjectName(QStringLiteral("schoolCode"));
    pages.code->setMaxLength(20);
    pages.code->setPlaceholderText(QStringLiteral("حروف لاتينية أو أرقام، مثل 114"));
    pages.folder = new QLineEdit(this);
    pages.folder->setObjectName(QStringLiteral("schoolFolder"));
    auto* choose = new QPushButton(QStringLiteral("اختيار…"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("اسم المدرسة:"), pages.name);
    form->addRow(QStringLiteral("رمز المدرسة:"), pages.code);
    form->addRow(QStringLiteral("مجلد البيانات:"), pathRow(pages.folder, choose));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(m_error);
    // Each call places the second widget right after the first, so the chain has to be built from
    // front to back.
    setTabOrder(pages.name, pages.code);
    setTabOrder(pages.code, pages.folder);
    setTabOrder(pages.folder, choose);
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString dir =
            m_pages.pickFolder(this, QStringLiteral("مجلد المدرسة الجديدة"), m_pages.folder->text());
        // An empty answer from the picker leaves the typed folder alone.
        if (!dir.isEmpty())
            m_pages.folder->setText(dir);
    });
}

// Checks in the order of the fields and shows only the first problem. The name and code checks
// return a variant with the accepted value at index 0 and the message at index 1.
bool SchoolInfoPage::validatePage() {
    const auto name = checkedSchoolName(m_pages.name->text());
    const auto code = checkedSchoolCode(m_pages.code->text());
    const QString folder = m_pages.folder->text().trimmed();
    std::optional<QString> problem;
    if (name.index() == 1)
        problem = std::get<1>(name);
    else if (code.index() == 1)
        problem = std::get<1>(code);
    else if (folder.isEmpty())
        problem = QStringLiteral("اذكر مجلد البيانات.");
    else
        problem = folderProblem(QFileInfo(folder).absoluteFilePath());
    m_error->setText(problem.value_or(QString()));
    if (problem)
        return false;
    // Reached only with no problem found; std::get<0> would throw on a variant that holds a
    // message. The folder is not stored: CalendarPage reads the field again and must trim it and
    // make it absolute in the same way.
    m_pages.school.name = std::get<0>(name);
    m_pages.school.code = std::get<0>(code);
    return true;
}

RosterFilePage::RosterFilePage(WizardState& pages) : m_pages(pages), m_error(errorLine(this)) {
    setTitle(QStringLiteral("قائمة الطلاب"));
    setSubTitle(QStringLiteral(
        "ملف CSV أو XLSX أو XLS فيه صف عناوين: رقم الطالب، اسم الطالب (أو الأسماء الأربعة)، الصف، الفصل، "
        "وإن شئت جوال ولي الأمر وبريده."));
    pages.rosterFile = new QLineEdit(this);
    pages.rosterFile->setObjectName(QStringLiteral("rosterFile"));
    auto* choose = new QPushButton(QStringLiteral("اختيار…"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ملف قائمة الطلاب:"), pathRow(pages.rosterFile, choose));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(m_error);
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString file =
            m_pages.pickFile(this, QStringLiteral("ملف قائمة الطلاب"), m_pages.rosterFile->text());
        if (!file.isEmpty())
            m_pages.rosterFile->setText(file);
    });
}

// Reads the whole list when the user presses Next, so the preview has it ready and a file that
// cannot be read is reported beside its path. Coming back and pressing Next reads the file again,
// which picks up corrections made to it meanwhile.
bool RosterFilePage::validatePage() {
    const QString path = m_pages.rosterFile->text().trimmed();
    if (path.isEmpty()) {
        m_error->setText(QStringLiteral("اذكر ملف قائمة الطلاب."));
        return false;
    }
    try {
        auto rows = openRosterFile(path);
        // The assignment happens only if reading succeeds, so a failed file leaves the roster read
        // before it untouched.
        m_pages.school.roster = readRoster(*rows);
    } catch (const RosterError& e) {
        m_error->setText(e.message());
        return false;
    }
    m_error->clear();
    return true;
}

PreviewPage::PreviewPage(WizardState& pages)
    : m_pages(pages), m_counts(new platform::WrappingLabel(this)), m_firstRows(new QTableWidget(this)),
      m_refused(new QListWidget(this)), m_error(errorLine(this)) {
    setTitle(QStringLiteral("المعاينة"));
    setSubTitle(QStringLiteral("هكذا تُحفظ القائمة؛ لم يُكتب شيء بعد."));
    m_counts->setObjectName(QStringLiteral("previewCounts"));
    m_firstRows->setObjectName(QStringLiteral("previewRows"));
    m_firstRows->setColumnCount(4);
    m_firstRows->setHorizontalHeaderLabels({QStringLiteral("رقم الطالب"), QStringLiteral("الاسم"),
                                            QStringLiteral("الصف"), QStringLiteral("الفصل")});
    // The name column takes the spare width, being the longest text.
    m_firstRows->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_firstRows->verticalHeader()->hide();
    m_firstRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_refused->setObjectName(QStringLiteral("previewRefused"));
    pages.withoutRefused = new QCheckBox(QStringLiteral("إنشاء المدرسة بدون الصفوف المرفوضة"), this);
    pages.withoutRefused->setObjectName(QStringLiteral("withoutRefused"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_counts);
    layout->addWidget(m_firstRows, 2);
    layout->addWidget(m_refused, 1);
    layout->addWidget(pages.withoutRefused);
    layout->addWidget(m_error);
}

// QWizard calls this each time the page is reached with Next, so everything is filled anew from
// the current roster and nothing from an earlier file may remain.
void PreviewPage::initializePage() {
    const RosterPreview preview = previewOf(m_pages.school.roster);
    QStringList grades;
    for (const RosterGrade& g : preview.gradeList)
        grades << g.name;
    m_counts->setText(QStringLiteral("الطلاب: %1، الصفوف: %2 (%3)، الفصول: %4. صفوف مرفوضة: %5.")
                          .arg(preview.students)
                          .arg(preview.grades)
                          .arg(grades.join(QStringLiteral("، ")))
                          .arg(preview.sections)
                          .arg(preview.refused.size()));
    // Has to come before setItem, which ignores cells outside the table's rows. It also removes
    // the rows left from a longer earlier list.
    m_firstRows->setRowCount(int(preview.firstStudents.size()));
    int row = 0;
    for (const RosterStudent& s : preview.firstStudents) {
        const QStringList cells{s.number,
                                QStringList{s.name1, s.name2, s.name3, s.name4}.join(u' ').simplified(),
                                s.grade, s.section};
        // The table takes ownership of each item and deletes the one it replaces.
        for (int column = 0; column < cells.size(); ++column)
            m_firstRows->setItem(row, column, new QTableWidgetItem(cells[column]));
        ++row;
    }
    m_refused->clear();
    for (const RefusedRow& r : preview.refused)
        m_refused->addItem(QStringLiteral("السطر %1: ").arg(r.line) + r.reasonText() +
                           (r.name.isEmpty() ? QString() : QStringLiteral(" — ") + r.name));
    m_refused->setVisible(!preview.refused.empty());
    // Cleared on every visit, so agreement given for one list is not carried over to another.
    m_pages.withoutRefused->setChecked(false);
    m_pages.withoutRefused->setVisible(!preview.refused.empty());
    m_error->clear();
}

// Lets the user on only with at least one student to save, and with the box ticked if rows were
// refused. The box is just a gate here: the roster goes on to makeSchool as it was read.
bool PreviewPage::validatePage() {
    const RosterPreview preview = previewOf(m_pages.school.roster, 0);
    if (preview.students == 0) {
        m_error->setText(QStringLiteral("لا يبقى في قائمة الطلاب طالب يُحفظ."));
        return false;
    }
    // Tests the refused list and not the box alone, since the box is hidden when nothing was
    // refused and then stays unticked.
    if (!preview.refused.empty() && !m_pages.withoutRefused->isChecked()) {
        m_error->setText(QStringLiteral("في القائمة %1 صف مرفوض؛ صحّحها في الملف وارجع، أو اختر إنشاء المدرسة "
                                        "بدونها.")
                             .arg(preview.refused.size()));
        return false;
    }
    m_error->clear();
    return true;
}

CalendarPage::CalendarPage(WizardState& pages) : m_pages(pages), m_error(errorLine(this)) {
    setTitle(QStringLiteral("التقويم الدراسي"));
    setSubTitle(QStringLiteral("أول يوم (هجري) في كل فصل دراسي وعدد أسابيعه؛ الأسبوع من الأحد إلى الخميس. "
                               "تُعدّل الأسابيع بعد ذلك من نافذة أسابيع الدراسة."));
    auto spin = [this](const char* name) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        // The same limits as in parseTermStart, whose upper one comes from the week name list; a
        // longer list would need a change here too. The starting value equals the default of
        // TermStart.
        box->setRange(1, 20);
        box->setValue(18);
        return box;
    };
    auto field = [this](const char* name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QLatin1String(name));
        box->setPlaceholderText(QStringLiteral("سنة/شهر/يوم، مثل 1448/3/1"));
        return box;
    };
    pages.term1 = field("term1Start");
    pages.weeks1 = spin("term1Weeks");
    pages.term2 = field("term2Start");
    pages.weeks2 = spin("term2Weeks");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("أول يوم في الفصل الأول:"), pages.term1);
    form->addRow(QStringLiteral("أسابيع الفصل الأول:"), pages.weeks1);
    form->addRow(QStringLiteral("أول يوم في الفصل الثاني:"), pages.term2);
    form->addRow(QStringLiteral("أسابيع الفصل الثاني:"), pages.weeks2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(m_error);
}

// Does the last checks and also makes the school, so a failure keeps the wizard open with all
// input in place and the user can correct it and try again.
bool CalendarPage::validatePage() {
    auto term = [](const QLineEdit* day, const QSpinBox* weeks, const QString& which) {
        // Builds the text form that parseTermStart reads: day "1448/3/1" with 18 weeks becomes
        // "1448/3/1:18". A count typed into the day field gives a second colon and is refused, so
        // the spin box alone sets the weeks.
        return parseTermStart(day->text().trimmed() + u':' + QString::number(weeks->value()), which);
    };
    const auto first = term(m_pages.term1, m_pages.weeks1, QStringLiteral("الفصل الأول"));
    const auto second = term(m_pages.term2, m_pages.weeks2, QStringLiteral("الفصل الثاني"));
    std::optional<QString> problem;
    if (const QString* error = std::get_if<QString>(&first))
        problem = *error;
    else if (const QString* error = std::get_if<QString>(&second))
        problem = *error;
    else
        problem = termsProblem(std::get<TermStart>(first), std::get<TermStart>(second));
    if (!problem) {
        // No weeks are skipped here, so each term gets a full run of numbers.
        m_pages.school.weeks = schoolWeeks(std::get<TermStart>(first), std::get<TermStart>(second));
        const QString folder = QFileInfo(m_pages.folder->text().trimmed()).absoluteFilePath();
        try {
            makeSchool(folder, m_pages.school);
            m_pages.made = folder;
        } catch (const SetupError& e) {
            problem = e.message();
        }
    }
    m_error->setText(problem.value_or(QString()));
    return !problem;
}

} // namespace

// The state is created before the pages because each takes a reference to it, and the pickers are
// stored before a button can call them.
NewSchoolWizard::NewSchoolWizard(platform::Environment env, const QString& folder, PathPicker pickFile,
                                 PathPicker pickFolder, QWidget* parent)
    : QWizard(parent), m_pages(std::make_unique<WizardState>()) {
    m_pages->env = std::move(env);
    m_pages->pickFile = std::move(pickFile);
    m_pages->pickFolder = std::move(pickFolder);
    setObjectName(QStringLiteral("newSchoolWizard"));
    setWindowTitle(QStringLiteral("مدرسة جديدة"));
    setLayoutDirection(Qt::RightToLeft);
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    // setPage hands the page to the wizard, which deletes it. The ids also set the order, as
    // QWizard by default goes on to the next higher one.
    setPage(SchoolStep, new SchoolInfoPage(*m_pages));
    setPage(RosterStep, new RosterFilePage(*m_pages));
    setPage(PreviewStep, new PreviewPage(*m_pages));
    setPage(CalendarStep, new CalendarPage(*m_pages));
    setButtonText(QWizard::FinishButton, QStringLiteral("إنشاء المدرسة"));
    // Possible only now, since the folder field is created by the constructor of SchoolInfoPage.
    m_pages->folder->setText(folder);
    resize(760, 500);
}

// Defined here, where WizardState is a complete type, as unique_ptr needs to delete it. The state
// goes before the QWizard base deletes the pages, so a page destructor must not use m_pages.
NewSchoolWizard::~NewSchoolWizard() = default;

// Empty unless a school was made, so callers can tell a finished wizard from a cancelled one.
QString NewSchoolWizard::madeFolder() const {
    return m_pages->made;
}

} // namespace tardel::start_window
