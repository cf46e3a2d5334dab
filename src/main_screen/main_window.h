#pragma once

#include "lateness/levels.h"
#include "lateness/school_session.h"
#include "lateness/students.h"
#include "output/sheet.h"
#include "platform/arabic_text.h"
#include "platform/services.h"
#include "rules.h"

#include <QHash>

#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QThreadPool;
class QTimer;

namespace tardel::platform {
class SheetCommands;
class SortedList;
} // namespace tardel::platform

namespace tardel::main_screen {

// A hidden list of codes parallel to a visible choice list: the entry at
// the visible list's index is the code used in queries.
struct CodeList {
    QStringList items;
    int index = -1;
    QString current() const { return index >= 0 && index < items.size() ? items[index] : QString(); }
};

// The students of the current selection in query order: full names and
// student numbers, strictly parallel.
struct Roster {
    QStringList names;
    QStringList numbers;
    QStringList toolTips;    // full name, number, grade, section
    std::vector<int> byName; // the positions in the lists' order
    // What the search boxes compare, made with the roster: a keystroke
    // then only compares.
    QList<platform::SearchKeys> searchKeys;
};

// The daily lateness screen. It owns its controls and the state kept in
// them, wires their events to the handlers, and calls out for everything
// else: SQL through the data layer, dates through the calendar, arithmetic
// through the rules beside it. It never holds a database open between
// handlers.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(platform::Environment env, QWidget* parent = nullptr);
    ~MainWindow() override;

    enum class StartupEnd { Ended, NoGrades, Complete, Failed };
    // The startup sequence; run once after construction.
    StartupEnd load();

    const QString& schoolDbPath() const { return m_schoolDbPath; }
    const Roster& roster() const { return m_roster; }
    const CodeList& sectionCodes() const { return m_sectionCodes; }
    // The login may only read the school on screen.
    bool readOnly() const { return m_readOnly; }

    // Waits until no count of the level signs is under way and its result is
    // shown (tests and benchmarks).
    void settleLevelCount();

    // The lists wait for the dates of a large table, read beside the window
    // as the program starts; rosterShown follows when they are split.
    bool rosterPending() const { return m_rosterPending; }

    // The student the report opens on (a roster place; -1: the first): the
    // entry the clerk last made current in either list, else the first
    // checked present student, else the first checked late one.
    int reportStudent() const;

signals:
    // The level signs of the lists were counted again and are shown.
    void levelsMarked();
    // A roster split filled the lists.
    void rosterShown();

public:
    // The week and term lookup and the roster split, as every date change
    // runs them (public for the benchmarks).
    void lookUpWeek();
    void splitRoster();

private:
    void buildControls();
    void connectEvents();

    // Event entry points: each catches the data layer's errors and shows
    // them once, in the error box; nested handlers pass them outwards.
    template <class F> void handle(F&& body);
    void showError(const QString& text);
    // Choices and texts set from code run the control's handler at once,
    // nested; an error in that handler stops the caller too.
    void choose(QComboBox* combo, int index);
    void setFieldText(QLineEdit* field, const QString& text);
    void throwPendingError();

    // The school on screen.
    lateness::SchoolSession school() const { return lateness::SchoolSession(m_schoolDbPath); }
    // Replaces a choice list and its hidden code list with the choices.
    void fillChoiceList(QComboBox* combo, CodeList& codes, const std::vector<lateness::Choice>& choices);

    // selection
    // What the school, grade and section lists, the check boxes and the
    // school file describe. A selection handler that fails puts the previous
    // one back, so the lists, the counters and every action agree.
    struct SelectionState {
        QString schoolDbPath;
        int school = -1;
        QStringList gradeNames, sectionNames;
        CodeList grades, sections;
        bool allSections = false, wholeSchool = false;
    };
    SelectionState selectionState() const;
    void restoreSelection(const SelectionState& state);
    template <class F> void keepingSelectionWhole(SelectionState before, F&& body);
    void clearStudentLists();
    void onSchoolChosen();
    void onGradeChosen();
    void onSectionChosen();
    void onAllSectionsToggled();
    void onWholeSchoolToggled();
    void loadSections();

