/*
 * Shows how often and how long the students of a selection were late in a period, in a table that
 * can be searched, filtered, printed and turned into letters to parents; a second dialog edits the
 * levels and letter texts. refresh() reads the school and replaces the stored rows, fillTable()
 * builds the table items from them, and applyFilters() narrows the view and rewrites the heading.
 * Each row's number item carries its position in m_rows, and printing and checked students go back
 * through it, so the rows and the table must be replaced together.
 */
#include "summary_window.h"

#include "charts/charts_entry.h"
#include "dates/duration.h"
#include "dates/weeks.h"
#include "documents/summary_sheet.h"
#include "lateness/numbers.h"
#include "output/atomic_file.h"
#include "output/pages.h"
#include "platform/arabic_text.h"
#include "platform/busy_cursor.h"
#include "platform/sheet_commands.h"
#include "platform/sorted_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

namespace tardel::summary {

// The summary's printed documents: its table and the parents' letters.
using documents::filterText;
using documents::LevelReach;
using documents::levelReachText;
using documents::noticeRun;
using documents::noticesFileStem;
using documents::studentsAtLevel;
using documents::summarySheet;

namespace {
// Data roles of this window's own: the key a column sorts by, the student's level, the row's
// position in m_rows, and, on the entries of the letters' combo box, how far a level reaches.
constexpr int kSortRole = Qt::UserRole + 1;
constexpr int kLevelRole = Qt::UserRole + 2;
constexpr int kPositionRole = Qt::UserRole + 3;
constexpr int kReachRole = Qt::UserRole + 4;

// The figures' headings on two lines, so their columns stay narrow and the
// names keep the room.
const QStringList kHeaders = {
    QStringLiteral("رقم الطالب"),      QStringLiteral("اسم الطالب"),   QStringLiteral("الصف"),
    QStringLiteral("الفصل"),           QStringLiteral("مرات\nالتأخر"), QStringLiteral("بعذر"),
    QStringLiteral("بدون\nعذر"),       QStringLiteral("المدة"),        QStringLiteral("المدة\nبعذر"),
    QStringLiteral("المدة\nبدون عذر"), QStringLiteral("آخر\nتأخر"),    QStringLiteral("المستوى")};

// A grade's code, or a grade's and a section's, as one number that sorts
// them in the school's order (a code that is no number sorts first).
qint64 codeOrder(const QString& gradeCode, const QString& sectionCode) {
    // Each code is held to 0 up to 999999, so a section cannot spill into the grade's part. Grade
    // 3 with section 2 gives 3000002, and grade 3 alone gives 3000000.
    const auto number = [](const QString& code) {
        const double d = lateness::leadingNumber(code);
        return d >= 0 && d < 1e6 ? static_cast<qint64>(d) : 0;
    };
    return number(gradeCode) * 1000000 + number(sectionCode);
}

// The item belongs to nobody until appendRow() hands it to the model. The sort key is kept apart
// from the text, so that durations and dates sort by value and not by their characters.
QStandardItem* cell(const QString& text, const QVariant& sortKey) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    item->setData(sortKey, kSortRole);
    return item;
}
} // namespace

// Sorting by each column's own key (names by Arabic collation), and the
// level, search and "late only" filters.
class SummaryFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    int level = -1; // -1 every student, else exactly this level
    bool lateOnly = false;
    QString search;

    // The three fields above are plain values, and changing them does nothing to the view by
    // itself. Set all of them first and then call this once, as applyFilters() does.
    void refilter() { invalidateFilter(); }

protected:
    bool lessThan(const QModelIndex& a, const QModelIndex& b) const override {
        // The name column has an empty sort key and is compared by its text. For the others the
        // key's type decides: text keys, such as the student number, go through the same text
        // comparison, and the rest compare as whole numbers.
        if (a.column() == SummaryWindow::Name)
            return platform::SortedList::lessThan(a.data().toString(), b.data().toString());
        const QVariant x = a.data(kSortRole), y = b.data(kSortRole);
        if (x.typeId() == QMetaType::QString)
            return platform::SortedList::lessThan(x.toString(), y.toString());
        return x.toLongLong() < y.toLongLong();
    }
    // The row is one of the source model, so the tests read that model's indexes and not the
    // view's. Level 0 is a real choice here (below the first level), which is why "no level
    // filter" is -1. The late-only test reads the count column's sort key, the number of days and
    // not its text.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QAbstractItemModel* m = sourceModel();
        if (level >= 0 && m->index(row, SummaryWindow::Level, parent).data(kLevelRole).toInt() != level)
            return false;
        if (lateOnly && m->index(row, SummaryWindow::Count, parent).data(kSortRole).toInt() == 0)
            return false;
        return platform::matchesSearch(m->index(row, SummaryWindow::Name, parent).data().toString(),
                                       m->index(row, SummaryWindow::Number, parent).data().toString(),
                                       search);
    }
};

