#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

// What a parent receives: the words of the day's notice, the limits of an
// SMS, and an e-mail as the bytes an SMTP server is handed (UTF-8 text,
// an Arabic subject as RFC 2047 words, a letter as a PDF attachment).
namespace tardel::notices {

// "تأخر ابنكم <name> اليوم، وصل 7:42، متأخرًا 32 دقيقة." for a school day
// starting at start and a row lasting minutes.
QString dayNoticeText(const QString& studentName, const QTime& start, int minutes);
// The subject of the day's notice and of a letter.
QString dayNoticeSubject(const QString& studentName);
QString letterSubject(const QString& studentName, const QString& levelName);

// How many SMS parts a text takes: a text is counted in UTF-16 (UCS-2)
// units, as a phone sends Arabic; one part holds partLength units, and a
// text split over several parts loses 3 units of each part to the header
// that joins them (67 of 70).
int smsParts(const QString& text, int partLength);
// The sentence refusing a text that takes more than maxParts parts; empty
// when it fits. A text is never cut: a cut notice could say the wrong time.
QString smsTooLong(const QString& text, int partLength, int maxParts);

// A header value as RFC 2047 "encoded words" in UTF-8 and base64, each at
// most 75 characters, cut between whole characters; plain ASCII without
// control characters stays as it is.
QByteArray encodedHeader(const QString& text);

// The letter attached to an e-mail.
struct Attachment {
    QString fileName; // plain ASCII: the name is written as is
    QByteArray pdf;
};

struct MailMessage {
    QString from, fromName; // the address (checked) and the name shown
    QString to;             // checked
    QString subject, text;
    std::optional<Attachment> attachment;
};

// The message as handed to the server, lines ended by CRLF. The date is
// given so that tests fix it.
QByteArray mailBytes(const MailMessage& message, const QDateTime& date);

// An attachment's file name of plain ASCII letters, digits, "-" and "_"
// from a student number: "letter-1234.pdf".
QString asciiFileName(const QString& stem, const QString& studentNumber);

} // namespace tardel::notices
