#include "main_window.h"

#include <QScopeGuard>

#include <QThreadPool>
#include <QTimer>

#include "dates/day_offset.h"
#include "lateness/write_access.h"
#include "layout.h"
#include "platform/arabic_text.h"
#include "platform/sheet_commands.h"
#include "platform/sorted_list.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <utility>

namespace tardel::main_screen {

MainWindow::MainWindow(platform::Environment env, QWidget* parent)
    : QWidget(parent), m_levelCounter(std::make_unique<QThreadPool>()), m_env(std::move(env)) {
    m_levelCounter->setMaxThreadCount(1);
    platform::setUpWindow(this, kMainCaption, kMainWidthTwips, kMainHeightTwips);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    buildControls();
    connectEvents();
    m_lateListCommands =
        std::make_unique<platform::SheetCommands>(this, m_env, [this] { return currentLateList(); });
    QMenuBar* bar = m_lateListCommands->addMenuBar(QStringLiteral("طباعة قائمة المتأخرين…"),
                                                   QStringLiteral("حفظ قائمة المتأخرين…"));
    QMenu* settings = bar->addMenu(QStringLiteral("الإعدادات"));
    settings->addAction(QStringLiteral("وقت بداية الدوام…"), this, [this] { askStartTime(); })
        ->setObjectName(QStringLiteral("startTimeAction"));
    settings->addAction(QStringLiteral("مستويات التأخر ونص الإشعار…"), this, [this] { editLevelSettings(); })
        ->setObjectName(QStringLiteral("levelSettingsAction"));
    settings->addAction(QStringLiteral("اسم الموظف…"), this, [this] { askClerkName(); })
        ->setObjectName(QStringLiteral("clerkNameAction"));
    QMenu* reports = bar->addMenu(QStringLiteral("التقارير"));
    reports->addAction(QStringLiteral("ملخص التأخر…"), this, [this] { openSummary(); })
        ->setObjectName(QStringLiteral("summaryAction"));
    m_gateAction = reports->addAction(QStringLiteral("بوابة الصباح…"), this, [this] { openGate(); });
    m_gateAction->setObjectName(QStringLiteral("gateAction"));
    // A login that may only read is told so at the end of the menu bar, out
    // of the way of the window's own controls.
    m_readOnlyNote = new QLabel(lateness::kReadOnlyNote, bar);
    m_readOnlyNote->setObjectName(QStringLiteral("readOnlyNote"));
    m_readOnlyNote->setToolTip(
        QStringLiteral("لا يملك هذا المستخدم حق تسجيل التأخر أو تعديله أو حذفه في هذه المدرسة"));
    m_readOnlyNote->setContentsMargins(8, 0, 8, 0);
    {
        QFont bold = m_readOnlyNote->font();
        bold.setBold(true);
        m_readOnlyNote->setFont(bold);
    }
    bar->setCornerWidget(m_readOnlyNote, Qt::TopLeftCorner);
    m_readOnlyNote->hide();
    reports->addAction(QStringLiteral("بطاقات الطلاب…"), this, [this] { saveStudentCards(); })
        ->setObjectName(QStringLiteral("cardsAction"));
    reports->addAction(QStringLiteral("سجل التعديلات…"), this, [this] { openChanges(); })
        ->setObjectName(QStringLiteral("changesAction"));
    reports
        ->addAction(QStringLiteral("إبلاغ أولياء أمور المتأخرين…"), this, [this] { tellParentsOfTheDay(); })
        ->setObjectName(QStringLiteral("dayNoticesAction"));
    // Opens at its laid-out size; made larger, the two lists take the room
    // and show whole names.
    platform::letWindowGrow(this, {QStringLiteral("List7"), QStringLiteral("List5")});
}

MainWindow::~MainWindow() {
    // Closing takes the focus from a field, which would finish its editing
    // in a window half taken down.
    disconnect(m_arrivalField, nullptr, this, nullptr);
    m_levelCounter->waitForDone();
}

void MainWindow::buildControls() {
    platform::buildControls(this, mainLayout());
    using platform::control;
    m_schoolCombo = control<QComboBox>(this, "Combo4");
    m_offsetCombo = control<QComboBox>(this, "Combo5");
    m_gradeCombo = control<QComboBox>(this, "Combo1");
    m_sectionCombo = control<QComboBox>(this, "Combo2");
    m_typeCombo = control<QComboBox>(this, "Combo3(0)");
    m_weekCombo = control<QComboBox>(this, "Combo3(1)");
    m_termCombo = control<QComboBox>(this, "Combo3(2)");
    m_excuseCombo = control<QComboBox>(this, "Combo3(3)");
    m_reasonCombo = control<QComboBox>(this, "Combo3(4)");
    m_dayField = control<QLineEdit>(this, "Text1(0)");
    m_monthField = control<QLineEdit>(this, "Text1(1)");
    m_yearField = control<QLineEdit>(this, "Text1(2)");
    m_minutesField = control<QLineEdit>(this, "Text1(3)");
    m_hoursField = control<QLineEdit>(this, "Text1(4)");
    m_arrivalField = control<QLineEdit>(this, "arrivalTime");
    m_presentSearch = control<QLineEdit>(this, "presentSearch");
    m_lateSearch = control<QLineEdit>(this, "lateSearch");
    m_presentCount = control<QLabel>(this, "Label2(0)");
    m_lateCount = control<QLabel>(this, "Label2(1)");
    m_studentCount = control<QLabel>(this, "Label2(2)");
    m_latePercent = control<QLabel>(this, "Label2(3)");
    m_allSectionsCheck = control<QCheckBox>(this, "Check1");
    m_wholeSchoolCheck = control<QCheckBox>(this, "Check2");
    m_presentList = control<platform::SortedList>(this, "List7");
    m_lateList = control<platform::SortedList>(this, "List5");
    m_schoolCaption = control<QLabel>(this, "Label1(14)");
    m_todayLabel = control<QLabel>(this, "Label1(18)");
    m_civilDayLabel = control<QLabel>(this, "civilDate");
    m_recordButton = control<QPushButton>(this, "Command1");
    m_clearButton = control<QPushButton>(this, "Command2");
    m_exitButton = control<QPushButton>(this, "Command4");
    m_reportButton = control<QPushButton>(this, "Command5");
    m_weeksButton = control<QPushButton>(this, "weeksButton");
    m_rosterUpdateButton = control<QPushButton>(this, "rosterUpdate");

    // Right to left, top to bottom, in the order of the morning's work: the
    // choice of students, the present list, the entry panel and its button;
    // then the late list and its button, the report, the weeks and the exit;
    // last the roster update, a task of the start of a term. (Passing
    // through the late list would load a late student's details into the
    // panel, so the record button comes before it.)
    platform::setTabOrder(this, {"Combo4",     "Combo5",        "Combo1",    "Combo2",    "Check1",
                                 "Check2",     "presentSearch", "List7",     "Text1(0)",  "Text1(1)",
                                 "Text1(2)",   "Combo3(1)",     "Combo3(2)", "Combo3(0)", "Text1(3)",
                                 "Text1(4)",   "arrivalTime",   "Combo3(3)", "Combo3(4)", "Command1",
                                 "lateSearch", "List5",         "Command2",  "Command5",  "weeksButton",
                                 "Command4",   "rosterUpdate"});
    for (QLineEdit* search : {m_presentSearch, m_lateSearch}) {
        search->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        search->setPlaceholderText(QStringLiteral("بحث بالاسم أو الرقم"));
        search->setClearButtonEnabled(true);
        QFont small = search->font();
        small.setPointSizeF(8);
        search->setFont(small);
        search->installEventFilter(this); // Escape clears it
    }
    m_civilDayLabel->setAlignment(Qt::AlignCenter);
    // The lateness type's box is fitted to its longest item; its list reads
    // at the window's own size, as wide as that item.
    QFont normal = font();
    normal.setPointSizeF(font().pointSizeF()); // set, not inherited from the box
    m_typeCombo->view()->setFont(normal);
    m_typeCombo->view()->setMinimumWidth(m_typeCombo->view()->sizeHintForColumn(0) + 24);
    m_arrivalField->installEventFilter(this); // Enter goes on to the record button
    // Each box of the duration row is named above it and explained in its
    // tooltip. The arrival box shows no grey time of its own: one would be
    // read as a time already entered.
    const struct {
        QLineEdit* field;
        const char* caption;
        QString toolTip;
    } durationBoxes[] = {
        {m_minutesField, "minutesCaption", QStringLiteral("مدة التأخر: الدقائق (0 إلى 59)")},
        {m_hoursField, "hoursCaption", QStringLiteral("مدة التأخر: الساعات")},
        {m_arrivalField, "arrivalCaption",
         QStringLiteral("وقت الوصول بالساعة والدقيقة، مثل 7:25؛ تُحسب منه المدة من بداية الدوام")},
    };
    for (const auto& box : durationBoxes) {
        auto* caption = control<QLabel>(this, box.caption);
        caption->setBuddy(box.field);
        caption->setAlignment(Qt::AlignCenter);
        caption->setToolTip(box.toolTip);
        QFont small = caption->font();
        small.setPointSizeF(7.5);
        caption->setFont(small);
        box.field->setToolTip(box.toolTip);
    }
    // What the clerk types as a reason is stored as typed: no completion
    // from earlier reasons, nothing added to the list on Enter.
    m_reasonCombo->setInsertPolicy(QComboBox::NoInsert);
    m_reasonCombo->setCompleter(nullptr);
    m_reasonCombo->setDuplicatesEnabled(true);

    // Digits only, typed or pasted; the length limit lives in the same rule
    // so that text set by the program (the design text "Text1") is shown
    // whole.
    for (QLineEdit* field : textFields()) {
        const bool date = field == m_dayField || field == m_monthField || field == m_yearField;
        const QSignalBlocker block(field);
        field->setMaxLength(32767);
        field->setText(date ? QStringLiteral("Text1") : QStringLiteral("00"));
        // Digits of any of the three forms, typed or pasted, kept as ASCII.
        field->setValidator(new platform::DigitsValidator(field == m_yearField ? 4 : 2, field));
        field->installEventFilter(this);
    }
}

std::array<QLineEdit*, 5> MainWindow::textFields() const {
    return {m_dayField, m_monthField, m_yearField, m_minutesField, m_hoursField};
}

void MainWindow::connectEvents() {
    connect(m_schoolCombo, &QComboBox::currentIndexChanged, this,
            [this] { handle([this] { onSchoolChosen(); }); });
    connect(m_gradeCombo, &QComboBox::currentIndexChanged, this,
            [this] { handle([this] { onGradeChosen(); }); });
    connect(m_sectionCombo, &QComboBox::currentIndexChanged, this,
            [this] { handle([this] { onSectionChosen(); }); });
    connect(m_offsetCombo, &QComboBox::currentIndexChanged, this,
            [this] { handle([this] { onOffsetChosen(); }); });
    connect(m_allSectionsCheck, &QCheckBox::toggled, this,
            [this] { handle([this] { onAllSectionsToggled(); }); });
    connect(m_wholeSchoolCheck, &QCheckBox::toggled, this,
            [this] { handle([this] { onWholeSchoolToggled(); }); });
    for (QLineEdit* field : {m_dayField, m_monthField, m_yearField})
        connect(field, &QLineEdit::textChanged, this, [this] { handle([this] { onDateChanged(); }); });
    connect(m_presentList, &QListWidget::itemChanged, this,
            [this] { handle([this] { onPresentListClicked(); }); });
    connect(m_presentList, &QListWidget::currentRowChanged, this,
            [this] { handle([this] { onPresentListClicked(); }); });
    connect(m_lateList, &QListWidget::itemChanged, this, [this] { handle([this] { onLateListClicked(); }); });
    connect(m_lateList, &QListWidget::currentRowChanged, this,
            [this] { handle([this] { onLateListClicked(); }); });
    connect(m_lateList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (m_lateList->keyAt(m_lateList->row(item)) != m_lateDetailsKey)
            handle([this] { onLateListClicked(); });
    });
    connect(m_recordButton, &QPushButton::clicked, this,
            [this] { handle([this] { recordCheckedStudents(); }); });
    connect(m_clearButton, &QPushButton::clicked, this,
            [this] { handle([this] { clearCheckedStudents(); }); });
    connect(m_exitButton, &QPushButton::clicked, this, [this] { exitProgram(); });
    connect(m_termCombo, &QComboBox::currentIndexChanged, this, [this] { markLevels(false); });
    connect(m_presentSearch, &QLineEdit::textChanged, this,
            [this] { applySearch(m_presentList, m_presentSearch); });
    connect(m_lateSearch, &QLineEdit::textChanged, this, [this] { applySearch(m_lateList, m_lateSearch); });
    connect(m_arrivalField, &QLineEdit::editingFinished, this, [this] {
        // Enter fills the duration and goes on to the record button.
        const bool byEnter = std::exchange(m_arrivalByEnter, false);
        if (onArrivalTyped() && byEnter)
            m_recordButton->setFocus(Qt::TabFocusReason);
    });
    connect(m_reportButton, &QPushButton::clicked, this, [this] { handle([this] { openStudentReport(); }); });
    connect(m_weeksButton, &QPushButton::clicked, this, &MainWindow::openCalendar);
    connect(m_rosterUpdateButton, &QPushButton::clicked, this,
            [this] { handle([this] { updateRoster(); }); });
    for (platform::SortedList* list : {m_presentList, m_lateList}) {
        connect(list, &QListWidget::currentRowChanged, this, [this, list](int row) {
            if (row >= 0)
                m_chosenStudent = list->keyAt(row);
        });
    }
    // The clerk's own change to the details on view makes them the entry.
    for (QLineEdit* field : {m_minutesField, m_hoursField, m_arrivalField})
        connect(field, &QLineEdit::textEdited, this, [this] {
            m_entryTyped = true;
            takeShownDetailsAsEntry();
        });
    for (QComboBox* box : {m_typeCombo, m_excuseCombo, m_reasonCombo})
        connect(box, &QComboBox::activated, this, [this] { takeShownDetailsAsEntry(); });
    if (m_reasonCombo->lineEdit())
        connect(m_reasonCombo->lineEdit(), &QLineEdit::textEdited, this, [this] {
            m_entryTyped = true;
            takeShownDetailsAsEntry();
        });
}

