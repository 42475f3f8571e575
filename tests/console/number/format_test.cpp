/*
 * Checks how a Single is laid out in a numeric field and how a Picture mixes such fields with
 * literal text. Small tables give the expected text, written readably and turned into screen bytes
 * by Bytes. The field tables are also run through an exact expansion, which then judges FieldText
 * on several hundred thousand values built by HardValues. The later tests drive Picture:
 * StartPicture opens a picture, each PutValue writes one field with the text around it, and
 * EndPicture closes it.
 */
#include "console/number/format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "console/errors/run_error.hpp"
#include "support/run_error_of.hpp"
#include "tools/exact_field.hpp"

namespace vardolin::number {
namespace {

// integers counts the position of the "+" as well, so 4 stands for "+###" and the field is 4 + 1 +
// 1 = 6 wide.
constexpr Field kSigned{.plus = true, .integers = 4, .point = true, .decimals = 1};  // "+###.#"
constexpr Field kPlain{.plus = false, .integers = 3, .point = true, .decimals = 1};  // "###.#"

// The tables are written as the screen shows them: "·" is one space and "°"
// the degree sign, byte 0xF8.
std::string Bytes(std::string_view shown) {
  std::string bytes;
  // Both marks are two bytes long in UTF-8, so a match covers two bytes, writes one and skips the
  // second. At the last byte substr returns a single byte, which matches neither.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown.substr(i, 2) == "·") {
      bytes += ' ';
      ++i;
    } else if (shown.substr(i, 2) == "°") {
      bytes += '\xF8';
      ++i;
    } else {
      bytes += shown[i];
    }
  }
  return bytes;
}

std::string Describe(Single value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g (0x%08X)", static_cast<double>(value),
                std::bit_cast<std::uint32_t>(value));
  return text;
}

struct FieldCase {
  Single value;
  const char* signed_text;
  const char* plain_text;
};

// The Singles nearest the decimals written here: 0.05f lies above 0.05,
// 2.35f and -99.95f below their decimals, 999.95f above.
const FieldCase kFieldCases[] = {
    {0.0f, "··+0.0", "··0.0"},
    {-0.0f, "··+0.0", "··0.0"},
    {0.5f, "··+0.5", "··0.5"},
    {-0.5f, "··-0.5", "·-0.5"},
    {0.04f, "··+0.0", "··0.0"},
    {-0.04f, "··-0.0", "·-0.0"},
    {0.05f, "··+0.1", "··0.1"},
    {0.96f, "··+1.0", "··1.0"},
    {2.25f, "··+2.3", "··2.3"},
    {2.35f, "··+2.3", "··2.3"},
    {-2.25f, "··-2.3", "·-2.3"},
    {32.0f, "·+32.0", "·32.0"},
    {-40.0f, "·-40.0", "-40.0"},
    {-99.95f, "·-99.9", "-99.9"},
    {99.96f, "+100.0", "100.0"},
    {-99.9f, "·-99.9", "-99.9"},
    {-100.0f, "-100.0", "%-100.0"},
    {-273.0f, "-273.0", "%-273.0"},
    {999.94f, "+999.9", "999.9"},
    {999.95f, "%+1000.0", "%1000.0"},
    {1832.0f, "%+1832.0", "%1832.0"},
    {-1000.0f, "%-1000.0", "%-1000.0"},
    {12345.6f, "%+12345.6", "%12345.6"},
    {9999999.0f, "%+9999999.0", "%9999999.0"},
    {-999999.9f, "%-999999.9", "%-999999.9"},
    {-1000000.0f, "%-1000000.0", "%-10.0E+05"},
    {10000000.0f, "%+100.0E+05", "%·10.0E+06"},
    {123456789.0f, "%+123.5E+06", "%·12.3E+07"},
    {1e10f, "%+100.0E+08", "%·10.0E+09"},
    {-1e10f, "%-100.0E+08", "%-10.0E+09"},
    {3.4028235e38f, "%+340.3E+36", "%·34.0E+37"},
    {1e-10f, "··+0.0", "··0.0"},
};

TEST(FieldText, WorkedExamples) {
  for (const auto& c : kFieldCases) {
    SCOPED_TRACE(Describe(c.value));
    EXPECT_EQ(FieldText(c.value, kSigned), Bytes(c.signed_text));
    EXPECT_EQ(FieldText(c.value, kPlain), Bytes(c.plain_text));
    // The exact model agrees on the worked examples too, so it can judge the rest.
    EXPECT_EQ(exact::ExactFieldText(c.value, kSigned), Bytes(c.signed_text));
    EXPECT_EQ(exact::ExactFieldText(c.value, kPlain), Bytes(c.plain_text));
  }
}

