// The seam between the interpreter and the row access layer: one table of the layer's
// routines that the row instructions, the start and the ends of a run call.
//
// The row access layer sits above the interpreter's module in the build but below it in
// the call graph: it reads tables for the instructions through the kernel, the transaction
// cache and the read set. The interpreter therefore never names the layer's routines; it
// calls them through this table, which the layer fills once at engine start, before the
// first run, and which stays unchanged while runs go on (runs read it without a lock).
// Until the layer is installed every row routine answers -19901 ("Function not yet
// implemented") in the status word it reports in, registration succeeds with entry 0 and
// the touched-table list is empty, so a program without row instructions runs unchanged;
// the layer may install its routines a few at a time, the others staying absent. The LOB
// routines of ILB have no absent form: they are null until the layer is installed.
//
// Every routine takes the table descriptor area (TDA, exec/records/row_access_layout.h) as
// the address of its first word in the statement data area and reports in its status word
// (TDA word 19): 0 done, positive no row / not found / end, negative an error already
// re-based (a kernel status -n as -(16140 + n)). `session` is the session record from its
// TRV_COND word on (exec/records/request_layout.h), `thread` the run's thread context and
// `entry` the touched-table entry the registration answered.
#pragma once

#include <cstdint>

namespace tavik::exec {

// The routines in place until the layer is installed.
namespace absent_row_layer {
void begin_list(std::intptr_t thread);                       // nothing to reset
void end_list(std::int32_t* session, std::intptr_t thread);  // TRV_COND 0
void register_table(std::int32_t* tda, std::int32_t tda_index, std::intptr_t thread,
                    std::int32_t* entry);  // status 0, entry 0
// The row routines: status -19901 in the TDA (the index TDA through an index).
void by_tda(std::int32_t* tda);
void by_session(std::int32_t* tda, std::int32_t* session);
void by_entry(std::int32_t* tda, std::int32_t* session, std::int32_t entry);
void by_index(std::int32_t* tda, std::int32_t* index_tda, std::int32_t* session, std::int32_t entry);
void by_thread(std::int32_t* tda, std::int32_t* session, std::intptr_t thread);
void delete_all(std::int32_t* tda, std::int32_t* session, std::int32_t* row_counter, std::intptr_t thread,
                std::int32_t entry);
void drop(std::int32_t* tda, std::int32_t* session, std::intptr_t thread, std::int32_t entry);
}  // namespace absent_row_layer

// One run of a LOB as ILB hands it to the layer for its LOB directory record (the layer
// adds the databank's sequence number): words counted from 0.
namespace lob_run_row {
inline constexpr std::int32_t lob_id = 0;  // three words
inline constexpr std::int32_t databank_id = 3;
inline constexpr std::int32_t run_sequence = 4;  // 1 for the LOB's first run
inline constexpr std::int32_t first_page = 5;
inline constexpr std::int32_t page_bytes = 6;
inline constexpr std::int32_t page_count = 7;
inline constexpr std::int32_t words = 8;
}  // namespace lob_run_row

// The layer's routines; a member the installer leaves out keeps its absent routine.
struct RowAccessLayer {
  // --- The touched-table list of the thread ------------------------------------------------
  // At the start of a run.
  void (*duitc1_c)(std::intptr_t thread) = absent_row_layer::begin_list;
  // At a normal finish or a yield; leaves 0 or an error in TRV_COND.
  void (*duetc1_c)(std::int32_t* session, std::intptr_t thread) = absent_row_layer::end_list;
  // Registers the table of the TDA at data-area word index `tda_index`: status 0, or
  // -11002 with *entry 0 when the SQL pool is exhausted. *entry holds what an earlier
  // registration of the same run answered, or 0.
  void (*dustc1_c)(std::int32_t* tda, std::int32_t tda_index, std::intptr_t thread,
                   std::int32_t* entry) = absent_row_layer::register_table;

