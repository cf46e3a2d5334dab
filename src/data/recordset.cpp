/*
 * Runs one SQL text, keeps its rows in memory and moves a position over them; changes go to the
 * database one row at a time, found by the row key. The first call that needs a row loads the
 * result, and later reads come from m_rows. addNew or edit opens an empty buffer, setField fills
 * it with values in storage form, and update turns it into one INSERT or UPDATE. Since update
 * takes its target from the position at that moment, no move belongs between edit and update.
 */
#include "recordset.h"

#include "database.h"
#include "dialect.h"
#include "school_files.h"
#include "sql_texts.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace tardel::data {

Recordset::Recordset(std::shared_ptr<Database> db, Kind kind, QString table, SqlText sql, bool editable)
    : m_db(std::move(db)), m_kind(kind), m_table(std::move(table)), m_sql(std::move(sql)),
      m_editable(editable) {
    // With a table, names and kinds come from the schema, so hasField can answer before the rows
    // are read; without one it finds no field until they are loaded.
    if (!m_table.isEmpty()) {
        for (const auto& c : m_db->columns(m_table)) {
            m_names.append(c.name);
            m_kinds.push_back(c.kind);
        }
    }
}

void Recordset::ensureLoaded() {
    if (m_loaded)
        return;
    m_db->serverCall([this] { loadRows(); });
}

void Recordset::loadRows() {
    QSqlQuery query = m_db->run(m_sql);
    const QSqlRecord record = query.record();
    const int n = record.count();
    // An editable result has the row key in column 0. It goes into Row::rowid and stays out of
    // names and values, so query column 1 becomes value 0.
    const int first = m_editable ? 1 : 0;
    if (m_table.isEmpty() || !m_editable) {
        m_names.clear();
        m_kinds.clear();
        for (int i = first; i < n; ++i) {
            m_names.append(record.fieldName(i));
            m_kinds.push_back(ColumnKind::Other);
        }
    } else {
        // Columns as the query returns them (the table may have gained
        // columns since the schema was read; map kinds by name).
        QStringList names;
        std::vector<ColumnKind> kinds;
        for (int i = first; i < n; ++i) {
            names.append(record.fieldName(i));
            const int known = m_names.indexOf(record.fieldName(i));
            kinds.push_back(known >= 0 ? m_kinds[known] : ColumnKind::Other);
        }
        m_names = names;
        m_kinds = kinds;
    }
    while (query.next()) {
        Row row;
        if (m_editable)
            row.rowid = query.value(0).toLongLong();
        row.values.reserve(n - first);
        for (int i = first; i < n; ++i)
            row.values.append(query.value(i));
        m_rows.push_back(std::move(row));
    }
    // next() returns false at the end and on an error alike; without this check a broken read
    // would pass for a short result.
    if (query.lastError().isValid())
        throw m_db->failure(query.lastError());
    m_loaded = true;
    m_pos = 0;
    m_visited = m_rows.empty() ? 0 : 1;
}

// A Table gives a full count, asked of the engine until the rows are loaded; a Dynaset counts only
// the rows reached so far. With 5 rows a Dynaset gives 1 after loading, 2 after one moveNext and 5
// after moveLast, and going back with moveFirst does not lower it.
int Recordset::recordCount() {
    if (m_kind == Kind::Table) {
        if (!m_loaded) {
            const auto rows =
                m_db->queryRows({QStringLiteral("SELECT count(*) FROM %1").arg(m_db->quoted(m_table)), {}});
            return rows.empty() ? 0 : rows.front().value(0).toInt();
        }
        return static_cast<int>(m_rows.size());
    }
    ensureLoaded();
    return m_visited;
}

bool Recordset::eof() {
    ensureLoaded();
    return m_pos >= static_cast<int>(m_rows.size());
}

void Recordset::moveFirst() {
    ensureLoaded();
    if (m_rows.empty())
        throw DbError(QStringLiteral("No current record."));
    m_pos = 0;
    m_currentDeleted = false;
}

void Recordset::moveLast() {
    ensureLoaded();
    if (m_rows.empty())
        throw DbError(QStringLiteral("No current record."));
    m_pos = static_cast<int>(m_rows.size()) - 1;
    m_visited = static_cast<int>(m_rows.size());
    m_currentDeleted = false;
}

void Recordset::moveNext() {
    ensureLoaded();
    if (m_currentDeleted) {
        // The deleted row was taken out; the position already names the next.
        m_currentDeleted = false;
    } else {
        // Stepping from the last row to the end position is allowed and makes eof() true; only a
        // further step throws.
        if (m_pos >= static_cast<int>(m_rows.size()))
            throw DbError(QStringLiteral("No current record."));
        ++m_pos;
    }
    m_visited = std::max(m_visited, std::min(m_pos + 1, static_cast<int>(m_rows.size())));
}

