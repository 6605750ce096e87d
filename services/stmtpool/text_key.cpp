// The key of an SQL entry: four byte lanes stepped through one table of byte permutations.
#include "services/stmtpool/text_key.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#include "runtime/text/fingerprint.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::services::stmtpool {

namespace {
// Each column is a permutation of 0..255; rows 0 and 1 are fixed by the key's definition,
// the others were drawn once and must never change (keys are compared across sessions, and
// the inspection printer recomputes them).
constexpr std::array<std::array<std::uint32_t, 4>, 256> hshtab{{
    {5, 83, 94, 105},     {154, 95, 106, 117},  {97, 160, 77, 243},   {149, 139, 227, 72},
    {84, 19, 167, 218},   {111, 194, 191, 75},  {224, 234, 16, 6},    {250, 78, 46, 153},
    {126, 44, 30, 247},   {220, 120, 90, 245},  {252, 27, 36, 52},    {39, 220, 70, 190},
    {153, 84, 222, 53},   {206, 48, 193, 193},  {57, 173, 3, 167},    {26, 153, 246, 214},
    {171, 111, 164, 161}, {59, 42, 189, 85},    {122, 58, 196, 152},  {228, 180, 87, 13},
    {49, 34, 205, 229},   {72, 17, 223, 89},    {186, 60, 185, 208},  {170, 43, 133, 221},
    {64, 144, 96, 123},   {56, 79, 228, 139},   {94, 185, 226, 228},  {119, 12, 33, 41},
    {134, 55, 203, 150},  {235, 196, 186, 17},  {74, 24, 60, 2},      {22, 167, 79, 94},
    {0, 105, 135, 140},   {63, 53, 238, 195},   {38, 99, 188, 185},   {218, 72, 141, 205},
    {227, 71, 153, 0},    {79, 197, 37, 215},   {241, 106, 155, 124}, {237, 110, 84, 73},
    {253, 171, 251, 33},  {135, 128, 207, 106}, {34, 129, 166, 21},   {10, 137, 198, 12},
    {167, 227, 24, 136},  {108, 221, 234, 110}, {124, 126, 72, 95},   {195, 255, 73, 3},
    {178, 210, 20, 58},   {180, 233, 39, 9},    {106, 133, 11, 144},  {81, 184, 41, 146},
    {100, 20, 224, 19},   {88, 76, 146, 155},   {143, 228, 143, 10},  {91, 94, 78, 236},
    {142, 240, 61, 186},  {50, 176, 175, 220},  {216, 7, 192, 128},   {60, 168, 245, 56},
    {217, 151, 15, 149},  {37, 74, 40, 249},    {254, 69, 126, 44},   {19, 135, 149, 50},
    {161, 252, 230, 182}, {45, 178, 12, 250},   {131, 134, 218, 20},  {17, 148, 48, 200},
    {229, 232, 112, 39},  {123, 102, 124, 36},  {213, 92, 165, 27},   {173, 175, 158, 5},
    {197, 8, 139, 219},   {194, 222, 102, 29},  {2, 253, 93, 54},     {73, 177, 131, 51},
    {62, 229, 253, 121},  {127, 141, 66, 226},  {4, 37, 62, 173},     {85, 225, 32, 252},
    {155, 243, 240, 79},  {99, 81, 17, 107},    {125, 130, 208, 222}, {147, 38, 4, 138},
    {82, 39, 137, 25},    {242, 138, 194, 127}, {107, 10, 100, 151},  {35, 250, 98, 42},
    {248, 40, 152, 48},   {95, 218, 118, 112},  {114, 89, 202, 248},  {129, 101, 59, 118},
    {25, 174, 159, 142},  {238, 122, 26, 111},  {236, 211, 232, 169}, {139, 11, 9, 197},
    {222, 161, 255, 11},  {246, 59, 103, 82},   {71, 208, 123, 132},  {230, 87, 138, 119},
    {101, 85, 179, 130},  {110, 202, 215, 34},  {174, 247, 182, 30},  {209, 191, 229, 172},
    {189, 22, 28, 242},   {211, 188, 97, 67},   {3, 67, 211, 231},    {68, 199, 23, 68},
    {192, 237, 121, 61},  {24, 109, 110, 255},  {181, 112, 130, 251}, {21, 13, 241, 203},
    {128, 6, 132, 210},   {244, 166, 190, 148}, {54, 235, 107, 145},  {33, 114, 136, 254},
    {144, 136, 244, 90},  {223, 9, 14, 125},    {214, 158, 200, 46},  {112, 80, 67, 116},
    {117, 103, 25, 196},  {201, 231, 142, 180}, {48, 183, 109, 147},  {243, 47, 35, 131},
    {164, 170, 173, 87},  {32, 190, 105, 24},   {120, 68, 111, 207},  {136, 113, 69, 223},
    {69, 132, 115, 55},   {113, 98, 225, 201},  {182, 125, 104, 184}, {116, 152, 54, 237},
    {70, 41, 27, 88},     {41, 254, 42, 178},   {40, 198, 157, 104},  {98, 46, 113, 162},
    {12, 127, 58, 103},   {198, 96, 154, 93},   {11, 201, 217, 80},   {152, 119, 174, 91},
    {109, 49, 243, 179},  {118, 63, 178, 163},  {207, 36, 89, 253},   {121, 97, 75, 239},
    {168, 121, 82, 143},  {105, 18, 38, 97},    {247, 28, 91, 40},    {148, 23, 147, 227},
    {65, 187, 57, 101},   {66, 91, 8, 109},     {90, 156, 80, 23},    {251, 32, 148, 232},
    {249, 29, 140, 7},    {150, 1, 145, 69},    {196, 203, 170, 211}, {58, 131, 120, 230},
    {102, 117, 22, 126},  {159, 90, 119, 60},   {151, 200, 117, 114}, {184, 5, 64, 32},
    {93, 248, 5, 209},    {83, 51, 29, 133},    {183, 164, 213, 26},  {1, 73, 76, 202},
    {46, 4, 156, 174},    {23, 50, 163, 181},   {239, 215, 6, 170},   {204, 217, 231, 16},
    {187, 244, 168, 96},  {190, 147, 71, 156},  {137, 3, 45, 183},    {52, 193, 2, 194},
    {163, 14, 237, 157},  {14, 45, 171, 113},   {215, 157, 216, 37},  {191, 159, 129, 134},
    {89, 169, 197, 98},   {92, 0, 19, 43},      {36, 206, 160, 74},   {67, 61, 209, 235},
    {138, 118, 1, 246},   {31, 245, 56, 160},   {103, 165, 51, 198},  {130, 57, 144, 18},
    {179, 65, 219, 84},   {231, 149, 81, 120},  {210, 146, 247, 31},  {202, 123, 63, 141},
    {44, 195, 204, 192},  {158, 100, 116, 99},  {86, 182, 65, 171},   {203, 2, 184, 57},
    {176, 140, 180, 28},  {219, 213, 220, 165}, {53, 209, 43, 168},   {96, 162, 210, 65},
    {77, 82, 10, 164},    {13, 62, 108, 14},    {75, 192, 7, 177},    {165, 30, 55, 64},
    {221, 179, 169, 83},  {212, 15, 206, 4},    {188, 54, 250, 212},  {156, 75, 122, 81},
    {177, 64, 83, 22},    {115, 212, 88, 49},   {80, 230, 199, 122},  {28, 239, 52, 213},
    {162, 66, 195, 233},  {145, 88, 53, 199},   {51, 216, 201, 8},    {169, 124, 21, 154},
    {55, 172, 95, 63},    {193, 224, 44, 66},   {240, 154, 233, 1},   {160, 246, 0, 77},
    {205, 189, 18, 176},  {133, 219, 176, 191}, {200, 25, 47, 62},    {172, 236, 68, 225},
    {7, 223, 236, 187},   {226, 31, 235, 158},  {27, 107, 50, 240},   {43, 52, 134, 166},
    {16, 16, 34, 45},     {199, 181, 162, 15},  {255, 86, 181, 224},  {104, 26, 86, 244},
    {132, 56, 249, 137},  {8, 155, 99, 238},    {146, 249, 125, 135}, {185, 33, 221, 188},
    {233, 150, 161, 92},  {157, 115, 74, 108},  {29, 143, 49, 234},   {30, 242, 183, 59},
    {234, 238, 242, 129}, {6, 21, 92, 76},      {140, 70, 13, 175},   {166, 186, 127, 86},
    {15, 204, 187, 115},  {141, 207, 101, 204}, {208, 116, 151, 35},  {76, 108, 172, 159},
    {20, 205, 252, 189},  {175, 35, 114, 102},  {232, 251, 248, 216}, {245, 77, 239, 100},
    {42, 163, 177, 206},  {61, 93, 31, 241},    {9, 142, 85, 71},     {225, 214, 128, 47},
    {18, 145, 254, 78},   {87, 241, 150, 38},   {78, 226, 214, 217},  {47, 104, 212, 70},
}};

// The table by lane: a lane's next index is then one scaled load away (a row of four words
// would need a shift on every byte of the lane's serial chain).
constexpr std::array<std::array<std::uint32_t, 256>, 4> lanes = [] {
  std::array<std::array<std::uint32_t, 256>, 4> by_lane{};
  for (std::size_t row = 0; row < 256; ++row) {
    for (std::size_t i = 0; i < 4; ++i) by_lane[i][row] = hshtab[row][i];
  }
  return by_lane;
}();

// Two zero bytes step a lane through its column twice, which this table does in one load.
constexpr std::array<std::array<std::uint32_t, 256>, 4> lanes_twice = [] {
  std::array<std::array<std::uint32_t, 256>, 4> twice{};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t h = 0; h < 256; ++h) twice[i][h] = lanes[i][lanes[i][h]];
  }
  return twice;
}();

