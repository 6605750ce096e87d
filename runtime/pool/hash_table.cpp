// Hash tables in a space of words: chains through the records' first words, walked
// through a pointer to the link word so that unlinking needs no special first case.
#include "runtime/pool/hash_table.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/pool/space_records.h"

using namespace tavik;

namespace {

namespace sr = space_records;

using sr::no_space;
using sr::not_found;
using sr::ok;
constexpr std::int32_t header_words = 5;

// Nothing is cached: the accessors read the header words in the space on each call. A record index
// counts from 1, so index r has its link at w[r - 1] and its entry from w[r] on.
struct Table {
  std::int32_t* w;
  std::int32_t h;

  std::int32_t buckets() const { return w[h - 1]; }
  std::int32_t n() const { return w[h]; }
  std::int32_t length() const { return w[h + 1]; }
  std::int32_t key1() const { return w[h + 2]; }
  std::int32_t key2() const { return w[h + 3]; }

  // The bucket word of an entry. The key's magnitude is taken in 64 bits, so that even
  // the most negative word has a bucket.
  std::int32_t& bucket_of(const std::int32_t* e) const {
    // Keys 5 and -5 both land in bucket 5 of 7, and the most negative word, 2147483648 in
    // magnitude, in bucket 2. The division needs n >= 1, which lrhashinit2_c checks.
    const auto b = std::llabs(static_cast<long long>(e[key1()])) % n();
    return w[buckets() - 1 + b];
  }
  bool matches(std::int32_t r, const std::int32_t* e) const {
    const std::int32_t* stored = w + r;
    if (stored[key1()] != e[key1()]) return false;
    const std::int32_t k2 = key2();
    // The wildcard counts on both sides: a stored {1, wildcard} answers a search for {1, 6}, and a
    // search for {1, wildcard} takes a stored {1, 5}.
    return k2 < 0 || stored[k2] == e[k2] || stored[k2] == hash_wildcard || e[k2] == hash_wildcard;
  }
  // Leaves the link word w[r - 1] alone, so a record can be overwritten while it stays in its
  // chain.
  void store(std::int32_t r, const std::int32_t* e) const { std::copy_n(e, length(), w + r); }
  // A new record with a copy of the entry and the link `next`, stored into `link`; the
  // result word (no space: nothing changed).
  std::int32_t add(const std::int32_t* e, std::int32_t next, std::int32_t& link) const {
    // The sum is 64-bit so that the largest length cannot overflow. `link` refers to a word of the
    // space and is written after this call, so the space must keep its address meanwhile.
    const std::int32_t r = sr::take_words(w, std::int64_t{length()} + 1);
    if (r == 0) return no_space;
    w[r - 1] = next;
    store(r, e);
    link = r;
    return ok;
  }
};

// Offset 1 gives `entry` itself, offset 2 skips one word.
const std::int32_t* entry_at(const std::int32_t* entry, std::int32_t offset) { return entry + offset - 1; }

}  // namespace

void lrhashinit2_c(std::int32_t* status, std::int32_t* space, std::int32_t* header, std::int32_t buckets,
                   std::int32_t entry_length, std::int32_t key1, std::int32_t key2) {
  *header = 0;
  // Failure stands until the last line, so both early returns report -1 with header 0.
  status[0] = no_space;
  const bool valid = buckets >= 1 && entry_length >= 1 && key1 >= 0 && key1 < entry_length && key2 >= -1 &&
                     key2 < entry_length;
  if (!valid) return;
  std::int32_t h = 0;
  std::int32_t array = 0;
  if (!sr::take_pair(space, header_words, std::int64_t{buckets} * sr::bytes_per_word, h, array)) return;
  // 0 ends a chain, so this makes every bucket empty; the walks would otherwise follow whatever
  // the words held.
  std::fill_n(space + array - 1, buckets, 0);
  space[h - 1] = array;
  space[h] = buckets;
  space[h + 1] = entry_length;
  space[h + 2] = key1;
  space[h + 3] = key2;
  *header = h;
  status[0] = ok;
}

void lrhashinit2(std::int32_t* status, std::int32_t* space, std::int32_t* header, const std::int32_t* buckets,
                 const std::int32_t* entry_length, const std::int32_t* key1, const std::int32_t* key2) {
  lrhashinit2_c(status, space, header, *buckets, *entry_length, *key1, *key2);
}

