// The record-conversion descriptor of ALTER TABLE (see alter_conversion.h): a list of
// 14-word entries in a caller-owned array, changed in place by cutting, inserting and
// removing entries. Every builder starts from a reset: one copy entry over the whole old
// record.
#include <algorithm>
#include <cstring>

#include "exec/rowlayer/alter_conversion.h"
#include "exec/rowlayer/alter_descriptor_layout.h"
#include "exec/rowlayer/control_block_support.h"
#include "exec/rowlayer/row_support.h"
#include "types/decimal/decimal_display.h"

namespace tavik::exec::rowlayer::alter_desc {

namespace ad = alter_descriptor;
namespace en = ad::entry;
namespace kd = ad::kind;

// A positive status means only that the capacity word is too small. The negative code below means
// that the list does not fit the request.
constexpr std::int32_t no_room = 1;
constexpr std::int32_t bad = code::du_inconsistent;

// Type codes with a length prefix of their own (CHARACTER VARYING, NATIONAL CHARACTER
// VARYING), the other varying kinds whose prefix length is still recorded, and the LOBs.
constexpr bool own_prefix(std::int32_t type) { return type == 5 || type == 35; }
// dualrdropcolumn1_c also uses this test, to choose between the two operation codes for a dropped
// column.
constexpr bool lob_type(std::int32_t type) { return type >= 31 && type <= 33; }

// The bytes of the length prefix a column of the type carries: the decimal byte length of
// its size, or of the 64-bit length of a LOB (decimals high, size low); 0 for a fixed type.
std::int32_t prefix_length(std::int32_t type, std::int32_t size, std::int32_t decimals) {
  // Type 30 gets a prefix length here but is not in own_prefix, so dualrconvert1_c records that
  // length in its entry without cutting or inserting any prefix bytes for it.
  if (own_prefix(type) || type == 30) return dgvbl1_c(size);
  if (lob_type(type)) return dglbl1_c(decimals, size);
  return 0;
}

// The descriptor: its words and the list operations on them.
class Descriptor {
 public:
  // Wraps the caller's array without copying it, so every change is made in place, and several
  // wrappers over the same array see the same list.
  explicit Descriptor(std::int32_t* d) : d_(d) {}
  std::int32_t& operator[](std::int32_t k) { return d_[k]; }
  // The list start moves up when a key description is put in front of the entries, so it is
  // computed anew on each call. An entry position kept from before set_description is stale.
  std::int32_t first() const { return ad::list_base + d_[ad::list_start]; }
  // Whether an entry starts at e inside the words in use (the end entry's one word is the
  // last of them).
  bool inside(std::int32_t e) const { return e >= first() && e < d_[ad::used]; }

  // Header words other than those set here keep the caller's values. The lengths, the insert
  // offset and the capacity must therefore be filled in before a builder runs.
  std::int32_t reset() {
    if (d_[ad::capacity] < ad::reset_words) return no_room;
    const std::int32_t e = ad::list_base;
    d_[e + en::kind] = kd::copy;
    d_[e + en::offset] = 0;
    d_[e + en::length] = d_[ad::old_record_length];
    // The end entry occupies only its kind word: 29 header words + 14 for the copy entry + 1 = 44,
    // so the end entry sits at word 43 and `used` is 44.
    d_[e + en::words + en::kind] = kd::end;
    d_[ad::used] = ad::reset_words;
    d_[ad::list_start] = 0;
    // set_description accepts a description only while this marker stands, so a second one needs
    // another reset first.
    d_[ad::key_description] = ad::no_description;
    return 0;
  }

