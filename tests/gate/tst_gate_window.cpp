// The gate window driven through its controls: Enter in the number field
// scans, the result and refusals show, today's list grows latest first,
// Ctrl+Z in the number field undoes the last scan.
#include "fake_platform.h"
#include "gate/gate_window.h"
#include "platform/settings.h"
#include "school.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPdfWriter>
#include <QProcess>
#include <QtTest>

using namespace tardel;
using namespace tardel::test;

class TestGateWindow : public QObject {
    Q_OBJECT

private slots:
    void scanningThroughTheWindow() {
        Fixture f;
        f.shared({});
        standardSchool(f)->addLateness({latenessRow("S3", 1, 1446, 3, 10, 15)});
        QTemporaryDir settings;
        FakePlatform fake;
        platform::Environment env;
        env.dataDir = f.location();
        env.offsetDir = settings.path();
        env.settingsFile = settings.filePath("tardel.ini");
        env.today = [] { return testToday(); };
        env.platform = &fake;
        QTime clock(7, 40);
        gate::GateWindow window(env, f.location("raRUVI.mdb"), QStringLiteral("مدرسة"), nullptr,
                                [&clock] { return clock; });
        QVERIFY(window.load());
        auto* number = window.findChild<QLineEdit*>("gateNumber");
        auto* today = window.findChild<QListWidget*>("gateToday");
        auto* message = window.findChild<QLabel*>("gateMessage");
        auto* name = window.findChild<QLabel*>("gateName");
        QVERIFY(number && today && message && name);
        QCOMPARE(today->count(), 1);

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
        for (const auto& [typed, said] : refusals) {
            scan(typed);
            QCOMPARE(message->text(), said);
            QVERIFY(message->styleSheet().contains(QStringLiteral("#c62828")));
        }
        QCOMPARE(today->count(), 2);

        clock = QTime(6, 50);
        scan(QStringLiteral("S2"));
        QCOMPARE(message->text(), QStringLiteral("لم يبدأ الدوام بعد"));

        clock = QTime(7, 52);
        scan(QStringLiteral("S2"));
        QCOMPARE(today->count(), 3);
        QCOMPARE(f.dump("raRUVI.mdb", "select count(*) from st_takhir where numberh = 'S2'"),
                 QStringLiteral("1"));
        QTest::keyClick(number, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.dump("raRUVI.mdb", "select count(*) from st_takhir where numberh = 'S2'"),
                 QStringLiteral("0"));
        QCOMPARE(today->count(), 2);
        QVERIFY(message->text().contains(QStringLiteral("S2")));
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
        window.setSlipPrinter([&](const gate::SlipContent& slip) {
            ++printed;
            QPdfWriter writer(pdf);
            gate::paintSlip(writer, slip);
            return true;
        });
        auto* number = window.findChild<QLineEdit*>("gateNumber");
        auto scan = [&](const QString& typed) {
            QTest::keyClicks(number, typed);
            QTest::keyClick(number, Qt::Key_Return);
        };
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
        QVERIFY(info.waitForFinished(30000));
        const QString size =
            QString::fromUtf8(info.readAllStandardOutput()).section("Page size:", 1).section(u'\n', 0, 0);
        QVERIFY2(size.trimmed().startsWith("227 x 170 pts"), qPrintable(size)); // 80 x 60 mm, in whole points
        const QString text = pdfText(pdf);
        for (const QString& part :
             {QStringLiteral("مدرسةالنور"), QStringLiteral("خالدمحمدفهد"), QStringLiteral("1446/3/10"),
              QStringLiteral("وقتالوصول712"), QStringLiteral("متأخر12دقيقة")})
            QVERIFY2(text.contains(part), qPrintable(part + " not in " + text));
        // The setting is kept for the next gate.
        QCOMPARE(platform::readGateSlip(env.settingsFile), true);
    }
};

QTEST_MAIN(TestGateWindow)
#include "tst_gate_window.moc"
