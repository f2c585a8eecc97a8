// The local wall clock from CLOCK_REALTIME and the C library's time-zone rules.
#include "platform/local_time.h"

#include <time.h>

PlatLocalTime Plat_LocalTime()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm fields{};
    time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &fields);
    PlatLocalTime t;
    t.year = static_cast<uint16_t>(fields.tm_year + 1900);
    t.month = static_cast<uint16_t>(fields.tm_mon + 1);
    t.dayOfWeek = static_cast<uint16_t>(fields.tm_wday);
    t.day = static_cast<uint16_t>(fields.tm_mday);
    t.hour = static_cast<uint16_t>(fields.tm_hour);
    t.minute = static_cast<uint16_t>(fields.tm_min);
    // A leap second reads as the last ordinary one, as Windows never shows 60.
    t.second = static_cast<uint16_t>(fields.tm_sec > 59 ? 59 : fields.tm_sec);
    t.milliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
    return t;
}
