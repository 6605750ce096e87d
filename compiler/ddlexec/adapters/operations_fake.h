// A recording fake of the dictionary operations for tests of the adapters and the
// executors: every call is kept with its arguments converted back into words and texts,
// and each operation answers the status that the test scripted for it (0 by default).
//
// A call's words are the scalars in argument order, the length of each text among them (a
// record argument contributes all its words, a name list its count and then its lengths);
// its texts are the text arguments cut to the length that follows them (a name list: the
// concatenated names). Null texts record as empty.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/ddlexec/adapters/dictionary_operations.h"

namespace tavik::compiler::ddl::testing {

struct RecordedCall {
  std::string operation;
  std::int32_t status_in = 0;  // the status word the adapter passed in
  std::int32_t session = 0;
  std::vector<std::int32_t> words;
  std::vector<std::string> texts;
};

// Record arguments: the argument (0-based after the call record) and its number of words.
struct RecordShape {
  std::string_view operation;
  int argument;
  int words;
};
inline constexpr RecordShape record_shapes[] = {
    {"v82_ddctb3", 9, 6}, {"ddctc3", 3, 5},     {"ddcod3", 1, 3},       {"ddcdo3", 5, 5},
    {"v82_ddcvc3", 3, 7}, {"ddcvb3", 5, 3},     {"v82_ddcse3", 4, 5},   {"v82_ddcid3", 4, 2},
    {"ddatb3", 5, 6},     {"v83_ddatacc3", 3, 6}, {"v83_ddatact3", 3, 3}, {"ddatacf3", 12, 2},
    {"ddatatf3", 14, 2},  {"ddatath3", 5, 2},
};

class OperationsFake {
 public:
  OperationsFake() {
    current() = this;
    install_operations(table());
  }
  ~OperationsFake() {
    reset_operations();
    current() = nullptr;
  }
  OperationsFake(const OperationsFake&) = delete;
  OperationsFake& operator=(const OperationsFake&) = delete;

  // The next answers of an operation, in order; afterwards it answers 0.
  void script(const std::string& operation, std::initializer_list<std::int32_t> statuses) {
    for (auto s : statuses) scripted_[operation].push_back(s);
  }
  // Words an operation writes into its out arguments (in the order they appear) on success.
  void answer_out(const std::string& operation, std::vector<std::int32_t> values) { outs_[operation] = values; }

  const std::vector<RecordedCall>& calls() const { return calls_; }
  std::vector<RecordedCall> calls_of(std::string_view operation) const {
    std::vector<RecordedCall> found;
    for (const auto& c : calls_)
      if (c.operation == operation) found.push_back(c);
    return found;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& c : calls_) found.push_back(c.operation);
    return found;
  }
  void clear() { calls_.clear(); }

 private:
  struct Arg {
    enum Kind { word, out, text, value } kind;
    const std::int32_t* pointer = nullptr;
    std::int32_t* out_pointer = nullptr;
    const std::uint8_t* bytes = nullptr;
    std::int32_t by_value = 0;
  };
  static Arg arg(const std::int32_t* p) { return {Arg::word, p}; }
  static Arg arg(std::int32_t* p) { return {Arg::out, p, p}; }
  static Arg arg(const std::uint8_t* p) { return {Arg::text, nullptr, nullptr, p}; }
  static Arg arg(std::int32_t v) { return {Arg::value, nullptr, nullptr, nullptr, v}; }

  static OperationsFake*& current() {
    static OperationsFake* fake = nullptr;
    return fake;
  }

  template <std::size_t N>
  struct Name {
    char text[N];
    constexpr Name(const char (&s)[N]) { std::copy_n(s, N, text); }
  };

  template <Name N, class... A>
  static void recorder(std::int32_t* status, A... args) {
    current()->record(N.text, status, {arg(args)...});
  };

  static int shape_words(std::string_view operation, int k) {
    for (const auto& s : record_shapes)
      if (s.operation == operation && s.argument == k) return s.words;
    return 1;
  }

