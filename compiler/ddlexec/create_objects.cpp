// CREATE DATABANK, SHADOW, IDENT, SEQUENCE and COLLATION.
//
// A password reaches the catalog only as the statement's own counted text: it is never
// copied, named in a message or stored with a statement text.
#include "compiler/ddlexec/create_objects.h"

#include <array>
#include <string>
#include <string_view>

#include "compiler/ddlexec/executor_support.h"
#include "types/collation/collation_interface.h"

namespace tavik::compiler::ddl {
namespace create_objects_exec {

using namespace support;

namespace object_code {
constexpr std::int32_t databank_exists = -12500;
// Shared by the databank, shadow and ident executors; the word passed along with it tells which
// kind of object was refused.
constexpr std::int32_t no_privilege_for = -12502;
constexpr std::int32_t shadow_exists = -12557;
constexpr std::int32_t databank_unknown = -12523;
constexpr std::int32_t null_databank_shadow = -12556;
constexpr std::int32_t lob_with_shadow = -12645;
constexpr std::int32_t ident_exists = -12558;
constexpr std::int32_t schema_of_that_name = -12853;
constexpr std::int32_t sequence_exists = -12835;
constexpr std::int32_t collation_exists = -12633;
// Raised from two places in qreccs: its own trial compilation, and status 2 of the catalog.
constexpr std::int32_t collation_text_invalid = -12634;
// The same number as collation_unknown in create_index.cpp; the two constants have to stay equal
// for one fault to keep one code.
constexpr std::int32_t collation_unknown = -12632;
}  // namespace object_code

// The file of a databank created without one: its name and ".dbf", in lower case.
std::string default_file(std::string_view databank) {
  std::string file = std::string(databank) + ".dbf";
  constexpr std::int32_t to_lower = 1;
  // Lowers the letters in place and leaves the length alone: SALES becomes SALES.dbf, nine bytes,
  // and then sales.dbf.
  mdralc_c(reinterpret_cast<std::uint8_t*>(file.data()), 0, static_cast<std::int32_t>(file.size()), to_lower);
  return file;
}

}  // namespace create_objects_exec
}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;
using namespace tavik::compiler::ddl::support;
namespace coe = tavik::compiler::ddl::create_objects_exec;
namespace object_codes = tavik::compiler::ddl::create_objects_exec::object_code;

// Settles the file and the size before the transaction opens, then sorts the catalog's answer by
// sign: negative statuses are storage failures, reported with the file, and positive ones are
// refusals with messages of their own.
void qrecdb(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  namespace cb = stmt::create_databank;
  const std::int32_t name_node = get_word(c, root, cb::name);
  const SimpleName databank = simple_name_of(c, name_node);
  const CountedText given = counted_text_of(c, get_word(c, root, cb::location));
  // A null node means that the statement names no file. The string has to live in the function's
  // scope, because file points into it and is still read inside the transaction.
  const std::string fallback = given.node == nullptr ? coe::default_file(databank.data()) : std::string();
  const auto* file = given.node != nullptr ? given.bytes : reinterpret_cast<const std::uint8_t*>(fallback.data());
  const std::int32_t file_length = given.node != nullptr ? given.length : static_cast<std::int32_t>(fallback.size());
  // Stays 0 when the statement gives no size, and that 0 is what qqdcdb receives.
  std::int32_t size = 0;
  if (const std::int32_t size_node = get_word(c, root, cb::size); size_node != 0) {
    std::int32_t converted = 0;
    qqcosi(&converted, &size, qqwsad(&c, size_node));
  }
  const std::int32_t* start = statement_start(c, root);

  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    std::int32_t status = 0;
    // qqdcdb takes the addresses of length and pages, so it works on locals while file_length
    // stays as it was for storage_refused.
    std::int32_t length = file_length;
    std::int32_t pages = size;
    qqdcdb(&c, &status, databank.data(), get_word(c, root, cb::option), &length, file, &pages);
    if (status == 0) return 0;
    // Has to come before the switch, whose default would otherwise pass storage failures to qrlilo
    // and lose the name of the file.
    if (status < 0) {
      storage_refused(c, start, status, databank.data(), file, file_length);
      return status;
    }
    switch (status) {
      case 1: refuse(c, at(c, name_node), object_codes::databank_exists, 'J', databank.data()); break;
      case 2: privilege_refused(c, start, object_codes::no_privilege_for, "DATABANK", ""); break;
      default: qrlilo(&c, start, status);
    }
    return status;
  });
}

