// Passwords of the built-in idents (see ident_passwords.h).
#include "tools/sysdbmake/ident_passwords.h"

#include <span>

#include "tools/common/password_builder.h"

void ugspn3_c(std::int32_t start, char* password) {
  tavik::tools::BuildPassword(start, std::span<char, tavik::tools::kPasswordLength>(password, tavik::tools::kPasswordLength));
}
