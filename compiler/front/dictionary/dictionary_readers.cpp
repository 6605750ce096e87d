// The reader table, which starts with the catalog's compiler readers.
#include "compiler/front/dictionary/dictionary_readers.h"

#include <vector>

#include "compiler/front/dictionary/dictionary_layout.h"
#include "dictionary/compreaders/compiler_readers.h"
#include "dictionary/compreaders/compreaders_layout.h"
#include "dictionary/readers/readers.h"

namespace tavik::compiler {
namespace {

namespace cat = dictionary::compreaders;

// The records the adapters hand the readers are the readers' own.
static_assert(reader::table_facts::words == cat::table_description::words);
static_assert(reader::index_facts::words == cat::index_description::words);
static_assert(reader::index_entry::max_columns == cat::compiler_index_columns);
static_assert(reader::index_entry::first_column == cat::index_entry::first_column);
static_assert(reader::default_chars == cat::compiler_default_characters);
static_assert(reader::routine_facts::words == cat::routine_description::words);
static_assert(reader::parameter::words == cat::parameter_description::words);
static_assert(reader::sequence_facts::words == cat::sequence_description::words);
static_assert(reader::kind_view == cat::kind_view);

// Entries are matched to the struct's fields by position alone. ddlse2, ddlfu2, ddlcs2 and ddlpr2
// share one signature, so swapping them would still compile.
constexpr DictionaryReaders catalog_readers = {
    ddlta2,   ddlca2_c, ddlda2,   ddlci2_c, ddlia2_c, ddlin2_c, ddlcc2_c, ddltr2_c,
    ddlse2,   ddlfu2,   ddlpc2_c, ddlpp2_c, ddlcs2,   ddlla2_c, ddlra2_c, ddltp2_c,
    ddlcp2_c, ddlus2,   ddldd2_c, ddlpr2,   ddlvc2_c, ddipv1_c, ddltc1_c,
};

// One table for all threads, changed without a lock, so install or reset only while no other
// thread is using it.
DictionaryReaders installed = catalog_readers;

}  // namespace

// The reference is to the live table: a caller that keeps it sees later installs and resets.
const DictionaryReaders& dictionary_readers() { return installed; }

// Copies the whole table, so the argument need not outlive the call.
void install_readers(const DictionaryReaders& readers) { installed = readers; }

void reset_readers() { installed = catalog_readers; }

std::uint8_t* reader_default_text() {
  // Sized once per thread and never resized, so the pointer stays valid until the thread ends.
  // Later calls do not clear the earlier text.
  thread_local std::vector<std::uint8_t> buffer(reader::default_buffer_bytes);
  return buffer.data();
}

}  // namespace tavik::compiler
