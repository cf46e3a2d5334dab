#pragma once

#include "output/sheet.h"

#include <QByteArray>
#include <QString>

// Excel workbooks (.xlsx) written through libxlsxwriter and read through
// libzip: the only code that links either, and through both the crypto
// library. It is built as the module tardel-workbooks.so, loaded the first
// time a workbook is written or a roster workbook is read, so a start maps
// none of them. The program's side (output/xlsx.cpp,
// school_setup/xlsx_source.cpp) keeps everything else: the atomic writing,
// the XML of the sheet, the limits and the Arabic sentences.
namespace tardel::workbooks {

// How a workbook's writing ended; error is the library's own words.
struct Written {
    bool ok = true;
    QString error;
    int systemError = 0; // errno when the disk was full, else 0
};

enum class PartRead { Read, Absent, Damaged, TooLarge };

struct Workbooks {
    // The sheet as a new workbook file at path; the caller makes it atomic.
    Written (*write)(const output::Sheet& sheet, const QString& path);
    // A package opened read only, checked for consistency; nullptr when it
    // is not one.
    void* (*openPackage)(const QString& path);
    // One part, unpacked into bytes, never more than limit bytes.
    PartRead (*readPart)(void* package, const QString& name, qint64 limit, QByteArray* bytes);
    void (*closePackage)(void* package);
};

// The module's calls, loaded the first time; nullptr with the Arabic
// sentence in problem when the module is missing or does not load.
const Workbooks* workbooks(QString* problem);

// The module's side (workbook_writer.cpp, package_reader.cpp).
Written writeWorkbook(const output::Sheet& sheet, const QString& path);
void* openPackage(const QString& path);
PartRead readPackagePart(void* package, const QString& name, qint64 limit, QByteArray* bytes);
void closePackage(void* package);

} // namespace tardel::workbooks

// The module's one entry; the number changes with Workbooks.
#define TARDEL_WORKBOOKS_ENTRY "tardel_workbooks_1"
extern "C" const tardel::workbooks::Workbooks* tardel_workbooks_1();