  // The first entry holding offset .. offset + length (length 0: holding the offset);
  // without one, -19077 for a positive length, else the end entry.
  std::int32_t locate(std::int32_t offset, std::int32_t length, std::int32_t& position) const {
    std::int32_t e = first();
    for (; inside(e) && d_[e + en::kind] != kd::end; e += en::words) {
      const std::int32_t start = d_[e + en::offset];
      const std::int32_t end = start + d_[e + en::length];
      // A positive range must lie wholly in one entry; a range that crosses a cut is not found.
      // With length 0 the upper bound is exclusive: with entries 0..40 and 40..100, offset 40
      // finds the second, the one to insert before.
      if (start <= offset && (length > 0 ? offset + length <= end : offset < end)) {
        position = e;
        return 0;
      }
    }
    // An offset at the very end of the record, such as 100 in a record of 100 bytes, lies in no
    // entry. For length 0 the end entry is then the right answer, because inserting before it
    // appends to the record.
    if (length > 0 || !inside(e)) return bad;
    position = e;
    return 0;
  }

  // A gap of one cleared entry before the entry at e.
  std::int32_t insert(std::int32_t e) {
    const std::int32_t used = d_[ad::used];
    // Inserting at the end entry is allowed and keeps that entry last. Each position at or after e
    // moves up by 14 words, so callers must search again or adjust what they hold.
    if (e < first() || e > used) return bad;
    if (used + en::words > d_[ad::capacity]) return no_room;
    // The ranges overlap, which memmove allows. The factor 4 turns descriptor words into bytes.
    std::memmove(d_ + e + en::words, d_ + e, 4 * static_cast<std::size_t>(used - e));
    std::fill(d_ + e, d_ + e + en::words, 0);
    d_[ad::used] = used + en::words;
    return 0;
  }
  // Expects a full 14-word entry at e with the end entry somewhere behind it. The next entry then
  // stands at e itself.
  void remove(std::int32_t e) {
    const std::int32_t used = d_[ad::used];
    std::memmove(d_ + e, d_ + e + en::words, 4 * static_cast<std::size_t>(used - e - en::words));
    d_[ad::used] = used - en::words;
  }
  // Inserts an entry of `kind` over offset .. offset + length before the entry at e.
  std::int32_t insert(std::int32_t e, std::int32_t kind, std::int32_t offset, std::int32_t length) {
    if (const std::int32_t r = insert(e); r != 0) return r;
    d_[e + en::kind] = kind;
    d_[e + en::offset] = offset;
    d_[e + en::length] = length;
    return 0;
  }

  // Cuts the copy entry at e so that one entry covers offset .. offset + length exactly.
  std::int32_t split(std::int32_t e, std::int32_t offset, std::int32_t length, std::int32_t& position) {
    // Only copy entries can be cut, because the parts take over nothing but offset and length; the
    // further words of a convert or sequence entry would be lost.
    if (!inside(e) || d_[e + en::kind] != kd::copy || length < 0) return bad;
    const std::int32_t start = d_[e + en::offset];
    const std::int32_t total = d_[e + en::length];
    if (offset < start || offset > start + total || offset + length > start + total) return bad;
    // Example: cutting offset 40, length 20 out of a copy of 0..100 first puts a copy of 0..40 in
    // front. The original entry, now 14 words further on, becomes 40..100.
    if (offset > start) {
      if (const std::int32_t r = insert(e, kd::copy, start, offset - start); r != 0) return r;
      e += en::words;
      d_[e + en::offset] = offset;
      d_[e + en::length] = total - (offset - start);
    }
    const std::int32_t rest = d_[e + en::length];
    // In the example the remaining 60 bytes exceed 20, so a copy of 40..60 goes in front and the
    // original shrinks to 60..100. The returned position is that of the middle entry. When the
    // range reaches the end of the entry, the original itself is the result.
    if (length < rest) {
      if (const std::int32_t r = insert(e, kd::copy, offset, length); r != 0) return r;
      d_[e + en::words + en::offset] = offset + length;
      d_[e + en::words + en::length] = rest - length;
    }
    position = e;
    return 0;
  }
  // Locates and cuts out offset .. offset + length.
  std::int32_t cut(std::int32_t offset, std::int32_t length, std::int32_t& position) {
    std::int32_t e = 0;
    if (const std::int32_t r = locate(offset, length, e); r != 0) return r;
    return split(e, offset, length, position);
  }

