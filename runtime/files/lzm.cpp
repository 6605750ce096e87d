// Method 2 of the compressed records: encoder, resumable expansion and comparison.
//
// Expansion and comparison share one token walker; a sink decides what happens to the
// literal and match bytes (written to the output, or compared with a plain string).
// The encoder keeps one hash table per thread: nothing is allocated per record.
#include "runtime/files/lzm.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

#include "runtime/files/codec_io.h"
#include "runtime/files/compress_format.h"

namespace tavik {
namespace {

using namespace compress_format;

// No record is longer than a 32-bit length word can say, so no count in a valid
// stream exceeds this; larger ones are corrupt (and would not fit the cursor words).
constexpr std::int64_t max_record = std::numeric_limits<std::int32_t>::max();

// How many leading bytes of the `Word`-wide pieces at a and b agree: sizeof(Word) when all.
template <typename Word>
[[gnu::always_inline]] inline std::size_t equal_in_word(const std::uint8_t* a, const std::uint8_t* b) {
  Word x;
  Word y;
  std::memcpy(&x, a, sizeof(Word));
  std::memcpy(&y, b, sizeof(Word));
  const Word diff = x ^ y;
  if (diff == 0) return sizeof(Word);
  const int bits =
      std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
  return static_cast<std::size_t>(bits / 8);
}

// How many leading bytes of a and b agree, at most n (both have n bytes readable).
[[gnu::always_inline]] inline std::size_t leading_equal(const std::uint8_t* a, const std::uint8_t* b,
                                                        std::size_t n) {
  std::size_t same = 0;
  for (; same + 8 <= n; same += 8) {
    if (const std::size_t e = equal_in_word<std::uint64_t>(a + same, b + same); e < 8) return same + e;
  }
  // The last few bytes: four at a time first, since a short record's match ends there.
  if (same + 4 <= n) {
    if (const std::size_t e = equal_in_word<std::uint32_t>(a + same, b + same); e < 4) return same + e;
    same += 4;
  }
  while (same < n && a[same] == b[same]) ++same;
  return same;
}

// Length of the common prefix of in[a..] and in[b..] (a < b), up to the end of in.
std::size_t common_length(std::span<const std::uint8_t> in, std::size_t a, std::size_t b) {
  return leading_equal(in.data() + a, in.data() + b, in.size() - b);
}

// Whether the first `need` (3 or 4) bytes at a and b agree; both have 4 bytes readable.
bool same_start(const std::uint8_t* a, const std::uint8_t* b, std::size_t need) {
  std::uint32_t x;
  std::uint32_t y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  constexpr std::uint32_t first_three =
      std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;
  return ((x ^ y) & (need >= 4 ? ~0u : first_three)) == 0;
}

class LzmEncoder {
 public:
  // The room a match token asks for, whatever it writes: its longest form.
  static constexpr std::size_t longest_token = 8;

  explicit LzmEncoder(std::span<std::uint8_t> out) : w_(out) {}

  std::size_t size() const { return w_.size(); }
  std::size_t t_byte() const { return t_byte_; }
  std::size_t room() const { return w_.capacity(); }
  std::uint8_t* next() { return w_.data() + w_.size(); }
  std::span<const std::uint8_t> written() { return {w_.data(), w_.size()}; }

  // Takes up where an earlier encoding of the same leading bytes stood: its first `bytes`
  // bytes of output are already in place, and its last match token's t byte (unless none
  // was written yet) lies at `t_byte`, whose literal count is cleared for the literals
  // still to come.
  void resume(std::size_t bytes, bool first, std::size_t t_byte) {
    w_.skip(bytes);
    first_ = first;
    t_byte_ = t_byte;
    if (!first) w_.at(t_byte) &= static_cast<std::uint8_t>(~lzm_t_mask);
  }

