#include "console/number/power_table.hpp"

#include <cassert>
#include <cstdlib>

namespace vardolin::number {
namespace {

// Entry place * 7 + (digit - 1) holds 10^(digit * 8^place); place 2 stops at
// digit 5, since no scale this program forms goes past 10^383.
constexpr int kEntries = 19;

// BEGIN GENERATED TABLE (tools/gen_power_table.cpp; do not edit by hand)
// clang-format off
constexpr Extended kPowers[kEntries] = {
    Extended::FromParts(false, 0xA000000000000000, -60),  // 1e1
    Extended::FromParts(false, 0xC800000000000000, -57),  // 1e2
    Extended::FromParts(false, 0xFA00000000000000, -54),  // 1e3
    Extended::FromParts(false, 0x9C40000000000000, -50),  // 1e4
    Extended::FromParts(false, 0xC350000000000000, -47),  // 1e5
    Extended::FromParts(false, 0xF424000000000000, -44),  // 1e6
    Extended::FromParts(false, 0x9896800000000000, -40),  // 1e7
    Extended::FromParts(false, 0xBEBC200000000000, -37),  // 1e8
    Extended::FromParts(false, 0x8E1BC9BF04000000, -10),  // 1e16
    Extended::FromParts(false, 0xD3C21BCECCEDA100, 16),  // 1e24
    Extended::FromParts(false, 0x9DC5ADA82B70B59E, 43),  // 1e32
    Extended::FromParts(false, 0xEB194F8E1AE525FD, 69),  // 1e40
    Extended::FromParts(false, 0xAF298D050E4395D7, 96),  // 1e48
    Extended::FromParts(false, 0x82818F1281ED44A0, 123),  // 1e56
    Extended::FromParts(false, 0xC2781F49FFCFA6D5, 149),  // 1e64
    Extended::FromParts(false, 0x93BA47C980E98CE0, 362),  // 1e128
    Extended::FromParts(false, 0xE070F78D3927556B, 574),  // 1e192
    Extended::FromParts(false, 0xAA7EEBFB9DF9DE8E, 787),  // 1e256
    Extended::FromParts(false, 0x81842F29F2CCE376, 1000),  // 1e320
};
constexpr Extended kReciprocals[kEntries] = {
    Extended::FromParts(false, 0xCCCCCCCCCCCCCCCD, -67),  // 1e-1
    Extended::FromParts(false, 0xA3D70A3D70A3D70A, -70),  // 1e-2
    Extended::FromParts(false, 0x83126E978D4FDF3B, -73),  // 1e-3
    Extended::FromParts(false, 0xD1B71758E219652C, -77),  // 1e-4
    Extended::FromParts(false, 0xA7C5AC471B478423, -80),  // 1e-5
    Extended::FromParts(false, 0x8637BD05AF6C69B6, -83),  // 1e-6
    Extended::FromParts(false, 0xD6BF94D5E57A42BC, -87),  // 1e-7
    Extended::FromParts(false, 0xABCC77118461CEFD, -90),  // 1e-8
    Extended::FromParts(false, 0xE69594BEC44DE15B, -117),  // 1e-16
    Extended::FromParts(false, 0x9ABE14CD44753B53, -143),  // 1e-24
    Extended::FromParts(false, 0xCFB11EAD453994BA, -170),  // 1e-32
    Extended::FromParts(false, 0x8B61313BBABCE2C6, -196),  // 1e-40
    Extended::FromParts(false, 0xBB127C53B17EC159, -223),  // 1e-48
    Extended::FromParts(false, 0xFB158592BE068D2F, -250),  // 1e-56
    Extended::FromParts(false, 0xA87FEA27A539E9A5, -276),  // 1e-64
    Extended::FromParts(false, 0xDDD0467C64BCE4A1, -489),  // 1e-128
    Extended::FromParts(false, 0x91FF83775423CC06, -701),  // 1e-192
    Extended::FromParts(false, 0xC0314325637A193A, -914),  // 1e-256
    Extended::FromParts(false, 0xFD00B897478238D1, -1127),  // 1e-320
};
// clang-format on
// END GENERATED TABLE

}  // namespace

const Extended& PowerOfTen(int place, int digit, bool negative) {
  assert(place >= 0 && place <= 2 && digit >= 1 && digit <= (place == 2 ? 5 : 7));
  const int index = place * 7 + digit - 1;
  return negative ? kReciprocals[index] : kPowers[index];
}

Extended ScaleByPowerOfTen(Extended value, int n) {
  // 10^n = 10^(d0) * 10^(8 d1) * 10^(64 d2) for |n| = d2 d1 d0 in octal; each
  // factor is one rounded multiplication, lowest place first.
  const int magnitude = std::abs(n);
  assert(magnitude <= 5 * 64 + 63);
  const Extended* table = n < 0 ? kReciprocals : kPowers;
  const Extended* factors[3];
  int count = 0;
  if (const int d0 = magnitude & 7; d0 != 0) factors[count++] = &table[d0 - 1];
  if (const int d1 = (magnitude >> 3) & 7; d1 != 0) factors[count++] = &table[7 + d1 - 1];
  if (const int d2 = magnitude >> 6; d2 != 0) factors[count++] = &table[14 + d2 - 1];
  return MultiplyInTurn(value, factors, count);
}

}  // namespace vardolin::number
