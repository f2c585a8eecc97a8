// The wall clock in the user's time zone, as scripts read the date and time. The millisecond
// clock for timing is Plat_TickMs (platform/platform.h); this one follows clock changes.
#pragma once
#include <cstdint>

// Fields in the order Windows keeps a local time; month 1..12, day of the week 0 (Sunday)
// to 6.
struct PlatLocalTime {
    uint16_t year;
    uint16_t month;
    uint16_t dayOfWeek;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};

PlatLocalTime Plat_LocalTime();