  // Removes the bytes offset .. offset + length from the copy entry holding them.
  std::int32_t drop(std::int32_t offset, std::int32_t length) {
    std::int32_t e = 0;
    // Bytes that already belong to a convert, key or other entry cannot be dropped. Since locate
    // takes the first entry holding the range, an entry of another kind in front can hide the copy
    // entry behind it.
    if (locate(offset, length, e) != 0 || d_[e + en::kind] != kd::copy) return bad;
    const std::int32_t start = d_[e + en::offset];
    const std::int32_t total = d_[e + en::length];
    // Offsets are those of the old record and are not renumbered by a drop, so several ranges can
    // be dropped one after another with their original offsets.
    if (start == offset) {
      if (total == length) {
        remove(e);
      } else {
        d_[e + en::offset] = offset + length;
        d_[e + en::length] = total - length;
      }
      return 0;
    }
    if (start + total == offset + length) {
      d_[e + en::length] = total - length;
      return 0;
    }
    // Range in the middle: dropping 40..60 from 0..100 adds a copy of 60..100 behind and shortens
    // this entry to 0..40. The insert comes first, so a full descriptor leaves the list unchanged.
    if (const std::int32_t r = insert(e + en::words, kd::copy, offset + length, start + total - offset - length);
        r != 0)
      return r;
    d_[e + en::length] = offset - start;
    return 0;
  }

  // The position after the leading key-column entries.
  std::int32_t key_end(std::int32_t& position) const {
    // Key columns must form an unbroken run at the front. A first other entry that is not a copy,
    // key prefix or end entry means that the list was not built for a new primary key.
    for (std::int32_t e = first(); inside(e); e += en::words) {
      const std::int32_t k = d_[e + en::kind];
      if (k == kd::key_column) continue;
      if (k == kd::copy || k == kd::key_prefix || k == kd::end) {
        position = e;
        return 0;
      }
      return bad;
    }
    return bad;
  }
  // The first key-prefix entry, or the end entry.
  std::int32_t prefix_area(std::int32_t& position) const {
    for (std::int32_t e = first(); inside(e); e += en::words) {
      const std::int32_t k = d_[e + en::kind];
      if (k == kd::key_prefix || k == kd::end) {
        position = e;
        return 0;
      }
    }
    return bad;
  }
  std::int32_t end_entry(std::int32_t& position) const {
    for (std::int32_t e = first(); inside(e); e += en::words) {
      if (d_[e + en::kind] == kd::end) {
        position = e;
        return 0;
      }
    }
    return bad;
  }

  // Puts the key description in front of the entries.
  std::int32_t set_description(const std::int32_t* description) {
    // Word 0 of the description is its segment count, which gives its size of 4 * count + 3 words;
    // a negative count is refused before it is used as a length.
    if (d_[ad::key_description] != ad::no_description || description[0] < 0) return bad;
    const std::int32_t m = ad::description_words(description[0]);
    const std::int32_t used = d_[ad::used];
    if (used + m > d_[ad::capacity]) return no_room;
    const std::int32_t at = first();
    std::memmove(d_ + at + m, d_ + at, 4 * static_cast<std::size_t>(used - at));
    std::copy_n(description, m, d_ + at);
    // The description takes the place where the entries began, and the entries start m words
    // later. With the empty description m is 3, so the entries begin at word 32 instead of 29.
    d_[ad::key_description] = d_[ad::list_start];
    d_[ad::list_start] += m;
    d_[ad::used] = used + m;
    return 0;
  }
  // The generated key in front of the record, with the empty key description.
  std::int32_t generated_key() {
    // The description goes in first; first() below then already points behind it, and the key
    // entry lands in front of the record's own entries.
    if (const std::int32_t r = set_description(ad::empty_description); r != 0) return r;
    return insert(first(), kd::generated_key, 0, d_[ad::new_key_length]);
  }