template <class F> void MainWindow::handle(F&& body) {
    ++m_depth;
    try {
        body();
    } catch (const lateness::SchoolError& e) {
        if (!m_pendingError)
            m_pendingError = e.message();
    }
    --m_depth;
    if (m_depth == 0 && m_pendingError) {
        const QString text = *m_pendingError;
        m_pendingError.reset();
        showError(text);
    }
}

void MainWindow::showError(const QString& text) {
    m_env.platform->showError(this, platform::kErrorTitle, text);
}

void MainWindow::throwPendingError() {
    if (m_pendingError)
        throw lateness::SchoolError(*m_pendingError);
}

void MainWindow::choose(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    throwPendingError();
}

void MainWindow::setFieldText(QLineEdit* field, const QString& text) {
    field->setText(text);
    throwPendingError();
}

void MainWindow::fillChoiceList(QComboBox* combo, CodeList& codes,
                                const std::vector<lateness::Choice>& choices) {
    // Every row was read before anything changes, so a field that cannot be
    // read leaves both lists as they were.
    QStringList names;
    QStringList values;
    for (const lateness::Choice& choice : choices) {
        values.append(choice.code);
        names.append(choice.name);
    }
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(names);
    combo->setCurrentIndex(-1); // filled from code: no choice yet, no handler
    codes.items = values;
    codes.index = -1;
}