// The levels are read through m_env because the parameter has been moved from by then, so m_env
// has to be declared before m_levels. They are read this once: a window already open keeps its
// level names and thresholds when the settings are changed. The constructor reads no lateness, and
// the table stays empty until refresh() is called.
SummaryWindow::SummaryWindow(platform::Environment env, QString schoolDbPath, QString schoolName,
                             lateness::Selection selection, QWidget* parent)
    : QDialog(parent), m_env(std::move(env)), m_schoolDbPath(std::move(schoolDbPath)),
      m_schoolName(std::move(schoolName)), m_selection(std::move(selection)),
      m_levels(lateness::readLevelSettings(m_env.settingsFile).settings) {
    setObjectName(QStringLiteral("SummaryWindow"));
    setWindowTitle(QStringLiteral("ملخص التأخر"));
    setLayoutDirection(Qt::RightToLeft);

    auto* layout = new QVBoxLayout(this);
    // The commands get a function and not a finished sheet, so what they print or save is the
    // table as sorted and filtered at the moment it is called.
    m_commands = std::make_unique<platform::SheetCommands>(this, m_env, [this] { return currentSheet(); });
    QMenuBar* bar = m_commands->addMenuBar(QStringLiteral("طباعة الملخص…"), QStringLiteral("حفظ الملخص…"));
    // This window has a layout and can be resized: the bar is the layout's.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout->setMenuBar(bar);

    auto* headingRow = new QHBoxLayout;
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("summaryHeading"));
    m_heading->setTextFormat(Qt::PlainText); // grade and section names as stored, never as markup
    headingRow->addWidget(m_heading, 1);
    m_shownCount = new QLabel(this);
    m_shownCount->setObjectName(QStringLiteral("shownCount"));
    m_shownCount->setTextFormat(Qt::PlainText);
    headingRow->addWidget(m_shownCount);
    layout->addLayout(headingRow);

    layout->addLayout(makePeriodRow());
    // The filter controls connect to applyFilters(), which needs the model and filter that
    // makeTable() creates afterwards. Nothing may change those controls between the two calls.
    layout->addLayout(makeFilterRow());
    layout->addWidget(makeTable());
    layout->addLayout(makeNoticeRow());
    // As large as the screen allows, up to 1100×640; every control fits a
    // 1024×600 screen, where the name column gives up its room first.
    QSize size(1100, 640);
    // resize() does not count the window frame, so some room is kept back for it. On a screen with
    // 1024×600 free, the window becomes 1008×552.
    if (const QScreen* shown = screen())
        size = size.boundedTo(shown->availableGeometry().size() - QSize(16, 48));
    resize(size);
}

