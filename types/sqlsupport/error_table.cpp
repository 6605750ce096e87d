// Translation tables: creation, release and loading of SQLSTATE tables and of the
// general message table's states.
#include "types/sqlsupport/error_translation.h"

#include <algorithm>
#include <array>
#include <span>

#include "runtime/platform/fatal.h"
#include "runtime/platform/status.h"
#include "runtime/platform/word_space.h"
#include "runtime/pool/hash_table.h"
#include "runtime/pool/region_table.h"
#include "runtime/pool/string_store.h"
#include "runtime/text/messages.h"
#include "types/sqlsupport/error_table_layout.h"
#include "types/sqlsupport/sqlstate_table_format.h"
#include "types/sqlsupport/sqlstate_tables.h"

using namespace tavik;
using namespace tavik::error_table;
namespace fmt = tavik::sqlstate_table;

namespace {

// Creates, fills and frees translation tables in a word space. A table is a seven-word record that
// holds a hash table for single codes, a string store for origins, a region table for code ranges
// and two default states; its handle is the record's index, which lriniterrtable2 must supply
// before a load. Loading walks the records of a source table and puts each into the matching part.
// The loaders all end in load_table, and message states are first packed into small source tables.
// A failed load stops at once and keeps what was already added.
constexpr std::int32_t ok = 0;
constexpr std::int32_t no_space = -1;
constexpr std::int32_t load_failed = -99;
constexpr std::int32_t fatal_stop_status = 3;
constexpr std::int32_t max_origin_length = 30;
constexpr int message_batch = 20;

// A container failure while creating or freeing: running out of space is reported, any
// other failure means broken tables and ends the process.
bool space_failure(std::int32_t* status, std::int32_t code) {
  // Success returns false and leaves the caller's status unset.
  if (code == ok) return false;
  if (code != no_space) mdrtcp_c(fatal_stop_status);
  set_status(status, no_space);
  return true;
}

// Also called when creation fails halfway, when the words of parts not yet built are still 0. The
// parts go before the record, because their handles are stored in it.
void free_parts(std::int32_t* space, std::int32_t h) {
  std::int32_t st[2] = {ok, -1};
  lrhashdestroy2(st, space, &space[h + at_codes]);
  lrcstrdestroy2(st, space, &space[h + at_origins]);
  lrregiondestr2(st, space, &space[h + at_ranges]);
  if (st[0] != ok) mdrtcp_c(fatal_stop_status);
  // A size of 0 releases the record. The call takes the index by address, so it gets a copy.
  std::int32_t record = h;
  lrspc9_c(space, &record, 0);
}

// One SQLSTATE table as read by the loader.
struct SourceTable {
  // A view that owns nothing, so the table's words must stay alive while it is used. State and
  // origin offsets count bytes from the start of the text area, which ends at the table's last
  // word.
  const std::int32_t* words;
  std::int32_t text_word;
  const std::uint8_t* text;
  std::int32_t text_bytes;

  explicit SourceTable(const std::int32_t* table)
      : words(table),
        text_word(table[fmt::at_text]),
        text(reinterpret_cast<const std::uint8_t*>(table + table[fmt::at_text])),
        text_bytes((table[fmt::at_total] - table[fmt::at_text]) * 4) {}

