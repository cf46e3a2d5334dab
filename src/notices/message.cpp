/*
 * Builds the texts a parent receives and serialises an e-mail into the bytes SMTP carries. The
 * notice and subject functions only fill in sentences, while smsTooLong rests on smsParts to
 * decide whether a text fits. mailBytes assembles headers first and then one base64 text part,
 * either directly under those headers or inside a multipart body with the PDF. It writes addresses
 * and the attachment's name as given, so they must be checked beforehand.
 */
#include "message.h"

#include <QLocale>
#include <QUuid>
#include <cstdlib>

namespace tardel::notices {

QString dayNoticeText(const QString& studentName, const QTime& start, int minutes) {
    // The lateness is added to the start of the day: 7:10 and 32 minutes give 7:42. QTime wraps
    // past midnight.
    const QTime arrival = start.addSecs(qint64(minutes) * 60);
    return QStringLiteral("تأخر ابنكم %1 اليوم، وصل %2، متأخرًا %3 دقيقة.")
        .arg(studentName, arrival.toString(QStringLiteral("H:mm")))
        .arg(minutes);
}

QString dayNoticeSubject(const QString& studentName) {
    return QStringLiteral("تأخر الطالب %1 اليوم").arg(studentName);
}

QString letterSubject(const QString& studentName, const QString& levelName) {
    return QStringLiteral("إشعار تأخر الطالب %1: %2").arg(studentName, levelName);
}

int smsParts(const QString& text, int partLength) {
    const qsizetype units = text.size(); // QString holds UTF-16 units
    if (units <= partLength)
        return 1;
    // At least 1, so a tiny partLength cannot cause a division by zero. With 70, a joined part
    // holds 67 units: 70 units take 1 part, 71 take 2, 134 still 2 and 135 take 3.
    const int joined = std::max(1, partLength - 3);
    return int((units + joined - 1) / joined);
}

QString smsTooLong(const QString& text, int partLength, int maxParts) {
    const int parts = smsParts(text, partLength);
    if (parts <= maxParts)
        return {};
    return QStringLiteral("نص الرسالة القصيرة أطول من الحد (%1 جزء، والمسموح %2)؛ لم يُرسل.")
        .arg(parts)
        .arg(maxParts);
}

QByteArray encodedHeader(const QString& text) {
    bool plain = true;
    for (const QChar c : text)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (plain)
        return text.toLatin1();
    // "=?UTF-8?B?" + base64 + "?=" within 75 characters: 63 base64
    // characters, 45 bytes of UTF-8, cut after whole characters only.
    constexpr int kBytesPerWord = 45;
    // 45 bytes become 60 base64 characters, 72 with the wrapper. Arabic letters take 2 bytes each,
    // so 22 fit in a word and the 23rd starts the next.
    QByteArray out;
    QByteArray chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        // A line break followed by a space folds the header; without the space the next word would
        // be read as a new header line.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype length = 1;
        // A surrogate pair is converted as one unit, because half of it has no valid UTF-8 form.
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            length = 2;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        i += length - 1;
        if (chunk.size() + bytes.size() > kBytesPerWord)
            flush();
        chunk += bytes;
    }
    flush();
    return out;
}

namespace {
// Wraps at 76 characters, the MIME limit, and ends the last line with CRLF too, which mailBytes
// needs before a boundary. 100 bytes encode to 136 characters: one line of 76 and one of 60.
QByteArray base64Lines(const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / 38 + 4);
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

QByteArray domainOf(const QString& address) {
    const qsizetype at = address.indexOf(u'@');
    return at < 0 ? QByteArray("tardel.invalid") : address.mid(at + 1).toLatin1();
}
} // namespace

QByteArray mailBytes(const MailMessage& message, const QDateTime& date) {
    QByteArray head;
    const QByteArray from = "<" + message.from.toLatin1() + ">";
    head += "From: " + (message.fromName.isEmpty() ? from : encodedHeader(message.fromName) + " " + from) +
            "\r\n";
    head += "To: <" + message.to.toLatin1() + ">\r\n";
    head += "Subject: " + encodedHeader(message.subject) + "\r\n";
    // The date with its offset from UTC, as RFC 5322 writes it.
    const int offset = date.offsetFromUtc() / 60;
    // The sign is taken from the whole offset because the hours alone lose it: -30 minutes must
    // give -0030. An offset of 180 gives +0300.
    const QByteArray zone = QByteArray(offset < 0 ? "-" : "+") +
                            QByteArray::number(std::abs(offset) / 60).rightJustified(2, '0') +
                            QByteArray::number(std::abs(offset) % 60).rightJustified(2, '0');
    // The C locale keeps day and month names in English whatever the desktop's language, as mail
    // programs expect.
    head += "Date: " + QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
            " " + zone + "\r\n";
    head += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@" +
            domainOf(message.from) + ">\r\n";
    head += "MIME-Version: 1.0\r\n";
    // Carries its own Content-Type and the blank line ending the headers, so it can follow head
    // directly or open a section of a multipart body.
    const QByteArray textPart = "Content-Type: text/plain; charset=UTF-8\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\n" +
                                base64Lines(message.text.toUtf8());
    if (!message.attachment)
        return head + textPart;
    // An underscore does not occur in standard base64, so no encoded line can be mistaken for this
    // boundary.
    const QByteArray boundary = "=_tardel_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    const QByteArray name = message.attachment->fileName.toLatin1();
    QByteArray body = head + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    body += "--" + boundary + "\r\n" + textPart;
    body += "--" + boundary + "\r\n";
    body += "Content-Type: application/pdf; name=\"" + name + "\"\r\n";
    body += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
    body += "Content-Transfer-Encoding: base64\r\n\r\n";
    body += base64Lines(message.attachment->pdf);
    // The trailing dashes mark the end of the last part.
    body += "--" + boundary + "--\r\n";
    return body;
}

// Characters outside the allowed set are dropped, not replaced: "12/34" gives "letter-1234.pdf"
// for the stem "letter", and a number with nothing left gives "letter.pdf". The stem is not
// filtered.
QString asciiFileName(const QString& stem, const QString& studentNumber) {
    QString safe;
    for (const QChar c : studentNumber)
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'-' ||
            c == u'_')
            safe += c;
    return stem + (safe.isEmpty() ? QString() : u'-' + safe) + QStringLiteral(".pdf");
}

} // namespace tardel::notices
