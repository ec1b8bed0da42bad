#pragma once

#include <cstdint>

// The base palette from which every colour theme is built. Plain constants, so
// they hold their values before any static initialiser that reads them runs.
namespace KV
{
constexpr std::uint32_t BLACK = 0xff000000;
constexpr std::uint32_t RED = 0xffbe2f14;
constexpr std::uint32_t RED_DARK = 0xff731a08;
constexpr std::uint32_t GREEN = 0xff5a951e;
constexpr std::uint32_t GREEN_DARK = 0xff32540d;
constexpr std::uint32_t GREEN_BRIGHT = 0xff99ff32;
constexpr std::uint32_t BLUE = 0xff4887c6;
constexpr std::uint32_t BLUE_DARK = 0xff1e3e5c;
constexpr std::uint32_t PURPLE = 0xffa027c6;
constexpr std::uint32_t PURPLE_DARK = 0xff54116a;
constexpr std::uint32_t YELLOW = 0xffb6811f;
constexpr std::uint32_t YELLOW_DARK = 0xff6d4c0e;
constexpr std::uint32_t WHITE = 0xfff3e2d4;
constexpr std::uint32_t WHITE_DARK = 0xff6f6d6a;
} // namespace KV