  // The literal run before a match or at the end of the input.
  bool literals(std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    if (first_) {
      first_ = false;
      if (n <= lzm_first_short_max) {
        if (!w_.room(1 + n)) return false;
        w_.put(static_cast<std::uint8_t>(n));
      } else {
        const auto v = static_cast<std::uint32_t>(n - lzm_first_long_base);
        if (!w_.room(1 + StreamWriter::varint_size(v) + n)) return false;
        w_.put(0);
        w_.put_varint(v);
      }
    } else if (n == 0) {
      return true;
    } else if (n <= lzm_t_max) {
      if (!w_.room(n)) return false;
      w_.at(t_byte_) |= static_cast<std::uint8_t>(n);  // rides on the match before it
    } else if (n - lzm_short_literal_base <= lzm_short_literal_last) {
      if (!w_.room(1 + n)) return false;
      w_.put(static_cast<std::uint8_t>(n - lzm_short_literal_base));
    } else {
      const auto v = static_cast<std::uint32_t>(n - lzm_long_literal_base);
      if (!w_.room(1 + StreamWriter::varint_size(v) + n)) return false;
      w_.put(lzm_long_literal);
      w_.put_varint(v);
    }
    w_.put(bytes);
    return true;
  }

  // One match token in the one form its distance and length call for; t stays 0 until
  // the literals after the match are known.
  bool match(std::size_t distance, std::size_t length) {
    if (!w_.room(longest_token)) return false;
    if (distance <= lzm_near_max_distance) {
      const std::size_t l = length - lzm_near_base;
      w_.put(static_cast<std::uint8_t>(lzm_near | (distance - 1) << 1 | (l & 1)));
      std::size_t rest = l >> 1;
      for (; rest >= 32; rest >>= 7) w_.put(static_cast<std::uint8_t>(0x80 | (rest & 0x7F)));
      put_t_byte(rest << 2);
    } else if (distance <= lzm_mid_max_distance) {
      const std::size_t d = distance - lzm_mid_min_distance;
      if (length <= lzm_mid_short_max_length) {
        w_.put(static_cast<std::uint8_t>((length - 1) << 5 | (d & 0x1F)));
      } else {
        const std::size_t l = length - lzm_mid_long_base;
        w_.put(static_cast<std::uint8_t>(lzm_mid_long | ((l >> 2) & 0x07)));
        for (std::size_t rest = l >> 5; rest != 0; rest >>= 7) {
          w_.put(static_cast<std::uint8_t>(0x80 | (rest & 0x7F)));
        }
        w_.put(static_cast<std::uint8_t>((l & 0x03) << 5 | (d & 0x1F)));
      }
      put_t_byte(((d >> 5) & 0x3F) << 2);
    } else {
      const std::size_t e = distance - lzm_far_min_distance;
      if (length <= lzm_far_short_max_length) {
        w_.put(static_cast<std::uint8_t>(lzm_far | (length - lzm_far_short_base)));
      } else {
        w_.put(lzm_far);
        w_.put_varint(static_cast<std::uint32_t>(length - lzm_far_long_base));
      }
      w_.put(static_cast<std::uint8_t>(e & 0xFF));
      put_t_byte(((e >> 8) & 0x3F) << 2);
    }
    return true;
  }

 private:
  void put_t_byte(std::size_t byte) {
    t_byte_ = w_.size();
    w_.put(static_cast<std::uint8_t>(byte));
  }

  StreamWriter w_;
  bool first_ = true;
  std::size_t t_byte_ = 0;
};

// The encoder's hash table: for each hash the last position of the record met with it. A
// slot counts only in the record whose stamp it carries, so a new record starts with every
// slot empty without clearing the table: most records are far shorter than it, and the
// clearing cost more than their encoding. One table per thread, taken once.
class RecentPositions {
 public:
  struct Slot {
    std::uint32_t position = 0;
    std::uint32_t stamp = 0;
  };
  // Begins a record: every slot reads as empty for the stamp returned.
  std::uint32_t begin() {
    if (++current_ == 0) {  // the stamps went round: clear them once
      for (Slot& s : slots_) s.stamp = 0;
      current_ = 1;
    }
    return current_;
  }
  // The position kept under hash h (empty when none in the record of `stamp`), replaced by
  // p. The stamp comes in by value: stores into the slots cannot change it, so it stays in
  // a register across the whole record.
  std::uint32_t exchange(std::uint32_t h, std::uint32_t p, std::uint32_t stamp) {
    Slot& s = slots_[h];
    const std::uint32_t kept = s.stamp == stamp ? s.position : empty;
    s = {p, stamp};
    return kept;
  }

