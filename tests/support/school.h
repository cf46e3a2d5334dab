#pragma once

#include "data/lateness_writes.h"
#include "fixture.h"

#include <QDate>
#include <cstdint>

namespace tardel::test {

// Today in the window tests: 10 Rabi' al-Awwal 1446.
QDate testToday();

// A small school in raRUVI.mdb (or the named file): grade 1 with sections
// 1 and 2, grade 2 with section 1; weeks of the first term covering month 3
// of 1446 (week 2 holds the 10th). Students:
//   S1 "أحمد علي سعد القحطاني"    grade 1 section 1
//   S2 "خالد محمد فهد "           grade 1 section 1 (no fourth part)
//   S3 "سعد ناصر عمر الحربي"      grade 1 section 2
//   S4 "فهد عمر علي الشمري"       grade 2 section 1
std::unique_ptr<schema::Writer> standardSchool(Fixture& f,
                                               const QString& fileName = QStringLiteral("raRUVI.mdb"));

// A school as the sample data makes it, in the fixture's folder
// (raRUVI.mdb and the shared file), testToday() being today.
void generateSchool(const Fixture& f, int students, int latenessRows, std::uint32_t seed);

// A lateness row of a student on a Hijri date.
schema::Lateness latenessRow(const QString& studentNumber, int mosalsal, int y, int m, int d,
                             int minutes = 10, int excuse = 1, int lateType = 1, QVariant term = 1.0,
                             const QString& reason = QStringLiteral("سبب"));

// What the entry panel hands to a recording: the day of month 3 of 1446,
// excused, first type, first term, ten minutes.
data::LatenessEntry entryOn(int day);

// A row as the record-of-changes tests store it: the day of month 3 of
// 1447, no excuse, first type, ten minutes in the stored form; no term or
// week unless the test adds them.
data::LatenessEntry unexcusedEntryOn(int day);

} // namespace tardel::test
