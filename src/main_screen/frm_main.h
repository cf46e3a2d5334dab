#pragma once

#include "platform/services.h"

#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tardel::data {
class Database;
class Recordset;
}
namespace tardel::platform {
class SortedList;
}

namespace tardel::main_screen {

// A hidden list of codes parallel to a visible choice list: the entry at
// the visible list's index is the code used in queries.
struct CodeList {
    QStringList items;
    int index = -1;
    QString current() const { return index >= 0 && index < items.size() ? items[index] : QString(); }
};

// The students of the current selection in query order: names (List4) and
// numbers (List3), strictly parallel.
struct Roster {
    QStringList names;
    QStringList numbers;
};

// The daily lateness screen. It owns its controls and the state kept in
// them, wires their events to the handlers, and calls out for everything
// else: SQL through the data layer, dates through the calendar, arithmetic
// through the rules beside it. It never holds a database open between
// handlers.
class FrmMain : public QWidget {
    Q_OBJECT

public:
    explicit FrmMain(platform::Environment env, QWidget* parent = nullptr);
    ~FrmMain() override;

    enum class StartupEnd { Ended, NoGrades, Complete, Failed };
    // The startup sequence; run once after construction.
    StartupEnd Form_Load();

    const QString& schoolDbPath() const { return m_schoolDbPath; }
    const Roster& roster() const { return m_roster; }
    const CodeList& List2() const { return m_list2; }

    // The week and term lookup and the roster split, as every date change
    // runs them (public for the benchmarks).
    void CALL_WEEK();
    void GGG();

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
    void setDateFieldText(int index, const QString& text);
    void throwPendingError();

    std::shared_ptr<data::Database> openSchoolDb();
    // Replaces a choice list and its hidden code list with the rows' values.
    void fillChoiceList(QComboBox* combo, CodeList& codes, data::Recordset& rows, const char* nameField,
                        const char* codeField);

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
    void Combo4_Click();
    void Combo1_Click();
    void Combo2_Click();
    void Check1_Click();
    void Check2_Click();
    void loadSections();

    // roster
    void refreshCounters();

    // day offset
    void Combo5_Click();

    // entry panel
    void ASABEE();
    void Text1_Change(int index);
    void Text1_GotFocus(int index);
    bool Text1_Validate(int index);
    void List7_Click();
    void List5_Click();
    void showLateDetails();

    // recording and clearing
    void Command1_Click();
    void Command2_Click();
    void Command4_Click();
    void Command5_Click();

    bool eventFilter(QObject* watched, QEvent* event) override;

    platform::Environment m_env;
    QString m_schoolDbPath;
    CodeList m_list1, m_list2, m_list6;
    Roster m_roster;
    int m_depth = 0;
    std::optional<QString> m_pendingError;
    bool m_refocusing = false;

    QComboBox* m_combo4 = nullptr;
    QComboBox* m_combo5 = nullptr;
    QComboBox* m_combo1 = nullptr;
    QComboBox* m_combo2 = nullptr;
    std::array<QComboBox*, 5> m_combo3{};
    QCheckBox* m_check1 = nullptr;
    QCheckBox* m_check2 = nullptr;
    std::array<QLineEdit*, 5> m_text1{};
    platform::SortedList* m_list7 = nullptr;
    platform::SortedList* m_list5 = nullptr;
    std::array<QLabel*, 4> m_label2{};
    QLabel* m_label1_14 = nullptr;
    QLabel* m_label1_18 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;
    QPushButton* m_command4 = nullptr;
    QPushButton* m_command5 = nullptr;
};

} // namespace tardel::main_screen