  // Gives slot h back the position an exchange took from it (empty too): the record of
  // `stamp` reads as if that exchange had not been.
  void undo(std::uint32_t h, std::uint32_t kept, std::uint32_t stamp) { slots_[h] = {kept, stamp}; }

  static constexpr std::uint32_t empty = std::numeric_limits<std::uint32_t>::max();

 private:
  std::array<Slot, lzm_hash_size> slots_{};
  std::uint32_t current_ = 0;
};

// The last short record encoded on the thread, with what its encoding did on the way: every
// visit in order (position, slot and the position the slot held before), and the encoder's
// state after every match. Everything the encoder does up to its visit of position p
// depends only on the record's bytes before p + 3 (the last window hashed ends at p + 2, a
// match ends on the first byte that differs, at most p), so a record that begins with those
// same bytes is encoded alike up to there. Its encoding takes the remembered output up to
// there, gives the table back its state at that visit by undoing the later visits (the
// table still holds the record under its stamp: every other encoding forgets it), and goes
// on from p. Read and check sets append one such record for every row a statement reads,
// and the records of one scan differ only in their key, at the end.
class RememberedRecord {
 public:
  static constexpr std::size_t most_bytes = 128;
  // The longest output kept: the tokens of a short record take hardly more bytes than they
  // stand for, and a record whose output is longer is forgotten.
  static constexpr std::size_t most_output = 2 * most_bytes;

  struct Visit {
    std::uint16_t position;
    std::uint16_t slot;
    std::uint32_t kept;  // the slot's position before (RecentPositions::empty too)
  };
  // The encoder after a match: where the literals start again, its output and t byte.
  struct AfterMatch {
    std::uint16_t position;
    std::uint16_t output;
    std::uint16_t t_byte;
  };

