// libFuzzer target: reading a stored duration back as minutes.
#include "dates/duration.h"

#include <QVariant>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto minutes = tardel::dates::storedDurationMinutes(QVariant(text));
    if (minutes && (*minutes < 0 || *minutes >= tardel::dates::kMinutesPerDay))
        std::abort();
    // Every duration the program writes reads back exactly.
    if (size >= 2) {
        const int total = (data[0] * 256 + data[1]) % tardel::dates::kMinutesPerDay;
        if (tardel::dates::storedDurationMinutes(QVariant(tardel::dates::durationFieldText(total))) != total)
            std::abort();
    }
    return 0;
}
