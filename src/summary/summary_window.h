#pragma once

#include "documents/summary_sheet.h"
#include "lateness/chart_figures.h"
#include "lateness/summary.h"
#include "output/pages.h"
#include "output/sheet.h"
#include "platform/services.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace tardel::platform {
class SheetCommands;
}

namespace tardel::summary {

class SummaryFilter;

// Whose parents get letters: the checked students (level 0), or those a
// level reaches.
struct NoticeScope {
    int level = 0;
    documents::LevelReach reach = documents::LevelReach::AndAbove;
};

// "ملخص التأخر": every student of the main window's selection with his
// lateness in a period, sortable by every column, filtered by level and by a
// typed name or number, coloured by level; printed, saved, and the letters
// to the parents of the checked students or of those at a level.
class SummaryWindow : public QDialog {
    Q_OBJECT

public:
    enum Column {
        Number,
        Name,
        Grade,
        Section,
        Count,
        Excused,
        Unexcused,
        Time,
        TimeExcused,
        TimeUnexcused,
        LastDate,
        Level,
        ColumnCount
    };

    SummaryWindow(platform::Environment env, QString schoolDbPath, QString schoolName,
                  lateness::Selection selection, QWidget* parent = nullptr);
    ~SummaryWindow() override;

    // Reads the students and their figures for the chosen period; an error
    // is shown in the error box and the window stays as it was.
    void refresh();
    // Rows shown (after filters), for tests.
    int shownRows() const;
    QString shownText(int row, Column column) const;
    // Writes the letters for the students of scope to path. False when
    // there was nobody or an error was shown. The buttons first say how
    // many letters go to whom and ask.
    bool writeNotices(const QString& path, NoticeScope scope);
    // The same letters through the print preview and the print dialog.
    void printNotices(NoticeScope scope);
    // The same letters by e-mail to the guardians, through the notices' window.
    void emailNotices(NoticeScope scope);
    // The charts of what the table shows (opened once, then brought to the
    // front); they follow each new reading. The window is the charts'
    // ChartsWindow; nullptr after an error box when they cannot be loaded.
    QDialog* openCharts();

private:
    std::optional<lateness::Period> chosenPeriod();
    // The window's rows of controls, made and wired by the constructor.
    QLayout* makePeriodRow();
    QLayout* makeFilterRow();
    QWidget* makeTable();
    QLayout* makeNoticeRow();
    // The period list's item for the days between two typed dates (the
    // others carry their term, 0 for both).
    static constexpr int kBetweenTwoDates = -1;
    void fillTable();
    void applyFilters();
    QString currentFilterText() const;
    std::vector<lateness::Student> checkedStudents() const;
    std::vector<lateness::Student> noticeStudents(NoticeScope scope) const;
    NoticeScope chosenNoticeScope() const;
    // Says how many letters go to whom and asks; false when there is
    // nobody (after saying so) or the clerk says no.
    bool confirmNotices(NoticeScope scope);
    // The letters for the students of scope, made as they are painted, or
    // nothing (after saying why).
    std::optional<output::SheetRun> noticeLetters(NoticeScope scope);
    std::optional<output::Sheet> currentSheet();

    platform::Environment m_env;
    QString m_schoolDbPath, m_schoolName;
    lateness::Selection m_selection;
    QString m_selectionText;
    lateness::LevelSettings m_levels;
    lateness::Period m_period;
    std::vector<lateness::StudentSummary> m_rows;
    lateness::ChartFigures m_chartFigures;
    QPointer<QDialog> m_charts;

    QComboBox* m_periodCombo = nullptr;
    QLineEdit* m_fromField = nullptr;
    QLineEdit* m_toField = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_levelFilter = nullptr;
    QCheckBox* m_hideUnlate = nullptr;
    QComboBox* m_noticeScope = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_shownCount = nullptr;
    QTableView* m_table = nullptr;
    QStandardItemModel* m_model = nullptr;
    SummaryFilter* m_filter = nullptr;
    std::unique_ptr<platform::SheetCommands> m_commands;
};

// The clerk's levels and letter text: three thresholds and names and the
// template, checked before they are kept. Says so when the kept settings
// could not be read and the defaults are shown.
class LevelSettingsDialog : public QDialog {
    Q_OBJECT

public:
    LevelSettingsDialog(platform::Environment env, QWidget* parent = nullptr);
    // Checks and keeps what is typed; false (after the error box) when
    // something is wrong.
    bool keep();

private:
    platform::Environment m_env;
    std::array<QLineEdit*, lateness::kLevelCount> m_thresholds{};
    std::array<QLineEdit*, lateness::kLevelCount> m_names{};
    std::array<QPlainTextEdit*, lateness::kLevelCount> m_templates{};
};

} // namespace tardel::summary
