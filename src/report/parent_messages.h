#pragma once

#include <QString>
#include <QStringList>

namespace tardel::report {

// What the parents of a student were sent (the notices' record of the data
// folder, newest first), one line a message: "تأخر يوم 1446/3/10 — بريد
// إلى one@home.example: أُرسلت (سارة، 2024-09-13 07:50)". Empty when nothing was sent or no
// record exists; the record is only read, never made, here.
QStringList parentMessageLines(const QString& location, const QString& schoolPath,
                               const QString& studentNumber);

} // namespace tardel::report
