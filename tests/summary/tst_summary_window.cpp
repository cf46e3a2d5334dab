// The summary window, the level settings dialog and the level signs in the
// daily lists, driven offscreen.
#include "../main_screen/harness.h"
#include "charts/charts_window.h"
#include "data/database.h"
#include "lateness/levels.h"
#include "output/atomic_file.h"
#include "platform/sheet_commands.h"
#include "summary/summary_window.h"

#include <QHeaderView>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>

using namespace tardel;
using namespace tardel::test;
using summary::SummaryWindow;
using End = main_screen::MainWindow::StartupEnd;

namespace {

// S1: three lateness without excuse in term 1 (level 1), S2: one, S3 and
// S4 none; S1 is also late today with an excuse.
void school(Fixture& f) {
    f.shared({});
    auto w = standardSchool(f);
    w->addLateness({latenessRow("S1", 1, 1446, 2, 1, 10, 2), latenessRow("S1", 2, 1446, 2, 2, 20, 2),
                    latenessRow("S1", 3, 1446, 2, 3, 30, 2), latenessRow("S1", 4, 1446, 3, 10, 5, 1),
                    latenessRow("S2", 1, 1446, 2, 4, 15, 2)});
}

struct Window {
    explicit Window(Fixture& f, lateness::Selection selection = {}) {
        env.dataDir = f.location();
        env.settingsFile = settings.filePath("tardel.ini");
        env.today = [] { return testToday(); };
        env.platform = &fake;
        make(f, selection);
    }
    void make(Fixture& f, lateness::Selection selection = {}) {
        w = std::make_unique<SummaryWindow>(env, f.location("raRUVI.mdb"), QStringLiteral("مدرسة التجربة"),
                                            selection);
        w->refresh();
    }
    template <class T> T* get(const QString& name) const { return w->findChild<T*>(name); }
    QStringList column(SummaryWindow::Column c) const {
        QStringList out;
        for (int r = 0; r < w->shownRows(); ++r)
            out << w->shownText(r, c);
        return out;
    }
    QTemporaryDir settings;
    FakePlatform fake;
    platform::Environment env;
    std::unique_ptr<SummaryWindow> w;
};

// Chooses the letters' scope: the checked students (level 0) or a level's
// reach.
void chooseScope(QComboBox* scope, int level, documents::LevelReach reach) {
    for (int i = 0; i < scope->count(); ++i) {
        if (scope->itemData(i).toInt() == level &&
            (level == 0 || scope->itemData(i, Qt::UserRole + 4).toInt() == static_cast<int>(reach))) {
            scope->setCurrentIndex(i);
            return;
        }
    }
    QFAIL("no such scope");
}

// The height of the first word of the PDF's text that equals word
// (pdftotext -bbox), 0 when there is none.
double wordHeight(const QString& pdf, const QString& word) {
    const QString html = QString::fromUtf8(run("pdftotext", {"-bbox", pdf, "-"}));
    const QRegularExpression re(QStringLiteral("<word xMin=\"[^\"]*\" yMin=\"([^\"]*)\" xMax=\"[^\"]*\" "
                                               "yMax=\"([^\"]*)\">([^<]*)</word>"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(3).normalized(QString::NormalizationForm_KC) == word)
            return m.captured(2).toDouble() - m.captured(1).toDouble();
    }
    return 0;
}

} // namespace

