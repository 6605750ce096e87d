// Test-only: wraps every analyser of the walk's table (except qmacol, which completes
// every bound column) so that each call is noted by name before it goes on to the routine
// that was in the table. Tests that check the order in which the walk reaches its
// analysers read the notes; the routines themselves do their real work.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/semantic/analysers.h"

namespace tavik::compiler::testing {

// A static inside an inline function is one object for the whole program, built on first use, so
// the wrappers and take_noted() share the same list even when they are compiled into different
// test units.
inline std::vector<std::string>& noted_calls() {
  static std::vector<std::string> calls;
  return calls;
}

// The routines the wrappers go on to.
inline analysis::AnalyserTable& noted_routines() {
  // Begins as a copy of analysis::routines and is overwritten by note_analysers() with the table
  // it is given. Being a copy, it keeps the original routines after the caller's table has been
  // filled with wrappers.
  static analysis::AnalyserTable table = analysis::routines;
  return table;
}

// Field and name are template arguments rather than data, so each pair yields a function of its
// own that needs no captured state. That is what lets its address go into a table that holds plain
// function pointers.
template <auto member, const char* name>
struct Noting {
  // Args is deduced from the type of the table field that call is assigned to, and the return type
  // from the routine called. A wrapper therefore takes on the signature of its field: qmabix gives
  // a context pointer and a node number.
  template <class... Args>
  static auto call(Args... args) {
    // Noting comes before the call, so the list is in order of entry: an analyser that reaches
    // another through the table stands before it, not after.
    noted_calls().emplace_back(name);
    return (noted_routines().*member)(args...);
  }
};

// A string literal cannot be a template argument, but an array with static storage can. Being
// inline, each array has the same address in every unit, so the wrappers instantiated from it are
// the same ones too.
inline constexpr char qmaasg_name[] = "qmaasg";
inline constexpr char qmabix_name[] = "qmabix";
inline constexpr char qmaunx_name[] = "qmaunx";
inline constexpr char qmasfn_name[] = "qmasfn";
inline constexpr char qmalik_name[] = "qmalik";
inline constexpr char qmaex_name[] = "qmaex";
inline constexpr char qmaisn_name[] = "qmaisn";
inline constexpr char qmaque_name[] = "qmaque";
inline constexpr char qmbndc_name[] = "qmbndc";
inline constexpr char qmaval_name[] = "qmaval";
inline constexpr char qmahos_name[] = "qmahos";
inline constexpr char qmausr_name[] = "qmausr";
inline constexpr char qmanul_name[] = "qmanul";
inline constexpr char qmaseq_name[] = "qmaseq";
inline constexpr char qmacst_name[] = "qmacst";
inline constexpr char qmacas_name[] = "qmacas";
inline constexpr char qmasub_name[] = "qmasub";
inline constexpr char qmatrm_name[] = "qmatrm";
inline constexpr char qmastf_name[] = "qmastf";
inline constexpr char qmaext_name[] = "qmaext";
inline constexpr char qmapos_name[] = "qmapos";
inline constexpr char qmamfn_name[] = "qmamfn";
inline constexpr char qmaovl_name[] = "qmaovl";
inline constexpr char qmaufn_name[] = "qmaufn";
inline constexpr char qmajty_name[] = "qmajty";
inline constexpr char qmatdf_name[] = "qmatdf";
inline constexpr char qmxfrm_name[] = "qmxfrm";
inline constexpr char qmstar_name[] = "qmstar";
inline constexpr char qmslnk_name[] = "qmslnk";
inline constexpr char qmasel_name[] = "qmasel";
inline constexpr char qmagrp_name[] = "qmagrp";
inline constexpr char qmaoby_name[] = "qmaoby";
inline constexpr char qmauco_name[] = "qmauco";
inline constexpr char qmauni_name[] = "qmauni";
inline constexpr char qmains_name[] = "qmains";
inline constexpr char qmain2_name[] = "qmain2";
inline constexpr char qmaupd_name[] = "qmaupd";
inline constexpr char qmadel_name[] = "qmadel";
inline constexpr char qmavie_name[] = "qmavie";
inline constexpr char qmasch_name[] = "qmasch";
inline constexpr char qmalod_name[] = "qmalod";
inline constexpr char qmtvie_name[] = "qmtvie";

// Notes every call of the table's routines from now on; the calls are cleared.
inline void note_analysers(analysis::AnalyserTable& t) {
  // The routines have to be saved before the first wrapper goes in. The table must hold the real
  // routines at this point: saving one that is already wrapped would make each wrapper its own
  // target, and a call would never return.
  noted_routines() = t;
  noted_calls().clear();
  // The field stands on both sides and in the name, and the three must agree. Many routines may
  // share a signature, so a mismatched pair can still compile and then note one name while running
  // another routine. A field without a line here keeps its routine and is not noted.
  t.qmaasg = Noting<&analysis::AnalyserTable::qmaasg, qmaasg_name>::call;
  t.qmabix = Noting<&analysis::AnalyserTable::qmabix, qmabix_name>::call;
  t.qmaunx = Noting<&analysis::AnalyserTable::qmaunx, qmaunx_name>::call;
  t.qmasfn = Noting<&analysis::AnalyserTable::qmasfn, qmasfn_name>::call;
  t.qmalik = Noting<&analysis::AnalyserTable::qmalik, qmalik_name>::call;
  t.qmaex = Noting<&analysis::AnalyserTable::qmaex, qmaex_name>::call;
  t.qmaisn = Noting<&analysis::AnalyserTable::qmaisn, qmaisn_name>::call;
  t.qmaque = Noting<&analysis::AnalyserTable::qmaque, qmaque_name>::call;
  t.qmbndc = Noting<&analysis::AnalyserTable::qmbndc, qmbndc_name>::call;
  t.qmaval = Noting<&analysis::AnalyserTable::qmaval, qmaval_name>::call;
  t.qmahos = Noting<&analysis::AnalyserTable::qmahos, qmahos_name>::call;
  t.qmausr = Noting<&analysis::AnalyserTable::qmausr, qmausr_name>::call;
  t.qmanul = Noting<&analysis::AnalyserTable::qmanul, qmanul_name>::call;
  t.qmaseq = Noting<&analysis::AnalyserTable::qmaseq, qmaseq_name>::call;
  t.qmacst = Noting<&analysis::AnalyserTable::qmacst, qmacst_name>::call;
  t.qmacas = Noting<&analysis::AnalyserTable::qmacas, qmacas_name>::call;
  t.qmasub = Noting<&analysis::AnalyserTable::qmasub, qmasub_name>::call;
  t.qmatrm = Noting<&analysis::AnalyserTable::qmatrm, qmatrm_name>::call;
  t.qmastf = Noting<&analysis::AnalyserTable::qmastf, qmastf_name>::call;
  t.qmaext = Noting<&analysis::AnalyserTable::qmaext, qmaext_name>::call;
  t.qmapos = Noting<&analysis::AnalyserTable::qmapos, qmapos_name>::call;
  t.qmamfn = Noting<&analysis::AnalyserTable::qmamfn, qmamfn_name>::call;
  t.qmaovl = Noting<&analysis::AnalyserTable::qmaovl, qmaovl_name>::call;
  t.qmaufn = Noting<&analysis::AnalyserTable::qmaufn, qmaufn_name>::call;
  t.qmajty = Noting<&analysis::AnalyserTable::qmajty, qmajty_name>::call;
  t.qmatdf = Noting<&analysis::AnalyserTable::qmatdf, qmatdf_name>::call;
  t.qmxfrm = Noting<&analysis::AnalyserTable::qmxfrm, qmxfrm_name>::call;
  t.qmstar = Noting<&analysis::AnalyserTable::qmstar, qmstar_name>::call;
  t.qmslnk = Noting<&analysis::AnalyserTable::qmslnk, qmslnk_name>::call;
  t.qmasel = Noting<&analysis::AnalyserTable::qmasel, qmasel_name>::call;
  t.qmagrp = Noting<&analysis::AnalyserTable::qmagrp, qmagrp_name>::call;
  t.qmaoby = Noting<&analysis::AnalyserTable::qmaoby, qmaoby_name>::call;
  t.qmauco = Noting<&analysis::AnalyserTable::qmauco, qmauco_name>::call;
  t.qmauni = Noting<&analysis::AnalyserTable::qmauni, qmauni_name>::call;
  t.qmains = Noting<&analysis::AnalyserTable::qmains, qmains_name>::call;
  t.qmain2 = Noting<&analysis::AnalyserTable::qmain2, qmain2_name>::call;
  t.qmaupd = Noting<&analysis::AnalyserTable::qmaupd, qmaupd_name>::call;
  t.qmadel = Noting<&analysis::AnalyserTable::qmadel, qmadel_name>::call;
  t.qmavie = Noting<&analysis::AnalyserTable::qmavie, qmavie_name>::call;
  t.qmasch = Noting<&analysis::AnalyserTable::qmasch, qmasch_name>::call;
  t.qmalod = Noting<&analysis::AnalyserTable::qmalod, qmalod_name>::call;
  t.qmtvie = Noting<&analysis::AnalyserTable::qmtvie, qmtvie_name>::call;
}

// The calls noted since the last look, without those not in `only` when it is not
// empty; the notes are cleared.
inline std::vector<std::string> take_noted(const std::vector<std::string_view>& only = {}) {
  // Order and repeats are kept: after calls of qmasel, qmabix, qmaex and qmabix, asking for qmabix
  // alone returns it twice.
  std::vector<std::string> out;
  for (const std::string& name : noted_calls()) {
    bool wanted = only.empty();
    // With an empty filter this loop does not run and wanted stays true; otherwise one match is
    // enough to keep the name.
    for (std::string_view o : only) wanted = wanted || o == name;
    if (wanted) out.push_back(name);
  }
  // Names that the filter dropped are cleared as well, so a second look with another filter does
  // not find them.
  noted_calls().clear();
  return out;
}

}  // namespace tavik::compiler::testing