    // roster
    // Checks every few milliseconds whether the dates are read, then splits.
    void waitForDateIndex();
    bool m_loading = false;       // load() is under way
    bool m_rosterPending = false; // the lists wait for the dates
    QTimer* m_dateIndexWait = nullptr;
    // The selection's students as the file holds them now.
    static Roster readRosterOf(const lateness::SchoolSession& school, const lateness::Selection& selection,
                               const lateness::ClassNames& classNames);
    void refreshCounters();
    // Hides the entries of a list that do not match its search box; checks
    // and counters are not touched.
    void applySearch(platform::SortedList* list, const QLineEdit* search);
    void applySearches();

    // arrival time and the start of the school day
    // Fills the duration from the arrival time; false when it could not.
    bool onArrivalTyped();
    void askStartTime();

    // day offset
    void onOffsetChosen();

    // entry panel
    void fillWeekList();
    void onDateChanged();
    // The weekday and Gregorian date of the entered date, beside the fields.
    void showCivilDay();
    // Asks before recording on a day after today or on a weekend day (once
    // for a day the clerk said "yes" to); true when the recording goes on.
    bool confirmRecordingDay();
    void selectWholeText(QLineEdit* field);
    bool checkDateRanges();
    // The five text fields: day, month, year, minutes, hours.
    std::array<QLineEdit*, 5> textFields() const;
    void checkTheOneShownEntry(platform::SortedList* list);
    void onPresentListClicked();
    void onLateListClicked();
    void showLateDetails();
    // While the panel shows a late student's stored details the clerk's
    // own entry is kept aside; it comes back when that view ends (the
    // present list, recording, another selection), unless the clerk edited
    // the details shown, which then are the entry.
    void keepOwnEntry();
    void restoreOwnEntry();
    void takeShownDetailsAsEntry();

    // recording and clearing
    void recordCheckedStudents();
    // The entry panel's values as they stand.
    PanelValues panelValues() const;
    void clearCheckedStudents();
    // The exit button, Alt+F4 and the window's close button: when present
    // students are checked or the clerk typed into the entry panel since the
    // last recording, the clerk is asked first; true when the program may end.
    void exitProgram();
    bool hasUnrecordedEntry() const;
    bool mayEnd();
    void closeEvent(QCloseEvent* event) override;
    void openStudentReport();

    // the term summary, the lateness levels and their marks in the lists
    void openSummary();
    // "سجل التعديلات…": who recorded, corrected and deleted rows, by period and clerk.
    void openChanges();
    // The day's notice to the parents of the selection's students late on the date shown.
    void tellParentsOfTheDay();
    void editLevelSettings();
    // The school's weeks, seen and changed in their own window; after a save
    // the week of the date on screen is looked up again in the new weeks.
    void openCalendar();
    // The morning gate on the school on screen; the lists show its rows
    // when it closes.
    void openGate();
    // The selection's student cards, saved as a PDF where the clerk says.
    void saveStudentCards();
    // A roster file compared with the school and, when the clerk applies
    // the changes, the grades, sections and lists read again.
    void updateRoster();
    // Whether the login may write lateness rows at the school on screen,
    // asked of the school when the program starts and when the school
    // changes. A login that may only read gets a window without its writing
    // controls and the line that says so, instead of an error at each press.
    void checkWriteAccess();
    void showWriteAccess();
    bool m_readOnly = false;
    std::optional<QString> m_accessAskedOf; // the school file last asked
    QLabel* m_readOnlyNote = nullptr;
    QAction* m_gateAction = nullptr;
    // The clerk's name sent with each write, asked, checked and kept in the
    // settings.
    void askClerkName();
    // Reads the grades and sections again, keeping the grade and section
    // on screen where they still exist, and splits the roster anew.
    void reloadClasses();
    lateness::Selection currentSelection() const;
    // The chosen school's name; empty when the school list is hidden (one
    // school, raRUVI.mdb).
    QString schoolName() const;
    // Puts the level sign beside the names of the students at or above the
    // first level, counted over the term chosen in the term box (both terms
    // when none), at once from the levels known, and counts them again when
    // asked or when the file, the selection or the term is another than last
    // time. The counting reads the whole table on a thread of its own, one at
    // a time; the signs change when it is done (levelsMarked), if the lists
    // still show what it counted.
    void markLevels(bool readAgain);
    void countLevels();
    void startLevelCount();
    void takeLevels(const QString& key, const std::optional<QHash<QString, int>>& levels);
    void showLevelSigns();
    struct LevelMarks {
        QString key;                      // the school file, the selection and the term counted
        lateness::LevelSettings settings; // as read when the levels were counted
        QHash<QString, int> levels;       // by student number, only those at a level
        bool counting = false;            // a counting is under way
        bool countAgain = false;          // and another is wanted after it
        bool scheduled = false;           // a count starts when the event loop runs
    } m_levelMarks;
    // The thread the levels are counted on; the window waits for a count
    // under way before it goes, so none outlives the program's data layer.
    std::unique_ptr<QThreadPool> m_levelCounter;

