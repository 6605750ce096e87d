// sqlrun: the interactive and batch SQL tool.
#include <array>
#include <cstdint>

#include "client/tools/tool_services.h"
#include "tools/sqlrun/control_block.h"
#include "tools/sqlrun/session/session.h"

int main(int argc, char** argv) {
  std::array<std::uint8_t, 500> database{};
  std::array<std::uint8_t, 256> user{};
  std::array<std::uint8_t, 256> password{};
  std::array<std::uint8_t, 500> query{};
  std::int32_t database_length = static_cast<std::int32_t>(database.size());
  std::int32_t user_length = static_cast<std::int32_t>(user.size());
  std::int32_t password_length = static_cast<std::int32_t>(password.size());
  std::int32_t query_length = static_cast<std::int32_t>(query.size());
  std::int32_t count = argc;
  lrtav_args(&count, argv, database.data(), &database_length, user.data(), &user_length, password.data(),
             &password_length, query.data(), &query_length);
  tavik::MemPool& pool = tavik::sqlrun::grammar_pool();
  bsmmb2_c(database.data(), database_length, user.data(), user_length, password.data(), password_length, query.data(),
           query_length, &pool);
  password.fill(0);
  return 0;
}