 private:
  std::int32_t* d_;
};

// Runs `steps` when the reset succeeds; the status of the first step that fails.
template <typename Steps>
void build(std::int32_t* status, std::int32_t* descriptor, std::int32_t operation, Steps steps) {
  // The operation code is set only after a successful reset. When a later step fails, the
  // descriptor keeps the changes made so far and needs a new reset before it is used again.
  Descriptor d(descriptor);
  std::int32_t r = d.reset();
  if (r == 0) {
    d[ad::operation] = operation;
    r = steps(d);
  }
  *status = r;
}

}  // namespace tavik::exec::rowlayer::alter_desc


namespace alrdsc = tavik::exec::rowlayer::alter_desc;
namespace alrd = tavik::exec::alter_descriptor;
namespace alre = alrd::entry;

// --- Builders -----------------------------------------------------------------------------------

TAVIK_API void dualraddcolumn1(std::int32_t* status, std::int32_t* descriptor) {
  alrdsc::build(status, descriptor, alrd::op::add_columns, [](alrdsc::Descriptor& d) {
    // Example: old record 100, new record 108, insert offset 90 gives copy 0..90, 8 bytes left as
    // prepared, copy 90..100. At offset 100 no split is needed and the new entry goes directly
    // before the end entry.
    const std::int32_t at = d[alrd::insert_offset];
    const std::int32_t old_length = d[alrd::old_record_length];
    std::int32_t e = 0;
    if (const std::int32_t r = d.locate(at, 0, e); r != 0) return r;
    if (at < old_length) {
      if (const std::int32_t r = d.split(e, at, old_length - at, e); r != 0) return r;
    }
    return d.insert(e, alrd::kind::left_as_prepared, at, d[alrd::new_record_length] - old_length);
  });
}

TAVIK_API void dualraddcolseq1_c(std::int32_t* status, std::int32_t* descriptor, std::int32_t length,
                                 std::int32_t type, std::int32_t precision, std::int32_t scale,
                                 const std::int32_t* sequence) {
  alrdsc::build(status, descriptor, alrd::op::add_sequence_column, [&](alrdsc::Descriptor& d) {
    // Header words 19..25 are not touched by the reset, so the sequence stays in the descriptor
    // next to the entry that uses it.
    std::copy_n(sequence, alrd::sequence_words, &d[alrd::sequence]);
    const std::int32_t e0 = d.first();
    const std::int32_t old_length = d[alrd::old_record_length];
    // The reset has just written this copy entry, so in practice the test that decides is the last
    // one: the record may not be shorter than its key.
    if (d[e0 + alre::kind] != alrd::kind::copy || d[e0 + alre::offset] != 0 || d[e0 + alre::length] != old_length ||
        old_length < d[alrd::old_key_length]) {
      return tavik::exec::rowlayer::code::du_inconsistent;
    }
    const std::int32_t at = d[alrd::insert_offset];
    std::int32_t e = 0;
    // When the column goes at the end of the record the length is 0, which makes locate answer
    // with the end entry instead of an error.
    if (const std::int32_t r = d.locate(at, old_length - at, e); r != 0) return r;
    if (old_length - at > 0) {
      if (const std::int32_t r = d.split(e, at, old_length - at, e); r != 0) return r;
    }
    // The offset is 0 because the value has no source in the old record; `length` is the size of
    // the value in the new one.
    if (const std::int32_t r = d.insert(e, alrd::kind::sequence, 0, length); r != 0) return r;
    d[e + alre::old_type] = type;
    d[e + alre::precision] = precision;
    d[e + alre::scale] = scale;
    return 0;
  });
}

