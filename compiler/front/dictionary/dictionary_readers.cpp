// The reader table and its forward stubs. The catalog's compiler-reader issue installs
// the real readers at start-up; each stub stands in for one of them until then and
// answers reader_missing, which every adapter passes on as a failure.
#include "compiler/front/dictionary/dictionary_readers.h"

#include "compiler/front/dictionary/dictionary_layout.h"

namespace tavik::compiler {
namespace {

// One stub serves every signature: it only sets the status record's code.
template <class... Rest>
void missing(std::int32_t* status, Rest...) {
  status[reader::status::code] = reader_missing;
}

constexpr DictionaryReaders forward_stubs = {
    missing, missing, missing, missing, missing, missing, missing, missing, missing, missing,
    missing, missing, missing, missing, missing, missing, missing, missing, missing,
};

DictionaryReaders installed = forward_stubs;

}  // namespace

const DictionaryReaders& dictionary_readers() { return installed; }

void install_readers(const DictionaryReaders& readers) { installed = readers; }

void reset_readers() { installed = forward_stubs; }

}  // namespace tavik::compiler