class TestSummaryWindow : public QObject {
    Q_OBJECT

private slots:
    // The charts this test links, in place of the program's module.
    void initTestCase() { tardel::charts::useCharts(&tardel::charts::linkedCharts()); }
    void showsSortsAndFilters() {
        Fixture f;
        school(f);
        Window s(f);
        // Both terms are not the default: the first term is.
        QCOMPARE(s.get<QComboBox>("periodChoice")->currentIndex(), 0);
        QCOMPARE(s.column(SummaryWindow::Number), QStringList({"S1", "S2", "S3", "S4"}));
        QCOMPARE(s.column(SummaryWindow::Count), QStringList({"4", "1", "0", "0"}));
        QCOMPARE(s.column(SummaryWindow::Unexcused), QStringList({"3", "1", "0", "0"}));
        QCOMPARE(s.column(SummaryWindow::Time), QStringList({"1:05", "0:15", "0:00", "0:00"}));
        QCOMPARE(s.column(SummaryWindow::LastDate).first(), QStringLiteral("1446/3/10"));
        QCOMPARE(s.column(SummaryWindow::Level), QStringList({"تنبيه شفهي", "", "", ""}));

        auto* table = s.get<QTableView>("summaryTable");
        // By count, most first; by name in Arabic order.
        table->sortByColumn(SummaryWindow::Count, Qt::DescendingOrder);
        QCOMPARE(s.column(SummaryWindow::Number), QStringList({"S1", "S2", "S3", "S4"}));
        table->sortByColumn(SummaryWindow::Name, Qt::AscendingOrder);
        QCOMPARE(s.column(SummaryWindow::Number), QStringList({"S1", "S2", "S3", "S4"})); // أحمد خالد سعد فهد
        table->sortByColumn(SummaryWindow::Name, Qt::DescendingOrder);
        QCOMPARE(s.column(SummaryWindow::Number), QStringList({"S4", "S3", "S2", "S1"}));
        // Durations sort as minutes, not as text ("1:05" after "0:15").
        table->sortByColumn(SummaryWindow::Time, Qt::AscendingOrder);
        QCOMPARE(s.column(SummaryWindow::Number).mid(2), QStringList({"S2", "S1"}));

        // Filters: late only, by level, by a typed name or number.
        s.get<QCheckBox>("hideUnlate")->setChecked(true);
        QCOMPARE(s.w->shownRows(), 2);
        auto* level = s.get<QComboBox>("levelFilter");
        level->setCurrentIndex(level->findData(1));
        QCOMPARE(s.column(SummaryWindow::Number), QStringList({"S1"}));
        level->setCurrentIndex(level->findData(0));
        QCOMPARE(s.column(SummaryWindow::Number), QStringList({"S2"}));
        level->setCurrentIndex(0);
        s.get<QCheckBox>("hideUnlate")->setChecked(false);
        s.get<QLineEdit>("summarySearch")->setText(QStringLiteral("احمد")); // without the hamza
        QCOMPARE(s.column(SummaryWindow::Number), QStringList({"S1"}));
        s.get<QLineEdit>("summarySearch")->setText(QStringLiteral("S4"));
        QCOMPARE(s.column(SummaryWindow::Number), QStringList({"S4"}));

        // Coloured by level.
        s.get<QLineEdit>("summarySearch")->clear();
        table->sortByColumn(SummaryWindow::Number, Qt::AscendingOrder);
        QCOMPARE(
            table->model()->index(0, SummaryWindow::Name).data(Qt::BackgroundRole).value<QBrush>().color(),
            lateness::levelColour(1));
        QVERIFY(!table->model()->index(1, SummaryWindow::Name).data(Qt::BackgroundRole).isValid());
    }

