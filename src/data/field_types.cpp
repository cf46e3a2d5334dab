/*
 * Turns values into the form a column stores and back again. A declared type name is first reduced
 * to a column kind, and that kind picks the branch in both directions. Writing is strict and
 * throws when a value does not fit, while reading hands back as it is what it cannot interpret.
 * Both directions share one date-and-time text parser, so a text written by one is read back by
 * the other to the same clock reading.
 */
#include "field_types.h"

#include "db_error.h"

#include <QRegularExpression>
#include <cmath>

namespace tardel::data {

// The order of the tests decides: "DATETIME" and "TIMESTAMP" are caught before any other rule, and
// "INT" anywhere wins over the text and real names. An empty or unknown type falls through to
// Other.
ColumnKind columnKindOf(const QString& declaredType) {
    const QString t = declaredType.toUpper();
    if (t.contains(u"DATE") || t.contains(u"TIME"))
        return ColumnKind::DateTime;
    // The short names are compared whole: with a contains test for "LONG", "LONGTEXT" would become
    // Integer instead of Text.
    if (t.contains(u"INT") || t == u"BYTE" || t == u"BIT" || t == u"COUNTER" || t == u"LONG" || t == u"SHORT")
        return ColumnKind::Integer;
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT") || t.contains(u"MEMO"))
        return ColumnKind::Text;
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB") || t.contains(u"SINGLE") ||
        t.contains(u"CURRENCY") || t.contains(u"NUMERIC") || t.contains(u"DECIMAL"))
        return ColumnKind::Real;
    return ColumnKind::Other;
}

namespace {

const QDate kDayZero(1899, 12, 30);

// Seconds may be absent and then count as 0. QTime refuses hour 24 or minute 60, so a duration of
// a day or more gives no value.
std::optional<QTime> timeOf(const QString& h, const QString& m, const QString& s) {
    const QTime t(h.toInt(), m.toInt(), s.isEmpty() ? 0 : s.toInt());
    if (!t.isValid())
        return std::nullopt;
    return t;
}

std::optional<QDate> dateOf(const QString& y, const QString& m, const QString& d) {
    const QDate date(y.toInt(), m.toInt(), d.toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

DbError conversionError() {
    return DbError(QStringLiteral("Data type conversion error."));
}

std::optional<double> numberOf(const QVariant& value) {
    bool ok = false;
    double number = 0;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return std::nullopt;
        number = text.toDouble(&ok);
    } else if (value.typeId() == QMetaType::Bool) {
        // True counts as -1, not 1, so that is what a numeric column receives for it.
        number = value.toBool() ? -1 : 0;
        ok = true;
    } else {
        number = value.toDouble(&ok);
    }
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

std::optional<QDateTime> parseDateTimeText(const QString& text) {
    static const QRegularExpression dateThenTime(
        QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    // No separator is needed before the year. In "1:30:001900-01-01" the seconds take "00" and the
    // year "1900"; with one digit, "1:30:51900-01-01", the match backs up to seconds "5".
    static const QRegularExpression timeThenDate(
        QStringLiteral(R"(^\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*(?:(\d{4})-(\d{1,2})-(\d{1,2}))?\s*$)"));

    if (const auto m = dateThenTime.match(text); m.hasMatch()) {
        const auto date = dateOf(m.captured(1), m.captured(2), m.captured(3));
        if (!date)
            return std::nullopt;
        if (m.captured(4).isEmpty())
            return QDateTime(*date, QTime(0, 0), Qt::UTC);
        const auto time = timeOf(m.captured(4), m.captured(5), m.captured(6));
        if (!time)
            return std::nullopt;
        // UTC has no daylight saving, so every clock reading exists and none is shifted.
        return QDateTime(*date, *time, Qt::UTC);
    }
    if (const auto m = timeThenDate.match(text); m.hasMatch()) {
        const auto time = timeOf(m.captured(1), m.captured(2), m.captured(3));
        if (!time)
            return std::nullopt;
        QDate date = kDayZero;
        if (!m.captured(4).isEmpty()) {
            const auto d = dateOf(m.captured(4), m.captured(5), m.captured(6));
            if (!d)
                return std::nullopt;
            date = *d;
        }
        return QDateTime(date, *time, Qt::UTC);
    }
    return std::nullopt;
}

QVariant toStorage(ColumnKind kind, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (kind) {
    case ColumnKind::Integer: {
        const auto number = numberOf(value);
        if (!number)
            throw conversionError();
        const double rounded = std::nearbyint(*number); // ties to even, as the engine rounds
        // Checked before the cast, which is undefined for a double outside the qint64 range. The
        // limit also lies below 2^53, up to which a double holds every whole number exactly.
        if (std::fabs(rounded) > 9.0e15)
            throw DbError(QStringLiteral("Overflow"));
        return QVariant(static_cast<qint64>(rounded));
    }
    case ColumnKind::Real: {
        const auto number = numberOf(value);
        if (!number)
            throw conversionError();
        return QVariant(*number);
    }
    case ColumnKind::DateTime: {
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toString(QString::fromLatin1(kStoredDateTimeFormat));
        if (value.typeId() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0))
                .toString(QString::fromLatin1(kStoredDateTimeFormat));
        // Any other type goes through its text: "1:30" is stored as "1899-12-30 01:30:00", while
        // the number 45000 matches neither pattern and throws.
        const auto parsed = parseDateTimeText(value.toString());
        if (!parsed)
            throw conversionError();
        return parsed->toString(QString::fromLatin1(kStoredDateTimeFormat));
    }
    case ColumnKind::Text:
        return value.toString();
    case ColumnKind::Other:
        return value;
    }
    return value;
}

QVariant fromStorage(ColumnKind kind, const QVariant& stored) {
    if (!stored.isValid() || stored.isNull())
        return QVariant();
    switch (kind) {
    case ColumnKind::Integer:
    case ColumnKind::Real: {
        // SQLite keeps text that is not a number as text even in a numeric
        // column; hand it back as text so the reader's own conversion fails.
        if (stored.typeId() == QMetaType::QString)
            return stored;
        // SQLite can keep 2.5 in an integer column; a double is therefore passed on whole rather
        // than cut to 2.
        if (kind == ColumnKind::Integer && stored.typeId() != QMetaType::Double)
            return QVariant(stored.toLongLong());
        return stored.typeId() == QMetaType::Double ? stored : QVariant(stored.toDouble());
    }
    case ColumnKind::DateTime: {
        if (stored.typeId() == QMetaType::QDateTime) {
            // The server's timestamps: the same wall-clock reading as a text.
            const QDateTime dt = stored.toDateTime();
            // Only the zone label changes: 08:00 at +03:00 becomes 08:00 UTC, not 05:00.
            return QDateTime(dt.date(), dt.time(), Qt::UTC);
        }
        if (stored.typeId() == QMetaType::QString) {
            if (const auto parsed = parseDateTimeText(stored.toString()))
                return *parsed;
        }
        // Reached by text the parser cannot read and by numbers in a date column, so a caller must
        // check the type before using the result as a date.
        return stored;
    }
    case ColumnKind::Text:
        return stored.toString();
    case ColumnKind::Other:
        return stored;
    }
    return stored;
}

} // namespace tardel::data
