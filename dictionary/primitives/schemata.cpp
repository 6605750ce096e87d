// The catalog row primitives of databanks, synonyms and schemata (schemata.h): each checks its
// arguments, moves them into its statement's parameters and runs it in its own slot.
//
// Choices:
// - A name longer than 128 bytes or of negative length, a file name longer than 256 bytes and
//   an SQL path longer than 1000 characters are refused with -19089 rather than cut; so are a
//   DROP SYNONYM mode outside 0..3 and a ddudb1_c kind outside 0..3.
// - A databank file without a shadow name (the master) gets SHADOW_NAME NULL.
// - DROP SYNONYM by object or schema delivers one synonym a call; the call after the last one
//   ends with 0 and returns the id 0, which tells the caller to stop.
#include "dictionary/primitives/schemata.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dictionary/compreaders/compreaders_layout.h"
#include "dictionary/primitives/frame.h"
#include "dictionary/readers/package_layout.h"
#include "exec/records/request_layout.h"
#include "rows_images.h"
#include "runtime/pool/sql_pool.h"
#include "services/cacherelease/cache_release.h"

namespace tavik::dictionary::primitives::schema_rows {
namespace {

namespace rows = img::rows;
using primitives::Bytes;

namespace rec = records::databank_file;

// Ties a statement's slot number to its four-part image, and an entry point hands both to its
// Call. The slot numbers below all differ, so no two of these statements meet in one slot; a new
// entry needs a number of its own.
struct Member {
  std::int32_t slot;
  Image image;
};
constexpr Member insert_databank{4, {rows::idbsct, rows::idb_n, rows::idbstg, rows::idb_m}};
constexpr Member update_databank{40, {rows::udbsct, rows::udb_n, rows::udbstg, rows::udb_m}};
constexpr Member get_databank{100, {rows::gdmsct, rows::gdm_n, rows::gdmstg, rows::gdm_m}};
constexpr Member get_shadow{101, {rows::gdssct, rows::gds_n, rows::gdsstg, rows::gds_m}};
constexpr Member update_shadow{53, {rows::ushsct, rows::ush_n, rows::ushstg, rows::ush_m}};
constexpr Member drop_shadow{52, {rows::dshsct, rows::dsh_n, rows::dshstg, rows::dsh_m}};
constexpr Member drop_databank{29, {rows::ddbsct, rows::ddb_n, rows::ddbstg, rows::ddb_m}};
constexpr Member databank_test{19, {rows::cfksct, rows::cfk_n, rows::cfkstg, rows::cfk_m}};
constexpr Member insert_synonym{12, {rows::isysct, rows::isy_n, rows::isystg, rows::isy_m}};
constexpr Member drop_synonym{33, {rows::dsysct, rows::dsy_n, rows::dsystg, rows::dsy_m}};
constexpr Member insert_schema{89, {rows::iscsct, rows::isc_n, rows::iscstg, rows::isc_m}};
constexpr Member get_schema{90, {rows::gscsct, rows::gsc_n, rows::gscstg, rows::gsc_m}};
constexpr Member schema_owner{99, {rows::gsosct, rows::gso_n, rows::gsostg, rows::gso_m}};
constexpr Member owned_schemas{98, {rows::gossct, rows::gos_n, rows::gosstg, rows::gos_m}};
constexpr Member drop_schema{91, {rows::dscsct, rows::dsc_n, rows::dscstg, rows::dsc_m}};

constexpr std::int32_t path_characters = 1000;
constexpr std::int32_t file_name_bytes = 256;
constexpr std::int32_t unique_violation = -10110;  // "UNIQUE constraint violation"
// Positive, unlike the negative error codes, so a caller of ddidb1 can tell a name already taken
// from a failed statement.
constexpr std::int32_t duplicate = 2;
// dddsy1_c's modes (status word 0 on entry).
constexpr std::int32_t next_synonym = 0;
constexpr std::int32_t all_of_schema = 3;
// The name index entries of tables, views and synonyms.
constexpr std::int32_t table_name_kind = 20;

// A caller's text of at most `limit` bytes (a name's by default).
std::optional<Bytes> text_of(const std::uint8_t* text, std::int32_t length,
                             std::int32_t limit = dictionary::name_bytes) {
  return primitives::text_of(text, length, limit);
}

using primitives::accept;

// The DATABANK_TYPE text of a databank kind.
std::optional<std::string_view> databank_kind(std::int32_t kind) {
  // Kind 1 yields the four letters NULL as ordinary text, not an SQL null. Kind 0 has no text and
  // comes back empty: ddidb1 refuses it, while ddudb1_c handles it before calling here.
  switch (kind) {
    case 1:
      return "NULL";
    case 2:
      return "TRANS";
    case 3:
      return "LOG";
    default:
      return std::nullopt;
  }
}

// The databank kind of a DATABANK_TYPE text; 0 for another one.
std::int32_t databank_kind_of(std::optional<std::vector<std::uint8_t>> text) {
  if (!text) return 0;
  std::string_view s(reinterpret_cast<const char*>(text->data()), text->size());
  // Trailing blanks of the column go before the comparison: "LOG  " has its last other character
  // at 2, so three characters stay. For a text of blanks only, the search result plus 1 wraps to 0
  // and the text becomes empty, which matches no kind.
  s = s.substr(0, s.find_last_not_of(' ') + 1);
  // Searching through databank_kind keeps both directions on one list of texts. A new kind there
  // also needs this upper bound raised.
  for (std::int32_t kind = 1; kind <= 3; ++kind) {
    if (databank_kind(kind) == s) return kind;
  }
  return 0;
}

// Copies a name output into a caller's buffer of 128 bytes (or `limit`); its length.
std::int32_t take_name(const Call& call, std::int32_t k, std::uint8_t* buffer,
                       std::int32_t limit = dictionary::name_bytes) {
  // A null output returns 0 and leaves the buffer as it was. A longer value is cut without notice,
  // 300 bytes at a limit of 128 giving 128, and neither padding nor a terminator is added, so the
  // returned length is the only mark of where the name ends.
  const auto value = call.varying(k);
  if (!value) return 0;
  const std::size_t n = std::min(value->size(), static_cast<std::size_t>(limit));
  std::copy_n(value->begin(), n, buffer);
  return static_cast<std::int32_t>(n);
}

}  // namespace
}  // namespace tavik::dictionary::primitives::schema_rows

