// The in-process engine's start and stop.
#include "server/entry/inprocess.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "dictionary/boot/boot.h"
#include "kernel/dkmbp0/kernel_area.h"
#include "kernel/dksizs/kernel_sizing.h"
#include "runtime/files/edit_buffer.h"
#include "runtime/files/param_file.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/status.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/event_log.h"
#include "server/session/channels.h"
#include "server/session/system.h"

namespace tavik::server::entry {

namespace {

namespace sp = single_parameter;

// Bytes of the scratch buffer that single_params hands to param_open. The buffer lives only for
// that one call.
constexpr std::int32_t inprocess_parameter_area = 65536;
constexpr std::int32_t inprocess_error_severity = 3;

// One key of the parameter file. `word` is the index in spar that receives the value. The range,
// the fallback and the comment go to param_int unchanged.
struct SingleParameter {
  const char* name;
  std::int32_t word, minimum, maximum, fallback;
  const char* comment;
};

// The order counts: single_params reads from the top and stops at the first refused key, so the
// keys below it leave their spar words as they were.
constexpr SingleParameter inprocess_parameters[] = {
    {"DATABANKS", sp::databanks, 20, 1000, 100, "(20-1000)     Max # of databanks"},
    {"TABLES", sp::tables, 500, 1000000, 4000, "(500-1000000) Max # of tables"},
    {"Pages2K", sp::pages_2k, 22, 1000000, 128, "(22-1000000)  2k bufferpool pages"},
    {"Pages16K", sp::pages_16k, 22, 1000000, 32, "(22-1000000)  16k bufferpool pages"},
    {"Pages64K", sp::pages_64k, 22, 1000000, 32, "(22-1000000)  64k bufferpool pages"},
};

// One set per process, shared by start, stop and sizing. It outlives a stop, so a refused start
// can leave values of an earlier one in the words it did not reach.
std::array<std::int32_t, sp::words> inprocess_spar{};

// The kernel's sizing for the in-process engine's fixed thread figures: the size, or 0.
std::int32_t inprocess_size(std::int32_t* status, std::int32_t transactions, std::int32_t databanks,
                            std::int32_t tables, const std::int32_t* pages, const std::int32_t* threads) {
  // The array is both input and output: dksiz9 reads the three figures and leaves the size in the
  // size_out element.
  std::array<std::int32_t, 4> figures{};
  figures[kernel::start_figures::transactions] = transactions;
  figures[kernel::start_figures::databanks] = databanks;
  figures[kernel::start_figures::tables] = tables;
  dksiz9(status, figures.data(), pages, threads);
  return status[0] == 0 ? figures[kernel::start_figures::size_out] : 0;
}

}  // namespace

std::array<std::int32_t, single_parameter::words>& spar() { return inprocess_spar; }

}  // namespace tavik::server::entry

namespace entry = tavik::server::entry;
namespace esp = tavik::server::entry::single_parameter;

TAVIK_API void single_params(std::int32_t* status, char* error, const char*, const char* home) {
  error[0] = '\0';
  // The 16 bytes beyond path_capacity leave room for the 10 characters of "singledefs" and the
  // terminator.
  std::array<char, tavik::path_capacity + 16> path{};
  std::int32_t s[2] = {0, -1};
  mdrcpt(s, path.data(), home, nullptr);
  // A home too long for a path has no parameter file: the defaults hold.
  if (s[0] == 0) std::strncat(path.data(), entry::single_defs_file, path.size() - std::strlen(path.data()) - 1);
  // `header` below refers into this buffer, so the buffer must live until the message has been
  // copied out, which happens after param_close.
  std::vector<std::uint8_t> area(entry::inprocess_parameter_area);
  param_open(area.data(), static_cast<std::int32_t>(area.size()), nullptr, s[0] == 0 ? path.data() : "", 0);
  const tavik::EbHeader& header = tavik::eb_header(area.data());
  auto& spar = entry::spar();
  for (const entry::SingleParameter& p : entry::inprocess_parameters) {
    // The value is stored before the message is checked, so a refused one stays visible: with
    // "TABLES 100" the tables word becomes 100 and the page words are not touched.
    spar[static_cast<std::size_t>(p.word)] = param_int(area.data(), p.name, p.minimum, p.maximum, p.fallback, p.comment);
    if (header.message[0] != '\0') break;
  }
  param_close(area.data());
  if (header.message[0] != '\0') {
    const std::size_t n = ::strnlen(header.message, sizeof header.message);
    // At most 255 bytes are kept, so the terminator still fits in the caller's 256.
    const std::size_t kept = std::min<std::size_t>(n, entry::single_error_bytes - 1);
    std::memcpy(error, header.message, kept);
    error[kept] = '\0';
    // A refused value returns status 0 and leaves kernel_size alone. Callers must test the error
    // text as well as the status.
    return tavik::set_status(status, 0);
  }
  std::array<std::int32_t, 4> threads{};
  threads[tavik::kernel::thread_figures::request] = 1;
  threads[tavik::kernel::thread_figures::users] = 1;
  // The address of pages_2k passes three counts at once: words 3, 4 and 5 of spar must stay
  // adjacent and in the order 2k, 16k, 64k.
  const std::int32_t size = entry::inprocess_size(s, 0, spar[esp::databanks], spar[esp::tables],
                                                  &spar[esp::pages_2k], threads.data());
  // Whatever code the sizing gave, the caller sees the parameter file code, and kernel_size is not
  // overwritten.
  if (s[0] != 0) return tavik::set_status(status, entry::code::parameter_file);
  spar[esp::kernel_size] = size;
  tavik::set_status(status, 0);
}

