// The four static SQLSTATE tables, in the format of sqlstate_table_format.h: the SQL
// standard's states (`lrerrstd`), the CLI standard's (`lrerrcli`), ODBC 2's (`lrerrod2`)
// and ODBC 3's (`lrerrod3`). They are loaded into translation tables
// (error_translation.h); their contents reach clients as SQLSTATEs and origins.
#pragma once

#include <cstdint>
#include <span>

namespace tavik {

extern const std::span<const std::int32_t> lrerrstd;
extern const std::span<const std::int32_t> lrerrcli;
extern const std::span<const std::int32_t> lrerrod2;
extern const std::span<const std::int32_t> lrerrod3;

}  // namespace tavik
