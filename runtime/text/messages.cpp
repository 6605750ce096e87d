// Client message texts (see messages.h): the table and its lookups.
#include "runtime/text/messages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "runtime/text/bytes.h"

namespace tavik {
namespace {

// One row of the table, built at compile time. The text views a string literal, so a pointer to a
// row stays usable for the whole run of the program.
struct Message {
  std::int32_t code;
  // The set bits should be as many as the '%' in the text: a surplus bit drops its argument, a
  // missing one leaves a '%' in the result. Mask 10 of -21055 is 2 + 8, so its two placeholders
  // take arguments 2 and 4.
  std::int32_t mask;  // bit 1 argument 1 .. bit 8 argument 4
  // Five characters and the literal's terminator; the lookups copy out the five only.
  char sqlstate[6];
  std::string_view text;
};

// The message table. Codes, SQLSTATEs and texts reach clients and their programs, and
// the SQLSTATE translation tables enumerate the rows in this order: an external format,
// to be extended only.
constexpr Message dgcom2[] = {
    {-21001, 8, "S1000", "Already listening on service %"},
    {-21002, 0, "08001", "Error trying to ASSIGN channel for TCP/IP communication"},
    {-21003, 0, "08001", "Error when creating socket"},
    {-21004, 8, "08001", "Error when binding socket address for service %"},
    {-21005, 8, "08001", "Error when getting port number for service %"},
    {-21006, 4, "08001", "Illegal protocol specified: %"},
    {-21007, 2, "08001", "Error when looking up host name: %"},
    {-21008, 15, "08001", "Error when connecting to database % on % using % to service %"},
    {-21009, 0, "08S01", "Illegal channel id specified"},
    {-21010, 0, "08S01", "Error when reading data from network channel"},
    {-21011, 0, "08S01", "Error when writing data to network channel"},
    {-21012, 0, "08S01", "Channel is not open"},
    {-21013, 0, "08S01", "Channel is not accessible from this process"},
    {-21014, 0, "08001", "Error when creating mailbox"},
    {-21015, 8, "S1000", "Error when declaring network object for service %"},
    {-21016, 0, "S1000", "Unimplemented feature"},
    {-21017, 0, "S1000", "Error when accepting new channel"},
    {-21018, 9, "S1000", "Error when doing local listen for database % on path %"},
    {-21019, 0, "S1000", "Too many channels used"},
    {-21020, 0, "08S01", "Multiple read requests on channel"},
    {-21021, 0, "08S01", "Multiple write requests on channel"},
    {-21022, 0, "08S01", "Local write when not owning buffer"},
    {-21023, 0, "08S01", "Cancel request illegal on channel"},
    {-21024, 0, "08001", "No available channel id number"},
    {-21025, 0, "08001", "Tried to open too many local servers"},
    {-21026, 1, "08004", "Database server for database % not running"},
    {-21027, 0, "08001", "Incompatible buffer versions"},
    {-21028, 1, "08001", "Failed to do a LOCAL connection to the server for database %"},
    {-21029, 0, "08S01", "Illegal reentrant request on channel"},
    {-21030, 0, "S1000", "Network request would block caller"},
    {-21031, 0, "08S01", "Too large network I/O requested"},
    {-21032, 0, "08001", "Could not find DSINI4 in single-user library"},
    {-21033, 0, "08001", "Could not find DSHND4 in single-user library"},
    {-21034, 0, "08001", "Could not find DSGMD4 in single-user library"},
    {-21035, 0, "08001", "Could not find DSUMP4 in single-user library"},
    {-21036, 0, "08S01", "The channel is closed"},
    {-21037, 0, "08001", "The specified network interface is not supported"},
    {-21038, 0, "S1000", "Could not lock communication buffers in memory"},
    {-21039, 0, "08001", "Error trying to ASSIGN channel for DECNET communication"},
    {-21040, 0, "08001", "Could not map library for single-user mode"},
    {-21041, 0, "08001", "Could not initialize CK package"},
    {-21042, 0, "08001", "Error when performing initial communication with database server"},
    {-21043, 15, "08004", "Server rejected connection to database % on % using % to service %"},
    {-21044, 1, "08004", "Server rejected named pipe connection to database %"},
    {-21045, 0, "08004", "The address family for network protocol was unknown"},
    {-21046, 0, "S1000", "Error when creating named pipe server objects"},
    {-21047, 0, "S1000", "Error when setting up TCP server objects"},
    {-21048, 0, "08S01", "Unexpected communication error"},
    {-21049, 0, "08S01", "Error when reading/writing data to/from network channel"},
    {-21050, 0, "S1000", "Error when closing communication with database server"},
    {-21051, 0, "08001", "All local communication slots are in use"},
    {-21052, 0, "S1000", "Database server request failed"},
    {-21053, 15, "08001", "Database or network service not started. Error when connecting to database % on % using % to service %"},
    {-21054, 1, "08001", "Database server for database % not started"},
    {-21055, 10, "08001", "The TAVIK network service on % for % does not currently accept new connections. Try again later"},
    {-21056, 1, "08004", "Local communication has been disabled for database server %"},
    {-21057, 1, "08004", "Named pipe communication has not been enabled for database server %"},
    {-21058, 1, "08004", "TCP/IP communication has not been enabled for database server %"},
    {-21100, 0, "S1000", "Command timed out"},
    {-21101, 0, "S1000", "Error mapping TCS (TAVIK Control Storage)"},
    {-21102, 0, "S1000", "Error when doing system communication through the TCS"},
    {-21103, 0, "S1000", "TCS communication area is busy. Try again later."},
    {-21104, 1, "S1000", "Server for database % is already started"},
    {-21105, 0, "S1000", "Illegal directory specified for the SYSDB file"},
    {-21106, 0, "S1000", "Error in parameter file"},
    {-21107, 0, "S1000", "Error when starting database server process"},
    {-21108, 0, "S1000", "Error when looking up database name"},
    {-21109, 0, "S1000", "Error when creating memory pool in database server"},
    {-21110, 0, "S1000", "Could not allocate space from SQLPool"},
    {-21111, 0, "S1000", "Error when initiating the ENQ/DEQ package"},
    {-21112, 0, "S1000", "Error when attaching a thread to the ENQDEQ area"},
    {-21113, 0, "S1000", "Error when initiating server I/O package"},
    {-21114, 0, "S1000", "Error when setting default directory for database server I/O package"},
    {-21115, 0, "S1000", "Could not start database server thread"},
    {-21116, 0, "S1000", "Protocol error - received new request before completion of last request"},
    {-21117, 0, "S1000", "Could not create proper execution environment"},
    {-21118, 0, "S1000", "Database server not operational"},
    {-21119, 0, "S1000", "Notification thread failed. Server can no longer respond to tavcontrol."},
    {-21120, 0, "S1000", "Illegal directory path"},
    {-21121, 0, "S1000", "Could not create new directory"},
    {-21122, 0, "S1000", "Channel closed by administrator"},
    {-21123, 0, "S1000", "Invalid channel number specified"},
    {-21124, 0, "S1000", "Error when initiating request (rq) queue"},
    {-21125, 0, "S1000", "Could not lock the bufferpool in memory"},
    {-21126, 0, "S1000", "Database server halted. Failed to generate automatic database dumps."},
    {-21127, 8, "S1000", "Database server halted. Dump files from the failed database are placed under %"},
    {-21128, 0, "S1000", "Error when stopping database server process."},
    {-21129, 0, "S1000", "Error when deleting memory pool in database server"},
    {-21130, 0, "S1000", "Error getting database server parameters"},
    {-21131, 0, "S1000", "Must be superuser to perform this function"},
    {-21132, 0, "S1000", "The environment variable TAVIK_HOME must point to the TAVIK distribution"},
    {-21133, 0, "S1000", "An illegal combination of command switches was specified"},
    {-21134, 0, "S1000", "The database parameter must be specified"},
    {-21135, 0, "S1000", "Permission denied"},
    {-21136, 0, "S1000", "Bad network packet length. Channel was dropped."},
    {-21180, 0, "08001", "Error opening SQLHOSTS file"},
    {-21181, 0, "08001", "Error opening SQLHOSTS file - file name syntax error"},
    {-21182, 0, "08001", "Error opening SQLHOSTS file - file not found"},
    {-21183, 0, "08001", "Error opening SQLHOSTS file - file protection violation"},
    {-21184, 0, "08001", "Error opening SQLHOSTS file - file is locked"},
    {-21185, 0, "08001", "Error opening SQLHOSTS file - too many files are opened"},
    {-21186, 0, "08001", "Error opening SQLHOSTS file - file creation error (diskspace exhausted)"},
    {-21187, 0, "08001", "Error opening SQLHOSTS file - machine dependent code -7"},
    {-21188, 0, "08001", "Error opening SQLHOSTS file - machine dependent code -8"},
    {-21189, 0, "08001", "Error opening SQLHOSTS file - other error"},
    {-21190, 0, "08001", "Error opening SQLHOSTS file - illegal access option"},
    {-21191, 0, "08001", "Could not find a local definition for the specified database name"},
    {-21200, 0, "S1000", "Error when creating dumpfile"},
    {-21201, 0, "S1000", "Error when writing dumpfile"},
    {-21202, 0, "S1000", "Error when creating link to logfile"},
    {-21300, 0, "S1000", "Too large network buffer requested on client side"},
    {-21400, 0, "S1000", "Illegal file name"},
    {-21401, 0, "S1000", "File not found"},
    {-21402, 0, "S1000", "File protection violation"},
    {-21403, 0, "S1000", "File was locked"},
    {-21404, 0, "S1000", "The file could not be opened since a system resource was exhausted"},
    {-21405, 0, "S1000", "The disk space is exhausted"},
    {-21406, 0, "S1000", "The file is not open"},
    {-21407, 0, "S1000", "Read not allowed on file"},
    {-21408, 0, "S1000", "Write not allowed on file"},
    {-21410, 0, "S1000", "Illegal argument"},
    {-21411, 0, "S1000", "Illegal character"},
    {-21412, 0, "S1000", "Memory allocation error"},
    {-21499, 0, "S1000", "Unspecified error"},
};
// Stops the build when a row is lost or added unnoticed. The iteration test expects the same
// count, so extending the table means changing both.
static_assert(std::size(dgcom2) == 124);

// Runs in the compiler for the assertion below; sizes are in bytes, without a terminator.
constexpr std::size_t longest_text() {
  std::size_t longest = 0;
  for (const Message& m : dgcom2) longest = std::max(longest, m.text.size());
  return longest;
}
// The header's constant sizes both the callers' buffers and FilledText, so a longer text must fail
// here rather than overrun them at run time.
static_assert(longest_text() == message_text_max);

// The header's message_filled_max is computed with its own literal 160. Raising the limit here
// alone would let long arguments run past the end of FilledText's array.
constexpr std::int32_t argument_bytes = 160;

// Scans the rows from the start and returns a pointer into the table itself, not a copy. Codes in
// a gap, such as -21409, give null, which the callers report as length -1.
const Message* find_message(std::int32_t code) {
  for (const Message& m : dgcom2) {
    if (m.code == code) return &m;
  }
  return nullptr;
}

// An argument cut to 160 bytes and then to its last non-blank byte.
std::string_view argument_text(const char* text, std::int32_t length) {
  // A null pointer, a zero length and a negative length all count as an empty argument, which
  // later removes its placeholder.
  if (text == nullptr || length < 1) return {};
  // The cut comes before the blanks are trimmed, so blanks that the cut leaves at the end go too:
  // 150 letters, 20 blanks and "tail" become 160 bytes and then 150.
  std::int32_t n = std::min(length, argument_bytes);
  const std::uint8_t blank = ' ';
  std::int32_t last = 0;
  // The negative length makes the search run from the end backwards. The position it leaves in
  // `last` serves as the number of bytes to keep, 0 for an argument of blanks alone.
  mdrskc_c(reinterpret_cast<const std::uint8_t*>(text), 0, -n, &blank, &last);
  // The view points into the caller's argument, so it must be used before the caller's memory
  // changes; dgetr1_c uses it up before it returns.
  return {text, static_cast<std::size_t>(last)};
}

// A message text being filled, in room for any text and four arguments.
class FilledText {
 public:
  // Works on a copy because the table is constant. The text has to fit the array, which is not
  // checked here; any table row does, at 102 bytes or fewer.
  explicit FilledText(std::string_view text) : length_(text.size()) {
    std::memcpy(bytes_.data(), text.data(), text.size());
  }

