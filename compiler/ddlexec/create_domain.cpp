// CREATE DOMAIN: the executor.
#include "compiler/ddlexec/create_domain.h"

#include "compiler/ddlexec/analysis/definition_analysis.h"
#include "compiler/ddlexec/executor_support.h"
#include "compiler/ddlexec/regen/restriction_lists.h"
#include "compiler/ddlexec/regen/sql_text.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"

namespace tavik::compiler::ddl {
namespace create_domain_exec {

using namespace support;
namespace cd = stmt::create_domain;

namespace domain_code {
constexpr std::int32_t domain_exists = -12620;
constexpr std::int32_t invalid_type = -12512;
constexpr std::int32_t collation_unknown = -12632;
constexpr std::int32_t collation_not_character = -12636;
constexpr std::int32_t constraint_exists = -12848;
}  // namespace domain_code

// The one message of the executor that is the semantic module's.
constexpr char collation_module[] = "QME";
// Compared with the default's type class or, when that is 0, with its declared type code; 34
// stands for national character in both numberings.
constexpr std::int32_t national_code = 34;
// The ref_kind values tell qqdior what kind of object stands on each side of a recorded reference:
// the domain or the check that refers, and the sequence referred to.
constexpr std::int32_t ref_kind_domain = 2;
constexpr std::int32_t ref_kind_sequence = 14;
constexpr std::int32_t ref_kind_check = 16;
// A stored check keeps its tree without a text of its own; the domain keeps the statement.
constexpr std::int32_t check_tree = 2;
// The word of a check condition's root that receives the constraint's object id.
constexpr std::int32_t condition_constraint_id = 2;
// The complement flag of a domain check's tree.
constexpr std::int32_t complemented = 2;

std::int32_t condition_of(CompileContext& c, std::int32_t check) { return get_word(c, check, constraint::body); }

// Stores each check's rebuilt tree under the existing domain's stored checks, in order.
void store_rebuilt_checks(CompileContext& c, std::int32_t root) {
  // Kept outside the loop because each qqddcc call starts from the id the previous one left.
  // Declared inside, every check would start again from 0 and the pairing by order would be lost.
  std::int32_t check_id = 0;
  for_each_element(c, get_word(c, root, cd::checks), [&](std::int32_t check) {
    std::int32_t missing = 0;
    qqddcc(&c, 0, c.dictionary_option, &check_id, &missing);
    const std::int32_t condition = condition_of(c, check);
    set_word(c, condition, condition_constraint_id, check_id);
    std::int32_t status = 0;
    // qrcast takes the id by pointer, so it gets a copy and check_id stays as qqddcc left it for
    // the next step.
    std::int32_t id = check_id;
    qrcast(&c, &status, &id, check_tree, condition);
  });
}

// The default as the catalog stores it: its text in the national form, or none.
struct DefaultText {
  // Null when the domain has no default. Otherwise it is a pool buffer that the executor must free
  // on every way out of the transaction body.
  std::uint8_t* text = nullptr;
  std::int32_t characters = 0;
};

// A NEXT VALUE default records its sequence; 0 or the refusal's status.
std::int32_t record_sequence(CompileContext& c, std::int32_t value, std::int32_t domain_id,
                             const std::int32_t* start) {
  // No default, or a default of another kind, needs no reference and counts as success.
  if (value == 0 || get_word(c, value, expr::kind) != expr::kind_code::sequence_value) return 0;
  // The analysis must succeed before the sequence word of the node is read for the reference
  // below.
  if (qmaseq(&c, value) == 0) return refused;
  std::int32_t status = 0;
  qqdior(&c, domain_id, ref_kind_domain, "", get_word(c, value, expr::sequence::analysis_24), ref_kind_sequence, "",
         &status);
  if (status != 0) reference_refused(c, start, status);
  return status;
}

// Creates one check constraint with its tree, restriction rows and references; 0 or the
// refusal's status.
std::int32_t create_check(CompileContext& c, std::int32_t root, std::int32_t domain_id, const Pair& domain,
                          std::int32_t check, RestrictionArea* area, std::int32_t first) {
  const std::int32_t* start = statement_start(c, root);
  // Cleared for each check, so that the walk at the end records only the objects this check refers
  // to and not those of the check before it.
  c.referenced_objects = 0;
  const std::int32_t name_node = get_word(c, check, constraint::name);
  Pair name = read_pair(c, name_node);
  if (!constraint_schema_ok(c, name_node, name, domain)) return refused;
  const std::int32_t condition = condition_of(c, check);
  std::uint8_t* buffer = pool_buffer(c, text_buffer_bytes);
  const std::int32_t length = qrprin(&c, condition, print::expression, buffer, text_buffer_bytes);
  // A negative length means that the condition could not be written as text. The buffer is given
  // back before the refusal, as this path returns early.
  if (length < 0) {
    MemFree(&c.pool, buffer);
    refuse(c, start, msg::invalid_construction);
    return refused;
  }
  std::int32_t status = 0;
  std::int32_t id = domain_id;
  std::int32_t deferrable = 0;
  std::int32_t deferred = 0;
  std::int32_t check_id = 0;
  qqdcdh(&c, &status, &id, name.data() + pair_name_offset, buffer, length, &deferrable, &deferred, &check_id);
  // Freed as soon as the call is done and before its status is looked at, so none of the returns
  // below has to release it.
  MemFree(&c.pool, buffer);
  if (status == 1) {
    // An unnamed constraint has no name node to point at, so the message then goes to the start of
    // the statement.
    refuse(c, name_node != 0 ? at(c, name_node) : start, domain_code::constraint_exists, 'B', shown(name));
    return status;
  }
  if (status != 0) {
    unexpected(c, start, status);
    return status;
  }
  // The id exists only after qqdcdh has created the constraint, and it must be in the condition's
  // root before qrcast is handed the tree.
  set_word(c, condition, condition_constraint_id, check_id);
  qrcast(&c, &status, &check_id, check_tree, condition);
  // The area is passed only when the domain's single check converted into a restriction list;
  // otherwise there are no rows to write.
  if (area != nullptr) {
    qrwl2d(&c, &status, domain_id, area, first);
    if (status != 0) {
      qrlilo(&c, start, status);
      return status;
    }
  }
  // Follows the chain of referenced objects until index 0 and records each one as used by this
  // check. The first failure ends the walk and its status goes back to the caller.
  for (std::int32_t r = c.referenced_objects; r != 0; r = get_word(c, r, object_ref::next)) {
    const auto* ref_name = reinterpret_cast<const char*>(qqwsad(&c, r + object_ref::name_byte));
    qqdior(&c, check_id, ref_kind_check, "", get_word(c, r, object_ref::id), get_word(c, r, object_ref::kind),
           ref_name, &status);
    if (status != 0) {
      reference_refused(c, start, status);
      return status;
    }
  }
  return 0;
}

}  // namespace create_domain_exec
}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;
namespace cde = tavik::compiler::ddl::create_domain_exec;