TAVIK_API void dualrconvert1_c(std::int32_t* status, std::int32_t* descriptor, std::int32_t offset,
                               std::int32_t length, std::int32_t prefix_at, std::int32_t old_type,
                               std::int32_t old_size, std::int32_t old_decimals, std::int32_t new_length,
                               std::int32_t new_type, std::int32_t new_size, std::int32_t new_decimals) {
  using alrdsc::prefix_length;
  alrdsc::build(status, descriptor, alrd::op::convert, [&](alrdsc::Descriptor& d) {
    const std::int32_t old_length = d[alrd::old_record_length];
    // Without a prefix position the old record's length stands in for it, meaning that no prefix
    // bytes follow the columns.
    const std::int32_t prefix = prefix_at < 1 ? old_length : prefix_at;
    std::int32_t e = 0;
    if (const std::int32_t r = d.cut(offset, length, e); r != 0) return r;
    // The entry is filled before the prefix is handled, since the drops and cuts below can insert
    // entries and so make e stale.
    d[e + alre::kind] = alrd::kind::convert;
    d[e + alre::old_type] = old_type;
    d[e + alre::old_size] = old_size;
    d[e + alre::old_decimals] = old_decimals;
    d[e + alre::prefix_at] = prefix;
    d[e + alre::old_prefix] = prefix_length(old_type, old_size, old_decimals);
    d[e + alre::produced] = new_length;
    d[e + alre::new_type] = new_type;
    d[e + alre::new_size] = new_size;
    d[e + alre::new_decimals] = new_decimals;
    // The prefix moves with the growth of the column: a prefix at 90 for a column going from 10 to
    // 20 bytes lands at 100; a shrinking column moves it down.
    d[e + alre::new_prefix_at] = prefix + new_length - length;
    d[e + alre::new_prefix] = prefix_length(new_type, new_size, new_decimals);
    // Only types with a prefix of their own change the prefix bytes. Four cases follow: the prefix
    // disappears, is replaced, is new, or was never there.
    const std::int32_t p = alrdsc::own_prefix(old_type) ? d[e + alre::old_prefix] : 0;
    const std::int32_t q = alrdsc::own_prefix(new_type) ? d[e + alre::new_prefix] : 0;
    if (p > 0 && q == 0) return d.drop(prefix, p);
    if (p > 0) {
      std::int32_t x = 0;
      // The old prefix bytes get an entry of their own, marked to produce q bytes; the copy
      // entries around it carry over the neighbouring prefixes.
      if (const std::int32_t r = d.cut(prefix, p, x); r != 0) return r;
      d[x + alre::kind] = alrd::kind::new_prefix;
      d[x + alre::produced] = q;
      return 0;
    }
    // A new prefix goes before the bytes now at its position. If that position is the end of the
    // record, no entry is inserted; the convert entry already records the place and length of the
    // prefix.
    if (q > 0 && prefix < old_length) {
      std::int32_t x = 0;
      if (const std::int32_t r = d.cut(prefix, old_length - prefix, x); r != 0) return r;
      if (const std::int32_t r = d.insert(x, alrd::kind::new_prefix, 0, 0); r != 0) return r;
      d[x + alre::produced] = q;
    }
    return 0;
  });
}

TAVIK_API void dualraddpkcon1(std::int32_t* status, std::int32_t* descriptor) {
  alrdsc::build(status, descriptor, alrd::op::add_primary_key, [](alrdsc::Descriptor& d) {
    const std::int32_t e = d.first();
    const std::int32_t key = d[alrd::old_key_length];
    // A record made up of the key alone is refused, because nothing would be left to copy or to
    // choose key columns from.
    if (d[e + alre::kind] != alrd::kind::copy || d[e + alre::offset] != 0 || d[e + alre::length] <= key) {
      return tavik::exec::rowlayer::code::du_inconsistent;
    }
    // The old key is the generated one: it is not carried over.
    d[e + alre::offset] = key;
    // Example: key 12 and record 100 leave a copy of offset 12, length 88. dualrsetpkcolumn1_c
    // then takes the new key columns out of it.
    d[e + alre::length] = d[alrd::old_record_length] - key;
    return 0;
  });
}