// The period: a term, both, or the days between two dates typed below.
QLayout* SummaryWindow::makePeriodRow() {
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(new QLabel(QStringLiteral("الفترة:"), this));
    m_periodCombo = new QComboBox(this);
    m_periodCombo->setObjectName(QStringLiteral("periodChoice"));
    // Each item carries its term (0: both), or kBetweenTwoDates.
    m_periodCombo->addItem(QStringLiteral("الفصل الدراسي الأول"), 1);
    m_periodCombo->addItem(QStringLiteral("الفصل الدراسي الثاني"), 2);
    m_periodCombo->addItem(QStringLiteral("الفصلان الدراسيان"), 0);
    m_periodCombo->addItem(QStringLiteral("بين تاريخين"), kBetweenTwoDates);
    periodRow->addWidget(m_periodCombo);
    periodRow->addWidget(new QLabel(QStringLiteral("من:"), this));
    m_fromField = new QLineEdit(this);
    m_fromField->setObjectName(QStringLiteral("fromDate"));
    m_fromField->setPlaceholderText(QStringLiteral("1448/6/1"));
    periodRow->addWidget(m_fromField);
    periodRow->addWidget(new QLabel(QStringLiteral("إلى:"), this));
    m_toField = new QLineEdit(this);
    m_toField->setObjectName(QStringLiteral("toDate"));
    m_toField->setPlaceholderText(QStringLiteral("1448/7/30"));
    periodRow->addWidget(m_toField);
    auto* show = new QPushButton(QStringLiteral("عرض"), this);
    show->setObjectName(QStringLiteral("showSummary"));
    periodRow->addWidget(show);
    auto* charts = new QPushButton(QStringLiteral("رسوم التأخر…"), this);
    charts->setObjectName(QStringLiteral("showCharts"));
    periodRow->addWidget(charts);
    connect(charts, &QPushButton::clicked, this, [this] { openCharts(); });
    periodRow->addStretch();

    // Sets the two date fields and also tells whether dates are to be typed. The call below greys
    // the fields for the first entry, a term. It captures the window alone, so the copy inside the
    // connection stays valid after this function returns.
    auto rangeChosen = [this] {
        const bool range = m_periodCombo->currentData().toInt() == kBetweenTwoDates;
        m_fromField->setEnabled(range);
        m_toField->setEnabled(range);
        return range;
    };
    rangeChosen();
    connect(m_periodCombo, &QComboBox::currentIndexChanged, this, [this, rangeChosen] {
        // Choosing a term reads the figures at once. Choosing two dates waits for the button,
        // since reading before both are typed would bring up an error message.
        if (!rangeChosen())
            refresh();
    });
    connect(show, &QPushButton::clicked, this, [this] { refresh(); });
    return periodRow;
}

// Search, level and "hide who was never late": they narrow the table shown.
QLayout* SummaryWindow::makeFilterRow() {
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("بحث بالاسم أو الرقم:"), this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("summarySearch"));
    m_search->setClearButtonEnabled(true);
    filterRow->addWidget(m_search);
    filterRow->addWidget(new QLabel(QStringLiteral("المستوى:"), this));
    m_levelFilter = new QComboBox(this);
    m_levelFilter->setObjectName(QStringLiteral("levelFilter"));
    // The entries carry the values the filter compares with a student's level: -1 for no filter, 0
    // for those below the first level, then 1 upwards. The name of level 1 is therefore names[0].
    m_levelFilter->addItem(QStringLiteral("جميع الطلاب"), -1);
    m_levelFilter->addItem(QStringLiteral("دون المستوى الأول"), 0);
    for (int i = 0; i < lateness::kLevelCount; ++i)
        m_levelFilter->addItem(m_levels.names[i], i + 1);
    filterRow->addWidget(m_levelFilter);
    m_hideUnlate = new QCheckBox(QStringLiteral("إخفاء من لم يتأخر"), this);
    m_hideUnlate->setObjectName(QStringLiteral("hideUnlate"));
    filterRow->addWidget(m_hideUnlate);
    filterRow->addStretch();
    // Each change works on the rows already in memory and does not open the school again, so
    // filtering on every typed letter is affordable.
    connect(m_search, &QLineEdit::textChanged, this, [this] { applyFilters(); });
    connect(m_levelFilter, &QComboBox::currentIndexChanged, this, [this] { applyFilters(); });
    connect(m_hideUnlate, &QCheckBox::toggled, this, [this] { applyFilters(); });
    return filterRow;
}

QWidget* SummaryWindow::makeTable() {
    m_model = new QStandardItemModel(this);
    m_model->setHorizontalHeaderLabels(kHeaders);
    m_filter = new SummaryFilter(this);
    m_filter->setSourceModel(m_model);
    m_filter->setSortRole(kSortRole);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("summaryTable"));
    m_table->setModel(m_filter);
    // The roster's order until the clerk clicks a heading.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the heading's indicator, so the indicator has to be
    // cleared before this line and not after it.
    m_table->setSortingEnabled(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false); // a long name ends in "…" on its one line
    m_table->verticalHeader()->hide();
    // The numbers keep the width their heading and figures need; the name
    // takes what is left, and never less than a short name's room.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    m_table->horizontalHeader()->setMinimumSectionSize(fontMetrics().horizontalAdvance(u'0') * 4);
    return m_table;
}