struct ShapeCase {
  Field field;
  Single value;
  const char* text;
};

// In these rows an overflowing value keeps the fixed form while its text, without the "%", is at
// most four characters longer than the field, which is the length "E+05" adds. "#" shows 99999 in
// full (5 = 1 + 4) but turns 123456 into "1E+05"; ".#" shows "1234.0" and turns 12345 into
// ".1E+05".
TEST(FieldText, OtherFieldShapes) {
  constexpr Field kUnits{.integers = 1};                      // "#"
  constexpr Field kSignedUnits{.plus = true, .integers = 2};  // "+#"
  constexpr Field kFraction{.point = true, .decimals = 1};    // ".#"
  constexpr Field kSignedFraction{.plus = true,
                                  .integers = 1,
                                  .point = true,  // "+.#"
                                  .decimals = 1};
  constexpr Field kCents{.integers = 2, .point = true, .decimals = 2};                 // "##.##"
  constexpr Field kBarePoint{.integers = 3, .point = true};                            // "###."
  // The digits come from the exact binary value, not from a shortened decimal: 0.1f shows
  // 0.10000000149, and 1e16f shows the digits of 10000000272564224.
  constexpr Field kWide{.plus = true, .integers = 12, .point = true, .decimals = 11};  // 24 wide
  const ShapeCase cases[] = {
      {kUnits, 0.0f, "0"},
      {kUnits, 0.4f, "0"},
      {kUnits, 2.5f, "3"},
      {kUnits, 9.5f, "%10"},
      {kUnits, -3.0f, "%-3"},
      // No room for the 0 next to the sign: the field overflows rather than
      // show a bare "-".
      {kUnits, -0.4f, "%-0"},
      {kUnits, 99999.0f, "%99999"},
      {kUnits, 123456.0f, "%1E+05"},
      {kUnits, 999999.0f, "%1E+06"},
      {kUnits, -1234.0f, "%-1234"},
      {kUnits, -12345.0f, "%-1E+04"},
      {kSignedUnits, 0.4f, "+0"},
      {kSignedUnits, -0.4f, "-0"},
      {kSignedUnits, 7.0f, "+7"},
      {kFraction, 0.25f, ".3"},
      {kFraction, 0.04f, ".0"},
      {kFraction, -0.25f, "%-.3"},
      {kFraction, 2.5f, "%2.5"},
      {kFraction, 1234.0f, "%1234.0"},
      {kFraction, 12345.0f, "%.1E+05"},
      {kSignedFraction, 0.25f, "+.3"},
      {kSignedFraction, 12345.0f, "%+.1E+05"},
      {kCents, 2.5f, "·2.50"},
      {kCents, 0.125f, "·0.13"},
      {kCents, -0.125f, "-0.13"},
      {kCents, 99.995f, "%100.00"},  // the Single lies above 99.995
      {kBarePoint, 2.5f, "··3."},
      {kBarePoint, 0.0f, "··0."},
      {kWide, 0.1f, "··········+0.10000000149"},
      {kWide, 16777215.0f, "···+16777215.00000000000"},
      {kWide, 1e15f, "%+999999986991104.00000000000"},
      {kWide, 1e16f, "%+10000000272.56422400000E+06"},
      {kWide, 1e25f, "%+99999995620.23526247432E+14"},
      {kWide, -1e-40f, "··········-0.00000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.value));
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FieldText(c.value, c.field), Bytes(c.text));
    EXPECT_EQ(exact::ExactFieldText(c.value, c.field), Bytes(c.text));
  }
}

// Infinity gets a "+" in a field with plus, but a NaN has no sign even there. The exact comparison
// below does not reach these values, as Sample drops them.
TEST(FieldText, NonFiniteValuesAreMarked) {
  constexpr Single kInf = std::numeric_limits<Single>::infinity();
  EXPECT_EQ(FieldText(kInf, kSigned), "%+INF");
  EXPECT_EQ(FieldText(kInf, kPlain), "%INF");
  EXPECT_EQ(FieldText(-kInf, kPlain), "%-INF");
  EXPECT_EQ(FieldText(std::numeric_limits<Single>::quiet_NaN(), kSigned), "%NAN");
}

// --- the exact check on a sample of every kind of hard value -----------------

