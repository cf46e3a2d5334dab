/*
 * Opens the files of a data folder and lists the tables to copy from them, without their binary
 * columns. The constructor reads MAR1 from the shared file first, because its codes decide which
 * school files are opened and which schema each one goes to. addFile checks the required tables
 * and fields as it opens a file, so a folder lacking one is refused during construction. readRows
 * later finds the open reader through the table's file index and cuts rows down to the kept
 * columns.
 */
#include "school_source.h"

#include "data/school_files.h"

#include <QFileInfo>

namespace tardel::copy {

const std::vector<RequiredTable>& requiredSchoolTables() {
    static const std::vector<RequiredTable> tables = {
        {QStringLiteral("st_sofoof"), {QStringLiteral("alsaf"), QStringLiteral("safname")}},
        {QStringLiteral("st_fosool"),
         {QStringLiteral("alsaf"), QStringLiteral("mosalsalf"), QStringLiteral("faslname")}},
        {QStringLiteral("st_student"),
         {QStringLiteral("numberh"), QStringLiteral("name1"), QStringLiteral("name2"),
          QStringLiteral("name3"), QStringLiteral("name4"), QStringLiteral("alsaf"),
          QStringLiteral("alfasel")}},
        {QStringLiteral("week_code"),
         {QStringLiteral("id"), QStringLiteral("term_id"), QStringLiteral("start_y"),
          QStringLiteral("start_m"), QStringLiteral("start_d"), QStringLiteral("end_y"),
          QStringLiteral("end_m"), QStringLiteral("end_d")}},
        {QStringLiteral("st_takhir"),
         {QStringLiteral("numberh"), QStringLiteral("mosalsal"), QStringLiteral("date1_d"),
          QStringLiteral("date1_m"), QStringLiteral("date1_y"), QStringLiteral("is_accept"),
          QStringLiteral("late_reson"), QStringLiteral("term"), QStringLiteral("alsabab"),
          QStringLiteral("week_no"), QStringLiteral("almodah")}},
    };
    return tables;
}

const RequiredTable& requiredSharedTable() {
    static const RequiredTable mar1{QStringLiteral("MAR1"), {QStringLiteral("mar1"), QStringLiteral("code")}};
    return mar1;
}

// Yes/No shares Integer because targetValue turns it into a number. The last return serves values
// outside the enumeration.
data::ColumnKind targetKind(jet::ValueKind kind) {
    switch (kind) {
    case jet::ValueKind::Boolean:
    case jet::ValueKind::Integer:
        return data::ColumnKind::Integer;
    case jet::ValueKind::Real:
    case jet::ValueKind::Currency:
        return data::ColumnKind::Real;
    case jet::ValueKind::DateTime:
        return data::ColumnKind::DateTime;
    case jet::ValueKind::Text:
    case jet::ValueKind::Memo:
    case jet::ValueKind::Other:
        return data::ColumnKind::Text;
    case jet::ValueKind::Binary:
        return data::ColumnKind::Other;
    }
    return data::ColumnKind::Other;
}

// A Bool becomes a qint64, true giving -1 and false 0, to suit the Integer column targetKind
// picks; other types pass unchanged.
QVariant targetValue(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool)
        return QVariant(static_cast<qint64>(value.toBool() ? -1 : 0));
    return value;
}

SchoolSource::SchoolSource(const QString& dataDir) {
    const QString shared = data::sharedDbPath(dataDir);
    // Must be the first file added: m_tables.front() below is taken to be MAR1.
    addFile(shared, QStringLiteral("public"), {requiredSharedTable()});

    // MAR1's codes, read the same way from either kind of file.
    const SourceTable& mar1 = m_tables.front();
    // The index is in range because addFile has already thrown if MAR1 lacks a code field. It
    // counts kept columns, the order in which readRows delivers values.
    const int codeAt = static_cast<int>(std::find_if(mar1.columns.begin(), mar1.columns.end(),
                                                     [](const jet::ReaderColumn& c) {
                                                         return c.name.compare(QStringLiteral("code"),
                                                                               Qt::CaseInsensitive) == 0;
                                                     }) -
                                        mar1.columns.begin());
    // Codes are gathered before the next addFile call, which grows m_tables and can move its
    // elements, leaving the mar1 reference dangling. Null codes are skipped.
    QStringList codes;
    readRows(mar1, [&codes, codeAt](const QVariantList& row) {
        if (!row.value(codeAt).isNull())
            codes << row.value(codeAt).toString();
    });
    // Without codes the default school file is used and its tables go into public. Otherwise a
    // code such as 12 gives the schema m12aref.
    if (codes.isEmpty())
        addFile(data::defaultSchoolDbPath(dataDir), QStringLiteral("public"), requiredSchoolTables());
    for (const QString& code : codes)
        addFile(data::schoolDbPath(dataDir, code), QStringLiteral("m%1aref").arg(code).toLower(),
                requiredSchoolTables());
}

void SchoolSource::addFile(const QString& path, const QString& schema,
                           const std::vector<RequiredTable>& wanted) {
    std::shared_ptr<jet::TableReader> reader = jet::openReader(path);
    // Taken before the push_back, so it is the index of the file being added.
    const int file = static_cast<int>(m_files.size());
    m_files.push_back({path, QFileInfo(path).fileName(), reader});
    for (const RequiredTable& required : wanted) {
        const QString stored = reader->storedTableName(required.table);
        if (stored.isEmpty())
            throw jet::ReadError(QStringLiteral("لا يوجد في الملف %1 الجدول %2 الذي يحتاجه البرنامج.")
                                     .arg(data::displayPath(path), required.table));
        const auto all = reader->columns(stored);
        SourceTable table{file, stored, schema, {}, {}};
        for (int i = 0; i < static_cast<int>(all.size()); ++i) {
            // Skipped columns leave gaps that positions records: with A, a binary B and C, columns
            // holds A and C, and positions holds 0 and 2.
            if (all[i].kind == jet::ValueKind::Binary)
                continue;
            table.columns.push_back(all[i]);
            table.positions.push_back(i);
        }
        // Checked against the kept columns, so a required field stored as binary counts as absent.
        for (const QString& field : required.fields) {
            const bool present =
                std::any_of(table.columns.begin(), table.columns.end(), [&field](const jet::ReaderColumn& c) {
                    return c.name.compare(field, Qt::CaseInsensitive) == 0;
                });
            if (!present)
                throw jet::ReadError(
                    QStringLiteral("ليس في الجدول %1 من الملف %2 الحقل %3 الذي يحتاجه البرنامج.")
                        .arg(stored, data::displayPath(path), field));
        }
        m_tables.push_back(std::move(table));
    }
}

bool SchoolSource::anyGenuine() const {
    return std::any_of(m_files.begin(), m_files.end(),
                       [](const SourceFile& f) { return jet::isGenuine(f.reader->kind()); });
}

void SchoolSource::readRows(const SourceTable& table,
                            const std::function<void(const QVariantList&)>& visit) const {
    m_files[static_cast<size_t>(table.file)].reader->readRows(
        table.table, [&table, &visit](const QVariantList& row) {
            // positions runs parallel to columns, so the picked row lines up with table.columns.
            QVariantList picked;
            picked.reserve(static_cast<qsizetype>(table.positions.size()));
            for (int at : table.positions)
                picked << row.value(at);
            visit(picked);
        });
}

} // namespace tardel::copy
