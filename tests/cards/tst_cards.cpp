// Student cards read back as a scanner at the gate reads them: the PDF
// rendered to pictures and every barcode on them decoded. Each student of
// the selection is there once as Code 128 and once as QR, holding the
// number exactly as stored, and nothing else is.
#include "../main_screen/harness.h"
#include "data/database.h"
#include "documents/student_cards.h"
#include "output/sheet.h"
#include "school.h"

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QtTest>

using namespace tardel;
using namespace tardel::test;

namespace {

// Every barcode zbarimg finds on the pages, as "TYPE:data", sorted.
QStringList decodedBarcodes(const QString& pdf, const QString& dir) {
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {"-r", "300", "-png", pdf, QDir(dir).filePath("page")});
    if (!render.waitForFinished(120000) || render.exitCode() != 0)
        return {QStringLiteral("pdftoppm failed")};
    QStringList found;
    for (const QString& image : QDir(dir).entryList({"page*.png"}, QDir::Files, QDir::Name)) {
        // One type at a time, raw: the data exactly as encoded.
        for (const char* type : {"qrcode", "code128"}) {
            QProcess one;
            one.start(QStringLiteral("zbarimg"),
                      {"-q", "--raw", "-Sdisable", QStringLiteral("-S%1.enable").arg(type),
                       QDir(dir).filePath(image)});
            if (!one.waitForFinished(120000))
                return {QStringLiteral("zbarimg hung")};
            for (const QString& line :
                 QString::fromUtf8(one.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
                found << QString::fromLatin1(type) + u':' + line;
        }
    }
    found.sort();
    return found;
}

} // namespace

class TestCards : public QObject {
    Q_OBJECT

private slots:
    void everyStudentOfTheSelectionOnceInEachCode_data() {
        QTest::addColumn<lateness::Selection>("selection");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<int>("pages");
        QStringList firstSection{"S1", "S2"};
        for (int i = 0; i < 11; ++i)
            firstSection << QStringLiteral("10000%1").arg(i, 2, 10, QChar(u'0'));
        firstSection << "AB-12/7"
                     << "0042";
        QTest::newRow("one section, two pages")
            << lateness::Selection{data::RosterScope::OneSection, "1", "1"} << firstSection << 2;
        QTest::newRow("a grade") << lateness::Selection{data::RosterScope::WholeGrade, "1", ""}
                                 << (QStringList(firstSection) << "S3") << 2;
        QTest::newRow("another grade")
            << lateness::Selection{data::RosterScope::WholeGrade, "2", ""} << QStringList{"S4"} << 1;
    }
    void everyStudentOfTheSelectionOnceInEachCode() {
        QFETCH(lateness::Selection, selection);
        QFETCH(QStringList, numbers);
        QFETCH(int, pages);
        Fixture f;
        f.shared({});
        auto w = standardSchool(f);
        std::vector<schema::Student> more;
        for (int i = 0; i < 11; ++i)
            more.push_back(student(QStringLiteral("10000%1").arg(i, 2, 10, QChar(u'0')), "طالب",
                                   QString::number(i), "بن", "فلان", 1, 1));
        more.push_back(student("AB-12/7", "عبدالرحمن", "عبدالعزيز", "عبدالله", "آل عبدالمحسن", 1, 1));
        more.push_back(student("0042", "زيد", "عمرو", "بكر", "خالد", 1, 1));
        w->addStudents(more);
        w.reset();

        auto db = data::Database::open(f.location("raRUVI.mdb"));
        const auto students = lateness::readStudents(*db, selection).students;
        const QString pdf = f.path("cards.pdf");
        QCOMPARE(documents::writeCardsPdf(pdf, QStringLiteral("مدرسة الاختبار"), students), pages);

        QStringList expected;
        for (const QString& n : numbers)
            expected << "code128:" + n << "qrcode:" + n;
        expected.sort();
        QTemporaryDir images;
        QCOMPARE(decodedBarcodes(pdf, images.path()), expected);
        // The names and the school are there as text too.
        const QString text = pdfText(pdf, 1);
        QVERIFY(text.contains(QStringLiteral("مدرسةالاختبار")));
        QVERIFY(text.contains(QString(students.front().name).remove(u' ')));
    }

    // The main window's menu item: the selection on screen (the first
    // section of the first grade at startup), saved where the clerk says.
    void theMainWindowSavesTheSelectionsCards() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), main_screen::MainWindow::StartupEnd::Complete);
        QTemporaryDir out;
        h.fake.savePath = out.filePath("cards");
        h.w->findChild<QAction*>("cardsAction")->trigger();
        QCOMPARE(h.fake.messages, QStringList());
        QCOMPARE(h.fake.proposedPaths, QStringList{"/documents/بطاقات الطلاب الأول أ.pdf"});
        QTemporaryDir images;
        QCOMPARE(decodedBarcodes(out.filePath("cards.pdf"), images.path()),
                 QStringList({"code128:S1", "code128:S2", "qrcode:S1", "qrcode:S2"}));
    }

    // A number that Code 128 cannot hold (it takes Latin-1 only) stops the
    // cards with a message; no file is left behind.
    void aNumberNoBarcodeHoldsIsSaid() {
        QTemporaryDir dir;
        const QString pdf = QDir(dir.path()).filePath("cards.pdf");
        const std::vector<lateness::Student> students{{"S1", "أحمد علي", "الأول", "أ"},
                                                      {"رقم١", "خالد", "الأول", "أ"}};
        QVERIFY_THROWS_EXCEPTION(output::OutputError, documents::writeCardsPdf(pdf, QString(), students));
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_MAIN(TestCards)
#include "tst_cards.moc"