// --- Remembered keys --------------------------------------------------------------------------

// Sets of eight slots, one cache line each, chosen by the fingerprint's low bits. A slot holds
// the fingerprint's high half (never 0, so an empty slot matches nothing) over the key.
constexpr std::size_t memo_sets = 512;
constexpr std::size_t memo_ways = 8;
alignas(64) std::array<std::atomic<std::uint64_t>, memo_sets * memo_ways> memo{};
// Which slot of a full set a new key replaces: each in turn.
std::atomic<std::uint32_t> memo_turn{0};

std::span<std::atomic<std::uint64_t>, memo_ways> memo_set(std::uint64_t fingerprint) {
  return std::span<std::atomic<std::uint64_t>, memo_ways>(&memo[(fingerprint % memo_sets) * memo_ways],
                                                          memo_ways);
}
std::uint32_t memo_check(std::uint64_t fingerprint) {
  return static_cast<std::uint32_t>(fingerprint >> 32) | 1U;
}
std::uint32_t check_of_slot(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }

}  // namespace

std::uint64_t text_fingerprint(std::span<const std::uint8_t> qualifier, std::span<const std::uint8_t> text) {
  Fingerprint f;
  f.absorb(qualifier);
  f.absorb(text);
  return f.finish();
}

// Plain loads and stores suffice: a slot is one atomic word, and its worst case, a key of
// other bytes, is what every reader is prepared for.
std::optional<std::int32_t> remembered_key(std::uint64_t fingerprint) {
  const std::uint32_t check = memo_check(fingerprint);
  for (const std::atomic<std::uint64_t>& slot : memo_set(fingerprint)) {
    const std::uint64_t v = slot.load(std::memory_order_relaxed);
    if (check_of_slot(v) == check) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  }
  return std::nullopt;
}