// The letters to parents (for the checked students or a level), and closing.
QLayout* SummaryWindow::makeNoticeRow() {
    auto* noticeRow = new QHBoxLayout;
    noticeRow->addWidget(new QLabel(QStringLiteral("إشعارات أولياء الأمور:"), this));
    m_noticeScope = new QComboBox(this);
    m_noticeScope->setObjectName(QStringLiteral("noticeScope"));
    // Each entry holds two values: its level in the usual data role and its reach in kReachRole.
    // chosenNoticeScope() reads both back. Level 0 stands for the checked students, and
    // noticeStudents() does not look at the reach there.
    auto addScope = [this](const QString& text, int level, LevelReach reach) {
        m_noticeScope->addItem(text, level);
        m_noticeScope->setItemData(m_noticeScope->count() - 1, static_cast<int>(reach), kReachRole);
    };
    addScope(QStringLiteral("للطلاب المؤشر عليهم"), 0, LevelReach::AndAbove);
    for (int level = 1; level <= lateness::kLevelCount; ++level) {
        const QString name = m_levels.names[level - 1];
        // Nothing lies above the last level, so "only" and "and above" would choose the same
        // students, and it gets one entry. With three levels the list would have 1 + 2 + 2 + 1 = 6
        // entries.
        if (level < lateness::kLevelCount) {
            addScope(QStringLiteral("لمن في مستوى «%1» فقط").arg(name), level, LevelReach::Exactly);
            addScope(QStringLiteral("لمن بلغ «%1» فما فوقه").arg(name), level, LevelReach::AndAbove);
        } else {
            addScope(QStringLiteral("لمن بلغ «%1»").arg(name), level, LevelReach::AndAbove);
        }
    }
    noticeRow->addWidget(m_noticeScope);
    auto* save = new QPushButton(QStringLiteral("حفظ الإشعارات PDF…"), this);
    save->setObjectName(QStringLiteral("saveNotices"));
    noticeRow->addWidget(save);
    auto* print = new QPushButton(QStringLiteral("طباعة الإشعارات…"), this);
    print->setObjectName(QStringLiteral("printNotices"));
    noticeRow->addWidget(print);
    auto* email = new QPushButton(QStringLiteral("إرسال بالبريد…"), this);
    email->setObjectName(QStringLiteral("emailNotices"));
    noticeRow->addWidget(email);
    connect(email, &QPushButton::clicked, this, [this] { emailNotices(chosenNoticeScope()); });
    auto* savedNote = new QLabel(this);
    savedNote->setObjectName(QStringLiteral("savedNote"));
    savedNote->setTextFormat(Qt::PlainText);
    savedNote->setWordWrap(true);
    noticeRow->addWidget(savedNote, 1);
    auto* close = new QPushButton(QStringLiteral("إغلاق"), this);
    close->setObjectName(QStringLiteral("closeSummary"));
    noticeRow->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(save, &QPushButton::clicked, this, [this] {
        // The scope is read once, so the question, the proposed file name and the letters speak of
        // the same students. Cancelling either the question or the file dialog ends here with
        // nothing written.
        const NoticeScope scope = chosenNoticeScope();
        if (!confirmNotices(scope))
            return;
        const QString path = m_env.platform->askSavePath(
            this, QStringLiteral("حفظ الإشعارات"),
            QDir(m_env.platform->documentsFolder())
                .filePath(noticesFileStem({m_schoolName, m_selectionText, m_period}, scope.level, scope.reach,
                                          m_levels) +
                          QStringLiteral(".pdf")),
            QStringLiteral("PDF (*.pdf)"));
        if (!path.isEmpty() && writeNotices(path, scope))
            platform::showSavedNote(this, path);
    });
    connect(print, &QPushButton::clicked, this, [this] {
        const NoticeScope scope = chosenNoticeScope();
        if (confirmNotices(scope))
            printNotices(scope);
    });
    return noticeRow;
}

// Defined here and not in the class, because deleting what m_commands holds needs the full
// SheetCommands type.
SummaryWindow::~SummaryWindow() = default;

// Nothing is returned only after the clerk has been shown why, so a caller just stops. Term 0
// passes through ofTerm() as both terms.
std::optional<lateness::Period> SummaryWindow::chosenPeriod() {
    const int term = m_periodCombo->currentData().toInt();
    if (term != kBetweenTwoDates)
        return lateness::Period::ofTerm(term);
    auto period = lateness::dateRangePeriod(m_fromField->text(), m_toField->text());
    if (const QString* error = std::get_if<QString>(&period)) {
        m_env.platform->showError(this, platform::kErrorTitle, *error);
        return std::nullopt;
    }
    return std::get<lateness::Period>(period);
}

