/*
 * Chooses the reader for a file by its kind and builds lookup and bulk reading on the virtual
 * calls of TableReader. A genuine file has to pass checkReadableApart before this process opens it
 * with JetReader.
 */
#include "table_reader.h"

#include "jet_reader.h"
#include "reader_guard.h"
#include "stand_in_reader.h"

namespace tardel::jet {

// The first match in the order of tables() wins; a null QString means none.
QString TableReader::storedTableName(const QString& table) {
    for (const QString& name : tables()) {
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return name;
    }
    return QString();
}

std::vector<QVariantList> TableReader::rows(const QString& table) {
    std::vector<QVariantList> all;
    readRows(table, [&all](const QVariantList& row) { all.push_back(row); });
    return all;
}

std::unique_ptr<TableReader> openReader(const QString& path) {
    const FileKind kind = fileKindOf(path);
    if (kind == FileKind::StandIn)
        return std::make_unique<StandInReader>(path);
    if (!isGenuine(kind))
        throw ReadError(refusalFor(kind, path));
    checkReadableApart(path);
    return std::make_unique<JetReader>(path);
}

} // namespace tardel::jet
