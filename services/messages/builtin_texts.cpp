// The built-in message texts and the built-in message header.
//
// The table is part of the engine's external face: users read these texts, and a code
// listed here is never looked up in the message table by the request layer.
#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <string_view>

#include "services/messages/messages.h"

namespace tavik::services {
namespace {

// Answers message requests from constant tables, so neither a catalog read nor shared mutable
// state is involved. The path is the same for each request: the record names kind, language, code
// and line, dsbmt2_c selects a text by code, put_blank_padded writes it as a fixed-width field,
// and the result replaces the kind in the request. Codes in the machine-dependent range bypass the
// tables and get their number written into a common text. dsbma2 fills the header fields with the
// same padding helper but looks nothing up.
struct BuiltinText {
  std::int32_t code;
  std::string_view text;
};

// The <%> markers are copied out as they stand; nothing here substitutes them. A text must fit in
// r::text_bytes (80), or its end is cut off. Texts ending in a comma are continued by the entry
// for the same code in explanations.
constexpr BuiltinText texts[] = {
    {-11002, "Internal DB dynamic storage area (SQLPOOL) exhausted"},
    {-14002, "SQL statement invalid because the user is not connected"},
    {-16001, "Table locked by other user"},
    {-16141, "Databank <%>, syntax error in filename"},
    {-16142, "Databank <%>, file <%> not found"},
    {-16143, "Databank <%>, file <%>, file protection violation"},
    {-16144, "Databank <%>, file <%> locked by other user"},
    {-16145, "Too many concurrently opened databanks (MDRDAO)"},
    {-16146, "File create error, disk full"},
    {-16147, "Databank <%>, file <%>, direct access I/O error -7,"},
    {-16148, "Databank <%>, file <%>, direct access I/O error -8,"},
    {-16149, "Databank <%>, file <%>, direct access I/O error -9,"},
    {-16151, "Too many databanks concurrently open"},
    {-16152, "Tried to open a non-TAVIK databank"},
    {-16154, "Too many tables concurrently open"},
    {-16155, "Incompatible version of databank <%>"},
    {-16156, "The databank <%> belongs to some other system databank"},
    {-16161, "Databank <%> disk space exhausted"},
    {-16162, "Databank LOGDB disk space exhausted"},
    {-16163, "Databank TRANSDB disk space exhausted"},
    {-16164, "Databank SQLDB disk space exhausted"},
    {-16172, "Databank <%> locked by other TAVIK/DB user"},
    {-16182, "Databank <%> corrupt"},
    {-16184, "I/O error"},
    {-16232, "The system databank has not been upgraded to the current version"},
    {-18001, "Blockdata DSBLK2 has not been included"},
    {-18009, "Embedded SQL and TAVIK/DB versions are incompatible,"},
    {-18518, "Catalog version from betatest. See Release Notes, how to upgrade."},
    {-18901, "Multiuser system not started"},
    {-18902, "TAVIK logins are currently disabled, try again later"},
    {-18903, "Access denied to TAVIK multiuser system"},
    {-18904, "Unable to attach to multiuser system, no response"},
    {-18906, "Invalid database path"},
    {-19008, "Unable to open table TAVIK.INDEXCOL"},
    {-19040, "Invalid internal system identifier"},
    {-19050, "Catalog version not compatible with server"},
    {-19078, "Invalid parameter encountered in MOS"},
    {-19080, "Thread initialization failure"},
    {-19087, "Connection is already attached to a DBS control block"},
    {-19111, "STMs for called statements remaining after disconnect"},
    {-19112, "Release of statements terminated due to error <%>"},
    {-19113, "Invalid parameter value encountered"},
};

// Second lines, fetched by a separate request with kind_explanation. For -16147, add_message_texts
// gets the text ending in "-7," first and then this continuation as its own line.
constexpr BuiltinText explanations[] = {
    {-18009, "please preprocess source code"},
    {-16147, "please refer to user's guide for an explanation"},
    {-16148, "please refer to user's guide for an explanation"},
    {-16149, "please refer to user's guide for an explanation"},
};

// Machine-dependent errors share one text with the code written over its "-xxxxx".
constexpr std::int32_t machine_first = -18939;
// Both bounds belong to the range. The codes are negative, so machine_first is the lower one:
// -18925 is inside, -18940 is not.
constexpr std::int32_t machine_last = -18920;
constexpr std::string_view machine_text =
    "Machine dependent error -xxxxx, refer to users guide for an explanation";
constexpr std::size_t machine_code_at = 24;  // characters 25..30
constexpr std::size_t machine_code_width = 6;
// Stops the build if an edit to the text moves the placeholder away from the offset at which the
// code is written.
static_assert(machine_text.substr(machine_code_at, machine_code_width) == "-xxxxx");

// Linear search, so the tables need no sorting and the first of two equal codes would win. An
// empty view means no entry; other views point at string literals and stay valid.
std::string_view find(std::span<const BuiltinText> table, std::int32_t code) {
  const auto hit =
      std::find_if(table.begin(), table.end(), [code](const BuiltinText& t) { return t.code == code; });
  return hit == table.end() ? std::string_view() : hit->text;
}

// Writes exactly width bytes and no terminator; longer text is cut. "TAVIK/DB" in a 20-byte header
// is 8 characters and 12 blanks.
void put_blank_padded(std::uint8_t* destination, std::string_view text, std::size_t width) {
  std::fill_n(std::copy_n(text.begin(), std::min(text.size(), width), destination),
              width - std::min(text.size(), width), static_cast<std::uint8_t>(' '));
}

}  // namespace
}  // namespace tavik::services