void SummaryWindow::refresh() {
    const auto period = chosenPeriod();
    if (!period)
        return;
    try {
        // Leaves scope before a catch block below runs, so the error message does not open under
        // the busy cursor.
        const platform::BusyCursor waiting;
        const lateness::SchoolSession session(m_schoolDbPath, true);
        const lateness::SchoolStudents school = session.students(m_selection);
        // summarize() fills the tally while it builds the rows, and the chart figures need both.
        // They are taken here, before the rows are moved into m_rows further down.
        lateness::ChartTally tally;
        auto rows = session.summarize(school.students, *period, m_levels, lateness::WithRows::No, &tally);
        m_chartFigures = tally.figures(rows);
        // The first and last day of the chosen term, shown in the greyed
        // date fields; a school without a week table shows none.
        std::optional<lateness::DaySpan> span;
        // For a range the fields hold what the clerk typed and are left alone. For a term, failing
        // to read the weeks blanks the fields but does not stop the summary, hence the inner try.
        if (period->kind != lateness::Period::Kind::DateRange) {
            try {
                span = lateness::termSpan(session.weeks(), period->termFilter());
            } catch (const lateness::SchoolError&) {
            }
            m_fromField->setText(span ? span->first.text() : QString());
            m_toField->setText(span ? span->last.text() : QString());
        }
        // Heading text, period and rows change together, after the school has been read. When
        // reading fails, the old table stays on screen with the heading that belongs to it.
        m_selectionText = school.selectionText;
        m_period = *period;
        m_rows = std::move(rows);
    } catch (const lateness::SchoolError& e) {
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
        return;
    }
    fillTable();
    if (m_charts) {
        // A window open means its charts were loaded.
        QString problem;
        if (const charts::ChartsEntry* drawn = charts::charts(&problem))
            drawn->showFigures(m_charts, m_chartFigures, {m_schoolName, m_selectionText, m_period});
    }
}

QDialog* SummaryWindow::openCharts() {
    // A charts window that is already open is reused and brought to the front. A new one starts
    // with the figures of the last refresh() and gets later ones from there. Null is returned,
    // after a message, when the charts cannot be loaded.
    if (!m_charts) {
        QString problem;
        const charts::ChartsEntry* drawn = charts::charts(&problem);
        if (!drawn) {
            m_env.platform->showError(this, platform::kErrorTitle, problem);
            return nullptr;
        }
        m_charts = drawn->openWindow(m_env, m_levels, this);
        m_charts->setAttribute(Qt::WA_DeleteOnClose);
        drawn->showFigures(m_charts, m_chartFigures, {m_schoolName, m_selectionText, m_period});
    }
    m_charts->show();
    m_charts->raise();
    m_charts->activateWindow();
    return m_charts;
}

void SummaryWindow::fillTable() {
    m_table->setSortingEnabled(false);
    // Removes the rows but keeps the headings, which clear() would drop as well. The check marks
    // go with the old items, so each refresh starts with no student checked.
    m_model->removeRows(0, m_model->rowCount());
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        const lateness::StudentSummary& s = m_rows[i];
        const auto& t = s.totals;
        // Packs the date into one number that sorts by year, month and day: 1447/3/15 becomes
        // 14470315. A student who was never late gets 0 and sorts before every date.
        const qint64 last =
            s.lastDate ? s.lastDate->year * 10000LL + s.lastDate->month * 100 + s.lastDate->day : 0;
        // The order of the cells must match both kHeaders and the window's Column values, because
        // the code below and the filter pick items by those values.
        QList<QStandardItem*> items = {
            cell(s.student.number, s.student.number),
            cell(s.student.name.simplified(), {}),
            // Grades and sections in the school's order: by their codes.
            cell(s.student.grade, codeOrder(s.student.gradeCode, {})),
            cell(s.student.section, codeOrder(s.student.gradeCode, s.student.sectionCode)),
            cell(QString::number(t.dayCount), t.dayCount),
            cell(QString::number(t.dayCountExcused), t.dayCountExcused),
            cell(QString::number(t.dayCountUnexcused), t.dayCountUnexcused),
            cell(dates::hoursMinutesText(t.minutes), t.minutes),
            cell(dates::hoursMinutesText(t.minutesExcused), t.minutesExcused),
            cell(dates::hoursMinutesText(t.minutesUnexcused), t.minutesUnexcused),
            cell(s.lastDate ? s.lastDate->text() : QString(), last),
            cell(lateness::levelName(s.level, m_levels), s.level),
        };
        items[Number]->setCheckable(true);
        // The position in m_rows stays with the item however the view is sorted or filtered. A row
        // number of the view must not be used as an index into m_rows.
        items[Number]->setData(i, kPositionRole);
        items[Level]->setData(s.level, kLevelRole);
        if (s.level > 0) {
            for (QStandardItem* item : items)
                item->setBackground(lateness::levelColour(s.level));
        }
        m_model->appendRow(items);
    }
    // Switching sorting back on sorts by the heading's current indicator, so the column the clerk
    // had chosen still applies to the new rows.
    m_table->setSortingEnabled(true);
    applyFilters();
}

