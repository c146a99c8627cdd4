/*
 * Formats a time as fixed-width UTC text, field by field, into the caller's buffer. No terminating
 * null is written.
 */
#include "logger/IsoTime.h"

#include <chrono>

namespace {

// Fills from the right, which pads with zeros: 7 in three digits gives "007".
char* WriteDigits(char* out, long long value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        out[i] = static_cast<char>('0' + value % 10);
    return out + digits;
}

} // namespace

char* WriteIsoTime(char* out, std::int64_t msSinceEpoch) {
    using namespace std::chrono;
    sys_time<milliseconds> time{milliseconds(msSinceEpoch)};
    // floor, unlike truncation, keeps the time of day non-negative before 1970: -1 ms becomes
    // 23:59:59.999 on 1969-12-31.
    sys_days day = floor<days>(time);
    year_month_day date(day);
    hh_mm_ss clock(time - day);
    out = WriteDigits(out, static_cast<int>(date.year()), 4);
    *out++ = '-';
    out = WriteDigits(out, static_cast<unsigned>(date.month()), 2);
    *out++ = '-';
    out = WriteDigits(out, static_cast<unsigned>(date.day()), 2);
    *out++ = 'T';
    out = WriteDigits(out, clock.hours().count(), 2);
    *out++ = ':';
    out = WriteDigits(out, clock.minutes().count(), 2);
    *out++ = ':';
    out = WriteDigits(out, clock.seconds().count(), 2);
    *out++ = '.';
    out = WriteDigits(out, clock.subseconds().count(), 3);
    *out++ = 'Z';
    return out;
}

std::string IsoTime(std::int64_t msSinceEpoch) {
    std::string text(IsoTimeSize, '\0');
    WriteIsoTime(text.data(), msSinceEpoch);
    return text;
}