// Uses the thread figures and the transactions of the record, where single_params fixes one
// request thread, one user and no transactions. On a refusal word 0 becomes 0 and the status of
// dksiz9 goes to the caller.
TAVIK_API void dsvgp9(std::int32_t* status, std::int32_t* record) {
  namespace sr = entry::sizing_record;
  std::array<std::int32_t, 4> threads{};
  threads[tavik::kernel::thread_figures::request] = record[sr::request_threads];
  threads[tavik::kernel::thread_figures::background] = record[sr::background_threads];
  threads[tavik::kernel::thread_figures::io_servers] = record[sr::io_servers];
  threads[tavik::kernel::thread_figures::users] = record[sr::users];
  record[sr::size_out] = entry::inprocess_size(status, record[sr::transactions], record[sr::databanks],
                                               record[sr::tables], &record[sr::pages_2k], threads.data());
}

TAVIK_API void dsini4_c(std::int32_t* status, const char* name, const char* home, std::int32_t level,
                        std::int32_t* cha, std::int32_t start_mode) {
  namespace br = tavik::server::session::begin_record;
  auto& spar = entry::spar();
  // A kernel area left by an earlier owner of the process is given back, not leaked.
  tavik::kernel::release_kernel_area();
  // Set before the first step that can fail, so that a stop after a refused parameter file ends
  // neither a channel nor a system.
  spar[esp::start_level] = entry::start_level::nothing;
  std::array<char, entry::single_error_bytes> error{};
  single_params(status, error.data(), name, home);
  if (status[0] != 0) return;
  // The second way single_params reports failure: status 0 with a text. The text goes to the event
  // log because the caller receives only a code.
  if (error[0] != '\0') {
    dgevl2_c(0, entry::inprocess_error_severity, error.data(), nullptr,
             static_cast<std::int32_t>(std::strlen(error.data())));
    return tavik::set_status(status, entry::code::parameter_file);
  }
  // The pool outlives a stop, so only a start that finds none creates it. A failure further down
  // leaves it in place for the next attempt.
  if (dbdyn2 == nullptr) {
    dsmop0_c(status, entry::single_pool_words);
    if (status[0] != 0) return;
  }
  dkmbp0_c(status, spar[esp::kernel_size], spar[esp::databanks], spar[esp::tables], &spar[esp::pages_2k]);
  if (status[0] != 0) return;

  const std::string_view home_text = home == nullptr ? "" : home;
  const std::string_view name_text = name == nullptr ? "" : name;
  // Four words come before the text, and the byte count is rounded up to whole words: a home of 10
  // bytes and a name of 5 need (15 + 3) / 4 = 4 more, 8 in all.
  std::vector<std::int32_t> record(4 + (home_text.size() + name_text.size() + 3) / 4, 0);
  record[br::mode] = start_mode;
  record[br::home_length] = static_cast<std::int32_t>(home_text.size());
  record[br::name_length] = static_cast<std::int32_t>(name_text.size());
  auto* text = reinterpret_cast<char*>(record.data()) + br::text_byte;
  std::memcpy(text, home_text.data(), home_text.size());
  // The name follows the home directly, with no terminator between them; the two length words tell
  // them apart.
  std::memcpy(text + home_text.size(), name_text.data(), name_text.size());
  dsbss3(record.data());
  // The mode word is input and output: it carries start_mode into dsbss3 and the result back, with
  // 0 for success.
  if (record[br::mode] != 0) {
    tavik::kernel::release_kernel_area();
    return tavik::set_status(status, record[br::mode]);
  }
  spar[esp::start_level] = entry::start_level::system;
  std::int32_t s[2] = {0, -1};
  dsbch3_c(s, cha, tavik::server::session::in_process_channel, level);
  if (s[0] != 0) {
    // A status of its own, so that ending the system cannot overwrite the channel's error code,
    // which is what the caller gets.
    std::int32_t ended[2] = {0, -1};
    dsess3(ended);
    tavik::kernel::release_kernel_area();
    return tavik::set_status(status, s[0]);
  }
  spar[esp::start_level] = entry::start_level::channel;
  tavik::set_status(status, 0);
}

// Undoes the start in reverse: channel, system, kernel area. The start level decides which of the
// first two are ended, while the area is released at any level.
TAVIK_API void dsump4_c(std::int32_t cha) {
  const auto& spar = entry::spar();
  if (spar[esp::start_level] > entry::start_level::system) dsech3_c(cha);
  if (spar[esp::start_level] > entry::start_level::nothing) {
    std::int32_t s[2] = {0, -1};
    dsess3(s);
  }
  tavik::kernel::release_kernel_area();
}