void SummaryWindow::applyFilters() {
    m_filter->level = m_levelFilter->currentData().toInt();
    m_filter->lateOnly = m_hideUnlate->isChecked();
    m_filter->search = m_search->text();
    m_filter->refilter();
    // The counts are right only after refilter(). currentFilterText() reads the same row counts,
    // so it has to come after it too.
    m_shownCount->setText(
        QStringLiteral("الطلاب المعروضون: %1 من %2").arg(m_filter->rowCount()).arg(m_model->rowCount()));
    const QString narrowed = currentFilterText();
    // The texts are put in by one arg() call, which fills all places in a single pass. With
    // chained calls, a "%2" inside a stored section name would be taken for a place to fill.
    m_heading->setText(narrowed.isEmpty()
                           ? QStringLiteral("%1 — %2").arg(m_selectionText, m_period.text())
                           : QStringLiteral("%1 — %2 — %3").arg(m_selectionText, m_period.text(), narrowed));
}

int SummaryWindow::shownRows() const {
    return m_filter->rowCount();
}

QString SummaryWindow::shownText(int row, Column column) const {
    // The row counts in the view's order, after sorting and filtering, and not in that of m_rows.
    return m_filter->index(row, column).data().toString();
}

std::vector<lateness::Student> SummaryWindow::checkedStudents() const {
    std::vector<lateness::Student> students;
    // Walks the whole model and not the filtered view: a student who was checked and then hidden
    // by a search or level filter is still included. The order is that of m_rows, whatever the
    // table is sorted by.
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QStandardItem* item = m_model->item(r, Number);
        if (item->checkState() == Qt::Checked)
            students.push_back(m_rows.at(item->data(kPositionRole).toInt()).student);
    }
    return students;
}

std::vector<lateness::Student> SummaryWindow::noticeStudents(NoticeScope scope) const {
    // A level is looked up in all the rows of the summary, so the filters above the table do not
    // narrow the letters.
    return scope.level > 0 ? studentsAtLevel(m_rows, scope.level, scope.reach) : checkedStudents();
}

NoticeScope SummaryWindow::chosenNoticeScope() const {
    return {m_noticeScope->currentData().toInt(),
            static_cast<LevelReach>(m_noticeScope->currentData(kReachRole).toInt())};
}

bool SummaryWindow::confirmNotices(NoticeScope scope) {
    const auto students = noticeStudents(scope);
    if (students.empty()) {
        m_env.platform->showError(
            this, platform::kErrorTitle,
            scope.level == 0
                ? QStringLiteral("ضع علامة أمام الطلاب المطلوب إشعار أولياء أمورهم، أو اختر مستوى.")
                : QStringLiteral("لا يوجد طلاب لإشعار أولياء أمورهم في هذا الاختيار."));
        return false;
    }
    const QString who = scope.level == 0 ? QStringLiteral("الطلاب المؤشر عليهم")
                                         : levelReachText(scope.level, scope.reach, m_levels);
    // The question gives the number of letters beside the number of students in the whole summary,
    // so that a scope chosen by mistake shows before anything is printed or saved.
    return m_env.platform->confirm(this, QStringLiteral("إشعارات أولياء الأمور"),
                                   QStringLiteral("إشعارات أولياء أمور %1، إشعار لكل طالب.\nعدد الإشعارات: "
                                                  "%2 (عدد طلاب الملخص: %3)\nهل تريد المتابعة؟")
                                       .arg(who)
                                       .arg(students.size())
                                       .arg(m_rows.size()));
}

