// The gate window driven through its controls: Enter in the number field
// scans, the result and refusals show, today's list grows latest first,
// Ctrl+Z in the number field undoes the last scan.
#include "documents/gate_slip.h"
#include "fake_platform.h"
#include "gate/gate_window.h"
#include "lateness/gate.h"
#include "platform/settings.h"
#include "platform/wrapping_label.h"
#include "school.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>
#include <QtTest>

using namespace tardel;
using namespace tardel::test;

namespace {

// Used both as a student's name and as the school's name, so the same tags pass through the
// heading, the result and today's list.
const QString kMarkupName = QStringLiteral(
    "<h1 style=\"color:red\">عنوان</h1><a href=\"http://example.invalid/\">رابط</a><img src=\"/etc/hostname\">");

// The members are destroyed in reverse order, so the window goes first while the fake platform it
// was given by pointer and the settings folder still exist. Keep the window declared last. load()
// is left to the test, which checks its result.
struct GateAt {
    explicit GateAt(Fixture& f, const QString& schoolName, QTime at = QTime(7, 40)) {
        env.dataDir = f.location();
        env.offsetDir = settings.path();
        env.settingsFile = settings.filePath("tardel.ini");
        env.today = [] { return testToday(); };
        env.platform = &fake;
        // The clock holds its own copy of the time, since the constructor's argument is gone by
        // the time a scan asks for it.
        window = std::make_unique<gate::GateWindow>(env, f.location("raRUVI.mdb"), schoolName, nullptr,
                                                    [at] { return at; });
    }
    // Gives null unless a child has both this type and this object name, so the names used in the
    // tests have to match those the window sets.
    template <typename T> T* find(const char* name) const { return window->findChild<T*>(name); }
    // setText replaces what the field holds, so a scan does not depend on leftovers. After "S2"
    // was typed without Enter, scanning S2 still looks up S2 and not S2S2.
    void scan(const QString& typed) {
        auto* number = find<QLineEdit>("gateNumber");
        number->setText(typed); // as a scanner's burst, or a paste
        QTest::keyClick(number, Qt::Key_Return);
        // Lays the window out at once instead of waiting for the event loop, so the sizes checked
        // after a scan are those of the new texts.
        window->layout()->activate();
    }
    QTemporaryDir settings;
    FakePlatform fake;
    platform::Environment env;
    std::unique_ptr<gate::GateWindow> window;
};

} // namespace

