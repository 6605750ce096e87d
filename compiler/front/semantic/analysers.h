// The analysers that the semantic walk calls: the expression analysers by expression kind
// and the callouts of the statement and clause entries. The walk reaches every one of
// them through the one table below, so a test can put a stand-in in front of any
// analyser and the routines of later subsystems enter by name.
//
// Every routine declared here is built. View expansion runs the optimizer (qqopt) over a
// materialised view and takes the row layout of its temporary table from the optimizer
// (qoarof).
//
// Where an analyser receives a node and that node's reference, the two are one word here
// (a node is its workspace offset) and the routine takes it once.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// --- Expression analysers (by expression kind) -------------------------------------------
TAVIK_API void qmaasg(tavik::compiler::CompileContext* context, std::int32_t node, std::int32_t* analysis);
TAVIK_API void qmabix(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmaunx(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmasfn(tavik::compiler::CompileContext* context, std::int32_t node, std::int32_t* analysis);
TAVIK_API void qmalik(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmaex(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmaisn(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmaque(tavik::compiler::CompileContext* context, std::int32_t node, std::int32_t result_list,
                      std::int32_t* analysis);
TAVIK_API void qmbndc(tavik::compiler::CompileContext* context, std::int32_t node, std::int32_t* analysis);
TAVIK_API void qmacol(tavik::compiler::CompileContext* context, std::int32_t node, std::int32_t* analysis);
TAVIK_API void qmaval(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmahos(tavik::compiler::CompileContext* context, std::int32_t node, std::int32_t* analysis);
TAVIK_API void qmausr(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmanul(tavik::compiler::CompileContext* context, std::int32_t node);
// 1 when the sequence was found, else 0.
TAVIK_API std::int32_t qmaseq(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmacst(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmacas(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmasub(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmatrm(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmastf(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmaext(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmapos(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmamfn(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmaovl(tavik::compiler::CompileContext* context, std::int32_t node);
TAVIK_API void qmaufn(tavik::compiler::CompileContext* context, std::int32_t node);

// --- Statement and clause callouts -------------------------------------------------------
// Table references and joined tables.
TAVIK_API void qmajty(tavik::compiler::CompileContext* context, std::int32_t table_expression);
TAVIK_API void qmatdf(tavik::compiler::CompileContext* context, std::int32_t table_expression,
                      std::int32_t* analysis, std::int32_t in_join);
TAVIK_API void qmxfrm(tavik::compiler::CompileContext* context, std::int32_t joined_table,
                      std::int32_t* from_list, std::int32_t* analysis);
// Select lists, grouping, ORDER BY, FOR UPDATE and UNION.
TAVIK_API void qmstar(tavik::compiler::CompileContext* context, std::int32_t item, std::int32_t* analysis);
TAVIK_API void qmslnk(tavik::compiler::CompileContext* context, std::int32_t* select_list);
TAVIK_API void qmasel(tavik::compiler::CompileContext* context, std::int32_t select_list,
                      std::int32_t* analysis);
TAVIK_API void qmagrp(tavik::compiler::CompileContext* context, std::int32_t group_by);
TAVIK_API void qmaoby(tavik::compiler::CompileContext* context, std::int32_t result_list,
                      std::int32_t order_by);
TAVIK_API void qmauco(tavik::compiler::CompileContext* context, std::int32_t update_columns);
TAVIK_API void qmauni(tavik::compiler::CompileContext* context, std::int32_t select_list,
                      std::int32_t* result_columns);
// INSERT, UPDATE and DELETE.
TAVIK_API void qmains(tavik::compiler::CompileContext* context, std::int32_t* analysis, std::int32_t* error);
TAVIK_API void qmain2(tavik::compiler::CompileContext* context, std::int32_t insert,
                      std::int32_t* assignments);
TAVIK_API void qmaupd(tavik::compiler::CompileContext* context, std::int32_t* analysis);
TAVIK_API void qmadel(tavik::compiler::CompileContext* context, std::int32_t delete_);
// Views, schemas and LOAD; view completion at the end of a query level.
TAVIK_API void qmavie(tavik::compiler::CompileContext* context, std::int32_t view,
                      const std::int32_t* summary_block);
TAVIK_API void qmasch(tavik::compiler::CompileContext* context, std::int32_t schema);
TAVIK_API void qmalod(tavik::compiler::CompileContext* context, std::int32_t load);
TAVIK_API void qmtvie(tavik::compiler::CompileContext* context, std::int32_t* analysis);

namespace tavik::compiler::analysis {

using Context = CompileContext*;
using Node = std::int32_t;
using Words = std::int32_t*;

// Every analyser the walk calls, by its routine name.
struct AnalyserTable {
  void (*qmaasg)(Context, Node, Words);
  void (*qmabix)(Context, Node);
  void (*qmaunx)(Context, Node);
  void (*qmasfn)(Context, Node, Words);
  void (*qmalik)(Context, Node);
  void (*qmaex)(Context, Node);
  void (*qmaisn)(Context, Node);
  void (*qmaque)(Context, Node, std::int32_t, Words);
  void (*qmbndc)(Context, Node, Words);
  void (*qmacol)(Context, Node, Words);
  void (*qmaval)(Context, Node);
  void (*qmahos)(Context, Node, Words);
  void (*qmausr)(Context, Node);
  void (*qmanul)(Context, Node);
  std::int32_t (*qmaseq)(Context, Node);
  void (*qmacst)(Context, Node);
  void (*qmacas)(Context, Node);
  void (*qmasub)(Context, Node);
  void (*qmatrm)(Context, Node);
  void (*qmastf)(Context, Node);
  void (*qmaext)(Context, Node);
  void (*qmapos)(Context, Node);
  void (*qmamfn)(Context, Node);
  void (*qmaovl)(Context, Node);
  void (*qmaufn)(Context, Node);

  void (*qmajty)(Context, Node);
  void (*qmatdf)(Context, Node, Words, std::int32_t);
  void (*qmxfrm)(Context, Node, Words, Words);
  void (*qmstar)(Context, Node, Words);
  void (*qmslnk)(Context, Words);
  void (*qmasel)(Context, std::int32_t, Words);
  void (*qmagrp)(Context, std::int32_t);
  void (*qmaoby)(Context, std::int32_t, std::int32_t);
  void (*qmauco)(Context, std::int32_t);
  void (*qmauni)(Context, std::int32_t, Words);
  void (*qmains)(Context, Words, Words);
  void (*qmain2)(Context, Node, Words);
  void (*qmaupd)(Context, Words);
  void (*qmadel)(Context, Node);
  void (*qmavie)(Context, Node, const std::int32_t*);
  void (*qmasch)(Context, Node);
  void (*qmalod)(Context, Node);
  void (*qmtvie)(Context, Words);
};

// The table of the routines above, as the walk uses it.
inline constexpr AnalyserTable routines = {
    ::qmaasg, ::qmabix, ::qmaunx, ::qmasfn, ::qmalik, ::qmaex,  ::qmaisn, ::qmaque, ::qmbndc,
    ::qmacol, ::qmaval, ::qmahos, ::qmausr, ::qmanul, ::qmaseq, ::qmacst, ::qmacas, ::qmasub,
    ::qmatrm, ::qmastf, ::qmaext, ::qmapos, ::qmamfn, ::qmaovl, ::qmaufn, ::qmajty, ::qmatdf,
    ::qmxfrm, ::qmstar, ::qmslnk, ::qmasel, ::qmagrp, ::qmaoby, ::qmauco, ::qmauni, ::qmains,
    ::qmain2, ::qmaupd, ::qmadel, ::qmavie, ::qmasch, ::qmalod, ::qmtvie,
};

// The table the walk calls through: `routines` unless a test has put stand-ins in.
AnalyserTable& analysers();

}  // namespace tavik::compiler::analysis
