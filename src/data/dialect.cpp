#include "dialect.h"

namespace tardel::data {

namespace {
QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}
} // namespace

const Dialect& Dialect::file() {
    static const Dialect dialect = [] {
        Dialect d;
        d.m_rowKey = QStringLiteral("rowid");
        d.m_rowKeyIs = QStringLiteral("rowid=?");
        d.m_columnsSql = QStringLiteral("PRAGMA table_info(%1)");
        return d;
    }();
    return dialect;
}

const Dialect& Dialect::server() {
    static const Dialect dialect = [] {
        Dialect d;
        // A row's ctid, (block, offset), as one number: offsets stay below
        // 2^16. The key is valid inside the transaction that read it.
        d.m_rowKey = QStringLiteral(
            "(CAST((CAST(CAST(ctid AS text) AS point))[0] AS bigint)*65536+CAST((CAST(CAST(ctid "
            "AS text) AS point))[1] AS bigint))");
        d.m_rowKeyIs = QStringLiteral("ctid=CAST(? AS tid)");
        d.m_keyIsTid = true;
        d.m_keyMovesOnUpdate = true;
        // The server keeps no order; mosalsal numbers each student's rows
        // 1..n in the order they were recorded.
        d.m_recordedOrder = QStringLiteral(" order by mosalsal");
        // The server's tables and fields were made with lower-case names.
        d.m_lowerCaseNames = true;
        // The driver hands a date and time over as text many times faster
        // than as a value, and fromStorage reads it to the same value.
        d.m_dateTimeScanned = QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')");
        d.m_catalogueBindsTable = true;
        d.m_columnsSql =
            QStringLiteral("select a.attnum, a.attname, format_type(a.atttypid, a.atttypmod) from "
                           "pg_catalog.pg_attribute a where a.attrelid = to_regclass(?) and a.attnum > 0 "
                           "and not a.attisdropped order by a.attnum");
        return d;
    }();
    return dialect;
}

QVariant Dialect::rowKeyValue(qint64 key) const {
    if (!m_keyIsTid)
        return key;
    return QStringLiteral("(%1,%2)").arg(key / 65536).arg(key % 65536);
}

SqlText Dialect::inRecordedOrder(SqlText sql) const {
    if (m_recordedOrder.isEmpty())
        return sql;
    QString& text = sql.text;
    while (text.endsWith(u' ') || text.endsWith(u';'))
        text.chop(1);
    text += m_recordedOrder;
    return sql;
}

QString Dialect::quoted(const QString& name) const {
    return quoteIdentifier(m_lowerCaseNames ? name.toLower() : name);
}

QString Dialect::scanned(const QString& name, ColumnKind kind) const {
    if (!m_dateTimeScanned.isEmpty() && kind == ColumnKind::DateTime)
        return m_dateTimeScanned.arg(quoted(name));
    return quoted(name);
}

SqlText Dialect::columnsQuery(const QString& table) const {
    if (m_catalogueBindsTable)
        return {m_columnsSql, {quoted(table)}};
    return {m_columnsSql.arg(quoteIdentifier(table)), {}};
}

} // namespace tardel::data