int Recordset::columnIndex(const QString& name) const {
    for (int i = 0; i < m_names.size(); ++i) {
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool Recordset::hasField(const QString& name) const {
    return columnIndex(name) >= 0;
}

void Recordset::requireCurrent() {
    ensureLoaded();
    // Tested before the position, because after remove() m_pos may already name the following row,
    // which must not be taken for the current one.
    if (m_currentDeleted)
        throw DbError(QStringLiteral("Record is deleted."));
    if (m_pos >= static_cast<int>(m_rows.size()))
        throw DbError(QStringLiteral("No current record."));
}

void Recordset::requireEditable() const {
    if (!m_editable || m_table.isEmpty())
        throw DbError(QStringLiteral("Database or object is read-only."));
}

QVariant Recordset::field(const QString& name) {
    requireCurrent();
    const int i = columnIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("الحقل «%1» غير موجود في %2\nItem not found in this collection.")
                          .arg(name, m_table.isEmpty() ? displayPath(m_db->path()) : m_table));
    return fromStorage(m_kinds[i], m_rows[m_pos].values[i]);
}

QString Recordset::text(const QString& name) {
    const QVariant v = field(name);
    if (v.isNull())
        throw DbError(
            QStringLiteral("الحقل «%1» في الجدول «%2» فارغ (Null) ولا يمكن قراءته نصاً.\nInvalid use of Null")
                .arg(name, m_table));
    return valueText(v);
}

void Recordset::addNew() {
    requireEditable();
    m_mode = EditMode::Adding;
    m_buffer.clear();
}

void Recordset::edit() {
    requireEditable();
    requireCurrent();
    m_mode = EditMode::Editing;
    m_buffer.clear();
}

void Recordset::setField(const QString& name, const QVariant& value) {
    if (m_mode == EditMode::None)
        throw DbError(QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    const auto& cols = m_db->columns(m_table);
    const auto it = std::find_if(cols.begin(), cols.end(), [&name](const Database::Column& c) {
        return c.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (it == cols.end())
        throw DbError(QStringLiteral("الحقل «%1» غير موجود في %2\nItem not found in this collection.")
                          .arg(name, m_table));
    // Keyed by the schema's spelling, so setting a field twice in different letter case replaces
    // the one value instead of naming the column twice in the SQL.
    m_buffer.insert(it->name, toStorage(it->kind, value));
}

void Recordset::update() {
    if (m_mode == EditMode::None)
        throw DbError(QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    const EditMode mode = m_mode;
    // Reset before the SQL runs: after a failure no edit is pending, and the caller has to start
    // again with addNew() or edit().
    m_mode = EditMode::None;
    SqlText sql;
    QStringList names;
    for (auto it = m_buffer.constBegin(); it != m_buffer.constEnd(); ++it) {
        names.append(m_db->quoted(it.key()));
        sql.params.append(it.value());
    }
    if (mode == EditMode::Adding) {
        if (names.isEmpty()) {
            sql.text = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_db->quoted(m_table));
        } else {
            sql.text = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(m_db->quoted(m_table), names.join(u','),
                                placeholders(static_cast<int>(names.size())));
        }
        // The new row is not put into m_rows, so the position and the rows already loaded stay as
        // they were.
        m_db->execute(sql);
    } else {
        requireCurrent();
        if (names.isEmpty())
            return;
        QStringList sets;
        for (const QString& n : names)
            sets.append(n + QStringLiteral("=?"));
        sql.text = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                       .arg(m_db->quoted(m_table), sets.join(u','), m_db->rowKeyIs());
        // The key goes last, because the placeholder in WHERE follows those in SET.
        sql.params.append(m_db->rowKeyValue(m_rows[m_pos].rowid));
        if (!m_db->dialect().keyMovesOnUpdate()) {
            m_db->execute(sql);
        } else {
            // An updated row moves to a new ctid: keep the new key, and
            // notice a row that another clerk changed or deleted meanwhile.
            sql.text += QStringLiteral(" RETURNING ") + m_db->rowKey();
            const auto keys = m_db->queryRows(sql);
            if (keys.empty())
                throw DbError(kRowChangedMessage);
            m_rows[m_pos].rowid = keys.front().value(0).toLongLong();
        }
        // Brings the row in memory in line with the stored one, so that field() gives the new
        // values without a reload; a column the result does not hold is passed over.
        for (auto it = m_buffer.constBegin(); it != m_buffer.constEnd(); ++it) {
            const int i = columnIndex(it.key());
            if (i >= 0)
                m_rows[m_pos].values[i] = it.value();
        }
    }
    m_buffer.clear();
}

qint64 Recordset::currentRowId() {
    requireCurrent();
    return m_rows[m_pos].rowid;
}

QVariantList Recordset::currentValues() {
    requireCurrent();
    return m_rows[m_pos].values;
}

void Recordset::remove() {
    requireEditable();
    requireCurrent();
    m_db->execute({QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_db->quoted(m_table), m_db->rowKeyIs()),
                   {m_db->rowKeyValue(m_rows[m_pos].rowid)}});
    // The following row slides into m_pos. With rows A, B, C and B deleted at position 1, C now
    // stands at 1; the flag blocks reads until the next move, and moveNext() then only clears it,
    // so that C is not skipped.
    m_rows.erase(m_rows.begin() + m_pos);
    m_currentDeleted = true;
}

} // namespace tardel::data
