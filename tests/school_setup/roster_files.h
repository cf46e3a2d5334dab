#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Roster files made at test time.
namespace tardel::test {

// A text in the Arabic Windows encoding (Windows-1256).
QByteArray windows1256(const QString& text);

// An XLSX workbook whose first sheet holds the rows (texts as shared
// strings, except cells that read as numbers, which are stored as
// numbers). The sheet part may be padded with blanks to a given size.
QByteArray xlsxWorkbook(const QList<QStringList>& rows, qint64 sheetPadding = 0);

// Writes bytes to a file; fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace tardel::test
