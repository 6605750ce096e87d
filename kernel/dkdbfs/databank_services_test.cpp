// Tests of the databank services: size and truncation, the header functions and the
// registry of dkroo1, shadows taken out of use, the status query, re-read and copy; each
// in both builds of the kernel area.
#include "kernel/dkdbfs/databank_test_support.h"

#include <string_view>
#include <utility>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkhmrs/kernel_errors.h"

namespace tavik::kernel::testing {
namespace {

class ServicesFixture : public DatabankTest {
 protected:
  static std::array<std::int32_t, size_request::words> size_of(std::int32_t id) {
    std::array<std::int32_t, size_request::words> r{0, id, -1};
    dksiz1(r.data());
    return r;
  }
  static std::int32_t truncate(std::int32_t id) {
    std::array<std::int32_t, services_request::words> r{0, 0, id, -1};
    dktdb1(r.data());
    return r[services_request::status];
  }
  // LOGDB with its table 8, opened as the engine opens it.
  void open_logdb() {
    ASSERT_EQ(create("LOG", databank_id::logdb, 40), 0);
    std::array<std::int32_t, create_block::words> c{};
    c[create_block::mode] = -2;
    c[create_block::databank_id] = databank_id::logdb;
    c[create_block::type_status] = 51;
    c[create_block::table_id] = 8;
    dkcrt1(c.data());
    ASSERT_EQ(c[create_block::mode], 0);
    ASSERT_EQ(close(databank_id::logdb), 0);
    ASSERT_EQ(open("LOG", databank_id::logdb), 0);
  }
  static std::array<std::int32_t, root_request::words> root(std::int32_t function, std::int32_t entry,
                                                            std::int32_t sequence = -1) {
    std::array<std::int32_t, root_request::words> r{};
    r[root_request::function] = function;
    r[root_request::entry] = entry;
    r[root_request::sequence] = sequence;
    return r;
  }
};

class DatabankServicesTest : public InBothBuilds<ServicesFixture> {};
INSTANTIATE_TEST_SUITE_P(Builds, DatabankServicesTest, both_builds(), build_name);

TEST_P(DatabankServicesTest, SizeOfANewDatabank) {
  ASSERT_EQ(create("BANK", 5, 100), 0);
  const auto r = size_of(5);
  EXPECT_EQ(r[size_request::status], 0);
  EXPECT_EQ(r[size_request::pages_in_use], 2);
  EXPECT_EQ(r[size_request::pages_in_file], 100);
  EXPECT_EQ(r[size_request::highest_in_use], 1);
  EXPECT_EQ(size_of(6)[size_request::status], err::invalid_databank_id);
  std::array<std::int32_t, size_request::words> wrong{0, 5, 7};
  dksiz1(wrong.data());
  EXPECT_EQ(wrong[size_request::status], err::invalid_sequence);
}

// Bitmap pages read from disk steer the walk only after their fields are checked: a free
// count outside the range or a link that does not name the next bitmap page (nor a last
// page within the range) is a damaged bitmap, and a link past the file's end fails its read.
TEST_P(DatabankServicesTest, DamagedBitmapChainsAreRefused) {
  struct Case {
    const char* what;
    std::size_t offset;
    std::int32_t value, code;
  };
  const Case cases[] = {
      {"free count below 0", bitmap::free_count, -1, err::corrupt_bitmap},
      {"free count the whole range", bitmap::free_count, bitmap::pages_covered, err::corrupt_bitmap},
      {"last page before the bitmap page", bitmap::next, -5, err::corrupt_bitmap},
      {"link beyond the next bitmap page", bitmap::next, 2 * bitmap::pages_covered, err::corrupt_bitmap},
      {"link past the file", bitmap::next, bitmap::pages_covered, err::io_error},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(create("BANK", 5, 100), 0);
    ASSERT_EQ(close(5), 0);
    put_file_field("BANK", 0, c.offset, c.value);
    ASSERT_EQ(open("BANK", 5), 0);
    EXPECT_EQ(size_of(5)[size_request::status], c.code) << c.what;
    EXPECT_EQ(truncate(5), c.code) << c.what;
    EXPECT_EQ(file_pages("BANK"), 100) << c.what;
    ASSERT_EQ(close(5), 0);
  }
}

TEST_P(DatabankServicesTest, TruncationCutsAfterTheHighestPageInUse) {
  ASSERT_EQ(create("BANK", 5, 100), 0);
  ASSERT_EQ(truncate(5), 0);
  EXPECT_EQ(file_pages("BANK"), 2);
  EXPECT_EQ(size_of(5)[size_request::pages_in_file], 2);
  // A last bitmap page that covers only itself is dropped, and the file cut before it.
  ASSERT_EQ(close(5), 0);
  Request r = request(3, "BANK", 5, 16300);
  dkcrd1(r.data());
  ASSERT_EQ(r[open_request::mode], 0);
  ASSERT_EQ(size_of(5)[size_request::pages_in_file], 16302);
  ASSERT_EQ(truncate(5), 0);
  EXPECT_EQ(file_pages("BANK"), 2);
  const auto s = size_of(5);
  EXPECT_EQ(s[size_request::pages_in_file], 2);
  EXPECT_EQ(s[size_request::pages_in_use], 2);
  EXPECT_EQ(page_field(file_page("BANK", 0), bitmap::next), 1);
}

TEST_P(DatabankServicesTest, HeaderFunctions) {
  std::int32_t e = 0;
  ASSERT_EQ(create("BANK", 5, 20, &e, 3), 0);
  auto r = root(root_function::read_header, e);
  dkroo1(r.data());
  ASSERT_EQ(r[root_request::function], 0);
  const std::array<std::int32_t, 8> expected{
      databank_release, 0, structure_level_current, test_stamp, 5, 0, 0, 3};
  for (std::size_t k = 0; k < expected.size(); ++k)
    EXPECT_EQ(r[root_request::header_values + k], expected[k]) << k;

  r = root(root_function::write_timestamp_plus_one, e);
  r[root_request::timestamp] = 41;
  dkroo1(r.data());
  EXPECT_EQ(r[root_request::function], 0);
  r = root(root_function::set_sequence, e, 9);
  dkroo1(r.data());
  EXPECT_EQ(r[root_request::function], 0);
  EXPECT_EQ(word(e, dbce::sequence), 9);
  ASSERT_EQ(close(5), 0);
  const Page header = file_page("BANK", header_page_id);
  EXPECT_EQ(page_field(header, header::registry_stamp), 42);
  EXPECT_EQ(page_field(header, header::sequence), 9);
}

TEST_P(DatabankServicesTest, RootRequestsAreChecked) {
  std::int32_t e = 0;
  ASSERT_EQ(create("BANK", 5, 20, &e), 0);
  struct Case {
    std::int32_t function, entry, sequence, result;
  };
  const Case cases[] = {
      {8, e, -1, err::bad_parameter},
      {15, e, -1, err::bad_parameter},
      {root_function::read_header, e + 1, -1, err::invalid_databank_id},
      {root_function::read_header, 0, -1, err::invalid_databank_id},
      {root_function::read_header, e, 4, err::invalid_sequence},
  };
  for (const Case& c : cases) {
    auto r = root(c.function, c.entry, c.sequence);
    dkroo1(r.data());
    EXPECT_EQ(r[root_request::function], c.result) << c.function << " " << c.entry;
  }
}

// The registry: LOGDB open, a user databank registered at its first open and
// accepted at later ones; a header two above the registry fails with -19.
TEST_P(DatabankServicesTest, RegistryCheckAtOpen) {
  open_logdb();
  const std::int32_t log = kw(area::logdb_entry);
  ASSERT_GT(log, 0);
  ASSERT_EQ(create("BANK", 5, 20), 0);
  ASSERT_EQ(close(5), 0);
  std::int32_t e = 0;
  ASSERT_EQ(open("BANK", 5, 1, &e), 0);
  auto r = root(root_function::registry_lookup, e);
  dkroo1(r.data());
  EXPECT_EQ(r[root_request::function], 0);
  EXPECT_EQ(r[root_request::timestamp], 0);
  EXPECT_EQ(page_field(file_page("BANK", header_page_id), header::registry_stamp), 1);
  ASSERT_EQ(close(5), 0);
  ASSERT_EQ(open("BANK", 5, 1, &e), 0);
  ASSERT_EQ(close(5), 0);
  put_file_field("BANK", header_page_id, header::registry_stamp, 2);
  EXPECT_EQ(open("BANK", 5, 1, &e), err::invalid_timestamp);
  ASSERT_EQ(close(5), 0);

  auto other = root(root_function::registry_lookup_id, log);
  other[root_request::identifier] = 6;
  dkroo1(other.data());
  EXPECT_EQ(other[root_request::function], 1);  // not registered
  EXPECT_EQ(other[root_request::timestamp], 0);
  put_file_field("BANK", header_page_id, header::registry_stamp, 1);
  ASSERT_EQ(open("BANK", 5, 1, &e), 0);
  r = root(root_function::registry_delete, e);
  dkroo1(r.data());
  EXPECT_EQ(r[root_request::function], 0);
  r = root(root_function::registry_delete, e);
  dkroo1(r.data());
  EXPECT_EQ(r[root_request::function], 1);
}

// A shadow of LOGDB joins the primary's copies: the registry's primary and its table stay.
TEST_P(DatabankServicesTest, AShadowOfTheLogDatabankLeavesThePrimaryInPlace) {
  ASSERT_EQ(create("LOGSHADOW", databank_id::logdb, 40, nullptr, 1), 0);
  ASSERT_EQ(close(databank_id::logdb), 0);
  open_logdb();
  const std::int32_t primary = kw(area::logdb_entry);
  const std::int32_t table = kw(area_sysdb::registry_table);
  ASSERT_GT(table, 0);
  std::int32_t shadow = 0;
  ASSERT_EQ(open("LOGSHADOW", databank_id::logdb, 5, &shadow, 1, kind_shadow), 0);
  EXPECT_NE(shadow, primary);
  EXPECT_EQ(kw(area::logdb_entry), primary);
  EXPECT_EQ(kw(area_sysdb::registry_table), table);
}

TEST_P(DatabankServicesTest, RegistryMaintenance) {
  open_logdb();
  std::int32_t e = 0;
  ASSERT_EQ(create("BANK", 5, 20, &e), 0);
  struct Step {
    std::int32_t timestamp_plus_one, flag, result, record;  // the record's timestamp after
  };
  const Step steps[] = {
      {10, 0, 0, 9},                        // registered
      {11, 0, 0, 10},                       // the record two below
      {11, 0, 0, 10},                       // the record one below
      {20, 0, err::invalid_timestamp, 10},  // too far
      {20, -1, 0, 10},                      // too far, reported to the caller only
  };
  for (const Step& s : steps) {
    std::array<std::int32_t, registry_request::words> r{};
    r[registry_request::mode] = registry_request::register_one;
    r[registry_request::id] = 5;
    r[registry_request::entry] = e;
    r[registry_request::timestamp] = s.timestamp_plus_one;
    dkilt1_c(r.data(), s.flag);
    EXPECT_EQ(r[registry_request::mode], s.result) << s.timestamp_plus_one;
    auto lookup = root(root_function::registry_lookup, e);
    dkroo1(lookup.data());
    EXPECT_EQ(lookup[root_request::timestamp], s.record) << s.timestamp_plus_one;
  }
  EXPECT_EQ(page_field(file_page("BANK", header_page_id), header::registry_stamp), 11);
  std::array<std::int32_t, registry_request::words> wrong{registry_request::register_one, 0, 6, 0, e, 30};
  dkilt1_c(wrong.data(), 0);
  EXPECT_EQ(wrong[registry_request::mode], err::invalid_databank_id);
}

TEST_P(DatabankServicesTest, ShadowsTakenOutOfUse) {
  // The shadow's file: the same databank with its own sequence number.
  ASSERT_EQ(create("SHADOW", 5, 20, nullptr, 1), 0);
  ASSERT_EQ(close(5), 0);
  std::int32_t primary = 0;
  ASSERT_EQ(create("BANK", 5, 20, &primary, 0), 0);
  std::int32_t shadow = 0;
  ASSERT_EQ(open("SHADOW", 5, 5, &shadow, 1, kind_shadow), 0);
  ASSERT_NE(shadow, primary);
  EXPECT_EQ(word(primary, dbce::next_copy), shadow);

  std::array<std::int32_t, services_request::words> status{-1, 0, 5, -1};
  dkgds1(status.data());
  EXPECT_EQ(status[services_request::status], 0);  // an accessible shadow

  // A table on both copies: its shadow copy forgets its place when the shadow goes out
  // of use and finds it again when the shadow is re-read.
  std::array<std::int32_t, create_block::words> c{};
  c[create_block::mode] = -2;
  c[create_block::databank_id] = 5;
  c[create_block::type_status] = 11;
  c[create_block::table_id] = 703;
  c[create_block::key_length] = 4;
  c[create_block::record_length] = 20;
  dkcrt1(c.data());
  ASSERT_EQ(c[create_block::mode], 0);
  const std::int32_t table = c[create_block::entry];
  const std::int32_t table_copy = kw(table + table_entry::next_copy);
  ASSERT_GT(table_copy, 0);
  ASSERT_EQ(kw(table_copy + table_entry::databank), shadow);
  ASSERT_EQ(kw(table_copy + table_entry::root_page), header_page_id);
  const std::int32_t place = kw(table_copy + table_entry::directory_word);

  struct Step {
    std::int32_t mode, sequence, result;
  };
  const Step steps[] = {{1, 1, 0}, {1, 1, err::already_offline}, {0, 1, 0}, {1, 7, err::bad_parameter}};
  for (const Step& s : steps) {
    std::array<std::int32_t, services_request::words> r{s.mode, 0, 5, s.sequence};
    dksud1(r.data());
    EXPECT_EQ(r[services_request::status], s.result) << s.mode << " " << s.sequence;
  }
  EXPECT_EQ(word(shadow, dbce::offline), offline_shadow_unused);
  EXPECT_EQ(word(shadow, dbce::check_pending), 1);
  EXPECT_EQ(kw(table_copy + table_entry::root_page), table_entry::root_not_found);
  status = {-1, 0, 5, -1};
  dkgds1(status.data());
  EXPECT_EQ(status[services_request::status], 1);  // no shadow in use any more

  std::array<std::int32_t, services_request::words> query{-1, 0, 5, 1};
  dksud1(query.data());
  EXPECT_EQ(query[services_request::status], 1);  // no error recorded

  // Re-read brings the shadow back.
  std::array<std::int32_t, services_request::words> reread{0, 0, 5, 1};
  dkred1(reread.data());
  EXPECT_EQ(reread[services_request::status], 0);
  EXPECT_EQ(word(shadow, dbce::offline), offline_accessible);
  EXPECT_EQ(kw(table_copy + table_entry::root_page), header_page_id);
  EXPECT_EQ(kw(table_copy + table_entry::directory_word), place);
  dkred1(reread.data());
  EXPECT_EQ(reread[services_request::status], 1);
}

// Every copy's open-table entries (its key-description table among them) go with the
// copy's control entry, whether the databank closes with its shadows or the shadow alone:
// the open-table area ends as it began, with no entry naming a control entry given back.
TEST_P(DatabankServicesTest, ClosingAShadowGivesBackItsTableEntries) {
  ASSERT_EQ(create("SHADOW", 5, 20, nullptr, 1), 0);
  ASSERT_EQ(close(5), 0);
  ASSERT_EQ(create("BANK", 5, 20, nullptr, 0), 0);
  ASSERT_EQ(close(5), 0);
  const std::int32_t in_use = kw(kw(area::table_hash) + hash::in_use);
  for (const bool shadow_first : {false, true}) {
    std::int32_t shadow = 0;
    ASSERT_EQ(open("BANK", 5, 1, nullptr, 0), 0);
    ASSERT_EQ(open("SHADOW", 5, 5, &shadow, 1, kind_shadow), 0);
    ASSERT_GT(kw(shadow + databank_detail::entry_layout().key_table_entry), 0);
    if (shadow_first) {
      ASSERT_EQ(close(5, databank_close::at_system_end, 1), 0);
      EXPECT_EQ(databank_detail::copy_with_sequence(databank_detail::head_entry(5), 1), 0);
      EXPECT_EQ(kw(kw(area::table_hash) + hash::in_use), in_use + 1);  // the primary's key table
    }
    ASSERT_EQ(close(5), 0);
    EXPECT_EQ(databank_detail::head_entry(5), 0);
    EXPECT_EQ(kw(kw(area::table_hash) + hash::in_use), in_use) << shadow_first;
  }
}

// A table open on a databank with a shadow has a copy of its entry for the shadow; when
// the shadow alone is closed and its control entry given back, that copy goes too, so
// that no table entry names a control entry that another databank may take next.
TEST_P(DatabankServicesTest, ClosingAShadowDetachesItsTableCopies) {
  ASSERT_EQ(create("SHADOW", 5, 20, nullptr, 1), 0);
  ASSERT_EQ(close(5), 0);
  ASSERT_EQ(create("BANK", 5, 20, nullptr, 0), 0);
  std::int32_t shadow = 0;
  ASSERT_EQ(open("SHADOW", 5, 5, &shadow, 1, kind_shadow), 0);
  std::array<std::int32_t, create_block::words> c{};
  c[create_block::mode] = -2;
  c[create_block::databank_id] = 5;
  c[create_block::type_status] = 11;
  c[create_block::table_id] = 704;
  c[create_block::key_length] = 4;
  c[create_block::record_length] = 20;
  dkcrt1(c.data());
  ASSERT_EQ(c[create_block::mode], 0);
  const std::int32_t table = c[create_block::entry];
  ASSERT_EQ(kw(kw(table + table_entry::next_copy) + table_entry::databank), shadow);
  const std::int32_t in_use = kw(kw(area::table_hash) + hash::in_use);

  ASSERT_EQ(close(5, databank_close::at_system_end, 1), 0);
  EXPECT_EQ(kw(table + table_entry::next_copy), 0);
  EXPECT_EQ(kw(kw(area::table_hash) + hash::in_use), in_use - 2);  // its key table and the copy
  // The control entry given back goes to the next databank created.
  std::int32_t other = 0;
  ASSERT_EQ(create("OTHER", 6, 20, &other), 0);
  for (std::int32_t t = table; t > 0; t = kw(t + table_entry::next_copy)) {
    EXPECT_NE(kw(t + table_entry::databank), other);
  }
}

class DatabankServicesMultiUserTest : public ServicesFixture {
 protected:
  DatabankServicesMultiUserTest() { build_ = build_multi_user; }
};

// Pages the services only read are released as read holds: afterwards a change hold of
// such a page is exclusive again (its semaphores are held, not left over-released).
TEST_F(DatabankServicesMultiUserTest, ReadHoldsAreReleasedAsReadHolds) {
  ASSERT_EQ(create("BANK", 5, 100), 0);
  std::int32_t e = databank_detail::head_entry(5);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(size_of(5)[size_request::status], 0);
  std::array<std::int32_t, request::words> block{};
  block[request::databank] = e;
  block[request::page_id] = 0;
  block[request::page_bytes] = databank_page_bytes;
  const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  const std::int32_t b = kw(buffer);
  EXPECT_EQ(kw(b + bcb_mu::x_semaphore), 0);
  EXPECT_EQ(kw(b + bcb_mu::w_semaphore), 0);
  dkput0_c(put_mode::change_release, buffer);
}

TEST_P(DatabankServicesTest, StatusOfUnknownDatabanks) {
  for (const std::int32_t mode : {-1, 0, 1}) {
    std::array<std::int32_t, services_request::words> r{mode, 0, 7, -1};
    dkgds1(r.data());
    EXPECT_EQ(r[services_request::status], 3);
  }
}

TEST_P(DatabankServicesTest, CopyMakesTheTargetFileEqual) {
  std::int32_t source = 0;
  std::int32_t target = 0;
  ASSERT_EQ(create("SOURCE", 5, 40, &source, 0), 0);
  ASSERT_EQ(create("TARGET", 6, 40, &target, 0), 0);
  std::array<std::int32_t, copy_request::words> r{0, target, 6, 0, source, 5, 0};
  dkcop1(r.data());
  ASSERT_EQ(r[copy_request::status], 0);
  for (std::int32_t p = 0; p < 40; ++p) ASSERT_EQ(file_page("TARGET", p), file_page("SOURCE", p)) << p;
  r = {0, target, 6, 3, source, 5, 0};
  dkcop1(r.data());
  EXPECT_EQ(r[copy_request::status], err::bad_parameter);
  r = {0, target, 5, 0, source, 5, 0};
  dkcop1(r.data());
  EXPECT_EQ(r[copy_request::status], err::invalid_databank_id);
}

TEST(DatabankReports, FunctionNumbersNameTheirRoutines) {
  const std::pair<std::int32_t, std::string_view> names[] = {
      {fn::dkcld1, "DKCLD1"}, {fn::dkcrd1, "DKCRD1"}, {fn::dkrcf0, "DKRCF0"}, {fn::dkcop1, "DKCOP1"},
      {fn::dkgds1, "DKGDS1"}, {fn::dkred1, "DKRED1"}, {fn::dkroo1, "DKROO1"}, {fn::dksud1, "DKSUD1"},
      {fn::dktdb1, "DKTDB1"}, {fn::dkilt0, "DKILT0"}, {fn::dkilt1, "DKILT1"},
  };
  for (const auto& [number, name] : names) EXPECT_EQ(function_name(number, false), name) << number;
}

}  // namespace
}  // namespace tavik::kernel::testing