namespace pr = tavik::dictionary::primitives;
namespace scr = tavik::dictionary::primitives::schema_rows;

// --- Databanks ------------------------------------------------------------------------------------

TAVIK_API void ddidb1(std::int32_t* status, const std::int32_t* file_record, const std::uint8_t* name,
                      const std::uint8_t* shadow, const std::uint8_t* file) {
  // The Call exists before the arguments are checked because accept reports a refusal through it.
  pr::Call call(status, scr::insert_databank.slot, scr::insert_databank.image);
  const auto kind = scr::databank_kind(file_record[scr::rec::kind]);
  const auto n = scr::text_of(name, file_record[scr::rec::name_length]);
  const auto sh = scr::text_of(shadow, file_record[scr::rec::shadow_length]);
  const auto f = scr::text_of(file, file_record[scr::rec::file_length], scr::file_name_bytes);
  // Must come before the parameters are set: the lines below dereference these optionals, which
  // hold a value only once accept has let them through.
  if (!scr::accept(call, kind && n && sh && f)) return;
  // A varying text uses up two parameter numbers, an integer or fixed text one. That is why the
  // numbers here run 1, 2, 3, 5, 7, 9, 10; the same counting holds for the outputs read in the
  // other primitives.
  call.integer(1, file_record[scr::rec::id]).integer(2, file_record[scr::rec::sequence]).varying(3, *n);
  if (sh->empty())
    call.null(5);
  else
    call.varying(5, *sh);
  // Any nonzero master word counts as yes.
  const std::string_view master = file_record[scr::rec::master] != 0 ? pr::yes : pr::no;
  call.varying(7, *f).fixed(9, pr::as_bytes(*kind)).fixed(10, pr::as_bytes(master));
  // A second file of the same shadow or file name is a duplicate to the caller.
  if (call.run() == scr::unique_violation) call.finish(scr::duplicate);
}