std::optional<output::SheetRun> SummaryWindow::noticeLetters(NoticeScope scope) {
    std::vector<lateness::Student> chosen = noticeStudents(scope);
    // Tested again although confirmNotices() does so too, since writeNotices() and printNotices()
    // do not ask that question themselves.
    if (chosen.empty()) {
        m_env.platform->showError(this, platform::kErrorTitle,
                                  QStringLiteral("لا يوجد طلاب لإشعار أولياء أمورهم في هذا الاختيار."));
        return std::nullopt;
    }
    try {
        // The school is opened afresh for the letters, but the period and selection are those of
        // the last successful refresh(). A period chosen or typed since then without being shown
        // has no effect here.
        return noticeRun(lateness::SchoolSession(m_schoolDbPath, true),
                         {m_schoolName, m_selectionText, m_period}, std::move(chosen), m_levels,
                         m_env.today());
    } catch (const lateness::SchoolError& e) {
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
        return std::nullopt;
    }
}

bool SummaryWindow::writeNotices(const QString& path, NoticeScope scope) {
    // Comes first, so a file name that is refused costs neither reading the school nor a progress
    // window.
    if (const auto refused = output::refusedTargetMessage(path, m_env.dataDir)) {
        m_env.platform->showError(this, platform::kErrorTitle, *refused);
        return false;
    }
    auto letters = noticeLetters(scope);
    if (!letters)
        return false;
    // A letter at a time, the window painted between them; the clerk may
    // stop, and then no file is written.
    QProgressDialog progress(QStringLiteral("كتابة الإشعارات…"), QStringLiteral("إلغاء"), 0, letters->count,
                             this);
    progress.setObjectName(QStringLiteral("noticeProgress"));
    progress.setWindowTitle(QStringLiteral("الإشعارات"));
    progress.setWindowModality(Qt::WindowModal);
    // A run that is over within half a second shows no progress window at all.
    progress.setMinimumDuration(500);
    // Refers to the local progress window, so it may be called only while writePdf() below is
    // running. Returning false asks for the run to stop. For a modal progress window setValue()
    // also handles waiting events, so a click on the cancel button is seen by the test right after
    // it.
    letters->progress = [&progress](int done) {
        progress.setLabelText(QStringLiteral("كتابة الإشعارات… %1 من %2").arg(done).arg(progress.maximum()));
        progress.setValue(done);
        return !progress.wasCanceled();
    };
    try {
        output::writePdf(*letters, path, output::stampFor(m_env.today()));
    } catch (const output::OutputError& e) {
        // A run stopped by the clerk arrives as an error as well. It gets no message, but false is
        // still returned, so the caller does not announce a saved file.
        if (!e.isCancelled())
            m_env.platform->showError(this, platform::kErrorTitle, e.message());
        return false;
    } catch (const lateness::SchoolError& e) {
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
        return false;
    }
    return true;
}

void SummaryWindow::printNotices(NoticeScope scope) {
    const auto letters = noticeLetters(scope);
    if (!letters)
        return;
    // Taken once before the preview opens, so every page bears the same stamp, however often the
    // pages are painted. The painting function holds references to the letters and the stamp,
    // which live until this method returns.
    const output::PrintStamp stamp = output::stampFor(m_env.today());
    try {
        m_env.platform->printWithPreview(
            this, [&](QPagedPaintDevice& device) { output::paintPages(*letters, device, stamp); });
    } catch (const output::OutputError& e) {
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
    } catch (const lateness::SchoolError& e) {
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
    }
}

std::optional<output::Sheet> SummaryWindow::currentSheet() {
    // The rows as shown: sorted and filtered.
    std::vector<lateness::StudentSummary> shown;
    for (int r = 0; r < m_filter->rowCount(); ++r)
        shown.push_back(m_rows.at(m_filter->index(r, Number).data(kPositionRole).toInt()));
    return summarySheet({m_schoolName, m_selectionText, m_period, currentFilterText()}, shown, m_levels);
}

QString SummaryWindow::currentFilterText() const {
    // The level's name is passed on for 0 and above. The entry for all students holds -1 and gives
    // an empty text, so it is not named as a filter.
    return filterText(m_levelFilter->currentData().toInt() >= 0 ? m_levelFilter->currentText() : QString(),
                      m_hideUnlate->isChecked(), m_search->text(), m_filter->rowCount(), m_model->rowCount());
}

// ------------------------------------------------------------ settings