// Follows the same course as qrecdb, with the same split of statuses by sign, but builds no
// default file: the location's bytes and length are passed on as the tree gives them.
void qrecsh(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  namespace cs = stmt::create_shadow;
  const std::int32_t shadow_node = get_word(c, root, cs::name);
  const std::int32_t databank_node = get_word(c, root, cs::databank);
  const SimpleName shadow = simple_name_of(c, shadow_node);
  const SimpleName databank = simple_name_of(c, databank_node);
  const CountedText file = counted_text_of(c, get_word(c, root, cs::location));
  const std::int32_t* start = statement_start(c, root);

  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    std::int32_t status = 0;
    std::int32_t length = file.length;
    qqdcsh(&c, &status, shadow.data(), databank.data(), &length, file.bytes);
    if (status == 0) return 0;
    if (status < 0) {
      storage_refused(c, start, status, shadow.data(), file.bytes, file.length);
      return status;
    }
    switch (status) {
      case 1: refuse(c, at(c, shadow_node), object_codes::shadow_exists, 'J', shadow.data()); break;
      case 2: privilege_refused(c, start, object_codes::no_privilege_for, "SHADOW", ""); break;
      // Statuses 3 and 4 concern the databank being shadowed, so their messages point at its node
      // and not at the shadow's name.
      case 3: refuse(c, at(c, databank_node), object_codes::databank_unknown, 'J', databank.data()); break;
      case 4: refuse(c, at(c, databank_node), object_codes::null_databank_shadow, 'J', databank.data()); break;
      case 5: refuse(c, at(c, shadow_node), object_codes::lob_with_shadow); break;
      default: qrlilo(&c, start, status);
    }
    return status;
  });
}

void qrecid(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  namespace ci = stmt::create_ident;
  const std::int32_t name_node = get_word(c, root, ci::name);
  const SimpleName ident = simple_name_of(c, name_node);
  // The statement's counted text itself; an ident without a password gets the empty text.
  static constexpr std::array<std::uint8_t, 4> no_password{};
  // A node of 0 means that no password was given.
  const std::int32_t password_node = get_word(c, root, ci::password);
  const std::uint8_t* password = password_node != 0 ? qqwsad(&c, password_node) : no_password.data();
  const std::int32_t* start = statement_start(c, root);

  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    std::int32_t status = 0;
    qqdcid(&c, &status, ident.data(), get_word(c, root, ci::type), password, get_word(c, root, ci::schema));
    switch (status) {
      case 0: break;
      case 1: refuse(c, at(c, name_node), object_codes::ident_exists, 'I', ident.data()); break;
      case 2: privilege_refused(c, start, object_codes::no_privilege_for, "IDENT", ""); break;
      case 4: refuse(c, start, object_codes::schema_of_that_name); break;
      // Status 3 has no case of its own and ends here with the other unlisted values.
      default: unexpected(c, start, status);
    }
    return status;
  });
}