  // Fills the next placeholder after the previous one; false when none is left.
  bool fill_next(std::string_view argument) {
    // Rebuilt on each call, since the previous replacement changed the length. Bytes past length_
    // may be left over from a longer state and must not be searched.
    std::string_view filled(bytes_.data(), length_);
    std::size_t at = filled.find('%', next_);
    if (at == std::string_view::npos) return false;
    if (!argument.empty()) {
      replace(at, 1, argument);
      // Continues behind the inserted bytes, so a '%' within an argument is not taken for a
      // placeholder. In -21008 the first '%' is at 34; the argument "a%b%" moves the next search
      // to 38, where only table text follows.
      next_ = at + argument.size();
    } else if (at + 1 < length_) {
      // Taking the following byte as well avoids a double blank: "database % not running" becomes
      // "database not running". The rest of the text now starts at `at`, so the search resumes
      // there.
      replace(at, 2, {});
      next_ = at;
    } else {
      // With nothing after the placeholder, the blank before it goes instead: "on service %" ends
      // as "on service". The test on `at` keeps the subtraction from wrapping around if the text
      // were a lone '%'.
      std::size_t from = at > 0 ? at - 1 : at;
      replace(from, length_ - from, {});
      next_ = from;
    }
    return true;
  }
  std::string_view text() const { return {bytes_.data(), length_}; }

