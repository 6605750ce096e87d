// GRANT and REVOKE of system, object and table privileges. The catalog decides every
// combination; the executors walk the statement's lists and turn its answers into messages.
#include "compiler/ddlexec/grant_revoke.h"

#include <string>

#include "compiler/ddlexec/executor_support.h"
#include "compiler/front/tree/clause_layout.h"

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;
using namespace tavik::compiler::ddl::support;

namespace {

namespace gr_codes {
// Turns each GRANT or REVOKE into nested walks over the statement's lists, with one catalog call
// per combination. The entry points at the end differ only in the executor they pick and the grant
// flag they pass. Each executor runs inside gr_run and keeps a `result` that starts at 0 and holds
// the first status that ends the statement. Once it is set, the remaining elements are still
// visited but make no further catalog call. A warning is reported without touching `result`, so
// the walk goes on. The lambda's final `result` tells the surrounding dictionary transaction how
// the statement went.
constexpr std::int32_t not_granted = 57;      // "Privilege not granted"
constexpr std::int32_t not_revoked = 56;      // "Privilege not revoked"
constexpr std::int32_t ident_unknown = -12564;
constexpr std::int32_t object_unknown = -12517;
constexpr std::int32_t table_unknown = -12501;
constexpr std::int32_t grant_to_self = -12520;
constexpr std::int32_t grant_to_self_ident = -12510;
constexpr std::int32_t not_a_column = -12540;
constexpr std::int32_t public_membership = -12553;
constexpr std::int32_t circular_membership = -12518;
constexpr std::int32_t public_member = -12554;
constexpr std::int32_t revoke_from_self = -12509;
constexpr std::int32_t dependencies = -12592;
}  // namespace gr_codes

namespace gso = stmt::grant_object;
namespace gss = stmt::grant_system;

// Statuses of the catalog: 0 done, 1 the warning, anything else ends the statement.
constexpr std::int32_t gr_warning = 1;

// A grantee (or ident) element: its name, cut to the longest name, and where it stands.
struct GrIdent {
  SimpleName name;
  const std::int32_t* position;
};
GrIdent gr_ident(CompileContext& c, std::int32_t node) { return {simple_name_of(c, node), at(c, node)}; }

// An object or table element: its name pair and where its messages point.
struct GrObject {
  Pair pair;
  const std::int32_t* name_position;    // the object's name
  const std::int32_t* schema_position;  // the schema's name when written, else the object's
  // Both accessors point into `pair`, so the pointers are good only while this GrObject lives.
  const char* schema() const { return pair.data(); }
  const char* name() const { return pair.data() + pair_name_offset; }
};
GrObject gr_object(CompileContext& c, std::int32_t node) {
  // A qualifier word of 0 means the name was written without a schema. For S.T the schema position
  // is that of S and the name position that of T; for a plain T both are that of T.
  const std::int32_t qualifier = get_word(c, node, qualified_name::qualifier);
  const std::int32_t name = get_word(c, node, qualified_name::name);
  return {read_pair(c, node), at(c, name), at(c, qualifier != 0 ? qualifier : name)};
}

void gr_warn(CompileContext& c, const std::int32_t* start, std::int32_t code) {
  report(c, start, code, severity_warning);
}

// Runs `work` in the dictionary transaction; `work` returns 0 or the status it reported.
template <class Work>
void gr_run(CompileContext& c, std::int32_t root, const Work& work) {
  in_dictionary_transaction(c, statement_start(c, root), work);
}

void system_privileges(CompileContext& c, std::int32_t root, bool grant) {
  const std::int32_t* start = statement_start(c, root);
  gr_run(c, root, [&]() -> std::int32_t {
    // Counts the grant calls answered with 0 or the warning. It lives outside both walks, so it
    // runs on from one privilege to the next: two privileges for three grantees hand in 0, 1, 2,
    // 3, 4, 5.
    std::int32_t counter = 0;
    std::int32_t result = 0;
    for_each_element(c, get_word(c, root, gss::privileges), [&](std::int32_t privilege) {
      // The walk has no early exit of its own, so both levels test `result` to keep a refused
      // statement from making more calls.
      if (result != 0) return;
      const std::int32_t code = get_word(c, privilege, system_privilege::privilege);
      for_each_element(c, get_word(c, root, gss::grantees), [&](std::int32_t ident_node) {
        if (result != 0) return;
        const GrIdent ident = gr_ident(c, ident_node);
        std::int32_t status = 0;
        // Read afresh for each call because the catalog gets its address; a value changed there
        // cannot reach the next combination.
        std::int32_t option = get_word(c, root, gss::option);
        if (grant) {
          qqdgsp(&c, &status, ident.name.data(), code, &option, counter);
          // The counter goes in before it is raised, so the first call of the statement sees 0.
          // REVOKE has no such counter.
          if (status == 0 || status == gr_warning) ++counter;
          switch (status) {
            case 0: return;
            // gr_warn returns void, so this return leaves the lambda before `result = status` and
            // the next grantee is still tried.
            case gr_warning: return gr_warn(c, start, gr_codes::not_granted);
            case 2: refuse(c, ident.position, gr_codes::ident_unknown, 'I', ident.name.data()); break;
            case 4: refuse(c, start, gr_codes::grant_to_self); break;
            case 7: refuse(c, start, gr_codes::grant_to_self_ident); break;
            case 9: refuse(c, ident.position, gr_codes::circular_membership); break;
            default: unexpected(c, start, status);
          }
        } else {
          std::int32_t behaviour = get_word(c, root, gss::behaviour);
          qqdrsp(&c, &status, ident.name.data(), &option, code, &behaviour);
          switch (status) {
            case 0: return;
            case gr_warning: return gr_warn(c, start, gr_codes::not_revoked);
            // Unlike GRANT, which points at the ident itself, REVOKE reports an unknown ident at
            // the start of the statement.
            case 2: refuse(c, start, gr_codes::ident_unknown, 'I', ident.name.data()); break;
            case 4: refuse(c, start, gr_codes::revoke_from_self); break;
            case 6: refuse(c, start, gr_codes::dependencies); break;
            default: unexpected(c, start, status);
          }
        }
        // Reached only after a refusal or an unexpected status, as 0 and the warning have returned
        // above. The value is therefore nonzero and stops both walks.
        result = status;
      });
    });
    return result;
  });
}

// Objects whose schema a statement inside CREATE SCHEMA may name freely: domains,
// procedures, functions and sequences.
bool gr_schema_unchecked(std::int32_t kind) { return kind >= 3 && kind <= 6; }

void object_privileges(CompileContext& c, std::int32_t root, bool grant) {
  const std::int32_t* start = statement_start(c, root);
  const std::int32_t kind = get_word(c, root, gso::what);
  gr_run(c, root, [&]() -> std::int32_t {
    std::int32_t counter = 0;
    std::int32_t result = 0;
    for_each_element(c, get_word(c, root, gso::objects), [&](std::int32_t object_node) {
      if (result != 0) return;
      const GrObject object = gr_object(c, object_node);
      // Runs once per object, before any grantee. An unqualified name and kinds 3 to 6 skip
      // qrcusr. Inside CREATE SCHEMA S, a procedure OTHER.P therefore reaches the catalog, while a
      // stored statement OTHER.P is refused with no catalog call. No message is added here, only
      // the status is set.
      if (*object.schema() != '\0' && !gr_schema_unchecked(kind) && qrcusr(&c, object.schema()) == 0) {
        result = refused;
        return;
      }
      for_each_element(c, get_word(c, root, gso::grantees), [&](std::int32_t ident_node) {
        if (result != 0) return;
        const GrIdent ident = gr_ident(c, ident_node);
        std::int32_t status = 0;
        std::int32_t option = get_word(c, root, gso::option);
        if (grant) {
          // `counter` spans all objects of the statement, so the second object goes on from where
          // the first one stopped.
          qqdgdp(&c, &status, ident.name.data(), kind, object.schema(), object.name(), &option, counter);
          if (status == 0 || status == gr_warning) ++counter;
          switch (status) {
            case 0: return;
            case gr_warning: return gr_warn(c, start, gr_codes::not_granted);
            case 2: refuse(c, ident.position, gr_codes::ident_unknown, 'I', ident.name.data()); break;
            // GRANT points at the object's own name, also when a schema was written before it; the
            // REVOKE branch points at the statement start.
            case 3: refuse(c, object.name_position, gr_codes::object_unknown, 'A', shown(object.pair)); break;
            case 4: refuse(c, start, gr_codes::grant_to_self); break;
            case 7: refuse(c, start, gr_codes::grant_to_self_ident); break;
            case 8: refuse(c, start, gr_codes::public_membership); break;
            case 9: refuse(c, start, gr_codes::circular_membership); break;
            case 10: refuse(c, start, gr_codes::public_member); break;
            default: unexpected(c, start, status);
          }
        } else {
          std::int32_t behaviour = get_word(c, root, gso::behaviour);
          qqdrdp(&c, &status, ident.name.data(), kind, object.schema(), object.name(), &option, &behaviour);
          switch (status) {
            case 0: return;
            case gr_warning: return gr_warn(c, start, gr_codes::not_revoked);
            case 2: refuse(c, start, gr_codes::ident_unknown, 'I', ident.name.data()); break;
            case 3: refuse(c, start, gr_codes::object_unknown, 'A', shown(object.pair)); break;
            case 4: refuse(c, start, gr_codes::revoke_from_self); break;
            // Status 6 means dependencies here and for system privileges, but not for table
            // privileges, where 5 has that meaning.
            case 6: refuse(c, start, gr_codes::dependencies); break;
            default: unexpected(c, start, status);
          }
        }
        result = status;
      });
    });
    return result;
  });
}

void table_privileges(CompileContext& c, std::int32_t root, bool grant) {
  const std::int32_t* start = statement_start(c, root);
  gr_run(c, root, [&]() -> std::int32_t {
    std::int32_t result = 0;
    // One combination: 0, or the status that ended the statement.
    const auto one = [&](const GrObject& table, const GrIdent& ident, std::int32_t privilege,
                         std::int32_t column_node) -> std::int32_t {
      // A column node of 0 stands for a privilege on the whole table; the catalog then receives an
      // empty column name.
      const SimpleName column = simple_name_of(c, column_node);
      std::int32_t status = 0;
      // A copy, because the catalog takes the code by address and `privilege` is the caller's
      // value.
      std::int32_t code = privilege;
      std::int32_t option = get_word(c, root, gso::option);
      if (grant) {
        qqdgtp(&c, &status, ident.name.data(), &code, table.schema(), table.name(), column.data(), &option);
      } else {
        std::int32_t behaviour = get_word(c, root, gso::behaviour);
        qqdrtp(&c, &status, ident.name.data(), &code, table.schema(), table.name(), column.data(), &option,
               &behaviour);
      }
      // GRANT and REVOKE share the handling from here on. Both 0 and the warning become 0, so the
      // caller's `result` stays clear and the next combination runs.
      if (status == 0) return 0;
      if (status == gr_warning) {
        gr_warn(c, start, grant ? gr_codes::not_granted : gr_codes::not_revoked);
        return 0;
      }
      // The two operations number their answers differently: a name that is not a column is 5 for
      // GRANT and 6 for REVOKE, while 5 from REVOKE means dependencies. Status 6 from GRANT falls
      // through to unexpected().
      const bool column_status = grant ? status == 5 : status == 6;
      if (status == 2) {
        refuse(c, ident.position, gr_codes::ident_unknown, 'I', ident.name.data());
      } else if (status == 3) {
        refuse(c, table.schema_position, gr_codes::table_unknown, 'A', shown(table.pair));
      } else if (status == 4) {
        refuse(c, start, grant ? gr_codes::grant_to_self : gr_codes::revoke_from_self);
      } else if (column_status) {
        refuse(c, at(c, column_node), gr_codes::not_a_column, 'E', column.data());
      } else if (!grant && status == 5) {
        refuse(c, table.schema_position, gr_codes::dependencies);
      } else {
        unexpected(c, start, status);
      }
      return status;
    };
    for_each_element(c, get_word(c, root, gso::objects), [&](std::int32_t table_node) {
      const GrObject table = gr_object(c, table_node);
      for_each_element(c, get_word(c, root, gso::grantees), [&](std::int32_t ident_node) {
        const GrIdent ident = gr_ident(c, ident_node);
        for_each_element(c, get_word(c, root, gso::what), [&](std::int32_t privilege) {
          // This is the first level that leads to a catalog call, so the outer walks need no test;
          // after a refusal they only read names.
          if (result != 0) return;
          const std::int32_t code = get_word(c, privilege, table_privilege::privilege);
          const std::int32_t columns = get_word(c, privilege, table_privilege::columns);
          // Without a column list there is one call for the table. UPDATE (C1, C2), SELECT on one
          // table for one ident gives three calls, with the columns C1, C2 and the empty name.
          if (columns == 0) {
            result = one(table, ident, code, 0);
            return;
          }
          for_each_element(c, columns, [&](std::int32_t column) {
            // The test is repeated here because a refusal at C1 must keep C2 from being tried and
            // from overwriting `result`.
            if (result == 0) result = one(table, ident, code, column);
          });
        });
      });
    });
    return result;
  });
}

}  // namespace

// The second parameter, the statement node, is not used by any of these entry points; everything
// is read from the root.
void qregsy(CompileContext* context, std::int32_t, std::int32_t root) { system_privileges(*context, root, true); }
void qregdb(CompileContext* context, std::int32_t, std::int32_t root) { object_privileges(*context, root, true); }
void qregtb(CompileContext* context, std::int32_t, std::int32_t root) { table_privileges(*context, root, true); }
void qrersy(CompileContext* context, std::int32_t, std::int32_t root) { system_privileges(*context, root, false); }
void qrerdb(CompileContext* context, std::int32_t, std::int32_t root) { object_privileges(*context, root, false); }
void qrertb(CompileContext* context, std::int32_t, std::int32_t root) { table_privileges(*context, root, false); }