TAVIK_API void ddudb1_c(std::int32_t* status, std::int32_t databank, std::int32_t kind,
                        const std::uint8_t* file, std::int32_t file_length, std::int32_t lob_directory) {
  pr::Call call(status, scr::update_databank.slot, scr::update_databank.image);
  // Kind 0 means that no type is given. It gets an empty text as a placeholder so that the check
  // below passes; the placeholder is never sent, since parameter 2 becomes null for this kind.
  const auto text = kind == 0 ? std::optional<std::string_view>("") : scr::databank_kind(kind);
  const auto f = scr::text_of(file, file_length, scr::file_name_bytes);
  if (!scr::accept(call, text && f)) return;
  call.integer(1, databank);
  if (kind == 0)
    call.null(2);
  else
    call.fixed(2, pr::as_bytes(*text));
  // A file length of 0 is valid here and sends null in place of a file name.
  if (f->empty())
    call.null(3);
  else
    call.varying(3, *f);
  // The directory has no null form: whatever number the caller passes, 0 included, reaches the
  // statement.
  call.integer(5, lob_directory).run();
}

TAVIK_API void ddgdm1(std::int32_t* status, const std::int32_t* id, const std::uint8_t* name,
                      const std::int32_t* name_length, std::int32_t* description, std::uint8_t* out_name,
                      std::uint8_t* shadow, std::uint8_t* file, std::uint8_t* owner) {
  namespace d = pr::records::databank_description;
  // Only a call with neither id nor name asks for all databanks and starts as a cursor. Id 7 with
  // name length 0 is a lookup of one databank and takes the other start.
  const bool every = *id == 0 && *name_length == 0;
  pr::Call call(status, scr::get_databank.slot, scr::get_databank.image,
                every ? pr::Start::cursor : pr::Start::open_code);
  const auto n = scr::text_of(name, *name_length);
  if (!scr::accept(call, n.has_value())) return;
  // Id and name are sent independently, each as null when missing, so a caller may give both.
  if (*id != 0)
    call.integer(1, *id);
  else
    call.null(1);
  if (n->empty())
    call.null(2);
  else
    call.varying(2, *n);
  // A status other than 0, positive ones included, leaves the description and the four text
  // buffers untouched.
  if (call.run() != 0) return;
  // Outputs are numbered apart from inputs: input 2 was the name, output 2 is the sequence number.
  // Null integers are stored as 0.
  description[d::id] = call.integer(1).value_or(0);
  description[d::sequence] = call.integer(2).value_or(0);
  description[d::name_length] = scr::take_name(call, 3, out_name);
  description[d::shadow_length] = scr::take_name(call, 5, shadow);
  description[d::file_length] = scr::take_name(call, 7, file, scr::file_name_bytes);
  // A type text that is null or unknown is stored as kind 0.
  description[d::kind] = scr::databank_kind_of(call.fixed(9));
  // The match is on exactly three bytes; a null output compares unequal and counts as 0.
  description[d::online] = call.fixed(10) == std::vector<std::uint8_t>{'Y', 'E', 'S'} ? 1 : 0;
  description[d::owner_length] = scr::take_name(call, 11, owner);
}
// The name and shadow buffers serve as input and output. They need room for 128 bytes, and the
// file buffer for 256, however short the texts passed in are.
TAVIK_API void ddgds1(std::int32_t* status, std::int32_t* file_record, std::uint8_t* name,
                      std::uint8_t* shadow, std::uint8_t* file) {
  namespace f = pr::records::shadow_file;
  // An empty shadow name turns the lookup of one file into a list of a databank's files, read by
  // cursor.
  const bool listing = file_record[f::shadow_length] == 0;
  pr::Call call(status, scr::get_shadow.slot, scr::get_shadow.image,
                listing ? pr::Start::cursor : pr::Start::open_code);
  const auto n = scr::text_of(name, file_record[f::name_length]);
  const auto sh = scr::text_of(shadow, file_record[f::shadow_length]);
  // A list of files needs the databank's name.
  if (!scr::accept(call, n && sh && !(listing && n->empty()))) return;
  // A missing databank name gets this far only together with a shadow name, since the check above
  // refuses it for a list.
  if (n->empty())
    call.null(1);
  else
    call.varying(1, *n);
  if (sh->empty())
    call.null(3);
  else
    call.varying(3, *sh);
  if (call.run() != 0) return;
  // Stored before the test on the file name, because these two are also the answer for a free
  // shadow name.
  file_record[f::id] = call.integer(1).value_or(0);
  file_record[f::sequence] = call.integer(2).value_or(0);
  // A free shadow name answers the databank and sequence number only.
  if (!call.varying(7)) return;
  // When the file name is null these fields and the three buffers keep what the caller had in
  // them, so a caller that sets file_length to 0 beforehand can recognise a free name by it.
  file_record[f::found_name_length] = scr::take_name(call, 3, name);
  file_record[f::found_shadow_length] = scr::take_name(call, 5, shadow);
  file_record[f::file_length] = scr::take_name(call, 7, file, scr::file_name_bytes);
  file_record[f::master] = call.fixed(9) == std::vector<std::uint8_t>{'Y', 'E', 'S'} ? 1 : 0;
  file_record[f::online] = call.fixed(10) == std::vector<std::uint8_t>{'Y', 'E', 'S'} ? 1 : 0;
}
TAVIK_API void ddush1(std::int32_t* status, const std::int32_t* change_record, const std::uint8_t* shadow,
                      const std::int32_t* online, const std::uint8_t* file) {
  namespace c = pr::records::shadow_change;
  pr::Call call(status, scr::update_shadow.slot, scr::update_shadow.image);
  const auto sh = scr::text_of(shadow, change_record[c::shadow_length]);
  const auto f = scr::text_of(file, change_record[c::file_length], scr::file_name_bytes);
  // Only the three known values pass, so the choice of yes or no further down can treat everything
  // that is not online as offline.
  const bool known = *online == c::online_unchanged || *online == c::online || *online == c::offline;
  if (!scr::accept(call, sh && f && known)) return;
  // The shadow name has no null branch: an empty one is sent as an empty text.
  call.integer(1, change_record[c::id]).integer(2, change_record[c::sequence]).varying(3, *sh);
  // Null tells the statement to leave the online state as it is.
  if (*online == c::online_unchanged)
    call.null(5);
  else
    call.fixed(5, pr::as_bytes(*online == c::online ? pr::yes : pr::no));
  if (f->empty())
    call.null(6);
  else
    call.varying(6, *f);
  call.run();
}
TAVIK_API void dddsh1_c(std::int32_t* status, std::int32_t databank, std::int32_t sequence,
                        const std::uint8_t* shadow, std::int32_t shadow_length) {
  pr::Call call(status, scr::drop_shadow.slot, scr::drop_shadow.image);
  const auto sh = scr::text_of(shadow, shadow_length);
  if (!scr::accept(call, sh.has_value())) return;
  // There is nothing to fetch afterwards; the caller learns the outcome from status alone.
  call.integer(1, databank).integer(2, sequence).varying(3, *sh).run();
}
TAVIK_API void ddddb1_c(std::int32_t* status, std::int32_t* databank, const std::uint8_t* owner,
                        std::int32_t owner_length, std::int32_t* online, std::uint8_t* name,
                        std::int32_t* name_length) {
  pr::Call call(status, scr::drop_databank.slot, scr::drop_databank.image, pr::Start::cursor);
  const auto o = scr::text_of(owner, owner_length);
  if (!scr::accept(call, o.has_value())) return;
  // The databank is input and output: 0 is sent as null, and on success the word receives the id
  // the statement returns. A caller that wants the null form again must set it back to 0 before
  // the next call.
  if (*databank != 0)
    call.integer(1, *databank);
  else
    call.null(1);
  if (call.varying(2, *o).run() != 0) return;
  *databank = call.integer(1).value_or(0);
  *online = call.fixed(2) == std::vector<std::uint8_t>{'Y', 'E', 'S'} ? 0 : 1;
  *name_length = scr::take_name(call, 3, name);
}
TAVIK_API void ddcfk1_c(std::int32_t* status, std::int32_t databank) {
  // The first status word is an input here, so it is read before the Call takes over status.
  const std::int32_t flag = status[0];
  pr::Call call(status, scr::databank_test.slot, scr::databank_test.image);
  call.integer(1, flag).integer(2, databank).run();
}