  void forget() { size_ = 0; }
  // Begins remembering the record `in`, encoded under `stamp` from its start. Returns where
  // its first visit goes.
  Visit* begin(std::span<const std::uint8_t> in, std::uint32_t stamp) {
    matches_ = 0;
    stamp_ = stamp;
    std::memcpy(input_.data(), in.data(), in.size());
    size_ = in.size();
    return visit_.data();
  }
  // The stamp the remembered record's slots carry; a record taken up goes on under it.
  std::uint32_t stamp() const { return stamp_; }
  // Where an encoding takes the remembered one up: at visit `visit` (0: it starts afresh),
  // with the first `matches` matches kept.
  struct Resumption {
    std::size_t visit = 0;
    std::size_t matches = 0;
  };
  // Where the encoding of `in` (at most most_bytes, at least four) into an output of `room`
  // bytes goes on. Up to a visit, the most room the encoder asked for is a token's room
  // from the start of the last match token before it; asking that much from the token's
  // end is on the safe side. The visits from there on give the table's slots back on the
  // way (newest first), in the one walk that finds where to go on. When the answer is to
  // start afresh, slots may have been given back: a fresh encoding takes a stamp of its own,
  // under which no slot of this record counts.
  Resumption take_up(std::span<const std::uint8_t> in, std::size_t room, RecentPositions& recent) const {
    if (size_ == 0) return {};
    const std::size_t same = common_prefix(in);
    // The last visit p with p + 3 <= same, and p + 4 <= in.size() so that the loop visits it;
    // visit 0, position 0, is the start itself.
    constexpr std::size_t window_end = 3;
    if (same < 1 + window_end) return {};
    const std::size_t last = std::min(same - window_end, in.size() - lzm_hash_bytes);
    std::size_t k = visits_ - 1;
    for (; k > 0 && visit_[k].position > last; --k) give_back(k, recent);
    if (k == 0) return {};
    std::size_t m = matches_;
    while (m > 0 && after_[m - 1].position > visit_[k].position) --m;
    if (m > 0 && after_[m - 1].output + LzmEncoder::longest_token > room) return {};
    give_back(k, recent);
    return {k, m};
  }
  // Takes the record `in` up at `at` (a visit past 0, whose slots take_up gave back): the
  // later matches dropped, the bytes after the common ones taken. Returns where the visit
  // goes and the last match before it, if any.
  std::pair<Visit*, const AfterMatch*> resume(std::span<const std::uint8_t> in, Resumption at) {
    const std::size_t p = visit_[at.visit].position;
    matches_ = at.matches;
    copy_bytes(input_.data() + p, in.data() + p, in.size() - p);
    size_ = in.size();
    return {visit_.data() + at.visit, matches_ > 0 ? &after_[matches_ - 1] : nullptr};
  }
  std::size_t position(std::size_t k) const { return visit_[k].position; }
  // The visit of position p in slot h, which held `kept`, at `next`, which moves on.
  static void visit(Visit*& next, std::size_t p, std::uint32_t h, std::uint32_t kept) {
    *next++ = {static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(h), kept};
  }
  void match(std::size_t p, std::size_t output, std::size_t t_byte) {
    after_[matches_++] = {static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(output),
                          static_cast<std::uint16_t>(t_byte)};
  }
  // Keeps the finished output from byte `from` on and the visits up to `end`, or forgets the
  // record when its output is too long to keep.
  void finish(std::span<const std::uint8_t> output, std::size_t from, const Visit* end) {
    if (output.size() > most_output) return forget();
    copy_bytes(output_.data() + from, output.data() + from, output.size() - from);
    visits_ = static_cast<std::size_t>(end - visit_.data());
  }
  const std::uint8_t* output() const { return output_.data(); }

 private:
  // Gives the slot of visit j back the position it held before the visit.
  void give_back(std::size_t j, RecentPositions& recent) const {
    recent.undo(visit_[j].slot, visit_[j].kept, stamp_);
  }
  // The bytes `in` shares from its start with the remembered record.
  std::size_t common_prefix(std::span<const std::uint8_t> in) const {
    return leading_equal(in.data(), input_.data(), std::min(in.size(), size_));
  }