  // --- Fetches (GNR, GPR, GUR; through an index TDA: GNX, GPX, GUX, status in the index) ---
  void (*dugnr1_c)(std::int32_t* tda, std::int32_t* session, std::int32_t entry) = absent_row_layer::by_entry;
  void (*dugpr1_c)(std::int32_t* tda, std::int32_t* session, std::int32_t entry) = absent_row_layer::by_entry;
  void (*dugnx1_c)(std::int32_t* tda, std::int32_t* index_tda, std::int32_t* session,
                   std::int32_t entry) = absent_row_layer::by_index;
  void (*dugpx1_c)(std::int32_t* tda, std::int32_t* index_tda, std::int32_t* session,
                   std::int32_t entry) = absent_row_layer::by_index;
  void (*dugux1_c)(std::int32_t* tda, std::int32_t* index_tda, std::int32_t* session,
                   std::int32_t entry) = absent_row_layer::by_index;
  // The storage-order fetch (FMS).
  void (*dufms1)(std::int32_t* tda, std::int32_t* session) = absent_row_layer::by_session;

  // --- Read set and transaction cache (LSR, WFR, PFU, REF) ---------------------------------
  void (*duwrr1_c)(std::int32_t* tda, std::int32_t* session, std::int32_t entry) = absent_row_layer::by_entry;
  void (*duwfr1)(std::int32_t* tda, std::int32_t* session) = absent_row_layer::by_session;
  void (*dupfu1)(std::int32_t* tda, std::int32_t* session) = absent_row_layer::by_session;
  void (*durefresh1_c)(std::int32_t* tda, std::int32_t* session) = absent_row_layer::by_session;

  // --- Changes (INS, IND, UPD, DEL; DLA sets *row_counter to the rows deleted) --------------
  void (*duins1_c)(std::int32_t* tda, std::int32_t* session,
                   std::intptr_t thread) = absent_row_layer::by_thread;
  void (*duind1_c)(std::int32_t* tda, std::int32_t* session,
                   std::intptr_t thread) = absent_row_layer::by_thread;
  void (*duupd1_c)(std::int32_t* tda, std::int32_t* session,
                   std::intptr_t thread) = absent_row_layer::by_thread;
  void (*dudel1_c)(std::int32_t* tda, std::int32_t* session,
                   std::intptr_t thread) = absent_row_layer::by_thread;
  void (*dudla1_c)(std::int32_t* tda, std::int32_t* session, std::int32_t* row_counter, std::intptr_t thread,
                   std::int32_t entry) = absent_row_layer::delete_all;

  // --- Work tables (LOA, DRP, SRT, MRG) ------------------------------------------------------
  void (*duloa1)(std::int32_t* tda, std::int32_t* session) = absent_row_layer::by_session;
  void (*dudrp1_c)(std::int32_t* tda, std::int32_t* session, std::intptr_t thread,
                   std::int32_t entry) = absent_row_layer::drop;
  void (*dusrt1)(std::int32_t* tda) = absent_row_layer::by_tda;
  void (*dumrg1)(std::int32_t* tda, std::int32_t* session) = absent_row_layer::by_session;

  // --- LOB values (ILB) ----------------------------------------------------------------------
  // A new LOB id (three words) from the key generator of the LOB directory table of the
  // TDA's databank; status 0 or an error.
  void (*dugetlobid1)(std::int32_t* status, std::int32_t* lob_id, std::int32_t* tda) = nullptr;
  // Inserts the LOB directory record of one run (lob_run_row); status 0 or an error.
  void (*duinslobdir1_c)(std::int32_t* status, std::int32_t* tda, std::int32_t* session, std::intptr_t thread,
                         const std::int32_t* row) = nullptr;
  // The databank id into which copy 0 (the table's own databank) or copy 1 (the second
  // copy its databank record asks for) of a new LOB goes; 0 when there is none.
  std::int32_t (*lob_databank)(std::int32_t* tda, std::int32_t copy) = nullptr;
};

// Installs the layer's routines (members left out of its initializer keep their absent
// routines; a layer that runs ILB gives the LOB routines). Called once at engine start,
// before the first run.
void install_row_access_layer(const RowAccessLayer& layer);
// Back to the absent routines (engine stop, tests).
void remove_row_access_layer();
// The routines the interpreter calls.
const RowAccessLayer& row_access_layer();

}  // namespace tavik::exec
