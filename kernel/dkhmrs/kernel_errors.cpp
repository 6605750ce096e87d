// The kernel error reporter: composes the fixed-format message of a kernel error, writes
// it to the event log, records the first error of a databank in its control entry, and
// stops the process for the fatal kinds.
//
// The reporter keeps no state: it changes only the kernel area's error count and state
// word and the databank entries' error words. In the multi-user build the count is raised
// atomically, the log is written under the area's log semaphore, and a disabled databank
// and a stop are also sent to the operator as alerts.
#include "kernel/dkhmrs/kernel_errors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/platform/fatal.h"
#include "runtime/platform/os_error_text.h"
#include "runtime/text/event_log.h"

namespace tavik::kernel {
namespace {

// Message flags of a code: what the message carries besides its text.
constexpr std::int32_t adds_name = 1;
constexpr std::int32_t adds_os_text = 2;
constexpr std::int32_t adds_value = 4;
constexpr std::int32_t adds_file = 8;

struct CodeText {
  std::int32_t code;
  std::int32_t flags;
  std::string_view text;
};

constexpr std::int32_t nfo = adds_name | adds_file | adds_os_text;
constexpr std::int32_t nv = adds_name | adds_value;

// Texts and flags of the kernel error codes: part of the external format of the log.
constexpr std::array code_texts = {
    CodeText{-1, nfo, "Syntax error in filename"},
    CodeText{-2, nfo, "File not found"},
    CodeText{-3, nfo, "File protection violation"},
    CodeText{-4, nfo, "File locked"},
    CodeText{-5, 0, "Maximum number of open databank files exceeded"},
    CodeText{-6, nfo, "File create error, disk space exhausted"},
    CodeText{-7, nfo, "File open error -7"},
    CodeText{-8, nfo, "File open error -8"},
    CodeText{-9, nfo, "File open error"},
    CodeText{-11, adds_value, "Databank control area exhausted, limit = "},
    CodeText{-12, adds_name | adds_file, "is not a TAVIK databank"},
    CodeText{-14, adds_value, "Table control area exhausted, limit = "},
    CodeText{-15, adds_name | adds_file, "is of an incompatible version"},
    CodeText{-16, adds_name | adds_file, "belongs to another system databank"},
    CodeText{-19, nv, ", restore needed due to invalid timestamp = "},
    CodeText{-21, adds_name | adds_os_text, " disk space exhausted"},
    CodeText{-22, adds_name | adds_os_text, " disk space exhausted"},
    CodeText{-23, adds_name | adds_os_text, " disk space exhausted"},
    CodeText{-24, adds_name | adds_os_text, " disk space exhausted"},
    CodeText{-31, nv, ", dependent page I/O error, pageid = "},
    CodeText{-42, adds_name, " corrupt"},
    CodeText{-43, adds_value, "Bad parameter, value = "},
    CodeText{-44, nv | adds_os_text, ", I/O error, pageid = "},
    CodeText{-45, adds_value, "Databank identifier invalid, DID = "},
    CodeText{-46, adds_value, "Table identifier invalid, TBL = "},
    CodeText{-47, nv, " sequence number invalid, SEQNO = "},
    CodeText{-49, nv, ", corrupt bitmap page, pageid = "},
    CodeText{-50, nv, ", table root entry not found, tableid = "},
    CodeText{-55, 0, "Internal inconsistency detected"},
    CodeText{-56, nv, ", no end of table mark found for tableid = "},
    CodeText{-57, adds_name, " already OFFLINE"},
    // A LOB write whose page list ends before its bytes do; the value is the bytes left.
    CodeText{-58, nv, ", LOB page list exhausted, bytes left = "},
    CodeText{-59, nv, ", result of bitmap page I/O undefined, pageid = "},
    CodeText{-60, nv, ", result of index page I/O undefined, pageid = "},
    CodeText{-61, nv, ", result of root page I/O undefined, pageid = "},
    CodeText{-62, nv, ", result of data page I/O undefined, pageid = "},
    CodeText{-63, nv, ", corrupt index page, pageid = "},
    CodeText{-64, nv, ", corrupt root page, pageid = "},
    CodeText{-65, nv, ", corrupt data page, pageid = "},
    CodeText{-66, nv, ", write set corrupt, FCODE = "},
    CodeText{-67, nv, ", record length invalid = "},
    CodeText{-71, adds_name, " not properly closed, dbcheck initiated"},
    CodeText{-72, 0, "TRANSDB restart directory corrupt"},
    CodeText{-73, nv | adds_os_text, ", file close error, channel = "},
    CodeText{-74, 0, "Blockdata DKBLK1 not included"},
    CodeText{-75, 0, "Error accessing remote TRANSDB, node will not be accessed further"},
    CodeText{-76, adds_value, "Blocksize not supported, bytecount = "},
    CodeText{-77, adds_value, "Could not generate unique value, conversion code ="},
    // A get that finds every buffer held or waiting for pages written after it.
    CodeText{-78, adds_value, "Buffer pool exhausted, no buffer free for replacement, page size = "},
    CodeText{-81, adds_os_text, "Lost contact with peer"},
    CodeText{-82, nv, ", update before record length invalid, tableid = "},
    CodeText{-83, nv, ", a record being updated was changed since read for update.  Tableid = "},
    CodeText{-84, adds_value, "Transaction state table entries exhausted, limit = "},
    CodeText{-85, adds_value, "Transaction state identifier invalid, TSS = "},
    CodeText{-86, adds_value, "Invalid function code, value = "},
    CodeText{-87, nv, ", commit set corrupt, value = "},
    CodeText{-88, nv, ", restart set corrupt, value = "},
    CodeText{-89, 0, "Cancel requested"},
    CodeText{-90, nv, ", transaction cache inconsistent, TBL = "},
    CodeText{-91, adds_name, " is inaccessible due to incomplete CREATE SHADOW or SET ONLINE operation"},
    CodeText{-92, 0, "The system databank has not been upgraded to the current version"},
    CodeText{-94, 0, "The database server request timed out"},
    CodeText{-95, adds_value, "There are pending distributed transactions, count = "},
    CodeText{-96, 0, "Dynamic storage exhausted (SQLPOOL)"},
    CodeText{-97, nv, ", unable to load collation information for tableid = "},
    CodeText{-98, adds_value, "Collation not found in dictionary, collationid = "},
};

constexpr CodeText unknown_code{0, 0, "Unknown error message text..."};

const CodeText& text_of(std::int32_t code) {
  const auto* found = std::find_if(code_texts.begin(), code_texts.end(),
                                   [code](const CodeText& t) { return t.code == code; });
  return found == code_texts.end() ? unknown_code : *found;
}

// Function names: the name of number k starts at character 6(k + 159). The multi-user
// table inserts DKBTW0 as -12, so its internal numbers from -12 outward are one lower.
constexpr std::string_view function_names =
    "DKCWH0DKPTC0DKGCV1DKCTK1DKLCI0DKGCI0DKEXE2DKLPI0DKRSL1DKUPT0DKWRV0DKWRP0DKWRE0DKVVP0"
    "DKVTI0DKVTD0DKVSX0DKVPI0DKVLP0DKVED0DKVDB0DKVBP0DKUPS0DKUOS0DKUPS1DKUBL0DKTSC1DKSCV1"
    "DKSTS1DKSTO9DKSTF0DKSTA9DKSSD1DKSIZ9DKSDC1DKSAT0DKSAD0DKRXT0DKRTC1DKRST1DKRSD1DKRPN0"
    "DKRPL0DKRLC0DKRET1DKREV0DKREO0DKREL1DKRCF0DKPUT0DKPTR1DKPTL0DKPTL1DKPTC1DKPPT1DKPFB1"
    "DKPAG0DKOSY9DKOTA0DKNTE1DKMTC1DKMRK0DKLOS0DKLOS1DKLTS0DKLTS1DKLLC0DKLTR0DKLTC0DKLIR1"
    "DKLDR1DKITS1DKITC0DKIPD0DKIOT0DKIGR0DKINS0DKILT1DKILT0DKILC0DKHMU0DKHMS0DKHMR0DKHMP0"
    "DKHML0DKHMI0DKHMC0DKHMA0DKHLD0DKGXP0DKGXN0DKGTF0DKGPA0DKGET0DKGBS0DKFWS0DKFRE0DKFPQ1"
    "DKFNV0DKFND0DKFLC0DKFFV0DKFFD0DKFET0DKEXI1DKEXE1DKESQ1DKERR0DKERP0DKELC0DKEID1DKEDC1"
    "DKECS1DKECP1DKDTU0DKDXT0DKDXR0DKDXD0DKDRP0DKDPT0DKDLT0DKDLD0DKDLC0DKCZR0DKCXT0DKCXP1"
    "DKCSY9DKCST0DKCRT0DKCTP0DKCPX0DKCPR0DKCPP0DKCPE1DKCPB1DKCPT0DKCPT1DKCPI0DKCNV1DKCMT1"
    "DKCML1DKCLP0DKCLP1DKCLL1DKCHW0DKCHR0DKCDB1DKCCR0DKBSW0DKBSV0DKBSC0DKBSB0DKBOO1DKBLK1"
    "DKAXR0DKARS1DKALC0DKADS0DKADC0zero  DKBEG1DKEND1DKACT1DKALR1DKAFC1DKAPS1DKBIN1DKBTR1"
    "DKCCS1DKCHK1DKCHT1DKCLD1DKCLT1DKCOP1DKCRD1DKCRT1DKCRX1DKDCT1DKDDS1DKDEL1DKDET1DKDRP1"
    "DKDRS1DKDRT1DKETR1DKFEP1DKFET1DKFMS1DKFNT1DKFPT1DKGBS1DKGDS1DKGGK1DKGNS1DKGPS1DKGTS1"
    "DKIND1DKIGR1DKINS1DKINT1DKLOA1DKMOT1DKMRG1DKOCD1DKOPD1DKOPT1DKPFU1DKPIN1DKRCM1DKRED1"
    "DKROL1DKROO1DKSIZ1DKSUD1DKTDB1DKUPD1DKVTT1DKRCX1DKEPT1DKALO1DKPLO1DKGLO1DKFLO1DKFLX1"
    "DKMHT1DKULD1DKCPL1DKCLO1DKATC1DKCWH1DKASS1";
constexpr std::int32_t name_width = 6;
static_assert(function_names.size() == 231 * name_width);
constexpr std::string_view background_writer = "DKBTW0";
constexpr std::int32_t background_writer_number = -12;

// Callers everywhere report under the single-user numbers (the fn:: constants); the
// multi-user table numbers the internal routines from the background writer's slot
// outward one lower, so the reporter translates before it looks the name up.
constexpr std::int32_t table_number(std::int32_t function, bool multi_user_table) {
  return multi_user_table && function <= background_writer_number ? function - 1 : function;
}

// The message is built in a buffer of this size as NUL-ended lines.
constexpr std::int32_t message_bytes = 500;
constexpr std::int32_t file_name_bytes = 256;
constexpr std::int32_t os_text_bytes = 79;
constexpr std::int32_t log_line_width = 80;

class Message {
 public:
  // The log takes lines of at most log_line_width characters: a longer line (a long
  // databank or file name) goes on in the next line rather than being refused.
  void append(std::string_view text) {
    for (char c : text) {
      if (column_ == log_line_width) end_line();
      if (used_ >= message_bytes - 1) return;
      buffer_[static_cast<std::size_t>(used_++)] = c;
      ++column_;
    }
  }
  void append(std::int32_t value) {
    std::array<char, 12> digits{};
    auto n = std::snprintf(digits.data(), digits.size(), "%d", value);
    append(std::string_view(digits.data(), static_cast<std::size_t>(n)));
  }
  void end_line() {
    if (used_ >= message_bytes) return;
    buffer_[static_cast<std::size_t>(used_++)] = '\0';
    ++lines_;
    column_ = 0;
  }
  const char* data() const { return buffer_.data(); }
  std::int32_t lines() const { return lines_; }