TAVIK_API void dsbmt2_c(std::int32_t* request, std::uint8_t* destination, std::int32_t offset,
                        std::int32_t* flag) {
  namespace r = tavik::services::message_request;
  using namespace tavik::services;
  *flag = 0;
  // Word 0 brings the kind in and takes the result out, so a caller must set it again before
  // reusing the record.
  const std::int32_t kind = request[r::kind];
  const std::int32_t code = request[r::code];
  std::string_view text;
  const bool machine = kind == r::kind_text && code >= machine_first && code <= machine_last;
  if (request[r::language] == 1 && request[r::line] == 1) {
    if (machine) {
      text = machine_text;
    } else if (kind == r::kind_text) {
      text = find(texts, code);
    } else if (kind == r::kind_explanation) {
      text = find(explanations, code);
    }
  }
  // Covers another language, line or kind as well as an unlisted code. The destination is left
  // untouched.
  if (text.empty()) {
    request[r::kind] = code::message_not_found;
    return;
  }
  std::uint8_t* field = destination + offset;
  put_blank_padded(field, text, r::text_bytes);
  // Must follow the padding, which writes the whole field including the placeholder.
  if (machine) {
    std::array<char, machine_code_width> digits{};
    // The sign and five digits fill the array exactly, as in "-18925". A longer number would not
    // fit, so the range must stay within six characters.
    std::to_chars(digits.data(), digits.data() + digits.size(), code);
    std::copy(digits.begin(), digits.end(), field + machine_code_at);
  }
  request[r::kind] = 0;
}

// Variant taking the offset by address; it is dereferenced unchecked and must not be null.
TAVIK_API void dsbmt2(std::int32_t* request, std::uint8_t* destination, const std::int32_t* offset,
                      std::int32_t* flag) {
  dsbmt2_c(request, destination, *offset, flag);
}

TAVIK_API void dsbma2(std::int32_t* request, std::uint8_t* header, std::uint8_t* area,
                      std::int32_t* severity) {
  namespace r = tavik::services::message_request;
  tavik::services::put_blank_padded(header, request[r::language] == 1 ? "TAVIK/DB" : "TAVIK/??",
                                    r::header_bytes);
  tavik::services::put_blank_padded(area, "", r::area_bytes);
  *severity = 4;
  request[r::kind] = 0;
}