// Analyses the definition, then either refreshes the trees of stored checks or creates the domain.
// Creation prepares what it needs first (name, type, restriction list) and then works in one
// dictionary transaction: the domain row, the sequence of its default, then the checks. The order
// matters, since the later steps need the domain's id.
void qrecdm(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  using namespace support;
  namespace cd = stmt::create_domain;
  std::int32_t analysed = 0;
  qradom(&c, &analysed, root);
  if (analysed != 0) return;
  // A private recompile finds the domain already stored, so it only replaces the check trees and
  // never reaches the creation below.
  if (c.compile_mode == mode_private_recompile) return cde::store_rebuilt_checks(c, root);

  const std::int32_t name_node = get_word(c, root, cd::name);
  const Pair domain = read_pair(c, name_node);
  if (qrcusr(&c, domain.data()) == 0) return;
  const std::int32_t type = get_word(c, root, cd::type);
  // A positive declared type replaces the subcode in the type node, and this must happen before
  // the node is passed to qqdcdo.
  if (const std::int32_t declared = get_word(c, root, cd::declared_type); declared > 0 && type != 0)
    set_word(c, type, data_type::subcode, declared);

  // A domain without checks is restrictable as it is; one check must convert into a list;
  // with more, the domain keeps no list.
  const std::int32_t checks = get_word(c, root, cd::checks);
  const std::int32_t check_count = element_count(c, checks);
  RestrictionArea area;
  // Filled with the area by qrchl2 outside the transaction and used in create_check inside it, so
  // both live in this function and are captured by reference.
  std::int32_t first = no_entry;
  std::int32_t eligible = check_count == 0 ? 1 : 0;
  if (check_count == 1)
    eligible = qrchl2(&c, &area, &first, cde::condition_of(c, first_element(c, checks)), cde::complemented);
  const std::int32_t* start = statement_start(c, root);
  const std::int32_t collation_node = get_word(c, root, cd::collation);
  const std::int32_t value = get_word(c, root, cd::default_value);

  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    cde::DefaultText default_value;
    if (value != 0) {
      // The class decides whether the text is treated as national. A default whose class is 0
      // falls back on the code of its declared type, if it has one.
      std::int32_t value_code = get_word(c, value, expr::type_class);
      if (value_code == 0 && get_word(c, value, expr::data_type) != 0)
        value_code = get_word(c, get_word(c, value, expr::data_type), data_type::code);
      default_value.text = pool_buffer(c, text_buffer_bytes);
      default_value.characters = default_text(c, value, value_code == cde::national_code, default_value.text);
      // A negative count is the failure of default_text, not a length. The buffer must be released
      // here because the common MemFree comes after the catalog call.
      if (default_value.characters < 0) {
        MemFree(&c.pool, default_value.text);
        refuse(c, start, msg::invalid_construction);
        return refused;
      }
    }
    const Pair collation = read_pair(c, collation_node);
    std::int32_t status = 0;
    std::int32_t domain_id = 0;
    // Without a default the text is null and the count 0. The number of checks and the eligible
    // flag are passed here, before any check exists.
    qqdcdo(&c, &status, &domain_id, domain.data(), type, check_count, 0, &default_value.characters,
           default_value.text, eligible, collation.data());
    if (default_value.text != nullptr) MemFree(&c.pool, default_value.text);
    switch (status) {
      case 0: break;
      case 1: refuse(c, at(c, name_node), cde::domain_code::domain_exists, 'G', shown(domain)); return status;
      case 2: refuse(c, start, cde::domain_code::invalid_type); return status;
      case 5: refuse(c, at(c, name_node), msg::no_schema, 'I', object_schema(c, domain)); return status;
      // Reported through qqlilo directly because this message belongs to another module than the
      // executor's other refusals.
      case 6: {
        ParameterList items;
        items.add('O', shown(collation));
        qqlilo(&c, at(c, collation_node), cde::collation_module, cde::domain_code::collation_unknown,
               severity_refusal, items.data(), 0, items.length());
        return status;
      }
      case 7: refuse(c, at(c, collation_node), cde::domain_code::collation_not_character); return status;
      default: unexpected(c, start, status); return status;
    }
    // Runs only after the domain was created, because the reference is recorded under its new id.
    if ((status = cde::record_sequence(c, value, domain_id, start)) != 0) return status;
    if (check_count == 0) return 0;
    // Called for the domain itself with no condition (0) ahead of the checks. If it sets a status,
    // the loop below does not start and that status is returned.
    qrcast(&c, &status, &domain_id, cde::check_tree, 0);
    // Stops at the first check that fails, and its status becomes the result of the transaction
    // body. When eligible is set here there is exactly one check, so the area always belongs to
    // the check being created.
    for (std::int32_t cell = checks; cell != 0 && status == 0; cell = get_word(c, cell, ws::cell_next))
      status = cde::create_check(c, root, domain_id, domain, get_word(c, cell, ws::cell_element),
                                 eligible != 0 ? &area : nullptr, first);
    return status;
  });
}
