#pragma once

#include "field_types.h"
#include "sql_text.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <vector>

namespace tardel::data {

class Database;

// A result set in the manner the school system's programs use: a current
// row, moves, an end-of-file test, fields read by name, and add, edit, update
// and delete of the current row (by the row's key, so two rows with
// identical values are never confused). Rows are read when first needed.
class Recordset {
public:
    enum class Kind { Table, Dynaset };

    int recordCount();
    bool eof();
    void moveFirst();
    void moveLast();
    void moveNext();

    // The current row's value; Null stays a null QVariant, empty text stays
    // an empty string. Throws when there is no current row or no such field.
    QVariant field(const QString& name);
    bool hasField(const QString& name) const;
    // A field the program reads as text: Null there is an error naming the
    // field and the table.
    QString text(const QString& name);

    void addNew();
    void edit();
    void setField(const QString& name, const QVariant& value);
    void update();
    void remove();

    // The current row's key and its values as the engine returned them, in
    // column order: what a later check compares the stored row with.
    qint64 currentRowId();
    QVariantList currentValues();

private:
    friend class Database;
    Recordset(std::shared_ptr<Database> db, Kind kind, QString table, SqlText sql, bool editable);

    struct Row {
        qint64 rowid = 0;
        QVariantList values;
    };
    enum class EditMode { None, Adding, Editing };

    void ensureLoaded();
    void loadRows();
    int columnIndex(const QString& name) const;
    void requireCurrent();
    void requireEditable() const;

    std::shared_ptr<Database> m_db;
    Kind m_kind;
    QString m_table;
    SqlText m_sql;
    bool m_editable;
    bool m_loaded = false;
    QStringList m_names;
    std::vector<ColumnKind> m_kinds;
    std::vector<Row> m_rows;
    int m_pos = 0;
    int m_visited = 0;
    bool m_currentDeleted = false;
    EditMode m_mode = EditMode::None;
    QHash<QString, QVariant> m_buffer;
};

} // namespace tardel::data