void remember_key(std::uint64_t fingerprint, std::int32_t key) {
  const std::uint32_t check = memo_check(fingerprint);
  const std::span<std::atomic<std::uint64_t>, memo_ways> set = memo_set(fingerprint);
  // The slot of the same fingerprint, else an empty one, else the next in turn.
  std::atomic<std::uint64_t>* target = nullptr;
  for (std::atomic<std::uint64_t>& slot : set) {
    const std::uint64_t v = slot.load(std::memory_order_relaxed);
    if (check_of_slot(v) == check) {
      target = &slot;
      break;
    }
    if (v == 0 && target == nullptr) target = &slot;
  }
  if (target == nullptr) target = &set[memo_turn.fetch_add(1, std::memory_order_relaxed) % memo_ways];
  target->store(std::uint64_t{check} << 32 | static_cast<std::uint32_t>(key), std::memory_order_relaxed);
}

std::int32_t text_key(std::span<const std::uint8_t> qualifier, std::span<const std::uint8_t> text) {
  // Unsigned lanes: the key is a bit pattern, taken as a signed word only at the end.
  std::uint32_t h0 = 0;
  std::uint32_t h1 = 0;
  std::uint32_t h2 = 0;
  std::uint32_t h3 = 0;
  // A character of the national form below U+0100 (two zero bytes, then its code) steps each
  // lane three times: twice through one load, then with its code. Where the form meets the
  // qualifier's bytes or other characters the bytes step one at a time, as the key defines.
  const auto step_character = [&](std::uint8_t b) {
    h0 = lanes[0][b ^ lanes_twice[0][h0]];
    h1 = lanes[1][b ^ lanes_twice[1][h1]];
    h2 = lanes[2][b ^ lanes_twice[2][h2]];
    h3 = lanes[3][b ^ lanes_twice[3][h3]];
  };
  // Two such characters (bytes 0, 1, 3 and 4 of eight zero) are taken in one turn of the loop.
  constexpr std::uint64_t two_characters_zeros = 0x000000FFFF00FFFF;
  for (const std::span<const std::uint8_t> bytes : {qualifier, text}) {
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
      if (i + 8 <= n) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, bytes.data() + i, sizeof eight);
        if (std::endian::native == std::endian::little && (eight & two_characters_zeros) == 0) {
          step_character(bytes[i + 2]);
          step_character(bytes[i + 5]);
          i += 6;
          continue;
        }
      }
      std::uint16_t leading = 1;
      if (i + 2 < n) std::memcpy(&leading, bytes.data() + i, sizeof leading);
      if (leading == 0) {
        step_character(bytes[i + 2]);
        i += 3;
        continue;
      }
      const std::uint8_t b = bytes[i];
      h0 = lanes[0][b ^ h0];
      h1 = lanes[1][b ^ h1];
      h2 = lanes[2][b ^ h2];
      h3 = lanes[3][b ^ h3];
      ++i;
    }
  }
  return static_cast<std::int32_t>(h0 + (h1 << 8) + (h2 << 16) + (h3 << 24));
}

}  // namespace tavik::services::stmtpool

TAVIK_API void dshsh2_c(std::int32_t* result, const std::uint8_t* qualifier, std::int32_t qualifier_offset,
                        std::int32_t qualifier_length, const std::uint8_t* text, std::int32_t text_offset,
                        std::int32_t text_length) {
  using tavik::services::stmtpool::bytes_of;
  *result = tavik::services::stmtpool::text_key(bytes_of(qualifier, qualifier_offset, qualifier_length),
                                                bytes_of(text, text_offset, text_length));
}