TAVIK_API void dualrsetpkcolumn1_c(std::int32_t* status, std::int32_t* descriptor, std::int32_t offset,
                                   std::int32_t length, std::int32_t prefix_at, std::int32_t prefix_length) {
  alrdsc::Descriptor d(descriptor);
  const auto steps = [&]() -> std::int32_t {
    // The operation word proves that dualraddpkcon1 ran before; this step adds to its list and so
    // must not reset it.
    if (d[alrd::operation] != alrd::op::add_primary_key) return tavik::exec::rowlayer::code::du_inconsistent;
    // The column leaves the copy entries before it becomes a key entry, so its bytes are not
    // carried over twice. The drop can add or remove entries, which is why the end of the key is
    // searched for afterwards.
    if (const std::int32_t r = d.drop(offset, length); r != 0) return r;
    std::int32_t k = 0;
    if (const std::int32_t r = d.key_end(k); r != 0) return r;
    const std::int32_t before = k - alre::words;
    // Key columns adjacent in the old record share one entry: 12..16 followed by 16..24 becomes
    // offset 12, length 12. The test against first() keeps `before` from pointing in front of the
    // list.
    if (k > d.first() && d[before + alre::offset] + d[before + alre::length] == offset) {
      d[before + alre::length] += length;
    } else if (const std::int32_t r = d.insert(k, alrd::kind::key_column, offset, length); r != 0) {
      return r;
    }
    if (prefix_at <= 0) return 0;
    if (const std::int32_t r = d.drop(prefix_at, prefix_length); r != 0) return r;
    std::int32_t p = 0;
    if (const std::int32_t r = d.prefix_area(p); r != 0) return r;
    // Prefixes are collected in front of those already there, so the entries stand in the reverse
    // order of the calls. A prefix that ends where the first one begins is merged: 98 with length
    // 1 before 99 with length 1 gives 98, length 2.
    if (d[p + alre::kind] == alrd::kind::key_prefix && d[p + alre::offset] == prefix_at + prefix_length) {
      d[p + alre::offset] = prefix_at;
      d[p + alre::length] += prefix_length;
      return 0;
    }
    return d.insert(p, alrd::kind::key_prefix, prefix_at, prefix_length);
  };
  *status = steps();
}

TAVIK_API void dualrsetpkcoll1(std::int32_t* status, std::int32_t* descriptor, const std::int32_t* key_description) {
  // Works on the list as it stands, without a reset. A second description on the same list answers
  // -19077.
  alrdsc::Descriptor d(descriptor);
  *status = d.set_description(key_description);
}

TAVIK_API void dualrdroppkcon1(std::int32_t* status, std::int32_t* descriptor) {
  // The old record is copied whole behind the generated key, so the former key columns become
  // ordinary data of the new record.
  alrdsc::build(status, descriptor, alrd::op::drop_primary_key,
                               [](alrdsc::Descriptor& d) { return d.generated_key(); });
}

TAVIK_API void dualraddpkcolumn1(std::int32_t* status, std::int32_t* descriptor) {
  namespace cb = tavik::exec::rowlayer::cb;
  const std::int32_t* w = descriptor;
  // Bytes the new record has beyond the exchange of keys. Example: old key 12, old record 100, new
  // key 8, new record 100: the exchange alone gives 96, so 4 bytes are added.
  const std::int32_t added =
      w[alrd::new_record_length] - (w[alrd::new_key_length] - w[alrd::old_key_length] + w[alrd::old_record_length]);
  if (added < 0) cb::internal_error("Invalid new record length detected in DUALRAddPKColumn1");
  if (w[alrd::old_key_length] != alrd::generated_key_bytes) {
    cb::internal_error("Invalid key length detected in DUALRAddPKColumn1");
  }
  alrdsc::build(status, descriptor, alrd::op::add_key_column, [&](alrdsc::Descriptor& d) {
    // The old key must go before the new key entry comes in. That entry also starts at offset 0,
    // and locate could find it instead of the copy entry.
    if (const std::int32_t r = d.drop(0, d[alrd::old_key_length]); r != 0) return r;
    if (const std::int32_t r = d.insert(d.first(), alrd::kind::left_as_prepared, 0, d[alrd::new_key_length]); r != 0) {
      return r;
    }
    if (added == 0) return 0;
    std::int32_t end = 0;
    if (const std::int32_t r = d.end_entry(end); r != 0) return r;
    // The added bytes stand behind all old data; their offset is the old record's length, just
    // past its last byte.
    return d.insert(end, alrd::kind::left_as_prepared, d[alrd::old_record_length], added);
  });
}