    // printing and saving the day's late list
    std::optional<output::Sheet> currentLateList();
    std::unique_ptr<platform::SheetCommands> m_lateListCommands;

    bool eventFilter(QObject* watched, QEvent* event) override;

    platform::Environment m_env;
    QString m_schoolDbPath;
    CodeList m_gradeCodes, m_sectionCodes, m_schoolCodes;
    Roster m_roster;
    // The roster last read, and where from: a split of the same selection
    // of a file with the same stamp shows it again without reading the
    // students (nor the grade and section names of its tooltips).
    struct RosterSource {
        QString path;
        lateness::Selection selection;
        lateness::FileStamp stamp;
        friend bool operator==(const RosterSource&, const RosterSource&) = default;
    };
    std::optional<RosterSource> m_rosterSource;
    Roster m_rosterRead;
    // The grade and section names of the tooltips, and where from.
    lateness::ClassNames m_classNames;
    QString m_classNamesPath;
    std::optional<lateness::FileStamp> m_classNamesStamp;
    int m_depth = 0;
    std::optional<QString> m_pendingError;
    bool m_refocusing = false;
    bool m_arrivalByEnter = false;       // the arrival field's editing ended with Enter
    std::optional<QDate> m_confirmedDay; // an unusual day the clerk said "yes" to
    // The late list's entry (its roster position) whose details the panel
    // shows; -1 when none. A search makes an entry current without showing
    // its details, so a click on it shows them.
    int m_lateDetailsKey = -1;
    int m_chosenStudent = -1; // the roster place of the entry last made current in a list
    struct OwnEntry {
        int typeIndex = -1, excuseIndex = -1;
        QString reason, hours, minutes, arrival;
    };
    std::optional<OwnEntry> m_ownEntry; // kept aside while a late student's details show
    bool m_fillingPanel = false;        // the program, not the clerk, is changing the panel
    bool m_entryTyped = false;          // the clerk typed into the panel since the last recording

    QComboBox* m_schoolCombo = nullptr;
    QComboBox* m_offsetCombo = nullptr;
    QComboBox* m_gradeCombo = nullptr;
    QComboBox* m_sectionCombo = nullptr;
    QComboBox* m_typeCombo = nullptr;
    QComboBox* m_weekCombo = nullptr;
    QComboBox* m_termCombo = nullptr;
    QComboBox* m_excuseCombo = nullptr;
    QComboBox* m_reasonCombo = nullptr;
    QCheckBox* m_allSectionsCheck = nullptr;
    QCheckBox* m_wholeSchoolCheck = nullptr;
    QLineEdit* m_dayField = nullptr;
    QLineEdit* m_monthField = nullptr;
    QLineEdit* m_yearField = nullptr;
    QLineEdit* m_minutesField = nullptr;
    QLineEdit* m_hoursField = nullptr;
    QLineEdit* m_arrivalField = nullptr;
    QLineEdit* m_presentSearch = nullptr;
    QLineEdit* m_lateSearch = nullptr;
    platform::SortedList* m_presentList = nullptr;
    platform::SortedList* m_lateList = nullptr;
    QLabel* m_presentCount = nullptr;
    QLabel* m_lateCount = nullptr;
    QLabel* m_studentCount = nullptr;
    QLabel* m_latePercent = nullptr;
    QLabel* m_schoolCaption = nullptr;
    QLabel* m_todayLabel = nullptr;
    QLabel* m_civilDayLabel = nullptr;
    QPushButton* m_recordButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QPushButton* m_reportButton = nullptr;
    QPushButton* m_weeksButton = nullptr;
    QPushButton* m_rosterUpdateButton = nullptr;
};

} // namespace tardel::main_screen