void lrhashinsert2_c(std::int32_t* status, std::int32_t* space, std::int32_t header, const std::int32_t* entry,
                     std::int32_t offset) {
  const Table t{space, header};
  const std::int32_t* e = entry_at(entry, offset);
  std::int32_t& head = t.bucket_of(e);
  // The old head goes in by value as the new record's link, and the same word by reference to
  // receive the new index. On failure the head is unchanged.
  status[0] = t.add(e, head, head);
}

void lrhashinsert2(std::int32_t* status, std::int32_t* space, const std::int32_t* header, const std::int32_t* entry,
                   const std::int32_t* offset) {
  lrhashinsert2_c(status, space, *header, entry, *offset);
}

void lrhashreplace2_c(std::int32_t* status, std::int32_t* space, std::int32_t header, const std::int32_t* entry,
                      std::int32_t offset) {
  const Table t{space, header};
  const std::int32_t* e = entry_at(entry, offset);
  // `link` points at the word that names the current record: first the bucket word, then the link
  // word of each record passed.
  std::int32_t* link = &t.bucket_of(e);
  for (; *link != 0; link = &space[*link - 1]) {
    if (t.matches(*link, e)) {
      // The whole entry is replaced, second key included: {1, wildcard} over a stored {1, 5}
      // leaves the wildcard in the table. The first keys are equal, so the record is still in the
      // right bucket.
      t.store(*link, e);
      status[0] = ok;
      return;
    }
  }
  // The loop ended on the 0 that closes the chain, so the new index goes there; in an empty bucket
  // that is the bucket word itself.
  status[0] = t.add(e, 0, *link);
}

void lrhashreplace2(std::int32_t* status, std::int32_t* space, const std::int32_t* header, const std::int32_t* entry,
                    const std::int32_t* offset) {
  lrhashreplace2_c(status, space, *header, entry, *offset);
}

void lrhashremove2_c(std::int32_t* status, std::int32_t* space, std::int32_t header, const std::int32_t* entry,
                     std::int32_t offset) {
  const Table t{space, header};
  const std::int32_t* e = entry_at(entry, offset);
  std::int32_t* link = &t.bucket_of(e);
  while (*link != 0) {
    const std::int32_t r = *link;
    // After a removal `link` stays put, because its word now names the following record, which has
    // yet to be tested. It advances only past records that are kept.
    if (t.matches(r, e)) {
      *link = sr::give(space, r);  // the freed record's link word comes back
    } else {
      link = &space[r - 1];
    }
  }
  status[0] = ok;
}

void lrhashremove2(std::int32_t* status, std::int32_t* space, const std::int32_t* header, const std::int32_t* entry,
                   const std::int32_t* offset) {
  lrhashremove2_c(status, space, *header, entry, *offset);
}

void lrhashfetch2_c(std::int32_t* status, std::int32_t* space, std::int32_t header, std::int32_t* entry,
                    std::int32_t offset) {
  const Table t{space, header};
  std::int32_t* e = entry + offset - 1;
  for (std::int32_t r = t.bucket_of(e); r != 0; r = space[r - 1]) {
    if (t.matches(r, e)) {
      // `e` is both the search key and the result, so the caller needs room for L words there. The
      // stored second key comes back too, even when it is the wildcard. Without a match `e` is not
      // written.
      std::copy_n(space + r, t.length(), e);
      status[0] = ok;
      return;
    }
  }
  status[0] = not_found;
}

void lrhashfetch2(std::int32_t* status, std::int32_t* space, const std::int32_t* header, std::int32_t* entry,
                  const std::int32_t* offset) {
  lrhashfetch2_c(status, space, *header, entry, *offset);
}

void lrhashdestroy2(std::int32_t* status, std::int32_t* space, std::int32_t* header) {
  status[0] = ok;
  if (*header == 0) return;
  const Table t{space, *header};
  const std::int32_t array = t.buckets();
  // The chains go first because their heads lie in the bucket array, and the header goes last
  // because t.n() is read from it on each pass.
  for (std::int32_t b = 0; b < t.n(); ++b) sr::give_chain(space, space[array - 1 + b]);
  sr::give(space, array);
  sr::give(space, *header);
  *header = 0;
}
