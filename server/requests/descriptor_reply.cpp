/*
 * Fills a caller's word array with a statement descriptor: a header of fixed words, class part and
 * parameter entries, followed by a data part. write_default, copy_single and join share
 * reply_room, which bounds the writing by the capacity word, and overflow, which reports a
 * descriptor that is too long. Because the capacity word lies among the words being overwritten,
 * all three save it and put it back. join and adapt_for_protocol run descriptor_sound before they
 * walk entries through for_each_entry, which does no checks of its own. adapt_for_protocol then
 * works in place on a reply that is already filled.
 */
#include "server/requests/descriptor_reply.h"

#include <algorithm>
#include <vector>

#include "server/requests/compile_record.h"

namespace tavik::server::requests::descriptor_reply {
namespace {

namespace sd = tavik::statement_descriptor;
namespace cr = compile_reply;

// Words of the reply the handler may write: the client's capacity, but never past the block.
std::int64_t reply_room(std::span<const std::int32_t> reply) {
  // A block too short to hold the capacity word has no room at all, and reading the word would run
  // past its end.
  if (reply.size() <= static_cast<std::size_t>(cr::capacity)) return 0;
  // A negative capacity counts as 0 and one beyond the block as the block's size: 1000 in a
  // 20-word block gives 20.
  return std::clamp<std::int64_t>(reply[cr::capacity], 0, static_cast<std::int64_t>(reply.size()));
}

// A descriptor's header is sound when its lengths lie inside it and its class word and
// parameter entries lie inside the header.
bool descriptor_sound(std::span<const std::int32_t> d) {
  if (d.size() < static_cast<std::size_t>(sd::header_words)) return false;
  const std::int64_t total = d[sd::at_size];
  const std::int64_t head = d[sd::at_names];
  if (head < sd::header_words || head > total || total > static_cast<std::int64_t>(d.size())) return false;
  const std::int64_t ci = d[sd::at_first_section];
  if (ci < sd::header_words || ci + sd::section_header_words > head) return false;
  // Summed in 64 bits, so two large counts cannot wrap round to a small one.
  const std::int64_t count = std::int64_t{d[ci + sd::at_inputs]} + d[ci + sd::at_outputs];
  // Without entries their start and stride are never used, so they are not checked.
  if (count == 0) return true;
  const std::int64_t first = ci + d[sd::at_section_header_words];
  const std::int64_t step = d[sd::at_entry_words];
  if (count < 0 || first < sd::header_words || step < sd::entry_words) return false;
  // Only the last entry has to be tested. With the class part at 9, entries from 17 and a stride
  // of 9, one entry ends at 26, which a 26-word header just holds.
  return first + (count - 1) * step + sd::entry_words <= head;
}

// The parameter entries of a sound descriptor header, as spans into it.
template <typename Each>
void for_each_entry(std::span<std::int32_t> d, Each&& each) {
  // Requires a descriptor that passed descriptor_sound, since the class part, count and stride are
  // used as read. The stride may exceed an entry's length; `each` still sees just the entry's own
  // words, and writes through the span change the descriptor.
  const std::int32_t ci = d[sd::at_first_section];
  const std::int32_t count = d[ci + sd::at_inputs] + d[ci + sd::at_outputs];
  const std::int32_t first = ci + d[sd::at_section_header_words];
  for (std::int32_t k = 0; k < count; ++k) {
    each(d.subspan(static_cast<std::size_t>(first + k * d[sd::at_entry_words]), sd::entry_words));
  }
}

// Moves the data byte positions of a descriptor header by `delta` bytes.
void shift_byte_positions(std::span<std::int32_t> d, std::int32_t delta) {
  const std::int32_t ci = d[sd::at_first_section];
  // A position counts only together with a positive length; without one it is left as it stands.
  if (d[ci + sd::at_name_length] > 0) d[ci + sd::at_name_offset] += delta;
  for_each_entry(d, [delta](std::span<std::int32_t> e) {
    if (e[sd::at_label_length] > 0) e[sd::at_label_offset] += delta;
  });
}

std::int32_t overflow(std::span<std::int32_t> reply, std::int64_t words, std::int32_t* needed) {
  *needed = static_cast<std::int32_t>(std::min<std::int64_t>(words, INT32_MAX));
  // Reads the capacity word, so a caller that has overwritten it must restore it before coming
  // here.
  if (reply.size() > static_cast<std::size_t>(cr::capacity)) reply[sd::at_size] = reply[cr::capacity];
  return code::does_not_fit;
}

}  // namespace

std::int32_t write_default(std::span<std::int32_t> reply, std::int32_t statement_class, std::int32_t start,
                           std::int32_t end, std::int32_t* needed) {
  if (reply_room(reply) < cr::default_words) return overflow(reply, cr::default_words, needed);
  const std::int32_t capacity = reply[cr::capacity];
  // Clears the capacity too, hence the copy taken above. The parameter counts stay 0, so a walk
  // over the entries finds none.
  std::fill_n(reply.begin(), cr::default_words, 0);
  reply[sd::at_size] = cr::default_words;
  reply[sd::at_names] = cr::default_words;
  reply[cr::capacity] = capacity;
  reply[sd::at_sections] = 1;
  reply[sd::at_first_section] = sd::header_words;
  reply[sd::at_section_header_words] = sd::section_header_words;
  reply[sd::at_entry_words] = sd::entry_words;
  reply[sd::header_words + sd::at_type_code] = statement_class;
  reply[sd::header_words + cr::section_start] = start;
  reply[sd::header_words + cr::section_end] = end;
  return 0;
}

std::int32_t copy_single(std::span<std::int32_t> reply, std::span<const std::int32_t> descriptor,
                         std::int32_t* needed) {
  // The size word is read before any other check, so an empty span has to be turned away first.
  if (descriptor.empty() || descriptor[sd::at_size] < 0) return code::bad_descriptor;
  const std::int64_t words = std::min<std::int64_t>(descriptor[sd::at_size], std::ssize(descriptor));
  const std::int64_t room = reply_room(reply);
  const std::int32_t capacity = reply.size() > static_cast<std::size_t>(cr::capacity) ? reply[cr::capacity] : 0;
  const auto fit = static_cast<std::size_t>(std::min(words, room));
  std::copy_n(descriptor.begin(), fit, reply.begin());
  // The copy has replaced the client's capacity with the descriptor's word. It must be back before
  // overflow reads it; a copy too short to reach that word left it alone.
  if (fit > static_cast<std::size_t>(cr::capacity)) reply[cr::capacity] = capacity;
  if (words > room) return overflow(reply, words, needed);
  return 0;
}

std::int32_t join(std::span<std::int32_t> reply, std::span<const std::span<const std::int32_t>> descriptors,
                  std::int32_t* needed) {
  if (descriptors.empty()) return code::bad_descriptor;
  std::int64_t total = 0;
  for (std::size_t k = 0; k < descriptors.size(); ++k) {
    const auto d = descriptors[k];
    // Every descriptor is checked and measured before the first write, so a bad one late in the
    // list leaves the reply untouched.
    if (!descriptor_sound(d)) return code::bad_descriptor;
    // The first header counts in full, later ones without their leading words: 26 + (35 - 9) of
    // header and 2 + 3 of data make 57.
    total += (k == 0 ? d[sd::at_names] : d[sd::at_names] - sd::header_words) +
             (d[sd::at_size] - d[sd::at_names]);
  }
  if (total > reply_room(reply)) return overflow(reply, total, needed);

  const std::int32_t capacity = reply[cr::capacity];
  const auto first = descriptors.front();
  std::copy_n(first.begin(), first[sd::at_names], reply.begin());
  reply[cr::capacity] = capacity;
  std::int32_t at = first[sd::at_names];
  std::int32_t data_bytes = 4 * (first[sd::at_size] - first[sd::at_names]);
  for (const auto d : descriptors.subspan(1)) {
    // The sources are read-only, so positions are moved in a copy. It keeps the leading words
    // because shift_byte_positions finds the class part and entries through them; they are dropped
    // only when copying into the reply.
    std::vector<std::int32_t> head(d.begin(), d.begin() + d[sd::at_names]);
    shift_byte_positions(head, data_bytes);
    at = static_cast<std::int32_t>(std::copy(head.begin() + sd::header_words, head.end(), reply.begin() + at) -
                                   reply.begin());
    ++reply[sd::at_sections];
    // Updated after the shift, so each descriptor moves by the data of those before it and not by
    // its own. Two data words move the next one by 8 bytes.
    data_bytes += 4 * (d[sd::at_size] - d[sd::at_names]);
  }
  reply[sd::at_names] = at;
  // A second pass, because the data can start only where the last header ends.
  for (const auto d : descriptors) {
    at = static_cast<std::int32_t>(
        std::copy(d.begin() + d[sd::at_names], d.begin() + d[sd::at_size], reply.begin() + at) - reply.begin());
  }
  reply[sd::at_size] = at;
  return 0;
}

std::int32_t adapt_for_protocol(std::span<std::int32_t> reply, std::int32_t protocol, std::int32_t work_class,
                                std::int32_t status) {
  constexpr std::int32_t last_adapted_level = 29;
  constexpr std::int32_t decimal_level = 24;
  constexpr std::int32_t float_level = 20;
  constexpr std::int32_t first_level = 4;
  constexpr std::int32_t wide_decimal_length = 19;
  constexpr std::int32_t narrow_length = 18;
  constexpr std::int32_t narrow_class = 42;
  // A reply cut short by copy_single holds the capacity in its size word. If its header is longer
  // than that, say 26 words against 20, the check fails and the status passes through unchanged.
  if (protocol > last_adapted_level || !descriptor_sound(reply)) return status;

  const std::int32_t ci = reply[sd::at_first_section];
  const std::int32_t statement_class = reply[ci];
  // The statement's own data position is moved once for the whole reply, whatever the
  // number of its parameter entries.
  if (protocol <= decimal_level && (statement_class == 5 || statement_class == 8)) {
    // Adds the header's length in bytes: position 12 with a 26-word header becomes 12 + 104 = 116.
    // A second call on the same reply would add it again.
    reply[ci + sd::at_name_offset] += 4 * reply[sd::at_names];
    reply[ci + sd::at_name_length] = std::min(reply[ci + sd::at_name_length], narrow_length);
  }
  // Keeps the sign, so -32 becomes -3, and answers whether the type changed.
  const auto remap = [](std::int32_t& t, std::int32_t from, std::int32_t to) {
    if (t == from) t = to;
    else if (t == -from) t = -to;
    else return false;
    return true;
  };
  for_each_entry(reply, [&](std::span<std::int32_t> e) {
    std::int32_t& t = e[sd::at_type];
    if (protocol <= decimal_level) {
      if (remap(t, 32, 3)) e[sd::at_length] = wide_decimal_length;
      // Comes after the line above so that 18 replaces the 19 just set; it applies to entries of
      // every type.
      if (work_class == narrow_class) e[sd::at_length] = narrow_length;
    }
    // The levels nest: a client at 20 or below has already had the changes for 24.
    if (protocol <= float_level) remap(t, 31, 2);
    // remap runs before the status is looked at, so the type is rewritten even when an earlier
    // error is kept.
    if (protocol <= first_level && remap(t, 11, 1) && status == 0) status = code::type_not_supported;
  });
  return status;
}

}  // namespace tavik::server::requests::descriptor_reply