// --- Synonyms --------------------------------------------------------------------------------------

TAVIK_API void ddisy1_c(std::int32_t* status, std::int32_t synonym, std::int32_t object) {
  // Both arguments are plain integers, so there is no check to pass before the run.
  pr::Call call(status, scr::insert_synonym.slot, scr::insert_synonym.image);
  call.integer(1, synonym).integer(2, object).run();
}

TAVIK_API void dddsy1_c(std::int32_t* status, std::int32_t subject, const std::uint8_t* schema,
                        std::int32_t schema_length, std::int32_t* synonym) {
  // The mode comes in through the word that later carries the outcome. It has to be read before
  // the Call is made, and a caller that repeats the call must store the mode again each time.
  const std::int32_t mode = status[0];
  const auto s = scr::text_of(schema, schema_length);
  // Checked before a Call exists, so a refusal, such as mode 4, writes its code straight into
  // status and opens no cursor.
  if (mode < scr::next_synonym || mode > scr::all_of_schema || !s) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  pr::Call call(status, scr::drop_synonym.slot, scr::drop_synonym.image, pr::Start::cursor);
  if (call.integer(1, mode).integer(2, subject).varying(3, *s).run() != 0) return;
  // A null id marks the end of the synonyms. The caller then gets 0, and with no synonym dropped
  // there is no cache entry to release.
  const auto id = call.integer(1);
  *synonym = id.value_or(0);
  if (!id) return;
  // These two serve only the cache release. If either is null the release is skipped, but the
  // caller already has the id.
  const auto owner = call.varying(2);
  const auto name = call.varying(4);
  if (!owner || !name) return;
  // The cached name entry of the dropped synonym would still resolve it.
  dstixunload2_c(owner->data(), 0, static_cast<std::int32_t>(owner->size()), name->data(), 0,
                 static_cast<std::int32_t>(name->size()), scr::table_name_kind);
}