 private:
  // Does not check the array's bounds. It relies on each '%' being replaced once by at most 160
  // bytes, a growth of 159 per argument, so four of them take the longest text from 102 to 738
  // bytes, the array's size.
  void replace(std::size_t at, std::size_t count, std::string_view with) {
    // The tail moves first, because a longer argument copied in before that would overwrite it.
    // Source and destination can overlap, which memmove allows and memcpy does not.
    std::memmove(bytes_.data() + at + with.size(), bytes_.data() + at + count, length_ - at - count);
    // An empty view may hold a null pointer, which must not be passed to memcpy even for zero
    // bytes.
    if (!with.empty()) std::memcpy(bytes_.data() + at, with.data(), with.size());
    length_ = length_ - count + with.size();
  }

  // Holds no terminator; length_ alone marks where the text ends.
  std::array<char, message_filled_max> bytes_{};
  std::size_t length_;
  std::size_t next_ = 0;  // where the search for the next placeholder starts
};

}  // namespace
}  // namespace tavik

// Looks up the row, trims the arguments, fills a local copy of the text and only then copies what
// fits to the caller. On either failure only *length is written; the buffer and the SQLSTATE keep
// their contents.
TAVIK_API void dgetr1_c(char* buffer, std::int32_t offset, std::int32_t* length, std::int32_t code, char* sqlstate,
                        const char* arg1, std::int32_t arg1_length, const char* arg2, std::int32_t arg2_length,
                        const char* arg3, std::int32_t arg3_length, const char* arg4, std::int32_t arg4_length) {
  using namespace tavik;
  // Read first, because *length is both the room on entry and the result on return.
  std::int32_t room = *length;
  // Both limits belong to the range: -21000 passes this test and then yields -1, as no row has it,
  // while -22000 yields 0.
  if (code < -21999 || code > -21000) {
    *length = 0;
    return;
  }
  const Message* message = find_message(code);
  if (message == nullptr) {
    *length = -1;
    return;
  }
  std::memcpy(sqlstate, message->sqlstate, 5);
  // All four arguments are read here, also those the mask leaves out. An unused argument therefore
  // needs a readable pointer for its length, or null, or a length below 1.
  const std::string_view arguments[4] = {argument_text(arg1, arg1_length), argument_text(arg2, arg2_length),
                                         argument_text(arg3, arg3_length), argument_text(arg4, arg4_length)};
  FilledText filled(message->text);
  // Goes from the lowest bit up while fill_next goes from left to right, which pairs them: mask 9
  // of -21018 puts argument 1 in the first placeholder and argument 4 in the second.
  for (int k = 0; k < 4; ++k) {
    if (message->mask & (1 << k)) filled.fill_next(arguments[k]);
  }
  // A negative room is raised to 0 before the conversion, which would otherwise turn it into a
  // huge unsigned size and lift the limit. The cut counts bytes and may fall within an argument.
  std::size_t n = std::min(filled.text().size(), static_cast<std::size_t>(std::max(room, 0)));
  std::memcpy(buffer + offset, filled.text().data(), n);
  *length = static_cast<std::int32_t>(n);
}

