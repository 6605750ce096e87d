// Report fields (see report_fields.h).
#include "runtime/term/report_fields.h"

#include <cstring>

#include "runtime/text/number_field.h"

TAVIK_API void srvcci_c(std::uint8_t* buffer, std::int32_t* position, std::int32_t width,
                        std::int32_t value) {
  if (width < 1) return;
  std::int32_t status = 0;
  // The position goes in by value, so it still marks the field's start if the asterisks have to
  // overwrite the field.
  mdrcci_c(buffer, *position, width, value, &status);
  if (status != 0) std::memset(buffer + *position, '*', static_cast<std::size_t>(width));
  *position += width;
}

TAVIK_API void srvtim(std::uint8_t* buffer, std::int32_t* position, const char* stamp) {
  // Where each stamp digit goes in "CCYY-MM-DD HH:MM:SS".
  static constexpr int target_of[14] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
  static constexpr char layout[] = "    -  -     :  :  ";
  std::uint8_t* field = buffer + *position;
  // The copy leaves out the terminator: 19 bytes are written and the byte after the field keeps
  // its content.
  std::memcpy(field, layout, sizeof layout - 1);
  // The digits skip the separators: stamp[4], the first month digit, lands at offset 5, after the
  // '-'.
  for (int i = 0; i < 14; ++i) field[target_of[i]] = static_cast<std::uint8_t>(stamp[i]);
  *position += static_cast<std::int32_t>(sizeof layout - 1);
}