TAVIK_API void dualrdropcolumn1_c(std::int32_t* status, std::int32_t* descriptor, std::int32_t offset,
                                  std::int32_t length, std::int32_t prefix_at, std::int32_t prefix_length,
                                  std::int32_t type) {
  namespace cb = tavik::exec::rowlayer::cb;
  const std::int32_t* w = descriptor;
  const std::int32_t key = w[alrd::old_key_length];
  const bool in_key = offset < key;
  // Outside the key, what is dropped plus the new record must equal the old one: 10 + 2 + 88 =
  // 100. Inside the key, a generated key of 12 bytes is added: 10 + 2 + 100 = 112.
  const std::int32_t taken = length + prefix_length + w[alrd::new_record_length];
  if (in_key && offset + length > key) cb::internal_error("Mismatching key length in DUALRDropColumn1");
  if (in_key && taken != w[alrd::old_record_length] + alrd::generated_key_bytes) {
    cb::internal_error("Mismatching generated record length in DUALRDropColumn1");
  }
  if (!in_key && taken != w[alrd::old_record_length]) cb::internal_error("Mismatching record length in DUALRDropColumn1");
  const std::int32_t operation = alrdsc::lob_type(type) ? alrd::op::drop_lob_column : alrd::op::drop_column;
  alrdsc::build(status, descriptor, operation, [&](alrdsc::Descriptor& d) {
    // A column without a prefix skips this step, since prefix_at need not name a position inside
    // the record then.
    if (prefix_length > 0) {
      if (const std::int32_t r = d.drop(prefix_at, prefix_length); r != 0) return r;
    }
    if (const std::int32_t r = d.drop(offset, length); r != 0) return r;
    // The generated key comes last, because its entry starts at offset 0 and would hide the key
    // bytes from the drops above.
    return in_key ? d.generated_key() : 0;
  });
}

TAVIK_API void dualrloadgraft1(std::int32_t* status, std::int32_t* descriptor) {
  // No further step: the single copy entry of the reset already describes the record unchanged.
  alrdsc::build(status, descriptor, alrd::op::load_graft, [](alrdsc::Descriptor&) { return 0; });
}

// --- Primitives -----------------------------------------------------------------------------------

TAVIK_API void dualrlocatecolumn0_c(std::int32_t* status, std::int32_t* descriptor, std::int32_t* position,
                                    std::int32_t offset, std::int32_t length) {
  *status = alrdsc::Descriptor(descriptor).locate(offset, length, *position);
}

// `entry` must be the start of a copy entry, usually the position dualrlocatecolumn0_c gave;
// `position` is written only on success.
TAVIK_API void dusplitalrent0_c(std::int32_t* status, std::int32_t* descriptor, std::int32_t* position,
                                std::int32_t entry, std::int32_t offset, std::int32_t length) {
  *status = alrdsc::Descriptor(descriptor).split(entry, offset, length, *position);
}

// The new entry is all zero words, so the caller still has to set its kind, offset and length.
TAVIK_API void duinsertalrent0_c(std::int32_t* status, std::int32_t* descriptor, std::int32_t entry) {
  *status = alrdsc::Descriptor(descriptor).insert(entry);
}

// Positions obtained earlier can be stale afterwards, since the drop may remove an entry or insert
// one.
TAVIK_API void dualrdropcolumn0_c(std::int32_t* status, std::int32_t* descriptor, std::int32_t offset,
                                  std::int32_t length) {
  *status = alrdsc::Descriptor(descriptor).drop(offset, length);
}

// The answer is the place where the next key column is inserted; with no key column yet it is the
// first entry.
TAVIK_API void dualrlocatekeyend0(std::int32_t* status, std::int32_t* descriptor, std::int32_t* position) {
  *status = alrdsc::Descriptor(descriptor).key_end(*position);
}

// With no key prefix in the list the answer is the end entry, so inserting there puts the first
// prefix behind all copied data.
TAVIK_API void dualrlocatevcl0(std::int32_t* status, std::int32_t* descriptor, std::int32_t* position) {
  *status = alrdsc::Descriptor(descriptor).prefix_area(*position);
}
