// The operation table, which starts with the data dictionary's catalog-level operations.
#include "compiler/ddlexec/adapters/dictionary_operations.h"

#include "dictionary/ddwork/dd_work.h"
#include "dictionary/executors/alter_table.h"
#include "dictionary/executors/alter_table_text.h"
#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/create_index.h"
#include "dictionary/executors/create_table.h"
#include "dictionary/executors/create_view.h"
#include "dictionary/executors/databank_backup.h"
#include "dictionary/executors/databank_restore.h"
#include "dictionary/executors/databank_state.h"
#include "dictionary/executors/database_state.h"
#include "dictionary/executors/databanks.h"
#include "dictionary/executors/domains_comments.h"
#include "dictionary/executors/drop.h"
#include "dictionary/executors/grants.h"
#include "dictionary/executors/idents.h"
#include "dictionary/executors/level2_rows.h"
#include "dictionary/executors/online_backup.h"
#include "dictionary/executors/routines.h"
#include "dictionary/executors/update_statistics.h"

namespace tavik::compiler::ddl {
namespace {

// Holds the single table through which DDL calls reach the dictionary, and swaps its contents as a
// whole. This constant copy stays as it is; lookups return the changeable copy below, which
// install and reset overwrite. The designators must follow the declaration order in the header,
// and a function whose signature differs from its member's stops the build here. A member left out
// would start as null, so a new operation needs its line here too.
constexpr DictionaryOperations catalog_operations = {
    .ddbtr3 = ::ddbtr3,
    .ddetr3 = ::ddetr3,
    .ddesc3 = ::ddesc3,
    .ddior3 = ::ddior3,
    .ddcod3 = ::ddcod3,
    .v82_ddctb3 = ::v82_ddctb3,
    .ddctc3 = ::ddctc3,
    .v82_ddctu3 = ::v82_ddctu3,
    .v82_ddctf3 = ::v82_ddctf3,
    .v82_ddcth3 = ::v82_ddcth3,
    .v82_ddcte3 = ::v82_ddcte3,
    .v82_ddcix3 = ::v82_ddcix3,
    .ddcvb3 = ::ddcvb3,
    .v82_ddcvc3 = ::v82_ddcvc3,
    .ddcvu3 = ::ddcvu3,
    .ddvwc3 = ::ddvwc3,
    .ddcve3 = ::ddcve3,
    .ddvwr3 = ::ddvwr3,
    .ddcdo3 = ::ddcdo3,
    .v82_ddcdh3 = ::v82_ddcdh3,
    .ddrst3 = ::ddrst3,
    .v82_ddcsy3 = ::v82_ddcsy3,
    .v82_ddcse3 = ::v82_ddcse3,
    .ddase3 = ::ddase3,
    .ddccu3 = ::ddccu3,
    .v82_ddcsc3 = ::v82_ddcsc3,
    .v82_ddsph3 = ::v82_ddsph3,
    .v82_ddcid3 = ::v82_ddcid3,
    .v82_ddaid3 = ::v82_ddaid3,
    .v82_ddcdb3 = ::v82_ddcdb3,
    .v82_ddadb3 = ::v82_ddadb3,
    .v82_ddcsh3 = ::v82_ddcsh3,
    .v82_ddash3 = ::v82_ddash3,
    .v82_dddro3 = ::v82_dddro3,
    .v82_ddcmt3 = ::v82_ddcmt3,
    .v82_ddgdp3 = ::v82_ddgdp3,
    .v82_ddgtp3 = ::v82_ddgtp3,
    .v82_ddrdp3 = ::v82_ddrdp3,
    .v82_ddrtp3 = ::v82_ddrtp3,
    .ddatb3 = ::ddatb3,
    .ddatx3 = ::ddatx3,
    .v83_ddatacc3 = ::v83_ddatacc3,
    .ddatacu3 = ::ddatacu3,
    .ddatacf3 = ::ddatacf3,
    .ddatach3 = ::ddatach3,
    .ddatald3 = ::ddatald3,
    .v83_ddatact3 = ::v83_ddatact3,
    .ddatdrc3 = ::ddatdrc3,
    .ddatatu3 = ::ddatatu3,
    .ddatatf3 = ::ddatatf3,
    .ddatath3 = ::ddatath3,
    .ddatdrt3 = ::ddatdrt3,
    .v82_ddust3 = ::v82_ddust3,
    .ddsba3 = ::ddsba3,
    .ddeba3 = ::ddeba3,
    .ddcob3_c = ::ddcob3_c,
    .v82_ddbck3 = ::v82_ddbck3,
    .v82_ddres3 = ::v82_ddres3,
    .ddsds3 = ::ddsds3,
    .v82_ddsdb3 = ::v82_ddsdb3,
    .v82_ddssh3 = ::v82_ddssh3,
};

// Initialised from a constant expression, so it is filled before any dynamic initialiser runs.
DictionaryOperations installed = catalog_operations;

}  // namespace

// Returns the table itself, not a copy: a reference kept across an install sees the new pointers,
// while a member pointer copied out earlier still calls the old operation.
const DictionaryOperations& dictionary_operations() { return installed; }

// Copies the whole struct, so the argument may be a temporary, as it is when the recording fake
// installs itself.
void install_operations(const DictionaryOperations& operations) { installed = operations; }

// Goes back to the catalog table, not to the one installed before: after installing A and then B,
// one reset leaves neither.
void reset_operations() { installed = catalog_operations; }

}  // namespace tavik::compiler::ddl
