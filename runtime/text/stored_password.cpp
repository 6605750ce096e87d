// The stored password form: PBKDF2-HMAC-SHA-256 from the system's crypto library, never a
// transform of our own, salted per value and slowed by a stored cost.
#include "runtime/text/stored_password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <vector>

namespace tavik::passwords {
namespace {

namespace pf = password_form;

// Atomic, so set_cost and cost can run on different threads without a data race. Relaxed order is
// enough because no other data is published through this value.
std::atomic<int> current_cost{pf::default_cost};

// Cuts only blanks at the end: "ADAM   " becomes "ADAM", while leading and inner blanks stay. A
// text of blanks alone becomes empty. The result is a view into the caller's text.
std::string_view without_trailing_blanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool random_bytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // getrandom may deliver fewer bytes than asked, so each round asks for the rest behind those
    // already filled.
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The digest of a password under the random bytes and cost of a stored value.
bool digest_of(std::string_view name, std::string_view password, std::span<const std::uint8_t> random, int cost,
               std::span<std::uint8_t> digest) {
  const std::string_view ident = without_trailing_blanks(name);
  std::vector<std::uint8_t> salt(random.begin(), random.end());
  salt.insert(salt.end(), ident.begin(), ident.end());
  // Cost 16 gives 65536 iterations. The shift needs a cost below 32, which both callers ensure:
  // derive uses the setting bounded by set_cost, and matches checks the stored byte first.
  return pbkdf2_sha256(bytes_of(without_trailing_blanks(password)), salt, std::uint32_t{1} << cost, digest);
}

}  // namespace

bool set_cost(int cost) {
  if (cost < pf::min_cost || cost > pf::max_cost) return false;
  current_cost.store(cost, std::memory_order_relaxed);
  return true;
}

int cost() { return current_cost.load(std::memory_order_relaxed); }

bool pbkdf2_sha256(std::span<const std::uint8_t> secret, std::span<const std::uint8_t> salt,
                   std::uint32_t iterations, std::span<std::uint8_t> out) {
  // The library takes its lengths and count as int, so larger values are refused here before the
  // casts below could change them.
  if (secret.size() > INT_MAX || salt.size() > INT_MAX || out.size() > INT_MAX || iterations == 0 ||
      iterations > INT_MAX) {
    return false;
  }
  // An empty secret still goes to the library as a valid pointer.
  static constexpr char empty = 0;
  const char* pass = secret.empty() ? &empty : reinterpret_cast<const char*>(secret.data());
  return PKCS5_PBKDF2_HMAC(pass, static_cast<int>(secret.size()), salt.data(), static_cast<int>(salt.size()),
                           static_cast<int>(iterations), EVP_sha256(), static_cast<int>(out.size()),
                           out.data()) == 1;
}

std::optional<Stored> derive(std::string_view name, std::string_view password) {
  Stored stored{};
  // Read once, so that the stored cost byte and the iterations used agree even if set_cost runs
  // meanwhile.
  const int c = cost();
  stored[pf::format] = pf::format_pbkdf2_sha256;
  stored[pf::cost] = static_cast<std::uint8_t>(c);
  const std::span<std::uint8_t> random(stored.data() + pf::random, pf::random_bytes);
  if (!random_bytes(random) ||
      !digest_of(name, password, random, c, std::span(stored.data() + pf::digest, pf::digest_bytes))) {
    return std::nullopt;
  }
  return stored;
}

bool matches(std::string_view name, std::string_view password, std::span<const std::uint8_t> stored) {
  // The length test comes first because the indexing and the subspan below rely on it, also for an
  // empty span.
  if (stored.size() != pf::length || stored[pf::format] != pf::format_pbkdf2_sha256) return false;
  const int c = stored[pf::cost];
  // A byte can hold up to 255, far beyond a valid shift count, and each step doubles the work. The
  // check caps a call at 1048576 iterations, cost 20.
  if (c < pf::min_cost || c > pf::max_cost) return false;
  std::array<std::uint8_t, pf::digest_bytes> digest{};
  if (!digest_of(name, password, stored.subspan(pf::random, pf::random_bytes), c, digest)) return false;
  const bool same = CRYPTO_memcmp(digest.data(), stored.data() + pf::digest, pf::digest_bytes) == 0;
  // Unlike a plain memset just before the return, this wipe is not dropped by the optimizer.
  OPENSSL_cleanse(digest.data(), digest.size());
  return same;
}

}  // namespace tavik::passwords
