// The date calls every screen makes (a time's fields, a day's midnight, a
// day added, a month's length), in a named zone and in the device's zone,
// against the floor: one ICU calendar made once and only set and read.
// The ratio printed is the fields of a time in the device's zone against
// that floor.
//
//   build/bench/dates/bench_dates      (--benchmark_filter=DeviceZone for
//                                       the device's zone only)
#include <benchmark/benchmark.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <memory>
#include <string>

#include "bench/support/RatioReporter.h"
#include "platform/base/Dates.h"

namespace {

namespace dates = platform::dates;

constexpr double kStart = 1772438400;  // 2026-03-02 08:00 UTC
constexpr double kStep = 3600 * 7 + 13;  // walks through days, hours and both summer-time days

// Each call made round after round at times that walk through days, hours
// and both summer-time days.
template <typename Call>
void walk(benchmark::State& state, Call call) {
  double t = kStart;
  for (auto _ : state) {
    benchmark::DoNotOptimize(call(t));
    t += kStep;
  }
}

void registerCalls() {
  for (const bool named : {false, true}) {
    const std::string zone = named ? "Asia/Shanghai" : "";
    const std::string suffix = named ? "NamedZone" : "DeviceZone";
    auto add = [&](const std::string& name, auto call) {
      benchmark::RegisterBenchmark((name + suffix).c_str(), [call](benchmark::State& state) { walk(state, call); })
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
    };
    add("BM_Components", [zone](double t) { return dates::components(t, zone).day; });
    add("BM_StartOfDay", [zone](double t) { return dates::startOfDay(t, zone); });
    add("BM_AddDay", [zone](double t) { return dates::add(t, dates::Unit::Day, 1, zone); });
    add("BM_DaysInMonth", [zone](double t) { return dates::daysInMonth(t, zone); });
  }
}

// The least work for a time's fields: one calendar, made before the loop,
// set to the time and read.
void BM_ComponentsFloor(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar cal(icu::TimeZone::detectHostTimeZone(), icu::Locale::getRoot(), status);
  cal.setFirstDayOfWeek(UCAL_SUNDAY);
  cal.setMinimalDaysInFirstWeek(1);
  double t = kStart;
  const UCalendarDateFields fields[] = {UCAL_EXTENDED_YEAR, UCAL_MONTH,       UCAL_DATE,         UCAL_HOUR_OF_DAY,
                                        UCAL_MINUTE,        UCAL_SECOND,      UCAL_MILLISECOND,  UCAL_DAY_OF_WEEK,
                                        UCAL_WEEK_OF_YEAR,  UCAL_WEEK_OF_MONTH, UCAL_DAY_OF_YEAR};
  for (auto _ : state) {
    cal.setTime(t * 1000.0, status);
    int sum = 0;
    for (auto f : fields) sum += cal.get(f, status);
    benchmark::DoNotOptimize(sum);
    t += kStep;
  }
}
BENCHMARK(BM_ComponentsFloor)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  registerCalls();
  return nimbra::bench::runWithRatio(argc, argv, "BM_ComponentsDeviceZone", "BM_ComponentsFloor",
                                     "a time's fields in the device's zone against one kept calendar", 3);
}
