#pragma once

namespace ombx {

// The kinds of card, by the number GetCardType answers and a card keeps.
namespace cardkind {
constexpr int kBlank = 0;
constexpr int kCustomer = 1;
constexpr int kTest = 2;
constexpr int kReset = 3;
} // namespace cardkind

} // namespace ombx