MainWindow::StartupEnd MainWindow::load() {
    StartupEnd end = StartupEnd::Failed;
    m_loading = true;
    const auto loaded = qScopeGuard([this] { m_loading = false; });
    handle([this, &end] {
        // 1. The shared database must be there.
        if (const auto missing = lateness::schoolListMissing(m_env.dataDir)) {
            showError(*missing);
            m_env.platform->quit();
            end = StartupEnd::Ended;
            return;
        }
        // 2-3. Schools; the first one chosen sets the active school file.
        {
            const std::vector<lateness::Choice> schools =
                lateness::readSchoolList(m_env.dataDir, lateness::Nulls::Refused);
            if (schools.empty()) {
                m_schoolCombo->hide();
                m_schoolCaption->hide();
                m_schoolDbPath = lateness::defaultSchoolLocation(m_env.dataDir);
            } else {
                fillChoiceList(m_schoolCombo, m_schoolCodes, schools);
                if (m_schoolCombo->count() > 0)
                    choose(m_schoolCombo, 0);
                if (!m_schoolCodes.items.isEmpty())
                    m_schoolCodes.index = 0;
            }
        }
        checkWriteAccess();
        // 4. Grades, read once from the school file active now.
        { fillChoiceList(m_gradeCombo, m_gradeCodes, school().grades(lateness::Nulls::Refused)); }
        // 5. Without grades there is nothing more to show.
        if (m_gradeCombo->count() == 0) {
            end = StartupEnd::NoGrades;
            return;
        }
        // 6. The first grade: its sections and a first roster.
        choose(m_gradeCombo, 0);
        // 7. Counters from the lists as they stand.
        m_studentCount->setText(QString::number(m_presentList->count() + m_lateList->count()));
        m_presentCount->setText(QString::number(m_presentList->count()));
        m_lateCount->setText(QString::number(m_lateList->count()));
        // 8. The first term.
        {
            const QSignalBlocker block(m_termCombo);
            m_termCombo->setCurrentIndex(0);
        }
        // 9. The saved day offset; its handler saves it and shows the date.
        choose(m_offsetCombo, dates::readOffsetIndex(m_env.offsetDir));
        // 10. Today's shifted date into the date fields, one at a time.
        const dates::HijriDate today = dates::shiftedToday(m_env.today(), m_offsetCombo->currentIndex());
        setFieldText(m_dayField, QString::number(today.day));
        setFieldText(m_monthField, QString::number(today.month));
        setFieldText(m_yearField, QString::number(today.year));
        // 11-12. The week names, then the roster once more. The week is
        // looked up again now that its list is filled, so that recordings
        // made before the date is touched carry today's week.
        fillWeekList();
        lookUpWeek();
        splitRoster();
        end = StartupEnd::Complete;
    });
    return end;
}

