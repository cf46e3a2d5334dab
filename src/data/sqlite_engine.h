#pragma once

#include "engine.h"

#include <memory>

namespace tardel::data {

// A SQLite file of the data folder, opened read-write without ever being
// made: BEGIN IMMEDIATE for the write lock, rowid for the row's key, the
// engine's own statements for a scan, data_version for another program's
// changes. A busy file waits the busy timeout.
class SqliteEngine final : public Engine {
public:
    // Opens an existing file (a missing one, a folder, a device or a file of
    // the school system's own engine is an error naming the path).
    static std::unique_ptr<SqliteEngine> open(const QString& path);
    // Scans of the file through one read-only connection of its own, made
    // and closed here: safe on any thread (Database::readFile).
    static void readFile(const QString& path,
                         const std::function<void(const Scanner& scan, const FileBytes& bytes)>& reads);

    const Dialect& dialect() const override;
    QSqlQuery run(const SqlText& sql) override;
    void scan(const SqlText& sql, const std::function<void(const ScanRow&)>& visit) override;
    void begin(const std::function<bool()>& holdsLateness) override;
    bool changesCounted() const override { return true; }
    qint64 dataVersion() override;
    FileBytes fileBytes() override;
    bool asksByStudentNumber() const override { return false; }
    DbError failure(const QSqlError& error) override;
    DbError engineError(const QString& engineText) const override;

private:
    using Engine::Engine;
};

} // namespace tardel::data
