// What the data holds is shown as written in the report window: a name or a
// reason holding markup is no heading, no link and no picture, in the
// grid's cells, in every label and in the names' tooltips.
#include "fake_platform.h"
#include "report/student_report.h"
#include "school.h"

#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QTextDocument>
#include <QtTest>

using namespace tardel;
using namespace tardel::test;

namespace {

const QString kMarkup = QStringLiteral(
    "<h1 style=\"color:red\">عنوان</h1><a href=\"http://example.invalid/\">رابط</a><img src=\"/etc/hostname\">");

// The text a label shows: its markup rendered when it takes the text as
// markup.
QString shownText(const QLabel& label) {
    const bool markup = label.textFormat() == Qt::RichText ||
                        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    if (!markup)
        return label.text();
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

} // namespace

class TestReportPlainText : public QObject {
    Q_OBJECT

private slots:
    void markupInTheDataIsShownAsWritten() {
        Fixture f;
        standardSchool(f)->addLateness({latenessRow("S1", 1, 1446, 3, 3, 10, 1, 1, 1.0, kMarkup)});
        FakePlatform fake;
        platform::Environment env;
        env.dataDir = f.location();
        env.today = [] { return testToday(); };
        env.platform = &fake;
        report::StudentReportDialog form({kMarkup}, {QStringLiteral("S1")}, f.location("raRUVI.mdb"), env);
        form.setToolTips({kMarkup + QStringLiteral("\nالرقم: S1")});
        form.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // The reason's cell, and every other label of the window.
        int reasonCells = 0;
        for (const QLabel* label : form.findChildren<QLabel*>()) {
            QVERIFY2(label->textFormat() == Qt::PlainText,
                     qPrintable(label->objectName() + u' ' + label->text()));
            reasonCells += label->isVisible() && label->text() == kMarkup;
        }
        QCOMPARE(reasonCells, 1);

        // The name's tooltip.
        auto* names = form.findChild<QListWidget*>("List1");
        QVERIFY(names && names->count() == 1);
        // The entry is wider than the list: a point of it inside the list.
        const QPoint at(names->viewport()->width() / 2, names->visualItemRect(names->item(0)).center().y());
        QHelpEvent help(QEvent::ToolTip, at, names->viewport()->mapToGlobal(at));
        QApplication::sendEvent(names->viewport(), &help);
        const QLabel* tip = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->inherits("QTipLabel") && w->isVisible())
                tip = static_cast<const QLabel*>(w);
        }
        QVERIFY(tip);
        QVERIFY2(shownText(*tip).startsWith(kMarkup), qPrintable(shownText(*tip)));
    }
};

QTEST_MAIN(TestReportPlainText)
#include "tst_report_plain_text.moc"