  // A state offset that lies inside the text area (a record pointing elsewhere is left
  // out).
  bool state_at(std::int32_t offset) const { return offset >= 0 && offset + state_length <= text_bytes; }
  // Check the offset with state_at first. Only the five bytes of the state may be read, as no zero
  // byte need follow them.
  const char* state(std::int32_t offset) const { return reinterpret_cast<const char*>(text + offset); }
};

// Adds the origin at a text offset to the string store: its position, 0 for no origin.
std::int32_t add_origin(std::int32_t* st, std::int32_t* space, std::int32_t h, const SourceTable& t,
                        std::int32_t offset) {
  // Offset 0 stands for no origin, and one outside the text is treated the same way; neither
  // counts as a failure.
  if (offset <= 0 || offset >= t.text_bytes) return 0;
  const std::uint8_t* from = t.text + offset;
  // The search for the end mark stops after 30 bytes or at the end of the text, whichever comes
  // first. With 12 bytes left and no mark among them, the length is 12.
  const std::int32_t limit = std::min(max_origin_length, t.text_bytes - offset);
  const auto length = static_cast<std::int32_t>(std::find(from, from + limit, fmt::origin_end) - from);
  std::int32_t position = 0;
  lrcstrinsert2_c(st, space, &position, space[h + at_origins], t.text, &offset, length);
  return st[0] == ok ? position : 0;
}

void load_table(std::int32_t* status, std::int32_t* space, std::int32_t h, const SourceTable& t) {
  std::int32_t st[2] = {ok, -1};
  // The step is not in the loop header because record sizes differ by kind.
  for (std::int32_t at = fmt::first_record; at < t.text_word;) {
    const std::int32_t* r = t.words + at;
    // The first word is either a kind marker or, in a code record, the code itself.
    const std::int32_t kind = r[0];
    if (kind == fmt::negative_default_kind || kind == fmt::nonnegative_default_kind) {
      // Advance before the offset check, or the continue would read the same record forever.
      at += fmt::default_record_words;
      if (!t.state_at(r[2])) continue;
      const int target = kind == fmt::negative_default_kind ? at_negative_default : at_nonnegative_default;
      put_state(&space[h + target], t.state(r[2]));
      continue;
    }
    // Whatever is neither a default nor a range is read as a code record.
    const bool range = kind == fmt::range_kind;
    at += range ? fmt::range_record_words : fmt::code_record_words;
    // Range: -9000004, lowest, highest, origin, state; code: code, qualifier, origin, state.
    const std::int32_t origin_offset = r[range ? 3 : 2];
    const std::int32_t state_offset = r[range ? 4 : 3];
    if (!t.state_at(state_offset)) continue;
    const std::int32_t origin = add_origin(st, space, h, t, origin_offset);
    // If storing the origin failed, the entry is not added and the check below ends the load.
    if (st[0] == ok) {
      // Words 0 and 1: code and qualifier, or the lowest and highest code; word 7 of a
      // range entry stays 0.
      std::array<std::int32_t, range_entry_words> e{};
      e[0] = range ? r[1] : r[0];
      e[1] = range ? r[2] : r[1];
      put_state(&e[at_state], t.state(state_offset));
      e[at_origin_offset] = origin_offset;
      // The source has one origin per record, so class and subclass get the same position.
      e[at_class_origin] = origin;
      e[at_subclass_origin] = origin;
      if (range) {
        lrregionadd2_c(st, space, &space[h + at_ranges], e.data(), 1);
      } else {
        // A code entry has seven words, so the eighth word of the array is not part of it.
        lrhashreplace2_c(st, space, space[h + at_codes], e.data(), 1);
      }
    }
    if (st[0] != ok) {
      // Lack of space keeps its own code, -1; other failures are reported as -99.
      set_status(status, st[0] == no_space ? no_space : load_failed);
      return;
    }
  }
  set_status(status, ok);
}

}  // namespace

void lriniterrtable2(std::int32_t* status, std::int32_t* space, std::int32_t* handle) {
  *handle = 0;
  std::int32_t h = 0;
  // Seven words of four bytes, 28 in all. A result of 0 means there was no room.
  if (lrspc9_c(space, &h, record_words * 4) == 0) {
    set_status(status, no_space);
    return;
  }
  // The record starts one word before its index and covers h - 1 to h + 5.
  std::fill_n(space + h - 1, record_words, 0);
  std::int32_t st[2] = {ok, -1};
  lrhashinit2_c(st, space, &space[h + at_codes], code_buckets, code_entry_words, 0, -1);
  // Each part is built only if the one before it succeeded, so st keeps the first failure.
  if (st[0] == ok) lrcstrinit2(st, space, &space[h + at_origins]);
  if (st[0] == ok) lrregioninit2_c(st, space, &space[h + at_ranges], range_entry_words, 0, 1);
  // The caller's handle is still 0 here, so a failed creation leaves nothing to free.
  if (space_failure(status, st[0])) {
    free_parts(space, h);
    return;
  }
  // States take two words each: h + 2 and h + 3 for negative codes, h + 4 and h + 5 for the
  // others. A loaded table with default records overwrites them.
  put_state(&space[h + at_negative_default], "00000");
  put_state(&space[h + at_nonnegative_default], "01000");
  *handle = h;
  set_status(status, ok);
}