// --- Schemata --------------------------------------------------------------------------------------

TAVIK_API void ddisc1_c(std::int32_t* status, std::int32_t schema, std::int32_t charset,
                        const std::uint8_t* path, std::int32_t path_length) {
  pr::Call call(status, scr::insert_schema.slot, scr::insert_schema.image);
  const auto p = scr::text_of(path, path_length, scr::path_characters);
  if (!scr::accept(call, p.has_value())) return;
  // An empty path is sent as an empty text, not as null.
  call.integer(1, schema).integer(2, charset).varying(3, *p).run();
}

// Both name and length are input and output: the length passed in describes the given name, and on
// success both are overwritten with the name found. The buffer therefore needs 128 bytes even for
// a short or empty input.
TAVIK_API void ddgsc1_c(std::int32_t* status, std::int32_t schema, std::uint8_t* name, std::int32_t* length) {
  pr::Call call(status, scr::get_schema.slot, scr::get_schema.image);
  const auto n = scr::text_of(name, *length);
  if (!scr::accept(call, n.has_value())) return;
  // Id and name are both sent as they are, without a null form for 0 or an empty name.
  if (call.integer(1, schema).varying(2, *n).run() != 0) return;
  *length = scr::take_name(call, 1, name);
}

TAVIK_API void ddgso1_c(std::int32_t* status, const std::uint8_t* name, std::int32_t length,
                        std::uint8_t* owner, std::int32_t* owner_length) {
  pr::Call call(status, scr::schema_owner.slot, scr::schema_owner.image);
  const auto n = scr::text_of(name, length);
  if (!scr::accept(call, n.has_value())) return;
  // On any status but 0 the owner and its length stay untouched. take_owner_rights relies on this
  // when it presets the length to 0.
  if (call.schema(1, *n).run() != 0) return;
  *owner_length = scr::take_name(call, 1, owner);
}

TAVIK_API void ddgos1_c(std::int32_t* status, const std::uint8_t* owner, std::int32_t owner_length,
                        std::uint8_t* name, std::int32_t* name_length) {
  pr::Call call(status, scr::owned_schemas.slot, scr::owned_schemas.image, pr::Start::cursor);
  const auto o = scr::text_of(owner, owner_length);
  if (!scr::accept(call, o.has_value())) return;
  // A successful call delivers one schema name; any other status leaves name and length as they
  // were.
  if (call.varying(1, *o).run() != 0) return;
  *name_length = scr::take_name(call, 1, name);
}

