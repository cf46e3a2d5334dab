// Every printout prints every column of every row, whatever the data: a
// word longer than its column (a reason of 120 letters without a blank, a
// grade named by 300) wraps inside its cell, or is cut there with a visible
// "…"; no other column gives way to it. Read back with pdftotext.
#include "data/database.h"
#include "documents/late_list_sheet.h"
#include "documents/student_record_sheet.h"
#include "documents/summary_sheet.h"
#include "fixture.h"
#include "lateness/school_session.h"
#include "lateness/students.h"
#include "lateness/summary.h"
#include "output/pages.h"
#include "school.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace tardel;
using namespace tardel::test;

namespace {

// Latin letters that no other text of these printouts holds, so that the
// printed ones can be counted wherever the extractor puts their lines.
const QString kLongReason = QString(120, u'x');
const QString kLongGrade = QString(300, u'y');

// A text as pdfText gives it back: presentation forms folded, blanks,
// colons and direction marks left out.
QString asExtracted(const QString& text) {
    QString t = text.normalized(QString::NormalizationForm_KC);
    t.remove(
        QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}\\s:]")));
    return t;
}

// Everything the sheet holds that goes on paper, as one text.
QString everything(const output::Sheet& sheet) {
    QStringList texts = {sheet.title, sheet.schoolName};
    texts << sheet.headerLines;
    for (const output::Column& column : sheet.columns)
        texts << column.title;
    for (const auto& row : sheet.rows) {
        for (size_t c = 0; c < sheet.columns.size() && c < row.size(); ++c)
            texts << output::cellText(sheet.columns[c], row[c]);
    }
    for (const output::FooterItem& item : sheet.footer)
        texts << output::footerText(item);
    return texts.join(u' ');
}

} // namespace

class TestPrintouts : public QObject {
    Q_OBJECT

private slots:
    void everyColumnOfEveryRowIsPrinted_data() {
        QTest::addColumn<QString>("printout");
        QTest::newRow("late list") << "late list";
        QTest::newRow("student record") << "student record";
        QTest::newRow("summary") << "summary";
    }
    void everyColumnOfEveryRowIsPrinted() {
        QFETCH(QString, printout);
        Fixture f;
        {
            auto w = standardSchool(f);
            w->exec(QStringLiteral("UPDATE st_sofoof SET safname = '%1' WHERE alsaf = 2").arg(kLongGrade));
            w->addLateness({latenessRow("S1", 1, 1446, 3, 10, 25, 1, 1, 1.0, kLongReason),
                            latenessRow("S3", 2, 1446, 3, 10, 70, 2, 2, 1.0),
                            latenessRow("S4", 3, 1446, 3, 10, 5, 1, 1, 1.0, kLongReason),
                            latenessRow("S4", 4, 1446, 3, 9, 15, 2, 2, 1.0, QStringLiteral("زحام"))});
        }
        auto db = f.open(QStringLiteral("raRUVI.mdb"));
        output::Sheet sheet;
        if (printout == u"late list") {
            documents::LateListRequest request;
            request.schoolName = QStringLiteral("مدرسة");
            request.day = QStringLiteral("10");
            request.month = QStringLiteral("3");
            request.year = QStringLiteral("1446");
            sheet = documents::lateListSheet(lateness::SchoolSession(db), request);
        } else if (printout == u"student record") {
            sheet =
                documents::studentRecordSheet(lateness::SchoolSession(db), QStringLiteral("مدرسة"),
                                              QStringLiteral("فهد عمر علي الشمري"), QStringLiteral("S4"), 0);
        } else {
            const auto school = lateness::readStudents(*db, {});
            const documents::SummaryTitle title{QStringLiteral("مدرسة"), school.selectionText,
                                                lateness::Period::ofTerm(1)};
            sheet = documents::summarySheet(title,
                                            lateness::summarize(*db, school.students, title.period, {}), {});
        }
        const QString held = everything(sheet);
        QVERIFY2(held.count(u'x') + held.count(u'y') >= 300, "the long texts did not reach the printout");
        QVERIFY(sheet.rows.size() >= 2);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("printout.pdf"));
        output::writePdf(sheet, path, output::stampFor(testToday()));
        const QString text = pdfText(path);
        QVERIFY2(!text.isEmpty(), "pdftotext read nothing");

        // Every other cell, whole.
        for (size_t r = 0; r < sheet.rows.size(); ++r) {
            for (size_t c = 0; c < sheet.columns.size(); ++c) {
                const QString cell = output::cellText(sheet.columns[c], sheet.rows[r].at(c));
                if (cell.contains(u'x') || cell.contains(u'y'))
                    continue;
                QVERIFY2(text.contains(asExtracted(cell)),
                         qPrintable(QStringLiteral("row %1, column %2: «%3» is not printed in:\n%4")
                                        .arg(r + 1)
                                        .arg(sheet.columns[c].title, cell, text)));
            }
        }
        // The long ones, letter by letter: all of them, or as many as the
        // cell holds before a visible cut ("…", read back as three dots).
        for (const QChar letter : {u'x', u'y'}) {
            const qsizetype printed = text.count(letter), expected = held.count(letter);
            QVERIFY2(
                printed == expected || (printed < expected && text.contains(QStringLiteral("..."))),
                qPrintable(QStringLiteral("%1 of %2 «%3» printed").arg(printed).arg(expected).arg(letter)));
            QVERIFY2(expected == 0 || printed >= 100,
                     qPrintable(QStringLiteral("only %1 «%2» printed").arg(printed).arg(letter)));
        }
    }
};

QTEST_MAIN(TestPrintouts)
#include "tst_printouts.moc"