void MainWindow::waitForDateIndex() {
    m_rosterPending = true;
    for (QLabel* counter : {m_studentCount, m_presentCount, m_lateCount, m_latePercent})
        counter->setText(QStringLiteral("…"));
    if (!m_dateIndexWait) {
        m_dateIndexWait = new QTimer(this);
        m_dateIndexWait->setInterval(15);
        connect(m_dateIndexWait, &QTimer::timeout, this, [this] {
            // A split the clerk asked for meanwhile showed the lists.
            if (!m_rosterPending) {
                m_dateIndexWait->stop();
                return;
            }
            if (!school().datesReady())
                return;
            m_dateIndexWait->stop();
            handle([this] { splitRoster(); });
        });
    }
    m_dateIndexWait->start();
}

bool MainWindow::hasUnrecordedEntry() const {
    return m_presentList->anyChecked() || m_entryTyped;
}

bool MainWindow::mayEnd() {
    return !hasUnrecordedEntry() ||
           m_env.platform->confirm(this, QStringLiteral("خروج"),
                                   QStringLiteral("لم يُسجَّل ما أُدخل بعد (طلاب محددون في قائمة الحضور أو "
                                                  "قيم في خانات الإدخال). هل تريد الخروج دون تسجيله؟"));
}

void MainWindow::exitProgram() {
    if (mayEnd())
        m_env.platform->quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (mayEnd())
        event->accept();
    else
        event->ignore();
}

} // namespace tardel::main_screen