TAVIK_API void dddsc1_c(std::int32_t* status, const std::uint8_t* name, std::int32_t length,
                        const std::uint8_t* owner, std::int32_t owner_length, std::uint8_t* dropped,
                        std::int32_t* dropped_length) {
  pr::Call call(status, scr::drop_schema.slot, scr::drop_schema.image, pr::Start::cursor);
  const auto n = scr::text_of(name, length);
  const auto o = scr::text_of(owner, owner_length);
  if (!scr::accept(call, n && o)) return;
  // An empty schema name is sent as null, which leaves the owner as the only text given. The name
  // of the schema comes back in dropped, so the caller learns it in that case too.
  if (n->empty())
    call.null(1);
  else
    call.varying(1, *n);
  if (call.varying(3, *o).run() != 0) return;
  *dropped_length = scr::take_name(call, 1, dropped);
}

namespace tavik::dictionary::primitives {

// Gives the user block an alternate user: the owner of the schema named in its current level
// record. Returns 0 or a negative code. The caller ends the rights with give_back_owner_rights and
// must not call this twice in between, because the field is overwritten without freeing an earlier
// record.
std::int32_t take_owner_rights(std::int32_t usr) {
  namespace au = compreaders::alternate_user;
  constexpr std::int32_t pool_exhausted = -11002;
  // The name's size is the distance in words between two neighbouring fields of the level record,
  // at four bytes a word. ddgso1_c can deliver up to 128 bytes into an array of this size, so it
  // must not become smaller than that.
  constexpr auto name_words = static_cast<std::size_t>(exec::lvl::path - exec::lvl::name);
  using Name = std::array<std::uint8_t, 4 * name_words>;
  const std::int32_t level = pool_record(usr)[exec::usr_block::lvl];
  // Without a level there is no schema to look up. This counts as success, and the alternate user
  // stays as it is.
  if (level == 0) return 0;
  Name owner;
  std::memcpy(owner.data(), pool_record(level) + exec::lvl::name, owner.size());
  // The record holds the name padded with blanks, while ddgso1_c wants its real length, so the
  // trailing blanks are counted off.
  auto length = static_cast<std::int32_t>(owner.size());
  while (length > 0 && owner[length - 1] == ' ') --length;
  Name found;
  // The whole array is copied into the record later, so the part behind a shorter owner name has
  // to be blanks.
  found.fill(' ');
  std::int32_t found_length = 0;
  std::int32_t st[2] = {0, usr};
  ddgso1_c(st, owner.data(), length, found.data(), &found_length);
  // Only negative codes end the call. A positive status, or an empty owner, falls through with the
  // schema's own name still in place as the user name.
  if (st[0] < 0) return st[0];
  if (st[0] == 0 && found_length > 0) owner = found;
  // Word 3 of the record: the byte offset (from the SQL pool's start) of a header of 16 bytes
  // followed by the name, here the record's own.
  constexpr auto words = static_cast<std::int32_t>(au::name_skip / 4 + name_words);
  // Allocated only after the lookup, so that the error return above has no record to free.
  const std::int32_t record = pool_allocate(words);
  if (record == 0) return pool_exhausted;
  std::int32_t* r = pool_record(record);
  // Clears the header too: apart from the offset set next, its words stay 0.
  std::fill_n(r, words, 0);
  // Record numbers count words from 1, so record 5 starts 16 bytes into the pool. The offset
  // points at this record itself, and the name follows au::name_skip bytes behind it.
  r[au::name_offset] = 4 * (record - 1);
  std::memcpy(r + au::name_skip / 4, owner.data(), owner.size());
  // Linked last, when the record is complete. From here on the user block owns it until
  // give_back_owner_rights frees it.
  pool_record(usr)[exec::usr_block::alternate_user] = record;
  return 0;
}

// May be called whether or not rights were taken: a field of 0, as after a call without a level,
// frees nothing, and a second call finds 0 as well.
void give_back_owner_rights(std::int32_t usr) {
  std::int32_t& record = pool_record(usr)[exec::usr_block::alternate_user];
  const std::int32_t rights = record;
  // The field is cleared before the record is freed, so the user block never refers to a freed
  // record.
  record = 0;
  if (rights != 0) pool_free(rights);
}

}  // namespace tavik::dictionary::primitives