    // On a 1024×600 screen (less the title bar) every control is on the
    // window; a wider window gives its room to the names, the figures keep
    // their width.
    void fitsASmallScreen() {
        Fixture f;
        school(f);
        Window s(f);
        const QSize screen = s.w->screen()->availableGeometry().size();
        QVERIFY2(s.w->width() <= std::min(1100, screen.width()) &&
                     s.w->height() <= std::min(640, screen.height()),
                 qPrintable(QStringLiteral("%1×%2 least %3×%4")
                                .arg(s.w->width())
                                .arg(s.w->height())
                                .arg(s.w->minimumSizeHint().width())
                                .arg(s.w->minimumSizeHint().height())));
        const QSize least = s.w->minimumSizeHint();
        QVERIFY2(least.width() <= 1024 && least.height() <= 570,
                 qPrintable(QStringLiteral("%1×%2").arg(least.width()).arg(least.height())));
        s.w->resize(1024, 570);
        s.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.w.get()));
        const QRect inside = s.w->rect();
        for (QWidget* control : s.w->findChildren<QWidget*>()) {
            if (!control->isVisible() || control->parentWidget() != s.w.get())
                continue;
            const QRect at(control->mapTo(s.w.get(), QPoint(0, 0)), control->size());
            QVERIFY2(inside.contains(at),
                     qPrintable(control->objectName() + u' ' + control->metaObject()->className()));
        }
        auto* header = s.get<QTableView>("summaryTable")->horizontalHeader();
        const int name = header->sectionSize(SummaryWindow::Name);
        const int count = header->sectionSize(SummaryWindow::Count);
        const int last = header->sectionSize(SummaryWindow::LastDate);
        QVERIFY(count >= header->fontMetrics().horizontalAdvance(QStringLiteral("التأخر")));
        QVERIFY(last >= header->fontMetrics().horizontalAdvance(QStringLiteral("1446/3/10")));
        // The name keeps the most room: a four-part name's worth.
        QVERIFY2(name >= header->fontMetrics().horizontalAdvance(QStringLiteral("أحمد علي سعد القحطاني")),
                 qPrintable(QString::number(name)));
        s.w->resize(1366, 700);
        QCoreApplication::processEvents();
        QVERIFY(header->sectionSize(SummaryWindow::Name) > name);
        QCOMPARE(header->sectionSize(SummaryWindow::Count), count);
        QCOMPARE(header->sectionSize(SummaryWindow::LastDate), last);
    }

    // Grades and sections sort in the school's order, by their codes, not
    // by their names.
    void gradesAndSectionsSortByTheirCodes() {
        Fixture f;
        f.shared({});
        {
            auto w = f.school();
            w->addGrades({{1, QStringLiteral("الأول المتوسط")}, {4, QStringLiteral("الأول الثانوي")}});
            w->addSections(
                {{1, 1, QStringLiteral("ب")}, {1, 2, QStringLiteral("أ")}, {4, 1, QStringLiteral("أ")}});
            w->addStudents({student("T1", "زياد", "علي", "سعد", "القحطاني", 4, 1),
                            student("T2", "بدر", "علي", "سعد", "القحطاني", 1, 2),
                            student("T3", "سامي", "علي", "سعد", "القحطاني", 1, 1)});
        }
        Window s(f);
        auto* table = s.get<QTableView>("summaryTable");
        table->sortByColumn(SummaryWindow::Grade, Qt::AscendingOrder);
        QCOMPARE(s.column(SummaryWindow::Grade),
                 QStringList({"الأول المتوسط", "الأول المتوسط", "الأول الثانوي"}));
        table->sortByColumn(SummaryWindow::Section, Qt::AscendingOrder);
        QCOMPARE(s.column(SummaryWindow::Number), QStringList({"T3", "T2", "T1"})); // 1/1 ب, 1/2 أ, 4/1 أ
        table->sortByColumn(SummaryWindow::Section, Qt::DescendingOrder);
        QCOMPARE(s.column(SummaryWindow::Number), QStringList({"T1", "T2", "T3"}));
    }

    // How many students the table shows, of how many; the greyed dates are
    // the chosen term's first and last day by the week table.
    void showsTheCountAndThePeriodsDays() {
        Fixture f;
        school(f);
        Window s(f);
        auto* count = s.get<QLabel>("shownCount");
        QCOMPARE(count->text(), QStringLiteral("الطلاب المعروضون: 4 من 4"));
        s.get<QCheckBox>("hideUnlate")->setChecked(true);
        QCOMPARE(count->text(), QStringLiteral("الطلاب المعروضون: 2 من 4"));
        s.get<QLineEdit>("summarySearch")->setText(QStringLiteral("S2"));
        QCOMPARE(count->text(), QStringLiteral("الطلاب المعروضون: 1 من 4"));

        auto* period = s.get<QComboBox>("periodChoice");
        auto* from = s.get<QLineEdit>("fromDate");
        auto* to = s.get<QLineEdit>("toDate");
        struct Case {
            int term;
            QString from, to;
        };
        // The school's weeks are all in the first term (1446/3/1 to 3/21).
        for (const Case& c :
             {Case{1, "1446/3/1", "1446/3/21"}, Case{2, "", ""}, Case{0, "1446/3/1", "1446/3/21"}}) {
            period->setCurrentIndex(period->findData(c.term));
            QVERIFY(!from->isEnabled());
            QCOMPARE(from->text(), c.from);
            QCOMPARE(to->text(), c.to);
        }
        // Between two dates: the fields open with the last days shown.
        period->setCurrentIndex(period->findData(-1));
        QVERIFY(from->isEnabled());
        QCOMPARE(from->text(), QStringLiteral("1446/3/1"));
    }

    void aDateRangeIsCheckedBeforeItIsRead() {
        Fixture f;
        school(f);
        Window s(f);
        s.get<QComboBox>("periodChoice")->setCurrentIndex(3);
        s.get<QLineEdit>("fromDate")->setText("1446/2/3");
        s.get<QLineEdit>("toDate")->setText("1446/2/2");
        s.get<QPushButton>("showSummary")->click();
        QCOMPARE(s.fake.messages.size(), 1);
        QVERIFY(s.fake.messages.first().contains(QStringLiteral("تاريخ النهاية")));
        QCOMPARE(s.column(SummaryWindow::Count), QStringList({"4", "1", "0", "0"})); // unchanged
        s.get<QLineEdit>("toDate")->setText("1446/2/4");
        s.get<QPushButton>("showSummary")->click();
        QCOMPARE(s.column(SummaryWindow::Count), QStringList({"1", "1", "0", "0"}));
    }

    void aLockedOrDamagedFileLeavesTheWindowUsable() {
        if (onServer())
            QSKIP("damages a SQLite file");
        Fixture f;
        school(f);
        Window s(f);
        QFile::resize(f.path("raRUVI.mdb"), 0);
        QFile file(f.path("raRUVI.mdb"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        s.get<QComboBox>("periodChoice")->setCurrentIndex(2);
        QCOMPARE(s.fake.messages.size(), 1);
        QCOMPARE(s.w->shownRows(), 4); // what was there stays
        QVERIFY(s.w->isEnabled());
    }

    // The heading says what narrowed the table, and the printed summary
    // carries the same line.
    void theHeadingNamesTheFilterThatNarrowedIt() {
        Fixture f;
        school(f);
        Window s(f);
        auto* heading = s.get<QLabel>("summaryHeading");
        const QString whole = heading->text();
        QVERIFY(!whole.contains(QStringLiteral("من 4")));
        auto* level = s.get<QComboBox>("levelFilter");
        level->setCurrentIndex(level->findData(1));
        QVERIFY2(heading->text().startsWith(whole), qPrintable(heading->text()));
        QVERIFY2(heading->text().contains(QStringLiteral("المستوى: تنبيه شفهي")),
                 qPrintable(heading->text()));
        QVERIFY2(heading->text().contains(QStringLiteral("1 من 4")), qPrintable(heading->text()));

        QTemporaryDir out;
        s.fake.savePath = out.filePath("summary.pdf");
        s.w->findChild<QAction*>("saveAction")->trigger();
        QVERIFY2(s.fake.messages.isEmpty(), qPrintable(s.fake.messages.join(u'\n')));
        // Printed as "المستوى: تنبيه شفهي، 1 من 4 طالباً"; pdftotext puts the
        // comma beside the number out of place, so it is left out here.
        const QString printed = pdfText(s.fake.savePath).remove(QChar(0x060C));
        QVERIFY2(printed.contains(QStringLiteral("المستوىتنبيهشفهي1من4طالب")), qPrintable(printed));

        level->setCurrentIndex(0);
        QCOMPARE(heading->text(), whole);
    }

    // Each level's letters are proposed under their own name (school,
    // level, period), and the window says where a saved file went.
    void savedFilesAreNamedByWhatTheyHoldAndSaid() {
        Fixture f;
        school(f);
        Window s(f);
        QTemporaryDir out;
        s.fake.savePath = out.filePath("letters.pdf");
        auto* scope = s.get<QComboBox>("noticeScope");
        // One name per level and reach, each naming the school and the period.
        const documents::SummaryTitle title{QStringLiteral("مدرسة التجربة"),
                                            QStringLiteral("جميع طلاب المدرسة"), lateness::Period::ofTerm(1)};
        QStringList stems;
        for (int level = 0; level <= lateness::kLevelCount; ++level)
            for (auto reach : {documents::LevelReach::Exactly, documents::LevelReach::AndAbove})
                stems << documents::noticesFileStem(title, level, reach, {});
        stems.removeDuplicates();
        QCOMPARE(stems.size(), 1 + 2 * lateness::kLevelCount - 1); // the last level has nothing above it
        for (const QString& stem : stems) {
            QVERIFY2(stem.contains(QStringLiteral("مدرسة التجربة")), qPrintable(stem));
            QVERIFY2(stem.contains(lateness::Period::ofTerm(1).text()), qPrintable(stem));
        }

        // Level 1 reaches S1: written, and said in the window, no box.
        chooseScope(scope, 1, documents::LevelReach::Exactly);
        s.get<QPushButton>("saveNotices")->click();
        QVERIFY(QFile::exists(s.fake.savePath));
        QVERIFY2(s.fake.messages.isEmpty(), qPrintable(s.fake.messages.join(u'\n')));
        QCOMPARE(QFileInfo(s.fake.proposedPaths.last()).fileName(),
                 documents::noticesFileStem(title, 1, documents::LevelReach::Exactly, {}) + ".pdf");
        QVERIFY(s.fake.proposedPaths.last().contains(QStringLiteral("تنبيه شفهي")));
        auto* note = s.get<QLabel>("savedNote");
        QVERIFY(note->isVisibleTo(s.w.get()));
        QCOMPARE(note->text(), platform::savedNoteText(s.fake.savePath));
        QVERIFY(note->text().contains(QStringLiteral("letters.pdf")));
        QVERIFY(note->text().contains(QDir::toNativeSeparators(out.path())));
    }

    void noticesForCheckedStudentsOrALevel() {
        Fixture f;
        school(f);
        Window s(f);
        QTemporaryDir out;
        s.fake.savePath = out.filePath("letters.pdf");
        auto* save = s.get<QPushButton>("saveNotices");
        auto* scope = s.get<QComboBox>("noticeScope");
        // Nobody checked: said, nothing asked, nothing written.
        save->click();
        QCOMPARE(s.fake.messages.size(), 1);
        QVERIFY(!QFile::exists(s.fake.savePath));
        // Two checked: two letters.
        auto* table = s.get<QTableView>("summaryTable");
        for (int r : {1, 2})
            table->model()->setData(table->model()->index(r, SummaryWindow::Number), Qt::Checked,
                                    Qt::CheckStateRole);
        save->click();
        QCOMPARE(pdfText(s.fake.savePath).count(QStringLiteral("صفحة1من1")), 2);
        QVERIFY(pdfText(s.fake.savePath).contains(QStringLiteral("خالدمحمدفهد")));
        // At the first level: S1 only.
        scope->setCurrentIndex(scope->findData(1));
        save->click();
        const QString text = pdfText(s.fake.savePath);
        QCOMPARE(text.count(QStringLiteral("صفحة1من1")), 1);
        QVERIFY(text.contains(QStringLiteral("أحمدعليسعدالقحطاني")));
        // Printed: the same letters through the preview.
        {
            QPdfWriter printer(out.filePath("printed.pdf"));
            s.fake.printTo = &printer;
            s.get<QPushButton>("printNotices")->click();
            s.fake.printTo = nullptr;
        }
        QCOMPARE(s.fake.previews, 1);
        QCOMPARE(pdfText(out.filePath("printed.pdf")), text);
        // Nobody at the third level: said, the last file kept as it was,
        // nothing printed.
        scope->setCurrentIndex(scope->findData(3));
        save->click();
        s.get<QPushButton>("printNotices")->click();
        QCOMPARE(s.fake.messages.size(), 3);
        QCOMPARE(s.fake.previews, 1);
        QCOMPARE(pdfText(s.fake.savePath), text);
    }

    // Each level its own text; the clerk reads who gets letters and how
    // many, and nothing is written after a no.
    void lettersGoToExactlyWhomTheQuestionNames() {
        Fixture f;
        school(f); // S1: 3 without excuse, S2: 1
        Window s(f);
        lateness::LevelSettings levels;
        levels.thresholds = {1, 3, 10}; // S1 at the second level, S2 at the first
        levels.noticeTemplates = {"نص التنبيه {اسم_الطالب}", "نص الإشعار {اسم_الطالب}", "نص الاستدعاء"};
        QVERIFY(lateness::writeLevelSettings(s.env.settingsFile, levels));
        s.make(f);
        QTemporaryDir out;
        s.fake.savePath = out.filePath("letters.pdf");
        auto* scope = s.get<QComboBox>("noticeScope");
        auto* save = s.get<QPushButton>("saveNotices");
        struct Case {
            int level;
            documents::LevelReach reach;
            QString who;
            QStringList letters; // the text of each letter, in order
        };
        const Case cases[] = {
            {1,
             documents::LevelReach::Exactly,
             "الطلاب الذين في مستوى «تنبيه شفهي» فقط",
             {"نصالتنبيهخالدمحمدفهد"}},
            {1,
             documents::LevelReach::AndAbove,
             "الطلاب الذين بلغوا مستوى «تنبيه شفهي» فما فوقه",
             {"نصالإشعارأحمدعليسعدالقحطاني", "نصالتنبيهخالدمحمدفهد"}},
            {2,
             documents::LevelReach::Exactly,
             "الطلاب الذين في مستوى «إشعار ولي الأمر» فقط",
             {"نصالإشعارأحمدعليسعدالقحطاني"}},
        };
        for (const Case& c : cases) {
            chooseScope(scope, c.level, c.reach);
            s.fake.questions.clear();
            save->click();
            QCOMPARE(s.fake.questions.size(), 1);
            QVERIFY2(s.fake.questions[0].contains(c.who), qPrintable(s.fake.questions[0]));
            QVERIFY2(s.fake.questions[0].contains(QStringLiteral("عدد الإشعارات: %1 ").arg(c.letters.size())),
                     qPrintable(s.fake.questions[0]));
            for (int page = 1; page <= c.letters.size(); ++page)
                QVERIFY2(pdfText(s.fake.savePath, page).contains(c.letters[page - 1]), qPrintable(c.who));
            QCOMPARE(pdfText(s.fake.savePath).count(QStringLiteral("صفحة1من1")), c.letters.size());
        }
        // A no writes nothing and asks for no file.
        QFile::remove(s.fake.savePath);
        s.fake.answer = false;
        const auto asked = s.fake.proposedPaths.size();
        save->click();
        QCOMPARE(s.fake.proposedPaths.size(), asked);
        QVERIFY(!QFile::exists(s.fake.savePath));
        s.fake.printTo = nullptr;
        s.get<QPushButton>("printNotices")->click();
        QCOMPARE(s.fake.previews, 0);
        QVERIFY(s.fake.messages.isEmpty());
    }

    // The student's name, grade and number print at the size of the
    // letter's text, not at the size of the page's small print.
    void theStudentBlockPrintsAtTheTextsSize() {
        Fixture f;
        school(f);
        Window s(f);
        lateness::LevelSettings levels;
        levels.noticeTemplates[0] = QStringLiteral("نص المستوى XYZ");
        QVERIFY(lateness::writeLevelSettings(s.env.settingsFile, levels));
        s.make(f);
        QTemporaryDir out;
        s.fake.savePath = out.filePath("letters.pdf");
        chooseScope(s.get<QComboBox>("noticeScope"), 1, documents::LevelReach::AndAbove);
        s.get<QPushButton>("saveNotices")->click();
        // Latin words of one font: pdftotext gives Arabic ones glyph by
        // glyph. At the page's small print the number was 8/11 of the text.
        const double text = wordHeight(s.fake.savePath, QStringLiteral("XYZ"));
        const double number = wordHeight(s.fake.savePath, QStringLiteral("S1"));
        QVERIFY(text > 0 && number > 0);
        QVERIFY2(qAbs(number - text) < 0.1 * text, qPrintable(QStringLiteral("%1 %2").arg(number).arg(text)));
    }

    // Letters on a disk that fills up: said in the error box, the earlier
    // letters kept.
    void lettersOnAFullDiskAreSaid() {
        Fixture f;
        school(f);
        Window s(f);
        QTemporaryDir out;
        s.fake.savePath = out.filePath("letters.pdf");
        auto* scope = s.get<QComboBox>("noticeScope");
        scope->setCurrentIndex(scope->findData(1));
        auto* save = s.get<QPushButton>("saveNotices");
        save->click();
        QVERIFY(s.fake.messages.isEmpty());
        QFile file(s.fake.savePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray earlier = file.readAll();
        file.close();
        output::failWritesAfterForTesting(100);
        save->click();
        output::failWritesAfterForTesting(std::nullopt);
        QCOMPARE(s.fake.messages.size(), 1);
        QVERIFY2(s.fake.messages[0].contains(QStringLiteral("القرص ممتلئ")), qPrintable(s.fake.messages[0]));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == earlier);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"letters.pdf"});
    }

    // Letters are never saved over the school's own file.
    void lettersAreNotSavedOverTheSchoolsFile() {
        Fixture f;
        school(f);
        Window s(f);
        if (!QFileInfo(f.location()).isDir())
            QSKIP("the school's data are on a server, not in a folder");
        const QString target = f.location("raRUVI.mdb");
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        s.fake.savePath = target;
        auto* scope = s.get<QComboBox>("noticeScope");
        scope->setCurrentIndex(scope->findData(1));
        s.get<QPushButton>("saveNotices")->click();
        QCOMPARE(s.fake.messages.size(), 1);
        QVERIFY2(s.fake.messages[0].contains(QStringLiteral("ملفات بيانات المدرسة")),
                 qPrintable(s.fake.messages[0]));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == before);
    }

    void settingsAreCheckedKeptAndUsed() {
        Fixture f;
        school(f);
        Window s(f);
        summary::LevelSettingsDialog dialog(s.env);
        QVERIFY(!dialog.findChild<QLabel*>("settingsProblem")); // no file yet: nothing to say
        auto* t2 = dialog.findChild<QLineEdit*>("threshold2");
        t2->setText("2"); // not above the first (3)
        QVERIFY(!dialog.keep());
        QCOMPARE(s.fake.messages.last(),
                 QStringLiteral("حد المستوى الثاني يجب أن يكون أكبر من حد المستوى الأول"));
        QVERIFY(!QFile::exists(s.env.settingsFile));
        dialog.findChild<QLineEdit*>("threshold1")->setText("1");
        dialog.findChild<QLineEdit*>("levelName1")->setText(QStringLiteral("ملاحظة"));
        // Each level's text in a tab of its own; an empty one is named.
        auto* summons = dialog.findChild<QPlainTextEdit*>("noticeTemplate3");
        QCOMPARE(summons->toPlainText(), lateness::LevelSettings().noticeTemplates[2]);
        summons->setPlainText(QStringLiteral(" "));
        QVERIFY(!dialog.keep());
        QCOMPARE(s.fake.messages.last(), QStringLiteral("نص إشعار المستوى الثالث لا يكون فارغاً"));
        summons->setPlainText(QStringLiteral("احضروا إلى المدرسة يا ولي أمر {اسم_الطالب}"));
        QVERIFY(dialog.keep());
        const auto kept = lateness::readLevelSettings(s.env.settingsFile).settings;
        QCOMPARE(kept.thresholds, (std::array<int, 3>{1, 2, 10}));
        QCOMPARE(kept.names[0], QStringLiteral("ملاحظة"));
        QCOMPARE(kept.noticeTemplates[2], QStringLiteral("احضروا إلى المدرسة يا ولي أمر {اسم_الطالب}"));
        QCOMPARE(kept.noticeTemplates[0], lateness::LevelSettings().noticeTemplates[0]);
        // A new window counts with them.
        s.make(f);
        QCOMPARE(s.column(SummaryWindow::Level), QStringList({"إشعار ولي الأمر", "ملاحظة", "", ""}));
        // Bad values in the file: defaults, and the dialog says so.
        {
            QSettings file(s.env.settingsFile, QSettings::IniFormat);
            file.setValue("levels/threshold1", "x");
        }
        summary::LevelSettingsDialog again(s.env);
        QVERIFY(again.findChild<QLabel*>("settingsProblem"));
        QCOMPARE(again.findChild<QLineEdit*>("threshold1")->text(), QStringLiteral("3"));
    }

    // A letter's text is edited right to left: each paragraph, whatever it
    // starts with, begins at the right edge.
    void theLetterTextsAreRightToLeft() {
        Fixture f;
        school(f);
        Window s(f);
        summary::LevelSettingsDialog dialog(s.env);
        dialog.resize(700, 500);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QStringList paragraphs = {QStringLiteral("{اسم_الطالب} تأخر {عدد_مرات_التأخر} مرات"),
                                        QStringLiteral("3 مرات في الفترة {الفترة}"),
                                        QStringLiteral("المكرم ولي أمر الطالب")};
        for (int i = 1; i <= lateness::kLevelCount; ++i) {
            auto* text = dialog.findChild<QPlainTextEdit*>(QStringLiteral("noticeTemplate%1").arg(i));
            QVERIFY(text);
            text->setPlainText(paragraphs.join(u'\n'));
            qobject_cast<QTabWidget*>(dialog.findChild<QTabWidget*>("noticeTemplates"))
                ->setCurrentWidget(text);
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            for (QTextBlock block = text->document()->firstBlock(); block.isValid(); block = block.next()) {
                QTextCursor start(block);
                text->setTextCursor(start);
                // The start of a right-to-left paragraph set against the
                // right edge is at the right of the text's view.
                const int x = text->cursorRect().center().x();
                QVERIFY2(x > text->viewport()->width() * 3 / 4,
                         qPrintable(QStringLiteral("%1: %2 of %3")
                                        .arg(block.text())
                                        .arg(x)
                                        .arg(text->viewport()->width())));
            }
        }
    }

    // Escape closes the summary, its charts and the level settings.
    void escapeClosesTheWindows() {
        Fixture f;
        school(f);
        Window s(f);
        s.w->show();
        QVERIFY(QTest::qWaitForWindowActive(s.w.get()));
        s.get<QPushButton>("showCharts")->click();
        // The charts go away when closed.
        QPointer<charts::ChartsWindow> charts = s.w->findChild<charts::ChartsWindow*>("ChartsWindow");
        QVERIFY(charts);
        QVERIFY(QTest::qWaitForWindowActive(charts));
        QWidget* chartsFocus = charts->focusWidget() ? charts->focusWidget() : charts.data();
        QTest::keyClick(chartsFocus, Qt::Key_Escape);
        QVERIFY(!charts || !charts->isVisible());
        auto* table = s.w->findChild<QTableView*>();
        QVERIFY(table);
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Escape);
        QVERIFY(!s.w->isVisible());

        summary::LevelSettingsDialog dialog(s.env);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.findChild<QPlainTextEdit*>("noticeTemplate1")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!QFile::exists(s.env.settingsFile)); // closed, nothing kept
    }

    // The daily lists: a sign and the level in the tooltip, text and order
    // unchanged; recording can bring a student to a level at once.
    void dailyListsMarkStudentsAtALevel() {
        Fixture f;
        f.shared({});
        {
            auto w = standardSchool(f);
            w->addLateness({latenessRow("S1", 1, 1446, 2, 1, 10, 2), latenessRow("S1", 2, 1446, 2, 2, 20, 2),
                            latenessRow("S2", 1, 1446, 2, 1, 10, 2), latenessRow("S2", 2, 1446, 2, 2, 10, 2),
                            latenessRow("S2", 3, 1446, 2, 3, 10, 2)});
        }
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        h.settle();
        QCOMPARE(h.items("List7"), QStringList({kAhmad, kKhalid}));
        auto* present = h.list("List7");
        QVERIFY(present->item(0)->icon().isNull());
        QCOMPARE(present->item(0)->toolTip(),
                 QStringLiteral("أحمد علي سعد القحطاني\nالرقم: S1\nالصف: الأول\nالفصل: أ"));
        QVERIFY(!present->item(1)->icon().isNull());
        QVERIFY(present->item(1)->toolTip().contains(QStringLiteral("تنبيه شفهي")));
        // The search still finds by number.
        h.get<QLineEdit>("presentSearch")->setText("S2");
        QVERIFY(present->item(0)->isHidden());
        QVERIFY(!present->item(1)->isHidden());
        h.get<QLineEdit>("presentSearch")->clear();
        // S1's third lateness without excuse, recorded now.
        h.get<QComboBox>("Combo3(3)")->setCurrentIndex(2);
        h.get<QComboBox>("Combo3(0)")->setCurrentIndex(1);
        h.get<QLineEdit>("Text1(3)")->setText("5");
        // S2, at a level already, keeps the sign as the name moves over.
        h.check("List7", 0);
        h.check("List7", 1);
        h.get<QPushButton>("Command1")->click();
        QCOMPARE(h.fake.messages, QStringList());
        QCOMPARE(h.items("List5"), QStringList({kAhmad, kKhalid}));
        QVERIFY(!h.list("List5")->item(1)->icon().isNull());
        h.settle();
        for (int row : {0, 1}) {
            QVERIFY(!h.list("List5")->item(row)->icon().isNull());
            QVERIFY(h.list("List5")->item(row)->toolTip().contains(QStringLiteral("تنبيه شفهي")));
        }
    }
};

QTEST_MAIN(TestSummaryWindow)
#include "tst_summary_window.moc"
