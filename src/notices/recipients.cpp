/*
 * Reads guardian contacts and a day's late students from a school database, both matched on the
 * trimmed student number as text. Contacts go into a hash by that number, while late students come
 * from joining the day's rows to the roster. The two functions that take a location open it for
 * one reading and release it on return.
 */
#include "recipients.h"

#include "data/database.h"
#include "data/sql_texts.h"
#include "dates/duration.h"

namespace tardel::notices {

QString ContactBook::missingColumnsSentence() const {
    if (hasMobile || hasEmail)
        return {};
    return QStringLiteral("لا توجد أرقام جوال ولا عناوين بريد لأولياء الأمور في ملف هذه المدرسة "
                          "(تُحفظ عند إنشاء المدرسة من كشف الطلاب).");
}

ContactBook readContacts(data::Database& db) {
    ContactBook book;
    book.hasMobile =
        db.columnKind(QStringLiteral("st_student"), QStringLiteral("guardian_mobile")).has_value();
    book.hasEmail = db.columnKind(QStringLiteral("st_student"), QStringLiteral("guardian_email")).has_value();
    if (!book.hasMobile && !book.hasEmail)
        return book;
    for (const QVariantList& row :
         db.queryRows(data::studentRowsOfRosterQuery(book.hasMobile, book.hasEmail))) {
        if (row.value(0).isNull())
            continue;
        GuardianContacts c;
        // The contact columns start at index 7, and mobile, when present, comes first. With both
        // columns, mobile is 7 and e-mail 8; with e-mail alone, e-mail is 7.
        int next = 7;
        if (book.hasMobile)
            c.mobile = data::valueText(row.value(next++)).trimmed();
        if (book.hasEmail)
            c.email = data::valueText(row.value(next)).trimmed();
        book.byStudent.insert(data::valueText(row.value(0)).trimmed(), c);
    }
    return book;
}

std::vector<LateOnDay> lateOnDay(data::Database& db, const lateness::Selection& selection, int year,
                                 int month, int day) {
    QHash<QString, int> minutes;
    data::Recordset rows = db.openDynaset(data::rowsOnDateQuery(dates::HijriDate{year, month, day}));
    for (; !rows.eof(); rows.moveNext()) {
        const QString number = rows.text(QStringLiteral("numberh")).trimmed();
        const auto m = dates::storedDurationMinutes(rows.field(QStringLiteral("almodah")));
        // The first readable row of a student wins: rows of 12 and then 30 minutes give 12. An
        // unreadable row does not block a later readable one.
        if (!number.isEmpty() && m && !minutes.contains(number))
            minutes.insert(number, *m);
    }
    std::vector<LateOnDay> late;
    // Walking the roster rather than the day's rows gives the roster's order and drops late
    // students outside the selection.
    for (const lateness::RosterEntry& s : lateness::readRoster(db, selection)) {
        const auto it = minutes.constFind(s.number.trimmed());
        if (it != minutes.constEnd())
            late.push_back({s, *it});
    }
    return late;
}

ContactBook readContactsAt(const QString& location) {
    auto db = data::Database::open(location);
    return readContacts(*db);
}

std::vector<LateOnDay> lateOnDayAt(const QString& location, const lateness::Selection& selection, int year,
                                   int month, int day) {
    auto db = data::Database::open(location);
    return lateOnDay(*db, selection, year, month, day);
}

} // namespace tardel::notices
