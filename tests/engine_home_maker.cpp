// Makes a database home whose SYSDB takes logins, for the programs that load the engine
// library by its bare name and so cannot write catalog rows themselves: the booted SYSDB
// with the rows of a normal start (the idents ADAM "secret" and EVE "apple", the catalog's
// version, the system databanks). The folder stays and its path goes to the file named by
// the one argument; the caller removes the folder.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "dictionary/images/thread_images_fixture.h"

namespace tavik::testing {
namespace {

std::string made_home_file;

class EngineHome : public ThreadImages {};

TEST_F(EngineHome, LoginCatalog) {
  ASSERT_TRUE(passwords::set_cost(password_form::min_cost));
  ASSERT_NO_FATAL_FAILURE(login_catalog());
  sysdb_->keep_folder();
  std::ofstream(made_home_file) << sysdb_->folder();
}

}  // namespace
}  // namespace tavik::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) return 2;
  tavik::testing::made_home_file = argv[1];
  return RUN_ALL_TESTS();
}