LevelSettingsDialog::LevelSettingsDialog(platform::Environment env, QWidget* parent)
    : QDialog(parent), m_env(std::move(env)) {
    setObjectName(QStringLiteral("LevelSettingsDialog"));
    setWindowTitle(QStringLiteral("مستويات التأخر ونص الإشعار"));
    setLayoutDirection(Qt::RightToLeft);
    // When the file cannot be read, the fields start from the defaults and a note says so. Opening
    // or cancelling the dialog writes nothing, so the stored file stays as it is until the clerk
    // saves.
    const lateness::ReadLevels read = lateness::readLevelSettings(m_env.settingsFile);
    auto* layout = new QVBoxLayout(this);
    if (read.problem) {
        auto* note = new QLabel(
            QStringLiteral("تعذرت قراءة الإعدادات المحفوظة؛ المعروض هنا هو القيم الافتراضية."), this);
        note->setObjectName(QStringLiteral("settingsProblem"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    auto* form = new QFormLayout;
    for (int i = 0; i < lateness::kLevelCount; ++i) {
        // The arrays count from 0 and the object names from 1: the field at index 0 is
        // "threshold1" and belongs to level 1.
        m_thresholds[i] = new QLineEdit(QString::number(read.settings.thresholds[i]), this);
        m_thresholds[i]->setObjectName(QStringLiteral("threshold%1").arg(i + 1));
        m_names[i] = new QLineEdit(read.settings.names[i], this);
        m_names[i]->setObjectName(QStringLiteral("levelName%1").arg(i + 1));
        auto* row = new QHBoxLayout;
        row->addWidget(m_thresholds[i], 1);
        row->addWidget(new QLabel(QStringLiteral("مرات تأخر بدون عذر، واسمه:"), this));
        row->addWidget(m_names[i], 3);
        form->addRow(lateness::thresholdFieldName(i) + u':', row);
    }
    layout->addLayout(form);
    auto* fields = new QLabel(
        QStringLiteral("نص الإشعار لكل مستوى (يُستبدل في النص: %1 %2 %3 %4):")
            .arg(lateness::kNameField, lateness::kCountField, lateness::kLevelField, lateness::kPeriodField),
        this);
    fields->setWordWrap(true);
    layout->addWidget(fields);
    auto* texts = new QTabWidget(this);
    texts->setObjectName(QStringLiteral("noticeTemplates"));
    for (int i = 0; i < lateness::kLevelCount; ++i) {
        m_templates[i] = new QPlainTextEdit(read.settings.noticeTemplates[i], texts);
        m_templates[i]->setObjectName(QStringLiteral("noticeTemplate%1").arg(i + 1));
        // A letter in Arabic: every paragraph right to left and set against
        // the right edge, whatever character it starts with (a placeholder,
        // a number).
        QTextOption paragraphs = m_templates[i]->document()->defaultTextOption();
        paragraphs.setTextDirection(Qt::RightToLeft);
        // In right-to-left text Qt mirrors a plain AlignRight to the left edge. AlignAbsolute
        // keeps it at the real right edge.
        paragraphs.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        m_templates[i]->document()->setDefaultTextOption(paragraphs);
        // The tab shows the level name as it was when the dialog opened; typing a new name in the
        // field above does not change it.
        texts->addTab(m_templates[i], read.settings.names[i]);
    }
    layout->addWidget(texts, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("حفظ"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("إلغاء"));
    layout->addWidget(buttons);
    // The button does not close the dialog by itself. When keep() refuses, the dialog stays open
    // with everything the clerk typed.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (keep())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(620, 460);
}

bool LevelSettingsDialog::keep() {
    // The fields are passed on as typed, thresholds included, and checked together. The result is
    // either settings fit to store or one sentence about what is wrong, so one bad field means
    // that nothing is written.
    lateness::TypedLevels typed;
    for (int i = 0; i < lateness::kLevelCount; ++i) {
        typed.thresholds[i] = m_thresholds[i]->text();
        typed.names[i] = m_names[i]->text();
    }
    for (int i = 0; i < lateness::kLevelCount; ++i)
        typed.noticeTemplates[i] = m_templates[i]->toPlainText();
    const auto checked = lateness::checkedLevels(typed);
    if (const QString* error = std::get_if<QString>(&checked)) {
        m_env.platform->showError(this, platform::kErrorTitle, *error);
        return false;
    }
    // A failed write is also reported and returns false, so the typed values stay in the open
    // dialog for another try.
    if (!lateness::writeLevelSettings(m_env.settingsFile, std::get<lateness::LevelSettings>(checked))) {
        m_env.platform->showError(this, platform::kErrorTitle,
                                  QStringLiteral("تعذر حفظ الإعدادات في الملف %1").arg(m_env.settingsFile));
        return false;
    }
    return true;
}

} // namespace tardel::summary