// The same call with its numbers passed by address. Each one is dereferenced unconditionally, so
// even a null argument text needs a valid pointer to its length.
TAVIK_API void dgetr1(char* buffer, const std::int32_t* offset, std::int32_t* length, const std::int32_t* code,
                      char* sqlstate, const char* arg1, const std::int32_t* arg1_length, const char* arg2,
                      const std::int32_t* arg2_length, const char* arg3, const std::int32_t* arg3_length,
                      const char* arg4, const std::int32_t* arg4_length) {
  dgetr1_c(buffer, *offset, length, *code, sqlstate, arg1, *arg1_length, arg2, *arg2_length, arg3, *arg3_length,
           arg4, *arg4_length);
}

// Unlike dgetr1_c it has no range test, so an unknown code gives -1 whatever its value, and it
// receives no room: *length is output only. When the code is not found, the buffer, SQLSTATE and
// mask stay as they were.
TAVIK_API void dgmsg1_c(char* buffer, std::int32_t offset, std::int32_t* length, char* sqlstate, std::int32_t* mask,
                        std::int32_t code) {
  const tavik::Message* message = tavik::find_message(code);
  if (message == nullptr) {
    *length = -1;
    return;
  }
  // Copies the whole text without a terminator; the caller has to take its end from *length.
  std::memcpy(buffer + offset, message->text.data(), message->text.size());
  *length = static_cast<std::int32_t>(message->text.size());
  std::memcpy(sqlstate, message->sqlstate, 5);
  *mask = message->mask;
}

