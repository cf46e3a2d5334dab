/*
 * Serves the tables of a SQLite file as typed rows. The constructor settles the file's kind and
 * registers a named connection, which later calls look up by m_connection and the destructor
 * removes. readRows asks columns for the kinds first, then converts each value by the kind at the
 * same position.
 */
#include "stand_in_reader.h"

#include "data/field_types.h"
#include "data/school_files.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace tardel::jet {

namespace {

// No default case, so a compiler can warn of an enumerator left out; the last return serves a
// value that matches no case.
ValueKind valueKindOf(data::ColumnKind kind) {
    switch (kind) {
    case data::ColumnKind::Integer:
        return ValueKind::Integer;
    case data::ColumnKind::Real:
        return ValueKind::Real;
    case data::ColumnKind::DateTime:
        return ValueKind::DateTime;
    case data::ColumnKind::Text:
        return ValueKind::Text;
    case data::ColumnKind::Other:
        return ValueKind::Other;
    }
    return ValueKind::Other;
}

// The way back from valueKindOf for the five kinds it gives. Boolean, Currency, Memo and Binary do
// not come from there and would fall to Other.
data::ColumnKind columnKindOf(ValueKind kind) {
    switch (kind) {
    case ValueKind::Integer:
        return data::ColumnKind::Integer;
    case ValueKind::Real:
        return data::ColumnKind::Real;
    case ValueKind::DateTime:
        return data::ColumnKind::DateTime;
    case ValueKind::Text:
        return data::ColumnKind::Text;
    default:
        return data::ColumnKind::Other;
    }
}

// A table name cannot be bound as a query parameter, so it goes into the SQL as a quoted
// identifier with inner quotes doubled: a"b becomes "a""b".
QString quotedName(const QString& name) {
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

// The UUID keeps readers apart: addDatabase with a name already in use would replace the other
// reader's connection.
StandInReader::StandInReader(const QString& path)
    : m_path(path), m_connection(QStringLiteral("tardel-reader-") + QUuid::createUuid().toString()) {
    const FileKind kind = fileKindOf(path);
    if (kind != FileKind::StandIn) {
        const QString refusal = refusalFor(kind, path);
        throw ReadError(refusal.isEmpty()
                            ? QStringLiteral("الملف %1 ليس ملفاً بديلاً.").arg(data::displayPath(path))
                            : refusal);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    // Connection options take effect only when set before open.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    // SQLite can open a file without reading it, so the count forces a first read of the schema
    // and shows a file that is no database here, not in a later call.
    if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("select count(*) from sqlite_master")))
        throw ReadError(
            QStringLiteral("تعذر فتح الملف %1: %2").arg(data::displayPath(path), db.lastError().text()));
}

StandInReader::~StandInReader() {
    {
        // The inner block destroys this handle before removeDatabase, which must not run while a
        // handle to the connection is alive. The false keeps the lookup from opening it.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QStringList StandInReader::tables() {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    QStringList names;
    if (!q.exec(QStringLiteral(
            "select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by rowid")))
        throw ReadError(
            QStringLiteral("تعذرت قراءة الملف %1: %2").arg(data::displayPath(m_path), q.lastError().text()));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

std::vector<ReaderColumn> StandInReader::columns(const QString& table) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    std::vector<ReaderColumn> result;
    if (q.exec(QStringLiteral("pragma table_info(%1)").arg(quotedName(table)))) {
        while (q.next())
            result.push_back({q.value(1).toString(), valueKindOf(data::columnKindOf(q.value(2).toString())),
                              q.value(2).toString()});
    }
    if (result.empty())
        throw ReadError(
            QStringLiteral("لا يوجد في الملف %1 جدول باسم «%2».").arg(data::displayPath(m_path), table));
    return result;
}

void StandInReader::readRows(const QString& table, const std::function<void(const QVariantList&)>& visit) {
    const auto cols = columns(table);
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Lets the driver drop rows already passed, so a long table is not held in memory.
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select * from %1 order by rowid").arg(quotedName(table))))
        throw ReadError(
            QStringLiteral("تعذرت قراءة الملف %1: %2").arg(data::displayPath(m_path), q.lastError().text()));
    while (q.next()) {
        QVariantList row;
        row.reserve(static_cast<qsizetype>(cols.size()));
        for (size_t c = 0; c < cols.size(); ++c)
            row << data::fromStorage(columnKindOf(cols[c].kind), q.value(static_cast<int>(c)));
        visit(row);
    }
}

} // namespace tardel::jet