void lrkillerrtable2(std::int32_t* status, std::int32_t* space, std::int32_t* handle) {
  // A handle of 0 is accepted, and the handle is set to 0 below, so a second call does nothing.
  if (*handle != 0) free_parts(space, *handle);
  *handle = 0;
  set_status(status, ok);
}

void lrloaderrtable2_c(std::int32_t* status, std::int32_t* space, std::int32_t handle, const std::int32_t* table) {
  load_table(status, space, handle, SourceTable(table));
}

void lrloaderrtable2(std::int32_t* status, std::int32_t* space, const std::int32_t* handle,
                     const std::int32_t* table) {
  lrloaderrtable2_c(status, space, *handle, table);
}

void lrloaddgmsg2_c(std::int32_t* status, std::int32_t* space, std::int32_t handle) {
  // Each batch becomes a small table of code records (qualifier 0, no origin).
  constexpr int batch_words = fmt::first_record + message_batch * fmt::code_record_words +
                              (message_batch * state_length + 3) / 4;
  // Carries the place in the message table from one batch to the next, so it must stay outside the
  // loop.
  std::int32_t position = 0;
  for (bool more = true; more;) {
    // Cleared for each batch. The states of 20 messages take 100 bytes, or 25 words, after the
    // records.
    std::array<std::int32_t, batch_words> words{};
    fmt::TableWriter w(words);
    int count = 0;
    for (; count < message_batch; ++count) {
      std::int32_t code = 0;
      char state[state_length];
      if (dgmsgnext1_c(&code, state, 0, &position) != 0) {
        more = false;
        break;
      }
      // The state has no zero byte at its end, so its length is passed along.
      w.code(code, 0, 0, w.state(std::string_view(state, state_length)));
    }
    // Reached with 0 when the messages fill whole batches: after 40 of them the third batch is
    // empty, and no table is built for it.
    if (count == 0) break;
    w.finish();
    lrloaderrtable2_c(status, space, handle, words.data());
    if (status[0] != ok) return;
  }
  set_status(status, ok);
}

void lrloaddgmsg2(std::int32_t* status, std::int32_t* space, const std::int32_t* handle) {
  lrloaddgmsg2_c(status, space, *handle);
}

void lrlstderrtable2_c(std::int32_t* status, std::int32_t* space, std::int32_t handle) {
  // The built-in table goes in first, and the message states follow only if it loaded without
  // error.
  lrloaderrtable2_c(status, space, handle, lrerrstd.data());
  if (status[0] == ok) lrloaddgmsg2_c(status, space, handle);
}

void lrlstderrtable2(std::int32_t* status, std::int32_t* space, const std::int32_t* handle) {
  lrlstderrtable2_c(status, space, *handle);
}

void lrlclierrtable2_c(std::int32_t* status, std::int32_t* space, std::int32_t handle) {
  // Unlike the standard set, this one and the two below load a single built-in table and add no
  // message states.
  lrloaderrtable2_c(status, space, handle, lrerrcli.data());
}

void lrlclierrtable2(std::int32_t* status, std::int32_t* space, const std::int32_t* handle) {
  lrlclierrtable2_c(status, space, *handle);
}

void lrlod2errtable2_c(std::int32_t* status, std::int32_t* space, std::int32_t handle) {
  lrloaderrtable2_c(status, space, handle, lrerrod2.data());
}

void lrlod2errtable2(std::int32_t* status, std::int32_t* space, const std::int32_t* handle) {
  lrlod2errtable2_c(status, space, *handle);
}

void lrlod3errtable2_c(std::int32_t* status, std::int32_t* space, std::int32_t handle) {
  lrloaderrtable2_c(status, space, handle, lrerrod3.data());
}

void lrlod3errtable2(std::int32_t* status, std::int32_t* space, const std::int32_t* handle) {
  lrlod3errtable2_c(status, space, *handle);
}