// The UNIQUE, initial, increment and maximum words go to the catalog as the tree holds them. A
// missing schema is likewise learnt from the catalog, as status 2.
void qrecse(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  namespace cs = stmt::create_sequence;
  const std::int32_t name_node = get_word(c, root, cs::name);
  const Pair sequence = read_pair(c, name_node);
  const std::int32_t* start = statement_start(c, root);

  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    std::int32_t status = 0;
    qqdcse(&c, &status, sequence.data(), get_word(c, root, cs::unique), get_word(c, root, cs::initial),
           get_word(c, root, cs::increment), get_word(c, root, cs::maximum));
    switch (status) {
      case 0: break;
      case 1: refuse(c, at(c, name_node), object_codes::sequence_exists, 'H', shown(sequence)); break;
      case 2: refuse(c, at(c, name_node), msg::no_schema, 'I', object_schema(c, sequence)); break;
      default: unexpected(c, start, status);
    }
    return status;
  });
}

// Brings the tailoring text to one form, compiles it on trial and only then opens the transaction.
// A widened copy of the text belongs to this function, so each way out after the widening must
// free it.
void qreccs(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  namespace cc = stmt::create_collation;
  const std::int32_t name_node = get_word(c, root, cc::name);
  const std::int32_t base_node = get_word(c, root, cc::source);
  const Pair collation = read_pair(c, name_node);
  if (qrcusr(&c, collation.data()) == 0) return;
  const Pair base = read_pair(c, base_node);

  // The tailoring text in the national form.
  constexpr std::int32_t national_bytes = 3;
  const CountedText given = counted_text_of(c, get_word(c, root, cc::tailoring));
  const bool eight_bit = get_word(c, root, cc::character_text) != 0;
  std::uint8_t* widened = nullptr;
  const std::uint8_t* text = given.bytes;
  // Lengths are in bytes but the compiler and the catalog count characters: 12 bytes of national
  // text are 4 characters. An empty text gives 0.
  std::int32_t characters = given.length / national_bytes;
  // An empty eight-bit text needs no buffer; it keeps given.bytes and the count of 0, and widened
  // stays null.
  if (eight_bit && given.length > 0) {
    constexpr std::int32_t eight_bit_format = 1;
    // Each source byte becomes one character of three bytes, so a text of 5 bytes needs a buffer
    // of 15.
    widened = pool_buffer(c, national_bytes * given.length);
    mdrmnt_c(widened, 0, national_bytes * given.length, given.bytes, 0, given.length, eight_bit_format);
    text = widened;
    // Replaces the count made above, which divided by three: for 5 eight-bit bytes it was 1, while
    // the widened text has 5 characters.
    characters = given.length;
  }
  // The text must compile before the catalog is asked.
  tavik::CompiledCollation* compiled = nullptr;
  if (csploadcollation_c(&compiled, text, characters) != 0) {
    if (widened != nullptr) MemFree(&c.pool, widened);
    refuse(c, at(c, name_node), object_codes::collation_text_invalid);
    return;
  }
  // The compilation served only as a test. The catalog is given the source text, so the compiled
  // form is dropped at once.
  cspdropcollation(&compiled);
  const std::int32_t* start = statement_start(c, root);

  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    std::int32_t status = 0;
    // Counts characters, not bytes, and is a local because qqdccs takes its address.
    std::int32_t count = characters;
    qqdccs(&c, &status, collation.data(), base.data(), text, &count);
    switch (status) {
      case 0: break;
      case 1: refuse(c, at(c, name_node), object_codes::collation_exists, 'O', shown(collation)); break;
      case 2: refuse(c, at(c, name_node), object_codes::collation_text_invalid); break;
      case 5: refuse(c, at(c, name_node), msg::no_schema, 'I', object_schema(c, collation)); break;
      // The base collation is not looked up beforehand; the catalog reports it missing, and the
      // message points at the base's node.
      case 6: refuse(c, at(c, base_node), object_codes::collation_unknown, 'O', shown(base)); break;
      default: qrlilo(&c, start, status);
    }
    return status;
  });
  // Must stay after the transaction: text points into this buffer while qqdccs runs, so an earlier
  // release would leave the catalog reading freed memory.
  if (widened != nullptr) MemFree(&c.pool, widened);
}