std::uint64_t NextRandom(std::uint64_t& state) {  // splitmix64
  // The increment is odd, so the state goes through all 2^64 values before it repeats; unsigned
  // overflow wraps and is part of the method. A fixed starting state gives the same sample on each
  // run.
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// Collects finite values, each followed by its negation, so both signs get tested without the
// callers asking. Duplicates are kept; they cost time but change no result.
class Sample {
 public:
  // value, its neighbours up to `ulps` Singles away, and all of them negated.
  void Around(double value, int ulps) {
    // The Single nearest to a decimal boundary can lie on either side of it, which is why the
    // neighbours are added too. A value too large for a Single becomes infinity here and is left
    // out, as 9999.5 * 10^38 is.
    const auto centre = static_cast<Single>(value);
    if (!std::isfinite(centre)) return;
    Single up = centre, down = centre;
    Add(centre);
    for (int i = 0; i < ulps; ++i) {
      up = std::nextafter(up, std::numeric_limits<Single>::infinity());
      down = std::nextafter(down, -std::numeric_limits<Single>::infinity());
      Add(up);
      Add(down);
    }
  }
  void Add(Single value) {
    if (!std::isfinite(value)) return;
    values_.push_back(value);
    values_.push_back(-value);
  }
  const std::vector<Single>& values() const { return values_; }

 private:
  std::vector<Single> values_;
};

std::vector<Single> HardValues() {
  Sample sample;
  std::uint64_t random = 20240229;
  const auto uniform = [&](std::uint64_t n) { return NextRandom(random) % n; };

  // x.x5, the rounding boundaries of one decimal: every one below 2000 (both
  // fit boundaries 99.95 and 999.95 among them), then a spread up to 10^7.
  for (int k = 0; k < 20000; ++k) sample.Around((k + 0.5) / 10, 1);
  for (int i = 0; i < 30000; ++i) {
    const double scale = std::pow(10.0, 3 + static_cast<double>(uniform(5000)) / 1000);
    sample.Around((std::floor(scale * 10) + 0.5) / 10, 1);
  }
  // Rounding to 4 (signed) and 3 (plain) significant digits in the exponent form.
  for (int j = 3; j <= 35; ++j) {
    for (int i = 0; i < 300; ++i) {
      // 1234.5 * 10^j lies midway between two four-digit values, the hard case for kSigned. The
      // next line does the same with three digits for kPlain and one more power of ten, so both
      // cover the same magnitudes.
      sample.Around((1000 + static_cast<double>(uniform(9000)) + 0.5) * std::pow(10.0, j), 1);
      sample.Around((100 + static_cast<double>(uniform(900)) + 0.5) * std::pow(10.0, j + 1), 1);
    }
  }
  // Carries into a new digit and the edges of the fixed layout: 99.95,
  // 999.95, 9999999.5 (the plain field's negatives from 999999.95), 10^n,
  // and the carries of the exponent form, 9999.5 * 10^j and 999.5 * 10^j.
  for (int n = 0; n <= 38; ++n) {
    const double power = std::pow(10.0, n);
    sample.Around(power, 8);
    sample.Around(power - 0.05, 8);
    sample.Around(power - 0.5, 8);
    sample.Around(9999.5 * power, 8);
    sample.Around(999.5 * power, 8);
  }
  // Tiny values and the subnormals.
  for (int n = 1; n <= 45; ++n) sample.Around(std::pow(10.0, -n), 4);
  for (std::uint32_t bits = 1; bits < 64; ++bits) sample.Add(std::bit_cast<Single>(bits));
  for (int i = 0; i < 10000; ++i) {
    // Gives the patterns 1 to 0x7FFFFF, the positive subnormals; adding 1 keeps zero out.
    sample.Add(std::bit_cast<Single>(static_cast<std::uint32_t>(1 + uniform(0x7FFFFF))));
  }
  sample.Around(std::numeric_limits<Single>::min(), 4);
  // The largest Single and the ones below it.
  sample.Around(std::numeric_limits<Single>::max(), 16);
  // Anything at all.
  for (int i = 0; i < 100000; ++i) {
    const auto bits = static_cast<std::uint32_t>(NextRandom(random));
    if (((bits >> 23) & 0xFF) != 0xFF) sample.Add(std::bit_cast<Single>(bits));
  }
  return sample.values();
}

TEST(FieldText, MatchesExactExpansionOnHardValues) {
  const std::vector<Single> values = HardValues();
  // Catches a generator that quietly produces too little. The first two loops of HardValues alone
  // give 20000 * 6 + 30000 * 6 = 300000: a value and two neighbours, each with both signs.
  ASSERT_GT(values.size(), 300000u);
  // The program's two fields on every value; more shapes on every 16th.
  const Field shapes[] = {
      {.integers = 1},
      {.plus = true, .integers = 2},
      {.point = true, .decimals = 1},
      {.plus = true, .integers = 1, .point = true, .decimals = 1},
      {.integers = 2, .point = true, .decimals = 2},
      {.integers = 6},
      {.integers = 3, .point = true},
      {.plus = true, .integers = 11, .point = true, .decimals = 5},
      {.point = true, .decimals = 23},
      {.plus = true, .integers = 24},
      {.integers = 24},
      {.integers = 11, .point = true, .decimals = 12},
  };
  int mismatches = 0;
  // Each difference is counted but only the first ten are printed, so a broad failure stays
  // readable; the count is checked at the end. The expansion is passed in ready-made because one
  // expansion serves several field shapes.
  const auto check = [&](Single value, const exact::Expansion& x, const Field& field) {
    const std::string expected = exact::Layout(x, field);
    const std::string actual = FieldText(value, field);
    if (actual != expected && ++mismatches <= 10) {
      ADD_FAILURE() << Describe(value) << " in a field of P=" << field.integers
                    << " D=" << field.decimals << (field.plus ? " with plus" : "") << ": got \""
                    << actual << "\", exact \"" << expected << "\"";
    }
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    const exact::Expansion x = exact::Expand(values[i]);
    check(values[i], x, kSigned);
    check(values[i], x, kPlain);
    if (i % 16 == 0) {
      for (const auto& field : shapes) check(values[i], x, field);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// --- pictures ----------------------------------------------------------------

// The bytes of the values through the picture, in a string.
std::string Through(std::string_view picture, std::initializer_list<Single> values) {
  std::string bytes;
  Picture p;
  p.StartPicture(picture);
  // The returned iterator can be ignored because back_inserter appends to the string; with a plain
  // pointer the result has to be passed on to the next call.
  for (Single v : values) p.PutValue(std::back_inserter(bytes), v);
  p.EndPicture();
  return bytes;
}

struct LineCase {
  const char* picture;
  Single first;
  Single second;
  const char* line;
};

TEST(Picture, ConversionLines) {
  // The second value is what each conversion stores for the first.
  const LineCase cases[] = {
      {"+###.#°C = +###.#°F", 100.0f, 212.0f, "+100.0°C·=·+212.0°F"},
      {"+###.#°C = +###.#°F", 0.0f, 32.0f, "··+0.0°C·=··+32.0°F"},
      {"+###.#°C = +###.#°F", -17.8f, -0.0399986267f, "·-17.8°C·=···-0.0°F"},
      {"+###.#°C = +###.#°F", 1000.0f, 1832.0f, "%+1000.0°C·=·%+1832.0°F"},
      {"+###.#°C = ###.#K", -273.0f, 0.0f, "-273.0°C·=···0.0K"},
      {"###.#K = +###.#°C", 0.0f, -273.0f, "··0.0K·=·-273.0°C"},
      {"###.#K = +###.#°C", -273.0f, -546.0f, "%-273.0K·=·-546.0°C"},
      {"###.#K = +###.#°F", 1e10f, 1.8e10f, "%·10.0E+09K·=·%+180.0E+08°F"},
      {"+###.#°F = +###.#°C", 212.0f, 100.0f, "+212.0°F·=·+100.0°C"},
      {"+###.#°F = ###.#K", -459.4f, 0.0f, "-459.4°F·=···0.0K"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Through(Bytes(c.picture), {c.first, c.second}), Bytes(c.line));
  }
}

TEST(Picture, EachCallReturnsTheOutputBehindItsBytes) {
  char line[32] = {};
  Picture picture;
  picture.StartPicture("Total: +###.#!");
  // The "!" behind the field goes out with the first value, giving 7 + 6 + 1 = 14 bytes. The
  // second value starts the picture again at end, and the 28 bytes fit the buffer.
  char* end = picture.PutValue(line, 1.5f);
  EXPECT_EQ(std::string_view(line, end), "Total:   +1.5!");
  end = picture.PutValue(end, -2);
  picture.EndPicture();
  EXPECT_EQ(std::string_view(line, end), "Total:   +1.5!Total:   -2.0!");
}

// Literal text is written by PutValue along with a value, so even "abc " stays out.
TEST(Picture, AnOpenPictureWithoutValuesWritesNothing) {
  EXPECT_EQ(Through("abc ###", {}), "");
  EXPECT_EQ(Through("", {}), "");
}

TEST(Picture, MoreValuesThanFieldsStartThePictureAgain) {
  EXPECT_EQ(Through(Bytes("+###.#°C = +###.#°F"), {1, 2, 3}),
            Bytes("··+1.0°C·=···+2.0°F··+3.0°C·=·"));
}

TEST(Picture, FewerValuesThanFieldsStopBehindTheLastFilled) {
  EXPECT_EQ(Through(Bytes("+###.#°C = +###.#°F"), {5}), Bytes("··+5.0°C·=·"));
}

TEST(Picture, ANewPictureForgetsTheOldOne) {
  std::string bytes;
  Picture picture;
  picture.StartPicture("a# b# c");
  picture.PutValue(std::back_inserter(bytes), 1);
  // The old picture had stopped in front of its second field; the "# c" left of it is dropped, and
  // no EndPicture is needed in between.
  picture.StartPicture("x#");
  picture.PutValue(std::back_inserter(bytes), 2);
  EXPECT_EQ(bytes, "a1 bx2");
}

struct ScanCase {
  const char* picture;
  std::initializer_list<Single> values;
  const char* bytes;
};

TEST(Picture, Scan) {
  // "#.#.#" splits into "#.#" and ".#", so 1 and 0.5f give "1.0" and ".5". In "##+#" the "+" opens
  // the second field, while in "##+" no "#" follows and it is plain text.
  const ScanCase cases[] = {
      // "+" and "." begin a field only in front of "#" (or "+" in front of ".#").
      {"+.+#", {7}, "+.+7"},
      {"a+b.c +x .x #", {7}, "a+b.c +x .x 7"},
      {"++#", {7}, "++7"},
      {"+.#", {0.25f}, "+.3"},
      {".#", {0.25f}, ".3"},
      {"#", {2.5f}, "3"},
      {"+#", {2.5f}, "+3"},
      {"##.##", {2.5f}, "·2.50"},
      {"###.!", {2.5f}, "··3.!"},
      // The byte behind a field is not part of it: it begins the next scan.
      {"#.#.#", {1, 0.5f}, "1.0.5"},
      {"##+", {5}, "·5+"},
      {"##+#", {5, 6}, "·5+6"},
      // Characters other runtimes give other fields are plain bytes here.
      {"**#", {5}, "**5"},
      {"$$#", {5}, "$$5"},
      {"#,###", {1, 2}, "1,··2"},
      {"##^^^^", {5}, "·5^^^^"},
      {"_#!&\\", {5}, "_5!&\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    EXPECT_EQ(Through(c.picture, c.values), Bytes(c.bytes));
  }
}

struct RefusalCase {
  const char* picture;
  std::initializer_list<Single> values;
  const char* bytes;  // out when the call returns or raises
  int error;          // what PutValue raises, 0 for nothing
};

TEST(Picture, RefusedPicturesRaiseBehindTheBytesBeforeTheFault) {
  // A picture with no field raises after its literal text is out, instead of starting over without
  // end. A field that is too wide is refused before any of it is written; the width counts the
  // sign, the point and the decimals, as in 1 + 18 + 1 + 4 = 24.
  const RefusalCase cases[] = {
      {"", {1}, "", kIllegalFunctionCall},
      {"+ . x+.y", {1}, "+ . x+.y", kIllegalFunctionCall},
      // "+", 18 or 19 "#", ".####": 24 positions fit, 25 do not.
      {"ab+##################.####", {1}, "ab·················+1.0000", 0},
      {"ab+###################.####", {1}, "ab", kIllegalFunctionCall},
      {"########################", {1}, "·······················1", 0},
      {"#########################", {1}, "", kIllegalFunctionCall},
      // A second field too wide raises once the first is written.
      {"#|########################z", {1, 2}, "1|·······················2z", 0},
      {"#|#########################z", {1, 2}, "1|", kIllegalFunctionCall},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    std::string bytes;
    Picture picture;
    picture.StartPicture(c.picture);
    // The whole loop is inside, so the bytes of earlier values are still in the string when a
    // later one raises.
    const int error = fakes::ErrorNumberOf([&] {
      for (Single v : c.values) picture.PutValue(std::back_inserter(bytes), v);
    });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(bytes, Bytes(c.bytes));
  }
}

}  // namespace
}  // namespace vardolin::number