TAVIK_API void dgmsg1(char* buffer, const std::int32_t* offset, std::int32_t* length, char* sqlstate,
                      std::int32_t* mask, const std::int32_t* code) {
  dgmsg1_c(buffer, *offset, length, sqlstate, mask, *code);
}

// The position in the caller's variable is the only state, so several iterations can run side by
// side and one can start at any row.
TAVIK_API std::int32_t dgmsgnext1_c(std::int32_t* code, char* sqlstate, std::int32_t offset, std::int32_t* position) {
  using namespace tavik;
  // The sign is tested before the conversion to an unsigned size. At the end nothing is stored and
  // the position stays put, so further calls return 1 again.
  if (*position < 0 || static_cast<std::size_t>(*position) >= std::size(dgcom2)) return 1;
  const Message& message = dgcom2[*position];
  *code = message.code;
  // Exactly five bytes are written, so a caller can have the state placed inside a larger record
  // without harm to its neighbours.
  std::memcpy(sqlstate + offset, message.sqlstate, 5);
  ++*position;
  return 0;
}

TAVIK_API std::int32_t dgmsgnext1(std::int32_t* code, char* sqlstate, const std::int32_t* offset,
                                  std::int32_t* position) {
  return dgmsgnext1_c(code, sqlstate, *offset, position);
}
