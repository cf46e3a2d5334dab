// libFuzzer target: the numeric text form of codes and date parts.
#include "data/numeric_text.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const double value = tardel::data::leadingNumber(text);
    const QString plain = tardel::data::numericText(text);
    // Digits, at most a sign and a point, nothing that could change a statement.
    for (QChar c : plain) {
        if (!(c.isDigit() && c.unicode() < 128) && c != u'-' && c != u'.')
            std::abort();
    }
    if (!std::isfinite(value) || plain.isEmpty())
        std::abort();
    // The written form reads back as the same number.
    const double back = tardel::data::leadingNumber(plain);
    if (std::fabs(back - value) > 1e-9 * std::max(1.0, std::fabs(value)))
        std::abort();
    return 0;
}