// Every test builds its own school, settings folder and window, so nothing carries over between
// tests. Qt runs a slot once for each row of the slot with the same name and _data.
class TestGateWindow : public QObject {
    Q_OBJECT

private slots:
    // However long a scan, a school's, a grade's or a student's name, the
    // gate stays within the screen and the next scan is seen: the number
    // field takes no more than a student number can be, and every text
    // wraps inside the width the window has.
    void longTextKeepsTheGateOnTheScreen_data() {
        QTest::addColumn<QString>("school");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("lookedUp"); // what the refusal names; empty for a student found
        const QString digits80(80, u'7');
        const QString digits10000(10000, u'7');
        // The part of the 10,000 digits the field keeps, which is then the number the refusal
        // names. The row of 80 digits expects all of them back, so it also needs the limit to be
        // at least 80.
        const QString longest = digits10000.left(lateness::kMaxStudentNumberLength);
        QTest::newRow("a scan of 80 digits") << QStringLiteral("مدرسة") << digits80 << digits80;
        QTest::newRow("a scan of 10,000 digits") << QStringLiteral("مدرسة") << digits10000 << longest;
        QTest::newRow("a student whose name, grade and section are 300 letters long")
            << QStringLiteral("مدرسة") << QStringLiteral("L1") << QString();
        // The long names here are one letter repeated with no space, so wrapping between words is
        // not enough: a line has to break inside the word.
        QTest::newRow("a school name of 500 letters")
            << QString(500, u'م') << QStringLiteral("S1") << QString();
    }
    void longTextKeepsTheGateOnTheScreen() {
        QFETCH(QString, school);
        QFETCH(QString, typed);
        QFETCH(QString, lookedUp);
        Fixture f;
        f.shared({});
        auto w = standardSchool(f);
        // The long grade, its long section and the student are tied by number: grade 3, section 1
        // of grade 3, and a student placed in 3 and 1.
        w->addGrades({{3, QString(300, u'ص')}});
        w->addSections({{3, 1, QString(300, u'ف')}});
        w->addStudents({student(QStringLiteral("L1"), QString(300, u'ع'), {}, {}, {}, 3, 1)});
        // Lets go of the writer before the gate loads the school.
        w.reset();
        GateAt g(f, school);
        QVERIFY(g.window->load());
        g.window->show();
        // The width and the screen are read only once the window is really shown, as the layout
        // may still change its size until then.
        QVERIFY(QTest::qWaitForWindowExposed(g.window.get()));
        const int screenWidth = g.window->screen()->availableGeometry().width();
        QVERIFY(g.window->width() <= screenWidth);

        g.scan(typed);
        QVERIFY2(g.window->width() <= screenWidth, qPrintable(QString::number(g.window->width())));
        // The width alone could still fit while the layout already asks for more, so the least
        // width it would accept is checked too.
        QVERIFY(g.window->minimumSizeHint().width() <= screenWidth);
        auto* message = g.find<QLabel>("gateMessage");
        if (!lookedUp.isEmpty())
            QCOMPARE(message->text(), QStringLiteral("لا يوجد طالب بالرقم %1 في هذه المدرسة").arg(lookedUp));
        else
            QVERIFY2(message->text().startsWith(QStringLiteral("سُجِّل")), qPrintable(message->text()));
        // Checked after the scan, so it also shows that scanning does not lift the limit.
        QCOMPARE(g.find<QLineEdit>("gateNumber")->maxLength(), lateness::kMaxStudentNumberLength);

        // The next scan is seen whole, inside the window.
        g.scan(QStringLiteral("S2"));
        // A short, known student follows the long one. Whatever the long text did to the layout
        // must not push this result out of sight.
        auto* name = g.find<QLabel>("gateName");
        QCOMPARE(name->text(), QStringLiteral("خالد محمد فهد"));
        QVERIFY(name->isVisible());
        // geometry() counts from the label's parent and is held against the window's own
        // rectangle. Moving the label into a nested widget would change what this line measures.
        QVERIFY2(g.window->rect().contains(name->geometry()),
                 qPrintable(QStringLiteral("%1 in %2").arg(name->geometry().right()).arg(g.window->width())));
        // Lying inside the window does not prove that the text is whole: a label lower than its
        // wrapped text needs would cut off lines.
        QVERIFY(name->height() >= name->heightForWidth(name->width()));
        QVERIFY(g.window->width() <= screenWidth);
    }

