#pragma once

// The local date, behind a service: the phone's clock on a device, a fixed
// day for tests, recordings and replays (a replayed run must see the day it
// was recorded on, not today).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wobble {

struct LocalDate {
    int32_t year = 1970;
    int32_t month = 1;  // 1..12
    int32_t day = 1;    // 1..31

    // "YYYY-MM-DD".
    std::string text() const;
    // Exactly "YYYY-MM-DD" naming a real day (years 1970 to 9999).
    static std::optional<LocalDate> parse(std::string_view text);
    // Days since 1970-01-01, so dates can be compared and counted.
    int64_t dayNumber() const;
    static LocalDate fromDayNumber(int64_t days);
    LocalDate plusDays(int64_t days) const { return fromDayNumber(dayNumber() + days); }
    bool operator==(const LocalDate&) const = default;
};

class Calendar {
public:
    virtual ~Calendar() = default;
    virtual LocalDate today() const = 0;
};

// The device's local date, from its clock and time zone.
class SystemCalendar : public Calendar {
public:
    LocalDate today() const override;
};

class FixedCalendar : public Calendar {
public:
    explicit FixedCalendar(LocalDate date) : date_(date) {}
    LocalDate today() const override { return date_; }

private:
    LocalDate date_;
};

}  // namespace wobble
