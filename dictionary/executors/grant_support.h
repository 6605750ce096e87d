// What GRANT and REVOKE share (grants.h): the grantee and the object a statement names, as
// both look them up.
//
// Internal to the module.
#pragma once

#include <cstdint>
#include <vector>

#include "dictionary/executors/executor_frame.h"

namespace tavik::dictionary::executors::grant_support {

inline constexpr std::string_view public_ident = "PUBLIC";
// Object kinds of the objects the privileges name.

// An ident by name: 0 with its id and kind, 1 when there is none, or an error.
std::int32_t find_ident(std::int32_t usr, const Name& name, std::int32_t* id, std::int32_t* kind);

// The grantee a statement names: 0 with its ident kind (0 for PUBLIC, which is never looked
// up), 1 when there is none, or an error.
std::int32_t find_grantee(std::int32_t usr, const Name& grantee, std::int32_t* kind);

// The table or view a GRANT or REVOKE names: 0 with its id and object kind (BASE TABLE or
// VIEW), 1 when there is none, or an error. An empty schema is, during CREATE SCHEMA, the
// default schema; otherwise the lookup's.
std::int32_t find_table(std::int32_t usr, const std::int32_t* area, const Name& schema, const Name& name,
                        std::int32_t* id, std::int32_t* object_kind);

// The object a privilege kind names (system privileges: 0): 0 with its id, 1 when there is
// none, or an error. -19089 for the kinds that name nothing.
std::int32_t find_privilege_object(std::int32_t usr, std::int32_t kind, const Name& schema, const Name& name,
                                   std::int32_t* id);

// The refusals GRANT and REVOKE share for what a statement names.
namespace refusal {
inline constexpr std::int32_t no_grantee = 2;
inline constexpr std::int32_t no_object = 3;
inline constexpr std::int32_t oneself = 4;
}  // namespace refusal

// The grantee and the table or view of a table GRANT or REVOKE by the current ident: 0 with
// the grantee's ident kind and the table's id and object kind, a refusal, or an error.
std::int32_t grantee_and_table(std::int32_t usr, const std::int32_t* area, const Name& grantee, const Name& schema,
                               const Name& name, std::int32_t* grantee_kind, std::int32_t* table,
                               std::int32_t* object_kind);
// The grantee and the object of another GRANT or REVOKE: 0 with the grantee's ident kind
// and the object's id, a refusal (no_grantee, no_object), or an error.
std::int32_t grantee_and_object(std::int32_t usr, const Name& grantee, std::int32_t kind, const Name& schema,
                                const Name& name, std::int32_t* grantee_kind, std::int32_t* object);

// The names of a table's columns in their order, from position 1.
std::int32_t columns_of(std::int32_t usr, std::int32_t table, std::vector<Name>& columns);

// Whether a privilege kind is one the GRANT and REVOKE of other privileges take.
bool known_privilege_kind(std::int32_t kind);

}  // namespace tavik::dictionary::executors::grant_support
