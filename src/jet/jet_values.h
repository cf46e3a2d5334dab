#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The conversions of genuine values that mdbtools' library gets wrong or
// leaves to us, as plain functions the tests call without a file.
namespace tardel::jet {

// A stored date-and-time: days since 30 December 1899, the fraction the
// time of day. Before that day the whole days count backwards but the
// fraction still runs forwards (-1.25 is 29 December 1899, 06:00), as the
// engine stores it. Rounded to the millisecond, in UTC so that no local
// clock change can make a stored time invalid. An invalid QDateTime for a
// value outside the years 100..9999 (or not a number).
QDateTime dateTimeFromSerial(double serial);

// The Windows code page of a Jet 3 file's text: the one its header names
// when it is one of the Windows text code pages, else the one of its
// language (Arabic LCIDs give 1256), else 1252. Jet 4 and ACE keep UCS-2
// and need none of this.
int textCodePage(int headerCodePage, int languageId);
// The iconv / Qt name of that code page ("CP1256").
QByteArray codePageName(int codePage);

} // namespace tardel::jet
