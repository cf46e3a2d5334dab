#pragma once

#include "table_reader.h"

namespace tardel::jet {

// A SQLite stand-in file read through Qt SQL on a read-only connection of
// its own. Column kinds come from the declared types the way the data layer
// reads them (data::columnKindOf), values through data::fromStorage, so a
// stand-in reads as the program sees it.
class StandInReader : public TableReader {
public:
    explicit StandInReader(const QString& path);
    ~StandInReader() override;
    StandInReader(const StandInReader&) = delete;
    StandInReader& operator=(const StandInReader&) = delete;

    QString path() const override { return m_path; }
    FileKind kind() const override { return FileKind::StandIn; }
    QStringList tables() override;
    std::vector<ReaderColumn> columns(const QString& table) override;
    void readRows(const QString& table, const std::function<void(const QVariantList&)>& visit) override;

private:
    QString m_path;
    QString m_connection;
};

} // namespace tardel::jet
