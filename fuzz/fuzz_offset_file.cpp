// libFuzzer target: reading date.txt.
#include "dates/day_offset.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto index = tardel::dates::parseOffsetIndex(content);
    if (index && (*index < 0 || *index > 4))
        std::abort();
    // What the program writes reads back as itself.
    if (index && tardel::dates::parseOffsetIndex(tardel::dates::offsetFileContent(*index)) != index)
        std::abort();
    return 0;
}