 private:
  std::array<char, message_bytes> buffer_{};  // zero-filled: a full buffer still ends in NUL
  std::int32_t used_ = 0;
  std::int32_t lines_ = 0;
  std::int32_t column_ = 0;
};

struct KindInfo {
  std::string_view header;
  std::int32_t severity;
};

KindInfo kind_info(std::int32_t kind) {
  switch (kind) {
    case report_error:
    case report_repeated: return {"   <Error>", event_error};
    case report_fatal:
    case report_repeated_fatal: return {"   <Fatal error>", event_fatal_error};
    case report_internal: return {"   <Internal error>", event_internal_error};
    case report_information: return {"   <Information>", event_information};
    default: return {"   <Unknown type>", 99};
  }
}

void append_time_stamp(Message& m) {
  std::array<char, 16> d{};
  pdtmd0(d.data());
  const auto at = [&d](std::size_t i, std::size_t n) { return std::string_view(d.data() + i, n); };
  m.append(at(0, 4));
  m.append("-");
  m.append(at(4, 2));
  m.append("-");
  m.append(at(6, 2));
  m.append(" ");
  m.append(at(8, 2));
  m.append(":");
  m.append(at(10, 2));
  m.append(":");
  m.append(at(12, 2));
  m.append(".");
  m.append(at(14, 2));
}

// The databank control entry that word 0 of a report record names, or 0 when it names
// none: it must be the first word of one of the area's databank entries.
std::int32_t databank_entry(std::int32_t e) {
  if (dkshr1 == nullptr) return 0;
  const std::int32_t first = kw(area::first_databank_entry);
  const std::int32_t last = kw(area::last_databank_entry);
  if (first < 1 || e < first || e > last) return 0;
  return (e - first) % databank_entry_words() == 0 ? e : 0;
}

// "Databank NAME" or "Shadow NAME", the name without its trailing blanks.
void append_databank(Message& m, std::int32_t e) {
  m.append(kw(e + dbce::kind) == kind_shadow ? "Shadow " : "Databank ");
  const auto* name = reinterpret_cast<const char*>(&kw(e + dbce_layout(multi_user()).name));
  std::string_view text(name, dbce::name_bytes);
  m.append(text.substr(0, text.find_last_not_of(' ') + 1));
}

std::string_view database_name() {
  if (dkshr1 == nullptr) return {};
  const std::int32_t n = std::clamp(kw(area::database_name_length), 0, area::database_name_bytes);
  return {reinterpret_cast<const char*>(&kw(area::database_name)), static_cast<std::size_t>(n)};
}

// A file name argument: at most 256 bytes, ended early by a NUL, trailing blanks ignored.
std::string_view file_name(const void* argument) {
  if (argument == nullptr) return {};
  const auto* text = static_cast<const char*>(argument);
  const auto n = static_cast<std::size_t>(std::find(text, text + file_name_bytes, '\0') - text);
  std::string_view name(text, n);
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

void append_os_text(Message& m, std::int32_t os_word) {
  std::array<char, os_text_bytes> text{};
  std::int32_t status[2];
  std::int32_t used = 0;
  mdrerm_c(status, text.data(), 0, &used, os_text_bytes, os_word);
  used = std::clamp(used, 0, os_text_bytes);
  if (status[0] == -2 && used >= 3) std::memcpy(text.data() + used - 3, "...", 3);
  m.append("'");
  m.append(std::string_view(text.data(), static_cast<std::size_t>(used)));
  m.append("'");
}

void write(const Message& m, std::int32_t severity) {
  std::int32_t status[2];
  mdrwol_c(status, severity, m.data(), m.lines());
}

void alert(std::string_view first, std::string_view second_prefix, std::int32_t databank) {
  Message m;
  m.append(first);
  m.append(database_name());
  m.end_line();
  if (databank != 0) {
    append_databank(m, databank);
    m.append(" has been disabled");
  } else {
    m.append(second_prefix);
  }
  m.end_line();
  write(m, event_error);
  std::int32_t status[2];
  mdropr_c(status, m.data(), m.lines());
}

// Records the code as the databank's first error; true when it is the first.
bool record_first_error(std::int32_t e, std::int32_t code) {
  std::int32_t& word = kw(e + dbce::error);
  if (multi_user()) {
    std::atomic_ref<std::int32_t> shared(word);
    for (std::int32_t seen = shared.load(); seen >= 0;) {
      if (shared.compare_exchange_weak(seen, code)) return true;
    }
    return false;
  }
  if (word < 0) return false;
  word = code;
  return true;
}

void count_error() {
  if (dkshr1 == nullptr) return;
  if (multi_user()) {
    std::atomic_ref<std::int32_t>(kw(area::error_count)).fetch_add(1);
  } else {
    ++kw(area::error_count);
  }
}

[[noreturn]] void stop(std::int32_t exit_status, std::string_view alert_first) {
  if (dkshr1 != nullptr) {
    if (multi_user()) {
      MultiUserHold hold(area::log_semaphore);
      alert(alert_first, "Multiuser system terminated", 0);
    }
    kw(area::state) = state_stopped;
  }
  mdrtcp_c(exit_status);
}

}  // namespace

const char* function_name(std::int32_t function, bool multi_user_table) {
  static thread_local std::array<char, name_width + 1> name{};
  std::int32_t k = function;
  if (multi_user_table) {
    if (k == background_writer_number) {
      std::memcpy(name.data(), background_writer.data(), name_width);
      return name.data();
    }
    if (k < background_writer_number) ++k;
  }
  if (k < fn::lowest || k > fn::highest) return "";
  std::memcpy(name.data(), function_names.data() + name_width * (k - fn::lowest), name_width);
  return name.data();
}

}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void dkerp0_c(std::int32_t function, std::int32_t code, std::int32_t kind, const void* argument,
                        const std::int32_t* record) {
  if (kind == report_information || kind == report_caller_only) return;
  const KindInfo info = kind_info(kind);
  const bool repeated = kind == report_repeated || kind == report_repeated_fatal;
  const std::int32_t entry = databank_entry(record[report::entry]);

  Message m;
  append_time_stamp(m);
  m.append(info.header);
  m.end_line();

  bool first_of_databank = false;
  if ((kind == report_error || kind == report_repeated) && entry != 0) {
    first_of_databank = record_first_error(entry, code);
  }

  m.append("TAVIK/DB kernel error ");
  m.append(code + kernel_code_base);
  m.append(" in function ");
  const std::string_view name = function_name(table_number(function, multi_user()), multi_user());
  if (name.empty()) {
    m.append(function);
  } else {
    m.append(name);
  }
  m.end_line();

  if (repeated) {
    m.append("Repeated error message, please see previous message for an explanation");
    m.end_line();
  } else {
    const CodeText& t = text_of(code);
    if ((t.flags & adds_name) != 0 && entry != 0) append_databank(m, entry);
    if ((t.flags & adds_file) != 0) {
      m.append(", filename ");
      m.append(file_name(argument));
      m.end_line();
    }
    m.append(t.text);
    if ((t.flags & adds_value) != 0 && argument != nullptr) {
      std::int32_t value = 0;
      std::memcpy(&value, argument, sizeof value);
      m.append(value);
    }
    const std::int32_t os_word = record[report::os_error];
    const bool os_text = (t.flags & adds_os_text) != 0 && os_word != -1;
    if (os_text) m.append(", OS error message:");
    m.end_line();
    if (os_text) {
      append_os_text(m, os_word);
      m.end_line();
    }
  }

  {
    MultiUserHold hold(area::log_semaphore);
    if (first_of_databank && multi_user()) alert("Fatal databank error in TAVIK/DB database ", {}, entry);
    write(m, info.severity);
  }

  count_error();
  switch (kind) {
    case report_error:
    case report_repeated: return;
    case report_fatal:
    case report_repeated_fatal: stop(3, "Unrecoverable error in TAVIK/DB database ");
    default: stop(4, "Unrecoverable internal error in TAVIK/DB database ");
  }
}

TAVIK_API void dkerr0_c(std::int32_t function, std::int32_t code, std::int32_t kind, const void* argument,
                        std::int32_t entry) {
  std::array<std::int32_t, report::words> record{};
  record[report::entry] = entry;
  record[report::os_error] = -1;
  dkerp0_c(function, code, kind, argument, record.data());
}
