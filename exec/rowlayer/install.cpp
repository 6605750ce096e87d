// The row access layer in the interpreter's table of row routines. The interpreter calls
// the changes (INS, IND, DEL, DLA, DRP) without the TDA's number in the statement, which the
// layer's routines take to register the table in the touched-table list for their
// constraint checks; those registrations go under one key of their own, whose entry's
// access area the checks set up afresh at every use.
#include "exec/rowlayer/install.h"

#include <cstdint>

#include "exec/da2/row_access_layer.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/bulk_loads.h"
#include "exec/rowlayer/lob_directory.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_update.h"
#include "exec/rowlayer/write_sets.h"

namespace tavik::exec::rowlayer {
namespace {

// The interpreter names its thread: the changes take it instead of reading the thread
// variable at every row, and register under the layer's key for TDAs without a number.
void insert(std::int32_t* tda, std::int32_t* session, std::intptr_t thread) {
  insert_row(tda, session, change_key, thread);
}
void insert_or_deliver(std::int32_t* tda, std::int32_t* session, std::intptr_t thread) {
  insert_or_deliver_row(tda, session, change_key, thread);
}
void erase(std::int32_t* tda, std::int32_t* session, std::intptr_t thread) {
  delete_row(tda, session, change_key, thread);
}
void erase_all(std::int32_t* tda, std::int32_t* session, std::int32_t* count, std::intptr_t,
               std::int32_t entry) {
  dudla1_c(tda, session, count, change_key, entry);
}
void drop(std::int32_t* tda, std::int32_t* session, std::intptr_t, std::int32_t entry) {
  dudrp1_c(tda, session, change_key, entry);
}
void storage_order(std::int32_t* tda, std::int32_t*) { dufms1(tda); }
void merge(std::int32_t* tda, std::int32_t*) { dumrg1(tda); }

}  // namespace

void install_row_layer() {
  RowAccessLayer layer;
  layer.duitc1_c = ::duitc1_c;
  layer.duetc1_c = ::duetc1_c;
  layer.dustc1_c = register_again;
  layer.dugnr1_c = ::dugnr1_c;
  layer.dugpr1_c = ::dugpr1_c;
  layer.dugnx1_c = ::dugnx1_c;
  layer.dugpx1_c = ::dugpx1_c;
  layer.dugux1_c = ::dugux1_c;
  layer.dufms1 = storage_order;
  layer.duwrr1_c = ::duwrr1_c;
  layer.duwfr1 = ::duwfr1;
  layer.durefresh1_c = ::durefresh1_c;
  layer.duins1_c = insert;
  layer.duind1_c = insert_or_deliver;
  layer.dupfu1 = ::dupfu1;
  layer.duupd1_c = ::duupd1_c;
  layer.dudel1_c = erase;
  layer.dudla1_c = erase_all;
  layer.dudrp1_c = drop;
  layer.duloa1 = ::duloa1;
  layer.dusrt1 = ::dusrt1;
  layer.dumrg1 = merge;
  layer.dugetlobid1 = ::dugetlobid1;
  layer.duinslobdir1_c = insert_interpreter_lob_run;
  layer.lob_databank = lob_databank_of;
  install_row_access_layer(layer);
}

}  // namespace tavik::exec::rowlayer
