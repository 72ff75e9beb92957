#pragma once
// The stall probe: main-thread work that takes longer than a bound, logged
// with where it came from. Off unless NIMBRA_STALL_PROBE=<ms> is set in the
// environment (or a bench or test turns it on). When on, every main-loop
// item (queued work, delayed calls) is timed under the name of the code
// that posted it; timers and request completions time themselves under
// their own label (the timer's action, the request's method and URL), so
// a stall names the code to look at.
//
// An item over the bound whose inner part (a timer, a completion) was
// already reported is not reported again. The probe reads its own clock
// (the steady clock, or a test's), never the client's, which may be virtual.
#include <functional>
#include <string>
#include <typeinfo>

namespace platform::stallprobe {

struct Stall {
  std::string kind;   // "item", "timer", "request"
  std::string label;  // where the work came from
  double ms = 0;      // how long it held the main thread
};

// The bound in milliseconds; 0 when the probe is off. The environment is
// read at the first call.
double boundMs();
// Turns the probe on with a bound of `ms` (0: off).
void setBoundMs(double ms);

// Where stalls go: a line on standard error each
// ("nimbra: stall 23.4 ms (timer) LABEL") unless a sink is set; null puts
// standard error back.
using Sink = std::function<void(const Stall&)>;
void setSink(Sink sink);

// The clock the probe reads, in seconds; null: the steady clock.
void setClockForTesting(std::function<double()> now);

// The readable name of a type (a posted closure's names the function it
// was written in), shortened to a line.
std::string describe(const std::type_info& type);

// Times main-thread work from construction to destruction and reports it
// when over the bound. Costs one comparison when the probe is off; the
// label is only made for a stall.
class Scope {
 public:
  Scope(const char* kind, const std::type_info& origin);
  Scope(const char* kind, std::function<std::string()> label);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  void begin();
  const char* kind_;
  const std::type_info* origin_ = nullptr;
  std::function<std::string()> label_;
  bool active_ = false;
  bool innerReported_ = false;
  Scope* outer_ = nullptr;
  double start_ = 0;
};

}  // namespace platform::stallprobe