    // Escape, the close button and the window's own close all ask first:
    // a "no" keeps the gate open and ready for the next scan.
    void closingTheGateAsksFirst_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("answer");
        // Three ways of closing with two answers each make six rows.
        for (const char* way : {"Escape", "the close button", "the window's close"}) {
            QTest::addRow("%s, yes", way) << QString::fromLatin1(way) << true;
            QTest::addRow("%s, no", way) << QString::fromLatin1(way) << false;
        }
    }
    void closingTheGateAsksFirst() {
        QFETCH(QString, way);
        QFETCH(bool, answer);
        Fixture f;
        f.shared({});
        standardSchool(f);
        GateAt g(f, QStringLiteral("مدرسة"));
        QVERIFY(g.window->load());
        g.window->show();
        // Waits for the window to be active and not just exposed, because the focus checked below
        // exists only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(g.window.get()));
        // Set before anything can ask, as the fake gives this answer to the question the gate puts
        // through the platform.
        g.fake.answer = answer;
        auto* number = g.find<QLineEdit>("gateNumber");
        // Enter in the number field scans and never presses the close button.
        g.scan(QStringLiteral("S1"));
        // An Enter that reached the close button would have left a question here.
        QVERIFY(g.fake.questions.isEmpty());
        QVERIFY(g.window->isVisible());

        // Leaves a number typed but not entered, so closing is tried with the field in use.
        QTest::keyClicks(number, QStringLiteral("S2"));
        if (way == QLatin1String("Escape"))
            QTest::keyClick(number, Qt::Key_Escape);
        else if (way == QLatin1String("the close button"))
            QTest::mouseClick(g.find<QPushButton>("gateClose"), Qt::LeftButton);
        else
            g.window->close();
        // Exactly one question: the button or Escape may lead on to the window's own close, and
        // that must not ask a second time.
        QCOMPARE(g.fake.questions.size(), 1);
        QCOMPARE(g.window->isVisible(), !answer);
        if (!answer) {
            // Even after a click on the close button the focus has to be back in the number field,
            // or the next scanner burst would go elsewhere.
            QCOMPARE(QApplication::focusWidget(), number);
            g.scan(QStringLiteral("S2"));
            QCOMPARE(g.find<QLabel>("gateName")->text(), QStringLiteral("خالد محمد فهد"));
        }
    }

    // Beside the level stands the count it is reached by (lateness without
    // an accepted excuse), then all of the term's; the level's number is
    // named with it.
    void theCountBesideTheLevelIsTheOneItIsReachedBy() {
        Fixture f;
        f.shared({});
        std::vector<schema::Lateness> earlier;
        for (int i = 1; i <= 3; ++i)
            earlier.push_back(latenessRow("S1", i, 1446, 3, i, 10, 2, 1, 1.0)); // not accepted
        for (int i = 4; i <= 6; ++i)
            earlier.push_back(latenessRow("S1", i, 1446, 3, i, 10, 1, 1, 1.0)); // accepted
        standardSchool(f)->addLateness(earlier);
        GateAt g(f, QStringLiteral("مدرسة"));
        QVERIFY(g.window->load());
        // This scan adds a seventh lateness to the six rows above. The text expected below is 3
        // out of 7, so the new scan raises the total but not the count that decides the level.
        g.scan(QStringLiteral("S1"));
        const QString details = g.find<QLabel>("gateDetails")->text();
        QVERIFY2(details.endsWith(QStringLiteral("التأخر بلا عذر مقبول هذا الفصل: 3 (من 7 مرة)")),
                 qPrintable(details));
        // Default settings serve for comparison because this test writes none of its own. Levels
        // count from 1 and the array from 0, so level 1 has names[0].
        const lateness::LevelSettings levels;
        QCOMPARE(g.find<QLabel>("gateLevel")->text(), QStringLiteral("المستوى 1: ") + levels.names[0]);
    }

    // The heading (the gate's name and the school's) is read whole on a
    // clerk's laptop and on a common wide screen, on one or two lines; the
    // prompt names the key in words a clerk reads.
    void theHeadingFitsOnTwoLines_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024 x 600") << QSize(1024, 600);
        QTest::newRow("1366 x 768") << QSize(1366, 768);
    }
    void theHeadingFitsOnTwoLines() {
        QFETCH(QSize, size);
        Fixture f;
        f.shared({});
        standardSchool(f);
        GateAt g(f, QStringLiteral("متوسطة وثانوية الأمير عبدالعزيز بن مساعد بن جلوي"));
        QVERIFY(g.window->load());
        g.window->resize(size);
        g.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(g.window.get()));
        g.window->layout()->activate();
        auto* title = g.find<QLabel>("gateTitle");
        // A second label with the same text and font tells how high the whole heading would be at
        // the title's width, apart from whatever height the layout gave the title.
        platform::WrappingLabel whole(title->text());
        whole.setFont(title->font());
        const int needed = whole.heightForWidth(title->width());
        QVERIFY2(needed <= title->height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(needed).arg(title->height())));
        // Two line spacings, the margin above and below, and 4 pixels to spare. With a spacing of
        // 30 and no margin the limit is 64, which a third line at about 90 would pass.
        QVERIFY2(needed <= 2 * QFontMetrics(title->font()).lineSpacing() + 2 * whole.margin() + 4,
                 qPrintable(QString::number(needed)));
        QVERIFY(g.window->rect().contains(title->geometry()));
        // A Latin letter in the prompt would mean that the key is named as on the keyboard, such
        // as Enter.
        const QString prompt = g.find<QLabel>("gatePrompt")->text();
        QVERIFY2(!prompt.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(prompt));
    }

    // A name holding markup is shown as typed in every text of the gate:
    // no heading, no link, no picture.
    void markupInANameIsShownAsTyped() {
        Fixture f;
        f.shared({});
        auto w = standardSchool(f);
        w->addStudents({student(QStringLiteral("M1"), kMarkupName, {}, {}, {}, 1, 1)});
        w.reset();
        GateAt g(f, kMarkupName);
        QVERIFY(g.window->load());
        g.scan(QStringLiteral("M1"));
        const auto labels = g.window->findChildren<QLabel*>();
        QVERIFY(!labels.isEmpty());
        // text() returns the raw string even when a label draws it as rich text, so comparing
        // texts would not reveal rendered markup. The format is therefore checked on each label,
        // and a label left on Qt's automatic format fails too.
        for (const QLabel* label : labels)
            QVERIFY2(label->textFormat() == Qt::PlainText,
                     qPrintable(label->objectName() + u' ' + label->text()));
        QCOMPARE(g.find<QLabel>("gateName")->text(), kMarkupName);
        // Item 0 is the latest scan.
        QVERIFY(g.find<QListWidget>("gateToday")->item(0)->text().contains(kMarkupName));
    }

    // One window is taken through load, a stored scan, refusals, a scan before the day starts,
    // another stored scan and its undo. Each step relies on the list count left by the one before,
    // so the order matters.
    void scanningThroughTheWindow() {
        Fixture f;
        f.shared({});
        // S3 is already recorded for today with 15 minutes, which the refusal further down shows
        // as 7:15, counted from a start at 7:00.
        standardSchool(f)->addLateness({latenessRow("S3", 1, 1446, 3, 10, 15)});
        QTemporaryDir settings;
        FakePlatform fake;
        platform::Environment env;
        env.dataDir = f.location();
        env.offsetDir = settings.path();
        env.settingsFile = settings.filePath("tardel.ini");
        env.today = [] { return testToday(); };
        env.platform = &fake;
        // The window reads this variable by reference, so assigning to it moves the gate's time
        // without a new window. It has to be declared before the window to outlive it.
        QTime clock(7, 40);
        gate::GateWindow window(env, f.location("raRUVI.mdb"), QStringLiteral("مدرسة"), nullptr,
                                [&clock] { return clock; });
        QVERIFY(window.load());
        auto* number = window.findChild<QLineEdit*>("gateNumber");
        auto* today = window.findChild<QListWidget*>("gateToday");
        auto* message = window.findChild<QLabel*>("gateMessage");
        auto* name = window.findChild<QLabel*>("gateName");
        QVERIFY(number && today && message && name);
        // The row stored before the gate opened is in the list right after loading.
        QCOMPARE(today->count(), 1);

        // Types key by key and does not clear the field first, so it relies on the gate being
        // ready for a new number after each Enter. Otherwise S1 and then S3 would be looked up as
        // S1S3.
        auto scan = [&](const QString& typed) {
            QTest::keyClicks(number, typed);
            QTest::keyClick(number, Qt::Key_Return);
        };
        scan(QStringLiteral("S1"));
        QCOMPARE(name->text(), QStringLiteral("أحمد علي سعد القحطاني"));
        QVERIFY(message->text().contains(QStringLiteral("متأخر 40 دقيقة")));
        QCOMPARE(number->text(), QString());
        QCOMPARE(today->count(), 2);
        QVERIFY(today->item(0)->text().startsWith(QStringLiteral("7:40")));
        QVERIFY(today->item(0)->text().contains(QStringLiteral("(S1)")));

        const auto refusals = std::vector<std::pair<QString, QString>>{
            {QStringLiteral("S1"), QStringLiteral("سُجِّل اليوم عند 7:40")},
            {QStringLiteral("S3"), QStringLiteral("سُجِّل اليوم عند 7:15")},
            {QStringLiteral("S9"), QStringLiteral("لا يوجد طالب بالرقم S9 في هذه المدرسة")},
        };
        // Already stored in this run, already stored before it, and unknown: each has its own
        // sentence, shown in the refusal colour.
        for (const auto& [typed, said] : refusals) {
            scan(typed);
            QCOMPARE(message->text(), said);
            QVERIFY(message->styleSheet().contains(QStringLiteral("#c62828")));
        }
        // None of the three refusals added a line.
        QCOMPARE(today->count(), 2);

        // S2 is not recorded yet, so only the hour can be the reason for this refusal. It must
        // store nothing, as the same number is accepted at 7:52.
        clock = QTime(6, 50);
        scan(QStringLiteral("S2"));
        QCOMPARE(message->text(), QStringLiteral("لم يبدأ الدوام بعد"));

        clock = QTime(7, 52);
        scan(QStringLiteral("S2"));
        QCOMPARE(today->count(), 3);
        // Asks the database itself, so that the list on screen and the stored rows are checked
        // apart from each other.
        QCOMPARE(f.dump("raRUVI.mdb", "select count(*) from st_takhir where numberh = 'S2'"),
                 QStringLiteral("1"));
        // A line edit has its own use for Ctrl+Z, undoing typed text. Sent to the field, the key
        // must still reach the gate's undo.
        QTest::keyClick(number, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.dump("raRUVI.mdb", "select count(*) from st_takhir where numberh = 'S2'"),
                 QStringLiteral("0"));
        QCOMPARE(today->count(), 2);
        QVERIFY(message->text().contains(QStringLiteral("S2")));
        // Only the last scan is taken back: S1 from this run and S3 from before it both stay.
        QCOMPARE(f.dump("raRUVI.mdb", "select numberh from st_takhir order by numberh"),
                 QStringLiteral("S1\nS3"));
    }

    // With slips on, each stored scan prints one slip (here to a PDF, 80 mm
    // wide); refusals print none, and with slips off nothing prints.
    void aSlipForEachStoredScan() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        QTemporaryDir settings;
        FakePlatform fake;
        platform::Environment env;
        env.dataDir = f.location();
        env.offsetDir = settings.path();
        env.settingsFile = settings.filePath("tardel.ini");
        env.today = [] { return testToday(); };
        env.platform = &fake;
        gate::GateWindow window(env, f.location("raRUVI.mdb"), QStringLiteral("مدرسة النور"), nullptr,
                                [] { return QTime(7, 12); });
        QVERIFY(window.load());
        int printed = 0;
        const QString pdf = settings.filePath("slip.pdf");
        // Stands in for the printer and counts its calls. Each slip is written to the same path,
        // and the writer is gone when the function returns, so the PDF is complete before pdfinfo
        // opens it.
        window.setSlipPrinter([&](const gate::SlipContent& slip) {
            ++printed;
            QPdfWriter writer(pdf);
            documents::paintSlip(writer, slip);
            return true;
        });
        auto* number = window.findChild<QLineEdit*>("gateNumber");
        auto scan = [&](const QString& typed) {
            QTest::keyClicks(number, typed);
            QTest::keyClick(number, Qt::Key_Return);
        };
        // This scan is stored while slips are off, which also makes S1 a repeat once they are on.
        scan("S1");
        QCOMPARE(printed, 0);
        window.findChild<QCheckBox*>("gateSlip")->setChecked(true);
        scan("S1"); // already recorded: no slip
        scan("S9"); // unknown: no slip
        QCOMPARE(printed, 0);
        scan("S2");
        QCOMPARE(printed, 1);

        QProcess info;
        info.start("pdfinfo", {pdf});
        // Also fails when pdfinfo cannot be started, so the tool has to be installed where the
        // tests run.
        QVERIFY(info.waitForFinished(30000));
        const QString size =
            QString::fromUtf8(info.readAllStandardOutput()).section("Page size:", 1).section(u'\n', 0, 0);
        // A point is 1/72 inch: 80 / 25.4 * 72 is 226.8 and 60 / 25.4 * 72 is 170.1, rounded to
        // 227 and 170.
        QVERIFY2(size.trimmed().startsWith("227 x 170 pts"), qPrintable(size)); // 80 x 60 mm, in whole points
        // The parts below are written the way the extracted text has them, without spaces and with
        // 7:12 as 712.
        const QString text = pdfText(pdf);
        for (const QString& part :
             {QStringLiteral("مدرسةالنور"), QStringLiteral("خالدمحمدفهد"), QStringLiteral("1446/3/10"),
              QStringLiteral("وقتالوصول712"), QStringLiteral("متأخر12دقيقة")})
            QVERIFY2(text.contains(part), qPrintable(part + " not in " + text));
        // The setting is kept for the next gate.
        QCOMPARE(platform::readGateSlip(env.settingsFile), true);
    }

    // The gate offers to tell parents only where the settings say so.
    void noticesButtonOnlyWhenTheSettingsSaySo() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        // A new settings folder for each round keeps the first value from reaching the second.
        for (const bool on : {false, true}) {
            QTemporaryDir settings;
            {
                // The inner block ends before the window is made, because QSettings writes its
                // file at the latest when it is destroyed.
                QSettings ini(settings.filePath("tardel.ini"), QSettings::IniFormat);
                ini.setValue(QStringLiteral("notices/from_gate"), on);
            }
            FakePlatform fake;
            platform::Environment env;
            env.dataDir = f.location();
            env.offsetDir = settings.path();
            env.settingsFile = settings.filePath("tardel.ini");
            env.today = [] { return testToday(); };
            env.platform = &fake;
            // load() is not called: whether the button exists is settled when the window is
            // constructed.
            gate::GateWindow window(env, f.location("raRUVI.mdb"), QStringLiteral("مدرسة"));
            QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("gateNotices")) != nullptr, on);
        }
    }
};

// Widgets need the QApplication this macro creates. The moc file is included because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_MAIN(TestGateWindow)
#include "tst_gate_window.moc"
