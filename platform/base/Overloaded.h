#pragma once
// One visitor out of several lambdas, one call operator each, for
// std::visit over a variant: a case left out does not compile.
//
//   std::visit(platform::Overloaded{[](const A&) {...}, [](const B&) {...}}, v);

namespace platform {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang 16).
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace platform