  void record(const char* operation, std::int32_t* status, std::vector<Arg> args) {
    RecordedCall call{operation, status[0], status[1], {}, {}};
    const std::string_view op = operation;
    for (std::size_t k = 0; k < args.size(); ++k) {
      const Arg& a = args[k];
      const bool next_is_length = k + 1 < args.size() && args[k + 1].kind == Arg::word;
      if (a.kind == Arg::text) {
        // A name list: count before, lengths after; otherwise the text and its length. The
        // table constraints of ALTER TABLE mix lists with names and pairs, so their lists are
        // named by argument.
        const bool alter_constraint = op == "ddatatu3" || op == "ddatatf3";
        const bool alter_list = (op == "ddatatu3" && k == 5) || (op == "ddatatf3" && (k == 4 || k == 11));
        const bool list = alter_constraint ? alter_list
                                           : next_is_length && k >= 1 && args[k - 1].kind == Arg::word &&
                                                 (op.find("ctu") != op.npos || op.find("ctf") != op.npos ||
                                                  op.find("cix") != op.npos || op.find("sph") != op.npos);
        if (list) {
          const std::int32_t count = *args[k - 1].pointer;
          std::int32_t total = 0;
          for (std::int32_t j = 0; j < count; ++j) {
            call.words.push_back(args[k + 1].pointer[j]);
            total += args[k + 1].pointer[j];
          }
          call.texts.emplace_back(reinterpret_cast<const char*>(a.bytes), a.bytes != nullptr ? total : 0);
          ++k;
        } else if (k + 1 < args.size() && args[k + 1].kind == Arg::value) {
          call.texts.emplace_back(reinterpret_cast<const char*>(a.bytes), a.bytes ? args[k + 1].by_value : 0);
        } else if (next_is_length) {
          const std::int32_t n = *args[k + 1].pointer;
          call.texts.emplace_back(reinterpret_cast<const char*>(a.bytes), a.bytes != nullptr && n > 0 ? n : 0);
        } else {
          call.texts.emplace_back(a.bytes != nullptr ? "<bytes>" : "");
        }
        continue;
      }
      if (a.kind == Arg::value) {
        call.words.push_back(a.by_value);
        continue;
      }
      const int n = shape_words(op, static_cast<int>(k));
      for (int j = 0; j < n; ++j) call.words.push_back(a.pointer[j]);
    }
    calls_.push_back(call);
    auto& queue = scripted_[call.operation];
    status[0] = 0;
    if (!queue.empty()) {
      status[0] = queue.front();
      queue.pop_front();
    }
    // Out words are handed back with a refusal too: some refusals say which columns failed.
    {
      const auto found = outs_.find(call.operation);
      if (found == outs_.end()) return;
      // One value for each out word; the last out word, an array, takes what remains.
      std::size_t outs = 0;
      for (const Arg& a : args) outs += a.kind == Arg::out ? 1 : 0;
      std::size_t next = 0;
      for (const Arg& a : args) {
        if (a.kind != Arg::out) continue;
        const bool last = --outs == 0;
        for (std::int32_t* p = a.out_pointer; next < found->second.size(); ++p) {
          *p = found->second[next++];
          if (!last) break;
        }
      }
    }
  }

  static DictionaryOperations table() {
    return {
        recorder<"ddbtr3">,     recorder<"ddetr3">,     recorder<"ddesc3">,     recorder<"ddior3">,
        recorder<"ddcod3">,     recorder<"v82_ddctb3">, recorder<"ddctc3">,     recorder<"v82_ddctu3">,
        recorder<"v82_ddctf3">, recorder<"v82_ddcth3">, recorder<"v82_ddcte3">, recorder<"v82_ddcix3">,
        recorder<"ddcvb3">,     recorder<"v82_ddcvc3">, recorder<"ddcvu3">,     recorder<"ddvwc3">,
        recorder<"ddcve3">,     recorder<"ddvwr3">,     recorder<"ddcdo3">,     recorder<"v82_ddcdh3">,
        recorder<"ddrst3">,     recorder<"v82_ddcsy3">, recorder<"v82_ddcse3">, recorder<"ddase3">,
        recorder<"ddccu3">,     recorder<"v82_ddcsc3">, recorder<"v82_ddsph3">, recorder<"v82_ddcid3">,
        recorder<"v82_ddaid3">, recorder<"v82_ddcdb3">, recorder<"v82_ddadb3">, recorder<"v82_ddcsh3">,
        recorder<"v82_ddash3">, recorder<"v82_dddro3">, recorder<"v82_ddcmt3">, recorder<"v82_ddgdp3">,
        recorder<"v82_ddgtp3">, recorder<"v82_ddrdp3">, recorder<"v82_ddrtp3">, recorder<"ddatb3">,
        recorder<"ddatx3">,     recorder<"v83_ddatacc3">, recorder<"ddatacu3">, recorder<"ddatacf3">,
        recorder<"ddatach3">,   recorder<"ddatald3">,   recorder<"v83_ddatact3">, recorder<"ddatdrc3">,
        recorder<"ddatatu3">,   recorder<"ddatatf3">,   recorder<"ddatath3">,   recorder<"ddatdrt3">,
        recorder<"v82_ddust3">, recorder<"ddsba3">,     recorder<"ddeba3">,     recorder<"ddcob3_c">,
        recorder<"v82_ddbck3">, recorder<"v82_ddres3">, recorder<"ddsds3">,     recorder<"v82_ddsdb3">,
        recorder<"v82_ddssh3">,
    };
  }

  std::vector<RecordedCall> calls_;
  std::map<std::string, std::deque<std::int32_t>> scripted_;
  std::map<std::string, std::vector<std::int32_t>> outs_;
};

}  // namespace tavik::compiler::ddl::testing
