// libFuzzer target: the week lookup over arbitrary rows of the week table
// (numbers, fractions, text, Null, dates that do not exist).
#include "dates/hijri_calendar.h"
#include "dates/weeks.h"

#include <QVariant>
#include <cstdint>
#include <cstdlib>

using namespace tardel::dates;

namespace {

// Input bytes become week rows and one date, and the lookup has to cope with whatever mixture
// results. Each field takes a tag byte for its type and a signed byte for its value, so tag 2 with
// 47 gives 1447. The pointer is advanced by reference, which makes the order of the field
// assignments the input format. Once the bytes run out, remaining fields are Null.
QVariant valueFrom(const uint8_t*& p, const uint8_t* end) {
    if (p >= end)
        return QVariant();
    const uint8_t tag = *p++;
    const int raw = p < end ? static_cast<int8_t>(*p++) : 0;
    switch (tag % 6) {
    case 0:
        return QVariant();
    case 1:
        return QVariant(raw);
    case 2:
        return QVariant(1400 + raw);
    case 3:
        return QVariant(raw + 0.5);
    case 4:
        return QVariant(QString::number(raw));
    default:
        return QVariant(QStringLiteral("x%1").arg(raw));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const uint8_t* p = data + 3;
    const uint8_t* end = data + size;
    std::vector<WeekRow> rows;
    while (p < end && rows.size() < 64) {
        WeekRow r;
        r.startY = valueFrom(p, end);
        r.startM = valueFrom(p, end);
        r.startD = valueFrom(p, end);
        r.endY = valueFrom(p, end);
        r.endM = valueFrom(p, end);
        r.endD = valueFrom(p, end);
        r.id = valueFrom(p, end);
        r.termId = valueFrom(p, end);
        rows.push_back(r);
    }
    // Months run from 0 to 13 and days from 0 to 39, so impossible dates are tried too; those that
    // give no date end the run here.
    const auto date = HijriCalendar::fromTexts(QString::number(1400 + data[0] % 100),
                                               QString::number(data[1] % 14), QString::number(data[2] % 40));
    if (!date)
        return 0;
    const auto match = lookupWeek(rows, *date);
    if (match && rows.empty())
        std::abort(); // nothing can enclose a date
    return 0;
}
