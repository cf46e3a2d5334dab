// The level letters by e-mail: the same letters the window saves and
// prints, each as the text of a message with its page attached as a PDF.
#include "notices_window/open_notices.h"
#include "output/pages.h"
#include "summary_window.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

namespace tardel::summary {

// Works from the same students as saving and printing, but builds one message for each instead of
// one long document. An empty choice, no job from letterJob() or an error while planning ends it
// before the notices window opens.
void SummaryWindow::emailNotices(NoticeScope scope) {
    const std::vector<lateness::Student> chosen = noticeStudents(scope);
    if (chosen.empty()) {
        m_env.platform->showError(this, platform::kErrorTitle,
                                  QStringLiteral("لا يوجد طلاب لإشعار أولياء أمورهم في هذا الاختيار."));
        return;
    }
    const QString who = scope.level == 0 ? QStringLiteral("الطلاب المؤشر عليهم")
                                         : documents::levelReachText(scope.level, scope.reach, m_levels);
    auto job = notices_window::letterJob(this, m_env, who);
    if (!job)
        return;
    try {
        const documents::SummaryTitle title{m_schoolName, m_selectionText, m_period};
        output::SheetRun letters = documents::noticeRun(lateness::SchoolSession(m_schoolDbPath, true), title,
                                                        chosen, m_levels, m_env.today());
        // letterPlan() asks for a letter by student while the run hands out sheets by position, so
        // this maps one to the other. With the numbers 12, 7 and 30 chosen, student 30 gets sheet
        // 2. An unknown number would give 0, the first student's sheet, so letterOf may be asked
        // only about students in chosen.
        QHash<QString, int> index;
        for (int i = 0; i < int(chosen.size()); ++i)
            index.insert(chosen[size_t(i)].number, i);
        QTemporaryDir scratch;
        const output::PrintStamp stamp = output::stampFor(m_env.today());
        // Captures the run, the index and the scratch folder by reference, so it can be called
        // only while this block runs.
        const auto letterOf = [&](const lateness::Student& s) {
            notices::Letter letter;
            const output::Sheet sheet = letters.sheetAt(index.value(s.number));
            letter.text = sheet.paragraphs.join(u'\n');
            // Each letter reuses the same file name; its bytes are read into memory before the
            // next one overwrites it.
            const QString path = scratch.filePath(QStringLiteral("letter.pdf"));
            try {
                output::writePdf(sheet, path, stamp);
            } catch (const output::OutputError& e) {
                // A page that cannot be written refuses this one letter, and the others still go
                // on.
                letter.refusal = e.message();
                return letter;
            }
            QFile pdf(path);
            if (pdf.open(QIODevice::ReadOnly))
                letter.pdf = pdf.readAll();
            // Also catches a file that could not be opened, since the bytes are then still empty.
            if (letter.pdf.isEmpty() || letter.text.isEmpty())
                letter.refusal = QStringLiteral("تعذر إعداد الخطاب؛ لم يُرسل.");
            return letter;
        };
        const QString levelName =
            scope.level > 0 ? lateness::levelName(scope.level, m_levels) : QStringLiteral("إشعار ولي الأمر");
        job->plan = notices::letterPlan(notices::schoolKeyOf(m_schoolDbPath), chosen,
                                        notices::readContactsAt(m_schoolDbPath), scope.level, levelName,
                                        m_period.text(), letterOf);
    } catch (const lateness::SchoolError& e) {
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
        return;
    } catch (const output::OutputError& e) {
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
        return;
    }
    notices_window::openNotices(this, std::move(*job));
}

} // namespace tardel::summary