  std::array<std::uint8_t, most_bytes> input_;
  std::size_t size_ = 0;  // 0: nothing remembered
  std::uint32_t stamp_ = 0;
  std::array<Visit, most_bytes> visit_;
  std::size_t visits_ = 0;
  std::array<AfterMatch, most_bytes> after_;
  std::size_t matches_ = 0;
  std::array<std::uint8_t, most_output> output_;
};

struct EncoderMemory {
  RecentPositions positions;
  RememberedRecord last;
};

// The thread's memory is taken on its first record. The pointer needs no initialisation
// of its own, so that every later record reaches it through one thread-variable lookup
// where the owner's test of its initialisation and the owner itself took two.
[[gnu::noinline]] EncoderMemory* take_encoder_memory() {
  thread_local const std::unique_ptr<EncoderMemory> owner = std::make_unique<EncoderMemory>();
  return owner.get();
}

EncoderMemory& encoder_memory() {
  thread_local EncoderMemory* memory = nullptr;
  if (memory == nullptr) [[unlikely]]
    memory = take_encoder_memory();
  return *memory;
}

// The hash of four bytes, modulo 2^32; its low bits pick the slot.
std::uint32_t hash4(const std::uint8_t* p) {
  std::uint32_t h = p[0];
  h = h * lzm_hash_factor + p[1];
  h = h * lzm_hash_factor + p[2];
  return h * lzm_hash_factor + p[3];
}
static_assert(std::has_single_bit(lzm_hash_size), "the slot is the hash's low bits");

// The hash of the four bytes at p from the hash `h` of those at p - 1: the byte left behind
// taken out, the next one added. Modulo 2^32 this is exactly hash4, so the slots, and with
// them the stored form, stay the same.
constexpr std::uint32_t hash_lead_factor = lzm_hash_factor * lzm_hash_factor * lzm_hash_factor;
std::uint32_t rolled_hash4(std::uint32_t h, const std::uint8_t* d, std::size_t p) {
  return (h - d[p - 1] * hash_lead_factor) * lzm_hash_factor + d[p + lzm_hash_bytes - 1];
}

// The encoder proper for a record of at least lzm_hash_bytes bytes; false when the output
// does not fit. With `Remember`, the record is remembered in `last`, and its encoding takes
// up the remembered one where they agree. Whether it remembers is known at compile time, so
// that the loop over the record's positions carries no test of it.
template <bool Remember>
bool encode_tokens(std::span<const std::uint8_t> in, LzmEncoder& enc, RecentPositions& recent,
                   RememberedRecord* last) {
  const std::size_t n = in.size();
  constexpr std::uint32_t slot_mask = lzm_hash_size - 1;
  const std::uint8_t* d = in.data();
  std::size_t pending = 0;  // start of the literals not yet written
  std::size_t p = 1;
  std::uint32_t stamp = 0;
  std::uint32_t h = 0;
  std::size_t kept_output = 0;                // output bytes taken from the remembered record, but its t byte
  RememberedRecord::Visit* visits = nullptr;  // where the next visit is remembered
  RememberedRecord::Resumption from;
  if constexpr (Remember) {
    if (enc.size() == 0) from = last->take_up(in, enc.room(), recent);
  }
  if (from.visit != 0) {
    stamp = last->stamp();
    p = last->position(from.visit);
    const auto [next, after] = last->resume(in, from);
    visits = next;
    if (after != nullptr) {
      copy_bytes(enc.next(), last->output(), after->output);
      enc.resume(after->output, false, after->t_byte);
      pending = after->position;
      kept_output = after->t_byte;
    }
    h = hash4(d + p);
  } else {
    stamp = recent.begin();
    h = hash4(d);
    const std::uint32_t kept = recent.exchange(h & slot_mask, 0, stamp);
    if constexpr (Remember) {
      visits = last->begin(in, stamp);
      RememberedRecord::visit(visits, 0, h & slot_mask, kept);
    }
    if (n - p >= lzm_hash_bytes) h = rolled_hash4(h, d, p);
  }
  // h is the hash of the four bytes at p.
  while (n - p >= lzm_hash_bytes) {
    const std::uint32_t slot = h & slot_mask;
    const std::uint32_t candidate = recent.exchange(slot, static_cast<std::uint32_t>(p), stamp);
    if constexpr (Remember) RememberedRecord::visit(visits, p, slot, candidate);
    const std::size_t distance = p - candidate;
    if (candidate != RecentPositions::empty && distance <= lzm_far_max_distance) {
      const std::size_t need = distance <= lzm_mid_max_distance ? lzm_min_match_mid : lzm_min_match_far;
      if (same_start(d + candidate, d + p, need)) {
        const std::size_t length = need + common_length(in, candidate + need, p + need);
        if (!enc.literals(in.subspan(pending, p - pending)) || !enc.match(distance, length)) {
          if constexpr (Remember) last->forget();
          return false;
        }
        p += length;
        pending = p;
        if constexpr (Remember) last->match(p, enc.size(), enc.t_byte());
        if (n - p >= lzm_hash_bytes) h = hash4(d + p);
        continue;
      }
    }
    ++p;
    if (n - p < lzm_hash_bytes) break;
    h = rolled_hash4(h, d, p);
  }
  if (!enc.literals(in.subspan(pending))) {
    if constexpr (Remember) last->forget();
    return false;
  }
  if constexpr (Remember) last->finish(enc.written(), kept_output, visits);
  return true;
}

// The encoder; false when the output does not fit. With `last`, a record short enough is
// remembered, and its encoding takes up the remembered one where they agree; any other
// encoding forgets the remembered record, since it changes the table.
bool zip_tokens(std::span<const std::uint8_t> in, LzmEncoder& enc, RecentPositions& recent,
                RememberedRecord* last) {
  if (in.size() < lzm_hash_bytes) return enc.literals(in);
  if (last == nullptr) return encode_tokens<false>(in, enc, recent, nullptr);
  if (in.size() > RememberedRecord::most_bytes) {
    last->forget();
    return encode_tokens<false>(in, enc, recent, nullptr);
  }
  return encode_tokens<true>(in, enc, recent, last);
}

// Reads the 7-bit groups of a length field, at most `max_groups` bytes with bit 7 set,
// into `value` from bit `shift` on; `end` gets the first byte without bit 7, which
// closes the field. False when the stream ends first or the field has too many groups.
bool read_groups(StreamReader& rd, std::size_t max_groups, std::uint64_t& value, int& shift,
                 std::uint8_t& end) {
  for (std::size_t groups = 0;; ++groups) {
    if (!rd.next(end)) return false;
    if ((end & 0x80) == 0) return true;
    if (groups == max_groups) return false;
    value |= std::uint64_t{end & 0x7Fu} << shift;
    shift += 7;
  }
}

// Reads one token after the first run into the cursor; false when it is malformed.
[[gnu::always_inline]] inline bool read_token(StreamReader& rd, LzmCursor& cur) {
  std::uint8_t t = 0;
  if (!rd.next(t)) return false;
  std::uint64_t length = 0;
  std::uint64_t distance = 0;
  std::uint8_t last = 0;  // the byte that carries the trailing literal count
  if (t <= lzm_short_literal_last) {
    std::uint64_t count = t + lzm_short_literal_base;
    if (t == lzm_long_literal) {
      std::uint32_t v = 0;
      if (!rd.varint(v)) return false;
      count = std::uint64_t{v} + lzm_long_literal_base;
    }
    if (count > static_cast<std::uint64_t>(max_record)) return false;
    cur.literals = static_cast<std::int64_t>(count);
    return true;
  }
  if (t < lzm_mid_long) {  // near: distance 1..8, length bytes by continuation bits
    distance = ((t >> 1) & 0x07) + 1;
    std::uint64_t l = t & 1;
    int shift = 1;
    if (!read_groups(rd, lzm_near_max_continuations, l, shift, last)) return false;
    length = (l | std::uint64_t{(last >> 2) & 0x1Fu} << shift) + lzm_near_base;
  } else if (t < lzm_far) {  // mid, long form
    std::uint64_t l = std::uint64_t{t & 0x07u} << 2;
    int shift = 5;
    std::uint8_t x = 0;
    if (!read_groups(rd, lzm_mid_long_max_extensions, l, shift, x) || !rd.next(last)) {
      return false;
    }
    length = (l | ((x >> 5) & 0x03u)) + lzm_mid_long_base;
    distance = ((x & 0x1Fu) | static_cast<std::uint64_t>(last >> 2) << 5) + lzm_mid_min_distance;
  } else if (t < lzm_mid_short_first) {  // far
    length = (t & 0x07u) + lzm_far_short_base;
    if ((t & 0x07) == 0) {
      std::uint32_t v = 0;
      if (!rd.varint(v)) return false;
      length = std::uint64_t{v} + lzm_far_long_base;
    }
    std::uint8_t low = 0;
    if (!rd.next(low) || !rd.next(last)) return false;
    distance = (low | static_cast<std::uint64_t>(last >> 2) << 8) + lzm_far_min_distance;
  } else {  // mid, short form
    if (!rd.next(last)) return false;
    length = (t >> 5) + 1u;
    distance = ((t & 0x1Fu) | static_cast<std::uint64_t>(last >> 2) << 5) + lzm_mid_min_distance;
  }
  // A match may only reach back into what is already produced.
  if (distance > static_cast<std::uint64_t>(cur.produced)) return false;
  if (length > static_cast<std::uint64_t>(max_record - cur.produced)) return false;
  cur.match_from = cur.produced - static_cast<std::int64_t>(distance);
  cur.match_left = static_cast<std::int64_t>(length);
  cur.literals = last & lzm_t_mask;
  return true;
}

enum class Walk { done, stopped, corrupt };

// Walks the stream from the cursor until `limit` bytes are produced, the stream ends
// cleanly between tokens, or the sink stops. The cursor must fit (see cursor_fits).
template <typename Sink>
Walk walk(LzmCursor& cursor, std::span<const std::uint8_t> in, std::int64_t limit, Sink& sink) {
  // A local copy: output bytes may alias anything, so the caller's copy would be
  // reloaded after every byte written.
  LzmCursor cur = cursor;
  StreamReader rd(in, static_cast<std::size_t>(cur.input));
  for (;;) {
    if (cur.match_left > 0) {
      const std::int64_t k = std::min(cur.match_left, limit - cur.produced);
      if (k <= 0) break;
      if (!sink.match(cur.match_from, cur.produced, k)) return Walk::stopped;
      cur.produced += k;
      cur.match_from += k;
      cur.match_left -= k;
      if (cur.match_left > 0) break;
    }
    if (cur.literals > 0) {
      const std::int64_t k = std::min(cur.literals, limit - cur.produced);
      if (k <= 0) break;
      if (rd.left() < static_cast<std::size_t>(k)) return Walk::corrupt;
      if (!sink.literals(rd.here(), cur.produced, k)) return Walk::stopped;
      rd.skip(static_cast<std::size_t>(k));
      cur.produced += k;
      cur.literals -= k;
      if (cur.literals > 0) break;
    }
    if (cur.produced >= limit || rd.at_end()) break;
    if (!read_token(rd, cur)) return Walk::corrupt;
  }
  cur.input = static_cast<std::int64_t>(rd.pos());
  cursor = cur;
  return Walk::done;
}

bool cursor_fits(const LzmCursor& cur, std::size_t in_size) {
  return cur.produced >= 0 && cur.input >= 0 && static_cast<std::uint64_t>(cur.input) <= in_size &&
         cur.literals >= 0 && cur.literals <= max_record && cur.match_left >= 0 &&
         cur.match_left <= max_record - cur.produced &&
         (cur.match_left == 0 || (cur.match_from >= 0 && cur.match_from < cur.produced));
}

// Copies a match inside the output; a distance shorter than the length repeats the
// pattern, so the copied span doubles from a fixed source instead of going byte by byte.
void copy_match(std::uint8_t* out, std::size_t from, std::size_t pos, std::size_t k) {
  constexpr std::size_t short_copy = 16;  // below this a loop beats a call to memcpy
  const std::size_t distance = pos - from;
  if (k <= short_copy) {
    for (std::size_t i = 0; i < k; ++i) out[pos + i] = out[from + i];  // forward: repeats
  } else if (distance >= k) {
    std::memcpy(out + pos, out + from, k);
  } else if (distance == 1) {
    std::memset(out + pos, out[from], k);
  } else {
    for (std::size_t done = 0; done < k;) {
      const std::size_t chunk = std::min(k - done, pos + done - from);
      std::memcpy(out + pos + done, out + from, chunk);
      done += chunk;
    }
  }
}

struct ExpandSink {
  std::uint8_t* out;
  bool literals(const std::uint8_t* bytes, std::int64_t pos, std::int64_t k) {
    std::memcpy(out + pos, bytes, static_cast<std::size_t>(k));
    return true;
  }
  bool match(std::int64_t from, std::int64_t pos, std::int64_t k) {
    copy_match(out, static_cast<std::size_t>(from), static_cast<std::size_t>(pos),
               static_cast<std::size_t>(k));
    return true;
  }
};

// Compares as it walks. Match bytes come from the plain string at the match's distance:
// everything before the current position has compared equal, so there the plain string
// is the expansion. Overlapping spans are fine for the same reason: memcmp's first
// difference lies after every byte its source reads from.
struct CompareSink {
  const std::uint8_t* plain;
  int order = 0;
  bool differs(const std::uint8_t* expanded, std::int64_t pos, std::int64_t k) {
    const int c = std::memcmp(expanded, plain + pos, static_cast<std::size_t>(k));
    order = (c > 0) - (c < 0);
    return order != 0;
  }
  bool literals(const std::uint8_t* bytes, std::int64_t pos, std::int64_t k) {
    return !differs(bytes, pos, k);
  }
  bool match(std::int64_t from, std::int64_t pos, std::int64_t k) { return !differs(plain + from, pos, k); }
};

std::optional<std::size_t> zip(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, bool remember) {
  if (in.empty()) return 0;
  EncoderMemory& memory = encoder_memory();
  if (!remember) memory.last.forget();
  LzmEncoder enc(out);
  if (zip_tokens(in, enc, memory.positions, remember ? &memory.last : nullptr)) return enc.size();
  // Matches that save little can leave a long literal run costlier than the bytes it
  // covers; a record that overruns the room is stored as one first run instead.
  LzmEncoder plain(out);
  if (plain.literals(in)) return plain.size();
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> lzm_zip(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  return zip(in, out, true);
}

std::optional<std::size_t> lzm_zip_afresh(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  return zip(in, out, false);
}

bool lzm_begin(std::span<const std::uint8_t> in, LzmCursor& cursor) {
  StreamReader rd(in);
  std::uint8_t f = 0;
  if (!rd.next(f)) return false;
  std::int64_t literals = f;
  if (f == 0) {
    std::uint32_t v = 0;
    if (!rd.varint(v)) return false;
    literals = std::int64_t{v} + static_cast<std::int64_t>(lzm_first_long_base);
    if (literals > max_record) return false;
  }
  cursor = LzmCursor{};
  cursor.input = static_cast<std::int64_t>(rd.pos());
  cursor.literals = literals;
  return true;
}

bool lzm_unzip_more(LzmCursor& cursor, std::span<std::uint8_t> out, std::span<const std::uint8_t> in) {
  if (in.empty()) {  // an empty record, as an empty input compresses to
    cursor = LzmCursor{};
    return true;
  }
  if (!cursor_fits(cursor, in.size())) return false;
  const auto limit = static_cast<std::int64_t>(out.size());
  if (cursor.produced >= limit) return true;
  ExpandSink sink{out.data()};
  return walk(cursor, in, limit, sink) == Walk::done;
}

std::optional<std::size_t> lzm_unzip(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  if (in.empty() || out.empty()) return 0;
  LzmCursor cursor;
  if (!lzm_begin(in, cursor) || !lzm_unzip_more(cursor, out, in)) return std::nullopt;
  return static_cast<std::size_t>(cursor.produced);
}

std::optional<int> lzm_cmpzt(std::span<const std::uint8_t> in, std::span<const std::uint8_t> plain) {
  if (plain.empty()) return 0;
  LzmCursor cursor;
  if (!lzm_begin(in, cursor)) return std::nullopt;
  CompareSink sink{plain.data()};
  const auto n = static_cast<std::int64_t>(plain.size());
  const Walk walked = walk(cursor, in, n, sink);
  if (walked == Walk::stopped) return sink.order;
  if (walked == Walk::corrupt || cursor.produced < n) return std::nullopt;
  return 0;
}

}  // namespace tavik
