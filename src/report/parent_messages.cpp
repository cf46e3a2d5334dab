/*
 * Looks up one student's sends by the key made from the school's path and the student number,
 * formats each as a line, and keeps a RecordError from reaching the caller.
 */
#include "parent_messages.h"

#include "notices/send_record.h"

namespace tardel::report {

QStringList parentMessageLines(const QString& location, const QString& schoolPath,
                               const QString& studentNumber) {
    QStringList lines;
    try {
        const auto record = notices::SendRecord::of(location, true);
        if (!record)
            return {};
        // The single arg call fills every marker in one pass, so a "%1" inside a recipient or
        // clerk name stays as text.
        for (const notices::SendEntry& e : record->sendsOf(notices::schoolKeyOf(schoolPath), studentNumber))
            lines << QStringLiteral("%1 %2 — %3 إلى %4: %5 (%6، %7)")
                         .arg(e.key.kind == u"day" ? QStringLiteral("تأخر يوم") : QStringLiteral("إشعار"),
                              e.key.about, notices::channelText(e.key.channel), e.recipient, e.stateText(),
                              e.clerk,
                              e.startedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    } catch (const notices::RecordError&) {
        // The report stands without it.
    }
    // Also reached after a RecordError, with the lines gathered before it.
    return lines;
}

} // namespace tardel::report
