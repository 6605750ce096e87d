// Substitution of "%"-markers into output lines of at most 80 characters.
//
// The text is consumed in pieces: a run of characters up to the next marker, or one
// parameter value. A piece that does not fit on the line ends the line at the last blank
// of the run within the limit, or before the piece; a piece that does not fit even on an
// empty line is cut at the limit, so that every call makes progress.
#include "types/cast/text_substitute.h"

#include <cstring>

namespace {

constexpr std::int32_t kLineLimit = 80;
constexpr std::int32_t kEntryWords = 3;      // length, data offset, code
constexpr std::int32_t kMaxParameters = 32;  // one bit each in the state's bitmap
constexpr std::uint8_t kMarker = '%';
constexpr std::int32_t kCodeBase = 64;  // "A" selects code 1

// Index of the parameter a marker character selects, or -1 when none is left.
std::int32_t select_parameter(const std::int32_t* table, std::uint32_t used, std::uint8_t character) {
  std::int32_t first_unused = -1;
  for (std::int32_t i = 0; i < kMaxParameters && table[i * kEntryWords] > 0; ++i) {
    if (used >> i & 1U) continue;
    if (table[i * kEntryWords + 2] == character - kCodeBase) return i;
    if (first_unused < 0) first_unused = i;
  }
  return first_unused;
}

bool is_marker(const std::uint8_t* text, std::int32_t k, std::int32_t length) {
  return text[k] == kMarker && k + 1 < length;
}

struct Line {
  std::uint8_t* out;
  std::int32_t pos;
  void put(const std::uint8_t* src, std::int32_t n) {
    std::memcpy(out + pos, src, static_cast<std::size_t>(n));
    pos += n;
  }
};

}  // namespace

TAVIK_API void lrsub0_c(std::int32_t* state, std::uint8_t* output, std::int32_t offset, std::int32_t* line_length,
                        const std::uint8_t* text, std::int32_t text_length, const std::int32_t* parameters,
                        const std::uint8_t* parameter_data) {
  Line line{output + offset, 0};
  std::int32_t tp = 0;
  if (state[0] == 0) {
    state[1] = 0;
  } else if (state[0] < 0) {
    line.pos = -state[0];
  } else {
    tp = state[0];
  }
  if (text_length <= 0) {
    *line_length = line.pos;
    state[0] = 0;
    return;
  }
  auto used = static_cast<std::uint32_t>(state[1]);
  // Ends the line; the next call resumes the text at `resume`.
  const auto line_full = [&](std::int32_t resume) {
    state[0] = resume;
    state[1] = static_cast<std::int32_t>(used);
    *line_length = line.pos;
  };

  while (tp < text_length) {
    const std::int32_t room = kLineLimit - line.pos;
    if (is_marker(text, tp, text_length)) {
      const std::int32_t i = select_parameter(parameters, used, text[tp + 1]);
      if (i >= 0) {
        const std::int32_t* entry = parameters + i * kEntryWords;
        const std::int32_t n = entry[0];
        if (n > room && line.pos > 0) return line_full(tp);
        line.put(parameter_data + entry[1], n < room ? n : room);
        used |= 1U << i;
      }
      tp += 2;
      if (line.pos == kLineLimit && tp < text_length) return line_full(tp);
      continue;
    }
    std::int32_t end = tp + 1;
    while (end < text_length && !is_marker(text, end, text_length)) ++end;
    if (end - tp <= room) {
      line.put(text + tp, end - tp);
      tp = end;
      continue;
    }
    // The run passes the limit: the line may end at a blank up to one beyond its room.
    std::int32_t blank = tp + room;
    while (blank >= tp && text[blank] != ' ') --blank;
    if (blank > tp || (blank == tp && line.pos > 0)) {
      line.put(text + tp, blank - tp);
      return line_full(blank + 1);
    }
    if (line.pos > 0) return line_full(tp);
    line.put(text + tp, room);
    return line_full(tp + room);
  }
  state[0] = -line.pos;
  state[1] = static_cast<std::int32_t>(used);
  *line_length = line.pos;
}

TAVIK_API void lrsub0(std::int32_t* state, std::uint8_t* output, const std::int32_t* offset,
                      std::int32_t* line_length, const std::uint8_t* text, const std::int32_t* text_length,
                      const std::int32_t* parameters, const std::uint8_t* parameter_data) {
  lrsub0_c(state, output, *offset, line_length, text, *text_length, parameters, parameter_data);
}
