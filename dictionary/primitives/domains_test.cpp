/*
 * Exercises the collation, sequence and domain primitives against a real dictionary. A test seeds
 * catalog rows with put, mostly straight and sometimes through the primitive itself, then calls
 * one primitive and reads the rows back with seen or has. Before a primitive is called its status
 * record is made with status, where word 0 carries the cursor entry or mode in and the result code
 * out, and next_statement is called. DomainRows holds the shared row builders, and SequenceRows
 * and DomainTypeRows add the helpers of their own kind of object. Many tests seed a neighbour of
 * another schema, type or id, so that a primitive reaching too far shows up as well as one doing
 * too little.
 */
#include "dictionary/primitives/domains.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/primitives/frame.h"
#include "dictionary/primitives/privilege_work_test_support.h"

namespace tavik::testing {
namespace {

namespace piece_word = dictionary::primitives::records::collation_piece;

// The catalog rows of collations, sequences and domains written straight; the primitives
// called inside one dictionary work of the thread's session.
class DomainRows : public PrivilegeWorkTest {
 protected:
  // Turns the table names into their ids through sysid_of. The tests also touch OBJECTS,
  // USAGE_PRIVILEGES, SEQUENCES, TABLE_CONSTRAINTS and COLUMNS, so this list is not the full set
  // of tables in use here.
  std::vector<std::int32_t> structures() const override {
    std::vector<std::int32_t> ids;
    for (const std::string_view name : {"COLLATIONS", "COLLATE_DEFS", "OBJECT_OBJECT_USE", "DOMAINS", "DOMAIN_CONSTRAINTS",
                                        "CHECK_CONSTRAINTS", "SOURCE_DEFINITION", "OBJECT_COLUMN_USE", "AST_SOURCES", "COLUMN_OBJECT_USE", "LEVEL2_RESTRICT", "AST_CODES"}) {
      ids.push_back(sysid_of(name));
    }
    return ids;
  }
  // The pointer looks into the string's own buffer, so the string must outlive the call that uses
  // it. That is why callers keep an expanded text in a named local before passing it.
  static const std::uint8_t* text(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
  // Counts bytes. For a national text, callers pass the string before its expansion, which gives
  // the length in characters that the primitives expect: "AB" gives 2, while its stored form has 6
  // bytes.
  static std::int32_t length(const std::string& s) { return static_cast<std::int32_t>(s.size()); }
  // A national text in its stored form: three bytes a character.
  static std::string national(const std::string& s) {
    // "AB" becomes 00 00 41 00 00 42. The pieces are built from a brace list because a C string
    // literal would end at the first zero byte.
    std::string stored;
    for (const char c : s) stored += std::string{'\0', '\0', c};
    return stored;
  }
  // The OBJECTS row is what ties an id to a type, schema and name. Tests use it alone to make an
  // object whose own catalog row is missing, or one of the wrong type.
  void object(std::int32_t id, const std::string& type, const std::string& schema, const std::string& name) {
    put("OBJECTS", {{"OBJECT_SYSID", id}, {"OBJECT_TYPE", type}, {"OBJECT_SCHEMA", schema}, {"OBJECT_NAME", name}});
  }
  // With no columns asked for, the answer tells just whether a row with this key exists.
  bool has(std::string_view table, std::initializer_list<Named> key) { return seen(table, key, {}).has_value(); }

  // --- Collations ---
  // A collation with its OBJECTS and COLLATIONS rows and `pieces` pieces of its definition.
  void collation(std::int32_t id, const std::string& schema, const std::string& name, std::int32_t pieces) {
    // The total length written to the rows is 2 * pieces because piece_text gives two characters a
    // piece: two pieces make 4. With `pieces` 0 the collation has no definition rows at all.
    object(id, "COLLATION", schema, name);
    put("COLLATIONS", {{"COLLATION_SYSID", id}, {"CHARSET_SYSID", 139}, {"PAD_ATTRIBUTE", "PAD SPACE"}});
    for (std::int32_t k = 1; k <= pieces; ++k) {
      put("COLLATE_DEFS", {{"COLLATION_SYSID", id},
                           {"COLLATION_SEQNO", k},
                           {"COLLATION_DEF_CHAR_LENGTH", 2 * pieces},
                           {"COLLATION_DEF", national(piece_text(id, k))}});
    }
  }
  // The last digit of the id, then the piece number: piece 2 of 310 is "02", piece 1 of 311 is
  // "11". So a text shows both which collation and which piece it came from. It stays two
  // characters long for k up to 9.
  static std::string piece_text(std::int32_t id, std::int32_t k) { return std::to_string(id % 10) + std::to_string(k); }
  std::int32_t store_piece(std::int32_t id, std::int32_t sequence, const std::string& definition,
                           std::int32_t characters = 0) {
    // Stores one piece through the primitive and returns its code. `characters` is the length of
    // the whole definition, not of this piece; the piece's own length goes in as the last
    // argument, in characters although the buffer is three times as long.
    std::array<std::int32_t, piece_word::words> record{};
    record[piece_word::collation] = id;
    record[piece_word::sequence] = sequence;
    record[piece_word::type] = 1;
    record[piece_word::from_collation] = 0;
    record[piece_word::characters] = characters;
    record[piece_word::offset] = 0;
    const std::string stored = national(definition);
    auto s = status();
    next_statement();
    ddics1_c(s.data(), record.data(), text(stored), length(definition));
    return s[0];
  }
  struct Piece {
    std::int32_t code;
    std::string text;  // in its stored form
    std::int32_t total;
  };
  // One cursor step: entry 1 opens the cursor on `collation`, entry 0 goes on with it. The lengths
  // start at -1 and the buffer is full of 'x', so an output the primitive leaves unset cannot pass
  // for an empty piece.
  Piece next_piece(std::int32_t entry, std::int32_t collation) {
    std::string buffer(3 * piece_word::piece_characters, 'x');
    std::int32_t characters = -1;
    std::int32_t total = -1;
    auto s = status(entry);
    next_statement();
    ddgcd1_c(s.data(), collation, reinterpret_cast<std::uint8_t*>(buffer.data()), &characters, &total);
    // After an error the outputs are not looked at; the total of -1 marks the result as unusable.
    if (s[0] != 0) return {s[0], {}, -1};
    return {s[0], buffer.substr(0, static_cast<std::size_t>(3 * characters)), total};
  }
};

TEST_F(DomainRows, CollationPiecesAreStoredAndTheFirstMakesTheCollation) {
  // The pieces have 2 and 1 characters, and both calls give the whole length, 3.
  ASSERT_EQ(store_piece(300, 1, "AB", 3), 0);
  ASSERT_EQ(store_piece(300, 2, "C", 3), 0);
  const auto collation = seen("COLLATIONS", {{"COLLATION_SYSID", 300}}, {{"CHARSET_SYSID", 0}, {"PAD_ATTRIBUTE", ""}});
  ASSERT_TRUE(collation);
  // The piece record has no field for a character set or a pad attribute, so both values come from
  // the primitive itself.
  EXPECT_EQ(*collation, (std::vector<Value>{139, "PAD SPACE"}));
  const auto second = seen("COLLATE_DEFS", {{"COLLATION_SYSID", 300}, {"COLLATION_SEQNO", 2}},
                           {{"COLLATION_TYPE", ""}, {"COLLATION_DEF_CHAR_LENGTH", 0}, {"COLLATION_DEF", ""}});
  ASSERT_TRUE(second);
  // The type went in as the number 1 and comes back as the text "1". The length column of the
  // second piece holds 3, the whole definition's length, not the 1 character of "C".
  EXPECT_EQ(*second, (std::vector<Value>{"1", 3, national("C")}));

  // Any duplicate is an inconsistency: a first piece again (its COLLATIONS row exists), a
  // later piece again; a piece longer than a row holds is refused.
  EXPECT_EQ(store_piece(300, 1, "X"), -19007);
  EXPECT_EQ(store_piece(300, 2, "X"), -19007);
  // 801 is one more than piece_characters. Although this is a first piece, the refusal must not
  // leave a COLLATIONS row behind.
  EXPECT_EQ(store_piece(301, 1, std::string(801, 'A')), -19089);
  EXPECT_FALSE(has("COLLATIONS", {{"COLLATION_SYSID", 301}}));
}

TEST_F(DomainRows, CollationPiecesAreReadInOrderUntilTheLast) {
  // The second collation has the next higher id, so a read of 310 that ran past its own rows would
  // meet "11".
  collation(310, "S", "C1", 2);
  collation(311, "S", "C2", 1);
  Piece p = next_piece(1, 310);
  EXPECT_EQ(p.code, 0);
  EXPECT_EQ(p.text, national("01"));
  EXPECT_EQ(p.total, 4);
  p = next_piece(0, 310);
  EXPECT_EQ(p.code, 0);
  EXPECT_EQ(p.text, national("02"));
  // Past the last piece: 0 with nothing, never the last piece again.
  p = next_piece(0, 310);
  EXPECT_EQ(p.code, 0);
  EXPECT_EQ(p.text, "");
  EXPECT_EQ(p.total, 0);
  // A new first call restarts; a collation without pieces has nothing at once.
  EXPECT_EQ(next_piece(1, 311).text, national("11"));
  // The code is 0 here too, so a caller has to recognise the end of the pieces by the length 0 and
  // not by the code.
  p = next_piece(1, 399);
  EXPECT_EQ(p.code, 0);
  EXPECT_EQ(p.text, "");
}

TEST_F(DomainRows, CollationsAreFoundByNameOrAnyOfTheSchema) {
  // The higher id goes in first. The search for any collation of the schema must still give 321,
  // so its answer does not follow the order of insertion.
  collation(322, "S", "C2", 0);
  collation(321, "S", "C1", 0);
  object(323, "DOMAIN", "S", "D");
  object(324, "COLLATION", "R", "C1");
  struct Case {
    std::string schema, name;
    std::int32_t flag, code, id;
  };
  // With flag 0 the empty name is not compared. S.D exists but is a domain, so the type has to
  // match as well as the name; and C1 of schema R must not answer for the C1 of S. On a miss the
  // id keeps the 0 it had before the call.
  for (const Case& c : {Case{"S", "C2", 1, 0, 322}, Case{"S", "", 0, 0, 321}, Case{"R", "C1", 1, 0, 324},
                        Case{"S", "C3", 1, 1, 0}, Case{"S", "D", 1, 1, 0}, Case{"Q", "", 0, 1, 0}}) {
    SCOPED_TRACE(c.schema + "." + c.name);
    std::int32_t id = 0;
    auto s = status();
    next_statement();
    ddgci1_c(s.data(), text(c.schema), length(c.schema), text(c.name), length(c.name), c.flag, &id);
    EXPECT_EQ(s[0], c.code);
    EXPECT_EQ(id, c.id);
  }
}

TEST_F(DomainRows, DropCollationRemovesItsRowsOnly) {
  collation(330, "S", "C", 2);
  collation(331, "S", "K", 1);
  put("USAGE_PRIVILEGES",
      {{"OBJECT_SYSID", 330}, {"OBJECT_PRIVILEGE", "USAGE"}, {"GRANTEE", "ADAM"}, {"GRANTOR", "_SYSTEM"}});
  put("USAGE_PRIVILEGES",
      {{"OBJECT_SYSID", 331}, {"OBJECT_PRIVILEGE", "USAGE"}, {"GRANTEE", "ADAM"}, {"GRANTOR", "_SYSTEM"}});
  // Both collations use the same object 320. The drop has to pick the use rows by the user's id,
  // since going by the used object would also take the row of 331.
  for (const std::int32_t user : {330, 331}) {
    put("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 320},
                              {"OBJECT_TYPE", "COLLATION"},
                              {"USED_BY_SYSID", user},
                              {"USED_BY_TYPE", "COLLATION"}});
  }
  auto s = status();
  next_statement();
  dddcs1_c(s.data(), 330);
  ASSERT_EQ(s[0], 0);
  for (const std::int32_t id : {330, 331}) {
    SCOPED_TRACE(id);
    // One set of checks covers both sides: rows of 330 must be gone and the same rows of 331 must
    // still be there.
    const bool kept = id == 331;
    EXPECT_EQ(has("OBJECTS", {{"OBJECT_SYSID", id}}), kept);
    EXPECT_EQ(has("COLLATIONS", {{"COLLATION_SYSID", id}}), kept);
    EXPECT_EQ(has("COLLATE_DEFS", {{"COLLATION_SYSID", id}, {"COLLATION_SEQNO", 1}}), kept);
    EXPECT_EQ(has("USAGE_PRIVILEGES",
                  {{"OBJECT_SYSID", id}, {"OBJECT_PRIVILEGE", "USAGE"}, {"GRANTEE", "ADAM"}, {"GRANTOR", "_SYSTEM"}}),
              kept);
    EXPECT_EQ(has("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 320},
                                        {"OBJECT_TYPE", "COLLATION"},
                                        {"USED_BY_SYSID", id},
                                        {"USED_BY_TYPE", "COLLATION"}}),
              kept);
  }
  // Checked apart from the loop because 331 has a single piece. It shows that the drop goes on
  // past the first definition row.
  EXPECT_FALSE(has("COLLATE_DEFS", {{"COLLATION_SYSID", 330}, {"COLLATION_SEQNO", 2}}));
}

TEST_F(DomainRows, DropCollationWithoutItsRowsIsAnInconsistency) {
  object(340, "COLLATION", "S", "C");  // no COLLATIONS row
  put("COLLATIONS", {{"COLLATION_SYSID", 341}});  // no OBJECTS row
  // 340 has just its OBJECTS row, 341 just its COLLATIONS row and 342 neither. Even the wholly
  // absent collation answers -19007, where dropping an absent sequence or domain answers 1.
  for (const std::int32_t id : {340, 341, 342}) {
    SCOPED_TRACE(id);
    auto s = status();
    next_statement();
    dddcs1_c(s.data(), id);
    EXPECT_EQ(s[0], -19007);
  }
}

// --- Sequences ---

namespace sequence_word = dictionary::primitives::records::sequence_definition;

// Adds a writer, a reader and a drop for sequences. The rows made by sequence() are the ones
// sequence_left() looks for, so a row added to one belongs in the other too.
class SequenceRows : public DomainRows {
 protected:
  // Runs either mode of the primitive with the same filled record. Apart from `start` its values
  // are fixed, so the expected rows below repeat 1000, 3, "YES" and 0.
  std::int32_t insert(std::int32_t mode, std::int32_t id, std::int32_t current, std::int32_t start = 5) {
    std::array<std::int32_t, sequence_word::words> definition{};
    definition[sequence_word::start] = start;
    definition[sequence_word::maximum] = 1000;
    definition[sequence_word::increment] = 3;
    definition[sequence_word::unique] = 1;
    definition[sequence_word::cycles] = 0;
    auto s = status();
    next_statement();
    ddise1_c(s.data(), mode, id, definition.data(), current);
    return s[0];
  }
  // The values come back in the order in which the columns are named here, and the expected
  // vectors depend on that order. The 0 or "" beside a name is not an expected value.
  std::optional<std::vector<Value>> sequence_row(std::int32_t id) {
    return seen("SEQUENCES", {{"SEQUENCE_SYSID", id}},
                {{"START_VALUE", 0}, {"CURRENT_VALUE", 0}, {"MAX_VALUE", 0}, {"INCREMENT_VALUE", 0},
                 {"IS_UNIQUE", ""}, {"IS_EXHAUSTED", ""}, {"CYCLES", 0}});
  }
  // Writes the three rows that dropping a sequence must remove: the object, its values and a
  // privilege on it.
  void sequence(std::int32_t id, const std::string& schema, const std::string& name) {
    object(id, "SEQUENCE", schema, name);
    put("SEQUENCES", {{"SEQUENCE_SYSID", id}, {"START_VALUE", 1}, {"CURRENT_VALUE", 1}});
    put("USAGE_PRIVILEGES",
        {{"OBJECT_SYSID", id}, {"OBJECT_PRIVILEGE", "SEQUENCE"}, {"GRANTEE", "ADAM"}, {"GRANTOR", "_SYSTEM"}});
  }
  // The three rows must be all there or all gone; a drop that did half its work fails here,
  // whatever the caller expects of the returned answer.
  bool sequence_left(std::int32_t id) {
    const bool object = has("OBJECTS", {{"OBJECT_SYSID", id}});
    const bool row = has("SEQUENCES", {{"SEQUENCE_SYSID", id}});
    const bool privilege = has("USAGE_PRIVILEGES", {{"OBJECT_SYSID", id},
                                                    {"OBJECT_PRIVILEGE", "SEQUENCE"},
                                                    {"GRANTEE", "ADAM"},
                                                    {"GRANTOR", "_SYSTEM"}});
    EXPECT_TRUE(object == row && row == privilege) << id;
    return object;
  }
  struct Dropped {
    std::int32_t code, id;
  };
  // `sequence` goes in as the id to drop when the schema is empty and comes out as the id dropped.
  // An empty schema has length 0, which selects the drop by id; this primitive takes that length
  // by pointer.
  Dropped drop(std::int32_t entry, std::int32_t id, const std::string& schema) {
    std::int32_t sequence = id;
    const std::int32_t schema_length = length(schema);
    auto s = status(entry);
    next_statement();
    dddse1(s.data(), &sequence, text(schema), &schema_length);
    return {s[0], sequence};
  }
};

TEST_F(SequenceRows, NewSequencesAndCurrentValuesAreWritten) {
  ASSERT_EQ(insert(sequence_word::new_sequence, 400, 5), 0);
  // IS_EXHAUSTED has no word in the record, and a new sequence is written with "NO".
  EXPECT_EQ(sequence_row(400), (std::vector<Value>{5, 5, 1000, 3, "YES", "NO", 0}));
  // A duplicate leaves the row as it was.
  EXPECT_EQ(insert(sequence_word::new_sequence, 400, 9, 9), 2);
  ASSERT_EQ(insert(sequence_word::new_current_value, 400, 77), 0);
  // Just the current value moves, from 5 to 77; the start value stays 5.
  EXPECT_EQ(sequence_row(400), (std::vector<Value>{5, 77, 1000, 3, "YES", "NO", 0}));
  // Setting a value for a sequence without a row answers 1 and must not create the row.
  EXPECT_EQ(insert(sequence_word::new_current_value, 401, 77), 1);
  EXPECT_FALSE(sequence_row(401));
  // 3 is neither of the two modes, and no row for 402 is needed to get this answer.
  EXPECT_EQ(insert(3, 402, 1), -19089);
}

TEST_F(SequenceRows, SequencesAreFoundByName) {
  sequence(410, "S", "Q");
  object(411, "DOMAIN", "S", "D");
  sequence(412, "R", "Q");
  struct Case {
    std::string schema, name;
    std::int32_t code, id;
  };
  // Q exists in both S and R, so the schema decides which id comes back. "QQ" must not match on
  // its first letter, and the domain S.D is no sequence. An empty name is refused with -19089
  // rather than reported as absent.
  for (const Case& c : {Case{"S", "Q", 0, 410}, Case{"R", "Q", 0, 412}, Case{"S", "D", 1, 0}, Case{"T", "Q", 1, 0},
                        Case{"S", "QQ", 1, 0}, Case{"S", "", -19089, 0}}) {
    SCOPED_TRACE(c.schema + "." + c.name);
    std::int32_t id = 0;
    auto s = status();
    next_statement();
    ddgse1_c(s.data(), text(c.schema), length(c.schema), text(c.name), length(c.name), &id);
    EXPECT_EQ(s[0], c.code);
    EXPECT_EQ(id, c.id);
  }
}

TEST_F(SequenceRows, DropSequenceByIdAndBySchema) {
  sequence(420, "S", "A");
  sequence(421, "R", "B");
  sequence(422, "S", "C");
  sequence(423, "S", "D");
  object(424, "DOMAIN", "S", "E");
  Dropped d = drop(0, 420, "");
  EXPECT_EQ(d.code, 0);
  EXPECT_EQ(d.id, 420);
  EXPECT_FALSE(sequence_left(420));
  EXPECT_EQ(drop(0, 420, "").code, 1);
  // 424 exists but is a domain. The drop by id checks the object's type and answers 1, as for an
  // id that is not there.
  EXPECT_EQ(drop(0, 424, "").code, 1);

  // By schema, one a call, the out id of the last call left in place as a caller would.
  std::vector<std::int32_t> dropped;
  // Entry 1 opens the cursor and the later rounds pass 0. The old id goes back in with each call,
  // and the nonempty schema must keep it from being taken as a drop by id.
  for (d = drop(1, 0, "S"); d.code == 0; d = drop(0, d.id, "S")) dropped.push_back(d.id);
  EXPECT_EQ(d.code, 1);
  // 420 was already dropped by id and 421 belongs to R, which leaves these two, in order of id.
  EXPECT_EQ(dropped, (std::vector<std::int32_t>{422, 423}));
  EXPECT_FALSE(sequence_left(422));
  EXPECT_FALSE(sequence_left(423));
  EXPECT_TRUE(sequence_left(421));
  EXPECT_TRUE(has("OBJECTS", {{"OBJECT_SYSID", 424}}));
}

TEST_F(SequenceRows, DropSequenceWithoutItsRowIsAnInconsistency) {
  // The object is found but its SEQUENCES row is not, which is an error. Without the OBJECTS row
  // the answer would be 1, as after the repeated drop of 420 above.
  object(430, "SEQUENCE", "S", "A");
  EXPECT_EQ(drop(0, 430, "").code, -19007);
}

// --- Domains ---

namespace domain_word = dictionary::primitives::records::new_domain;

// Adds the writing of DOMAINS rows by type code and readers for their columns. The later tests for
// defaults, check constraints and drops build on it too.
class DomainTypeRows : public DomainRows {
 protected:
  // The fields stand in the order the brace lists in the tests rely on. Those that do not apply to
  // a type code are left 0.
  struct Type {
    std::int32_t code, length, precision, scale, datetime, interval;
  };
  // Words not set here, such as length_high and any_constraint, stay 0 from the array's
  // initialisation. The collation 136, the internal length 9 and the approval 1 are fixed and turn
  // up again in the record expected from a search by name.
  std::int32_t insert(std::int32_t id, const Type& t, const std::string& default_text = "") {
    std::array<std::int32_t, domain_word::words> record{};
    record[domain_word::id] = id;
    record[domain_word::collation] = 136;
    record[domain_word::charset] = 135;
    record[domain_word::type] = t.code;
    record[domain_word::length] = t.length;
    record[domain_word::precision] = t.precision;
    record[domain_word::scale] = t.scale;
    record[domain_word::datetime_precision] = t.datetime;
    record[domain_word::interval_precision] = t.interval;
    record[domain_word::internal_length] = 9;
    record[domain_word::level2_approved] = 1;
    const std::string stored = national(default_text);
    auto s = status();
    next_statement();
    ddido1_c(s.data(), record.data(), text(stored), length(default_text));
    return s[0];
  }
  // The order of these columns is the order of the expected vectors in the type test.
  std::optional<std::vector<Value>> type_columns(std::int32_t id) {
    return seen("DOMAINS", {{"DOMAIN_SYSID", id}},
                {{"DATA_TYPE", ""}, {"INTERVAL_TYPE", ""}, {"CHAR_MAX_LENGTH", 0}, {"CHAR_OCTET_LENGTH", 0},
                 {"NUMERIC_PRECISION", 0}, {"NUMERIC_SCALE", 0}, {"NUMERIC_PREC_RADIX", 0},
                 {"DATETIME_PRECISION", 0}, {"INTERVAL_PRECISION", 0}});
  }
  // A missing row gives the marker text, so it cannot be mistaken for a row whose default is NULL.
  Value default_of(std::int32_t id) {
    const auto row = seen("DOMAINS", {{"DOMAIN_SYSID", id}}, {{"DOMAIN_DEFAULT", ""}});
    return row ? row->front() : Value{"(no row)"};
  }
};

TEST_F(DomainTypeRows, TypeColumnsFollowTheTypeCode) {
  const Value n = Null{};
  struct Case {
    Type type;
    std::vector<Value> columns;
  };
  // Columns that do not apply to a type must be NULL, not the 0 that went in. The octet length
  // depends on the type: 20 characters of code 5 take 20 octets, while 10 of the national code 35
  // take 40, four for each. The interval splits into "INTERVAL" and its range in a second column,
  // and its DATETIME_PRECISION is a real 0.
  const std::vector<Case> cases = {
      {{5, 20, 0, 0, 0, 0}, {"CHARACTER VARYING", n, 20, 20, n, n, n, n, n}},
      {{35, 10, 0, 0, 0, 0}, {"NATIONAL CHARACTER VARYING", n, 10, 40, n, n, n, n, n}},
      {{32, 1048576, 0, 0, 0, 0}, {"CHARACTER LARGE OBJECT", n, 1048576, 1048576, n, n, n, n, n}},
      {{11, 0, 12, 3, 0, 0}, {"NUMERIC", n, n, n, 12, 3, 10, n, n}},
      {{14, 0, 0, 0, 2, 0}, {"TIMESTAMP", n, n, n, n, n, n, 2, n}},
      {{25, 0, 0, 0, 0, 4}, {"INTERVAL", "HOUR TO MINUTE", n, n, n, n, n, 0, 4}},
  };
  std::int32_t id = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.code);
    ASSERT_EQ(insert(id, c.type), 0);
    EXPECT_EQ(type_columns(id), c.columns);
    // A new id for each case, since a repeated one would answer 2 and leave the earlier row in
    // place.
    ++id;
  }
}

TEST_F(DomainTypeRows, DefaultsDuplicatesAndBadCodes) {
  const Type integer{7, 0, 10, 0, 0, 0};
  ASSERT_EQ(insert(510, integer), 0);
  EXPECT_EQ(default_of(510), Value{Null{}});
  // 400 characters is the most the row itself takes, 1,200 bytes in the stored form; one more
  // moves the text out of the row.
  const std::string longest(400, 'D');
  ASSERT_EQ(insert(511, integer, longest), 0);
  EXPECT_EQ(default_of(511), Value{national(longest)});
  // A longer default lives in SOURCE_DEFINITION; the row keeps a blank.
  ASSERT_EQ(insert(512, integer, longest + "D"), 0);
  // The stored blank is 00 00 20, and it reads back as its two zero bytes.
  EXPECT_EQ(default_of(512), Value{std::string(2, '\0')});  // a blank without its trailing blank
  // A duplicate leaves the row as it was.
  EXPECT_EQ(insert(511, {5, 20, 0, 0, 0, 0}), 2);
  EXPECT_EQ(type_columns(511)->front(), Value{"INTEGER"});
  // 0 and 36 lie just outside the range 1..35, and -1 covers negative codes.
  for (const std::int32_t code : {0, 36, -1}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(insert(513, {code, 0, 0, 0, 0, 0}), -19089);
  }
  EXPECT_EQ(default_of(513), Value{"(no row)"});
}

namespace found_word = dictionary::primitives::records::domain_found;

TEST_F(DomainTypeRows, DomainsAreFoundByNameWithTheirTypeAndDefault) {
  object(520, "DOMAIN", "S", "NAME");
  ASSERT_EQ(insert(520, {5, 20, 0, 0, 0, 0}, "AB"), 0);
  // Written straight, without a collation or a default, so that NULL columns are read: both must
  // come out as 0 in the record. "NO " has its padding to three characters.
  put("DOMAINS", {{"DOMAIN_SYSID", 521}, {"DATA_TYPE", "NUMERIC"}, {"NUMERIC_PRECISION", 12}, {"NUMERIC_SCALE", 3},
                  {"INTERNAL_LENGTH", 8}, {"ANY_CONSTRAINT", "YES"}, {"IS_LEVEL2_APPROVED", "NO "}});
  object(521, "DOMAIN", "R", "NAME");
  object(522, "DOMAIN", "S", "LOST");  // no DOMAINS row
  object(523, "SEQUENCE", "S", "SEQ");
  struct Case {
    std::string schema, name;
    std::int32_t code;
    std::array<std::int32_t, found_word::words> record;
    std::string default_text;
  };
  // The expected records follow the word order of domain_found. For S.NAME, code 5 has its length
  // 20 as size and a default of 2 characters. For R.NAME, the text "NUMERIC" becomes code 11, with
  // precision 12 as size and scale 3 as decimals. A domain without its DOMAINS row is an error,
  // while an object of another type counts as absent.
  const std::vector<Case> cases = {
      {"S", "NAME", 0, {520, 136, 5, 20, 0, 9, 2, 0, 1}, national("AB")},
      {"R", "NAME", 0, {521, 0, 11, 12, 3, 8, 0, 1, 0}, ""},
      {"S", "LOST", -19007, {}, ""},
      {"S", "SEQ", 1, {}, ""},
      {"Q", "NAME", 1, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema + "." + c.name);
    // The record starts at zero and the cases with an error code expect it still to be zero.
    std::array<std::int32_t, found_word::words> record{};
    std::string buffer(found_word::default_bytes, 'x');
    auto s = status();
    next_statement();
    ddgdo1_c(s.data(), text(c.schema), length(c.schema), text(c.name), length(c.name), record.data(),
             reinterpret_cast<std::uint8_t*>(buffer.data()));
    EXPECT_EQ(s[0], c.code);
    EXPECT_EQ(record, c.record);
    // Without a default the length word is 0, so the substring is empty and the 'x' filling of the
    // buffer does not matter.
    EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(3 * record[found_word::default_length])), c.default_text);
  }
}

TEST_F(DomainTypeRows, DomainsOfASchemaAreListed) {
  // The higher id goes in first, while the list is expected in order of id. No DOMAINS rows are
  // written, so the listing has to work from OBJECTS alone.
  object(532, "DOMAIN", "S", "B");
  object(530, "DOMAIN", "S", "A");
  object(531, "DOMAIN", "R", "A");
  object(533, "SEQUENCE", "S", "Q");
  const auto list = [&](const std::string& schema) {
    std::vector<std::int32_t> ids;
    // Entry 1 goes with the first round and 0 with the rest. The loop ends at the first nonzero
    // code, which has to be 1; a schema without domains gives that at once and so an empty list.
    for (std::int32_t entry = 1;; entry = 0) {
      std::int32_t id = 0;
      auto s = status(entry);
      next_statement();
      ddgetdomain1_c(s.data(), text(schema), length(schema), &id);
      if (s[0] != 0) {
        EXPECT_EQ(s[0], 1);
        return ids;
      }
      ids.push_back(id);
    }
  };
  EXPECT_EQ(list("S"), (std::vector<std::int32_t>{530, 532}));
  EXPECT_EQ(list("R"), (std::vector<std::int32_t>{531}));
  EXPECT_EQ(list("Q"), (std::vector<std::int32_t>{}));
}

TEST_F(DomainTypeRows, DropDefaultClearsItAndTheSequenceUsesOnly) {
  ASSERT_EQ(insert(540, {7, 0, 10, 0, 0, 0}, "NEXT VALUE"), 0);
  const auto put_use = [&](std::int32_t object, const std::string& type, std::int32_t user) {
    put("OBJECT_OBJECT_USE",
        {{"OBJECT_SYSID", object}, {"OBJECT_TYPE", type}, {"USED_BY_SYSID", user}, {"USED_BY_TYPE", "DOMAIN"}});
  };
  const auto has_use = [&](std::int32_t object, const std::string& type, std::int32_t user) {
    return has("OBJECT_OBJECT_USE",
               {{"OBJECT_SYSID", object}, {"OBJECT_TYPE", type}, {"USED_BY_SYSID", user}, {"USED_BY_TYPE", "DOMAIN"}});
  };
  // Three uses that differ in one point: the sequence used by 540 must go, while its use of a
  // collation and the use of the same sequence by domain 541 must stay.
  put_use(600, "SEQUENCE", 540);
  put_use(601, "COLLATION", 540);
  put_use(600, "SEQUENCE", 541);
  auto s = status();
  next_statement();
  dddropdomaindefault1_c(s.data(), 540);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(default_of(540), Value{Null{}});
  EXPECT_FALSE(has_use(600, "SEQUENCE", 540));
  EXPECT_TRUE(has_use(601, "COLLATION", 540));
  EXPECT_TRUE(has_use(600, "SEQUENCE", 541));
  s = status();
  next_statement();
  // 541 has a use row but no DOMAINS row, and it is the missing domain that decides the answer.
  dddropdomaindefault1_c(s.data(), 541);
  EXPECT_EQ(s[0], 1);
}

namespace check_word = dictionary::primitives::records::domain_check;

TEST_F(DomainTypeRows, DomainChecksAreInserted) {
  const auto insert_check = [&](std::int32_t domain, std::int32_t constraint, const std::string& clause) {
    // The words are domain, constraint, deferrable and initially deferred; 1 and 0 are read back
    // as "YES" and "NO".
    const std::array<std::int32_t, check_word::words> record = {domain, constraint, 1, 0};
    const std::string stored = national(clause);
    auto s = status();
    next_statement();
    ddidh1_c(s.data(), record.data(), text(stored), length(clause));
    return s[0];
  };
  const auto clause_of = [&](std::int32_t constraint) {
    const auto row = seen("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", constraint}}, {{"CHECK_CLAUSE", ""}});
    return row ? row->front() : Value{"(no row)"};
  };
  ASSERT_EQ(insert_check(550, 700, "VALUE > 0"), 0);
  EXPECT_EQ(seen("DOMAIN_CONSTRAINTS", {{"DOMAIN_SYSID", 550}, {"CONSTRAINT_SYSID", 700}},
                 {{"IS_DEFERRABLE", ""}, {"INITIALLY_DEFERRED", ""}}),
            (std::vector<Value>{"YES", "NO"}));
  EXPECT_EQ(clause_of(700), Value{national("VALUE > 0")});
  // Clauses over 400 characters and empty ones keep a NULL in the row.
  ASSERT_EQ(insert_check(550, 701, std::string(401, 'C')), 0);
  EXPECT_EQ(clause_of(701), Value{Null{}});
  ASSERT_EQ(insert_check(550, 702, ""), 0);
  EXPECT_EQ(clause_of(702), Value{Null{}});
  // A duplicate of either row inserts nothing.
  EXPECT_EQ(insert_check(550, 700, "X"), 2);
  // Here only the CHECK_CONSTRAINTS row is a duplicate; the pair 551 and 700 is new. The
  // DOMAIN_CONSTRAINTS row must not be left behind, so the two rows go in together or not at all.
  EXPECT_EQ(insert_check(551, 700, "X"), 2);
  EXPECT_FALSE(has("DOMAIN_CONSTRAINTS", {{"DOMAIN_SYSID", 551}, {"CONSTRAINT_SYSID", 700}}));
  EXPECT_EQ(clause_of(700), Value{national("VALUE > 0")});
}

TEST_F(DomainTypeRows, CheckClausesAreReadFromTheRowOrTheirSourcePieces) {
  const auto check = [&](std::int32_t domain, std::int32_t constraint, const Value& clause) {
    put("DOMAIN_CONSTRAINTS", {{"DOMAIN_SYSID", domain}, {"CONSTRAINT_SYSID", constraint}});
    put("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", constraint}, {"CHECK_CLAUSE", clause}});
  };
  // `length` is a Value and not a number because the first piece carries the length of the whole
  // clause and the later ones NULL.
  const auto source = [&](std::int32_t constraint, std::int32_t sequence, const Value& length, const std::string& piece) {
    put("SOURCE_DEFINITION", {{"SOURCE_SYSID", constraint}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "CHECK"},
                              {"SEQUENCE_NO", sequence}, {"SOURCE_LENGTH", length},
                              {"SOURCE_DEFINITION", national(piece)}});
  };
  // 1,000 characters in pieces of 800 and 200. The change of letter falls on the border, so pieces
  // put together in the wrong order would show.
  const std::string long_clause = std::string(800, 'A') + std::string(200, 'B');
  check(560, 800, Null{});
  source(800, 1, 1000, long_clause.substr(0, 800));
  source(800, 2, Null{}, long_clause.substr(800));
  check(560, 801, national("VALUE > 0"));
  // Neither a clause in the row nor source pieces: this reads as a clause of length 0 with code 0,
  // not as an error.
  check(560, 802, Null{});
  // The next id after those of domain 560 but in another domain, so a search in 560 from 803 on
  // must end with 1 instead of finding it.
  check(561, 803, national("VALUE < 9"));
  check(562, 804, Null{});
  source(804, 1, 1000, long_clause.substr(0, 800));  // its second piece is missing

  struct Case {
    std::int32_t mode, domain, constraint, code, id;
    std::string clause;  // the text for mode 1; its length alone for mode 0
  };
  // In mode 0 the constraint is a starting point that counts itself: from 0 the first of domain
  // 560 is 800, from 801 it is 801. Mode 1 goes by the constraint alone, hence domain 0.
  // Constraint 804 promises 1,000 characters but has 800, which gives -19007, and mode 2 is
  // refused.
  const std::vector<Case> cases = {
      {0, 560, 0, 0, 800, long_clause},  {0, 560, 801, 0, 801, "VALUE > 0"}, {0, 560, 802, 0, 802, ""},
      {0, 560, 803, 1, 0, ""},           {1, 0, 800, 0, 800, long_clause},  {1, 0, 801, 0, 801, "VALUE > 0"},
      {1, 0, 899, 1, 0, ""},             {1, 0, 804, -19007, 0, ""},        {2, 560, 0, -19089, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.constraint));
    std::int32_t constraint = c.constraint;
    std::int32_t characters = -1;
    // Room for the longest clause here, 1,000 characters of three bytes.
    std::string buffer(3 * 1000, 'x');
    auto s = status(c.mode);
    next_statement();
    ddgetcheck1_c(s.data(), c.domain, &constraint, reinterpret_cast<std::uint8_t*>(buffer.data()), &characters);
    EXPECT_EQ(s[0], c.code);
    // The id and the length are compared only after success.
    if (c.code != 0) continue;
    EXPECT_EQ(constraint, c.id);
    EXPECT_EQ(characters, length(c.clause));
    // Mode 0 gives no text, so the buffer is not compared for it.
    if (c.mode == 1) {
      EXPECT_EQ(buffer.substr(0, 3 * c.clause.size()), national(c.clause));
    }
  }
}

TEST_F(DomainTypeRows, DropCheckOfATableOrADomain) {
  // A check's own rows; `in_row` false: its clause lies in two source pieces.
  const auto check_rows = [&](std::int32_t id, bool in_row) {
    object(id, "CONSTRAINT", "S", "C" + std::to_string(id));
    put("OBJECT_OBJECT_USE",
        {{"OBJECT_SYSID", 1500}, {"OBJECT_TYPE", "BASE TABLE"}, {"USED_BY_SYSID", id}, {"USED_BY_TYPE", "CHECK"}});
    put("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", id}, {"CHECK_CLAUSE", in_row ? Value{national("A > 0")} : Null{}}});
    // The test of `in_row` stands in the loop condition, so no source pieces are written for a
    // clause held in the row.
    for (std::int32_t k = 1; !in_row && k <= 2; ++k) {
      put("SOURCE_DEFINITION",
          {{"SOURCE_SYSID", id}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "CHECK"}, {"SEQUENCE_NO", k}});
    }
    put("AST_SOURCES", {{"ASTS_SYSID", id}, {"SEQUENCE_NO", 1}});
  };
  // Names the tables that still have a row of this constraint, so a mismatch shows what was left.
  // Of the source pieces it asks for the second, which is there only if the drop stopped too
  // early.
  const auto rows_left = [&](std::int32_t id) {
    std::vector<std::string> left;
    const auto check = [&](std::string_view table, std::initializer_list<Named> key) {
      if (has(table, key)) left.emplace_back(table);
    };
    check("OBJECTS", {{"OBJECT_SYSID", id}});
    check("OBJECT_OBJECT_USE",
          {{"OBJECT_SYSID", 1500}, {"OBJECT_TYPE", "BASE TABLE"}, {"USED_BY_SYSID", id}, {"USED_BY_TYPE", "CHECK"}});
    check("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", id}});
    check("SOURCE_DEFINITION", {{"SOURCE_SYSID", id}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "CHECK"}, {"SEQUENCE_NO", 2}});
    check("AST_SOURCES", {{"ASTS_SYSID", id}, {"SEQUENCE_NO", 1}});
    check("TABLE_CONSTRAINTS", {{"TABLE_SYSID", 1500}, {"CONSTRAINT_TYPE", "CHECK"}, {"CONSTRAINT_SYSID", id}});
    check("OBJECT_COLUMN_USE", {{"TABLE_SYSID", 1500}, {"COLUMN_NAME", "A"}, {"USED_BY_SYSID", id},
                                {"USED_BY_TYPE", "CHECK"}, {"PRIVILEGE_TYPE", "SELECT"}});
    check("DOMAIN_CONSTRAINTS", {{"DOMAIN_SYSID", 1600}, {"CONSTRAINT_SYSID", id}});
    return left;
  };
  const auto drop = [&](std::int32_t id) {
    auto s = status();
    next_statement();
    dddch1_c(s.data(), id);
    return s[0];
  };
  // Takes the row for granted, so it can be called only after the DOMAINS row of 1600 is written.
  const auto any_constraint = [&] {
    return seen("DOMAINS", {{"DOMAIN_SYSID", 1600}}, {{"ANY_CONSTRAINT", ""}})->front();
  };

  check_rows(900, false);
  put("TABLE_CONSTRAINTS", {{"TABLE_SYSID", 1500}, {"CONSTRAINT_TYPE", "CHECK"}, {"CONSTRAINT_SYSID", 900}});
  put("OBJECT_COLUMN_USE", {{"TABLE_SYSID", 1500}, {"COLUMN_NAME", "A"}, {"USED_BY_SYSID", 900},
                            {"USED_BY_TYPE", "CHECK"}, {"PRIVILEGE_TYPE", "SELECT"}});
  put("DOMAINS", {{"DOMAIN_SYSID", 1600}, {"DATA_TYPE", "INTEGER"}, {"ANY_CONSTRAINT", "YES"}});
  // Two checks on one domain, to tell dropping one of several from dropping the last.
  for (const std::int32_t id : {910, 911}) {
    check_rows(id, true);
    put("DOMAIN_CONSTRAINTS", {{"DOMAIN_SYSID", 1600}, {"CONSTRAINT_SYSID", id}});
  }
  object(920, "CONSTRAINT", "S", "LOST");  // no CHECK_CONSTRAINTS row

  ASSERT_EQ(drop(900), 0);
  EXPECT_EQ(rows_left(900), std::vector<std::string>{});
  ASSERT_EQ(drop(910), 0);
  EXPECT_EQ(rows_left(910), std::vector<std::string>{});
  // The five are OBJECTS, OBJECT_OBJECT_USE, CHECK_CONSTRAINTS, AST_SOURCES and
  // DOMAIN_CONSTRAINTS. Its clause is in the row and it belongs to no table, so the other three
  // tables have nothing for it.
  EXPECT_EQ(rows_left(911).size(), 5U);  // its own rows stay
  EXPECT_EQ(any_constraint(), Value{"YES"});
  ASSERT_EQ(drop(911), 0);
  // The flag turns to "NO" with the last constraint and not before: it was still "YES" while 911
  // remained.
  EXPECT_EQ(any_constraint(), Value{"NO"});
  // 911 is now gone altogether and answers 1; 920 still has its OBJECTS row but no clause row,
  // which is an inconsistency.
  EXPECT_EQ(drop(911), 1);
  EXPECT_EQ(drop(920), -19007);
}

TEST_F(DomainTypeRows, DropDomainHandsItsDefaultToColumnsWithoutOne) {
  object(1700, "DOMAIN", "S", "D");
  // The default is both in the row and, below, in a source piece, so one drop shows what happens
  // to each of the two places.
  put("DOMAINS", {{"DOMAIN_SYSID", 1700}, {"DATA_TYPE", "INTEGER"}, {"DOMAIN_DEFAULT", national("7")}});
  put("OBJECT_OBJECT_USE",
      {{"OBJECT_SYSID", 1800}, {"OBJECT_TYPE", "SEQUENCE"}, {"USED_BY_SYSID", 1700}, {"USED_BY_TYPE", "DOMAIN"}});
  put("SOURCE_DEFINITION", {{"SOURCE_SYSID", 1700}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "DEFAULT"},
                            {"SEQUENCE_NO", 1}, {"SOURCE_LENGTH", 1}, {"SOURCE_DEFINITION", national("7")}});
  put("LEVEL2_RESTRICT", {{"DOMAINID", 1700}, {"SEQNO", 1}});
  put("USAGE_PRIVILEGES",
      {{"OBJECT_SYSID", 1700}, {"OBJECT_PRIVILEGE", "USAGE"}, {"GRANTEE", "ADAM"}, {"GRANTOR", "_SYSTEM"}});
  put("AST_SOURCES", {{"ASTS_SYSID", 1700}, {"SEQUENCE_NO", 1}});
  object(1710, "CONSTRAINT", "S", "DC");
  put("DOMAIN_CONSTRAINTS", {{"DOMAIN_SYSID", 1700}, {"CONSTRAINT_SYSID", 1710}});
  put("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", 1710}, {"CHECK_CLAUSE", national("VALUE > 0")}});
  put("AST_CODES", {{"AST_SYSID", 1710}, {"AST_VERSION", 1}, {"STRUCT_VERSION", 1}, {"SEQUENCE_NO", 1}});
  // Both columns use the domain. A has no default of its own and should inherit, while B has "9"
  // and should keep it.
  for (const auto& [column, default_text] : {std::pair{"A", Value{Null{}}}, {"B", Value{national("9")}}}) {
    put("COLUMNS", {{"TABLE_SYSID", 1500}, {"COLUMN_NAME", column}, {"ORDINAL_POSITION", column[0] == 'A' ? 1 : 2},
                    {"DATA_TYPE", "INTEGER"}, {"COLUMN_DEFAULT", default_text}});
    put("COLUMN_OBJECT_USE",
        {{"OBJECT_TYPE", "DOMAIN"}, {"OBJECT_SYSID", 1700}, {"TABLE_SYSID", 1500}, {"COLUMN_NAME", column}});
  }
  // 1701 shares the schema of the first domain and is left for the drop by schema; 1702 has the
  // same name in R and must survive.
  object(1701, "DOMAIN", "S", "E");
  put("DOMAINS", {{"DOMAIN_SYSID", 1701}, {"DATA_TYPE", "INTEGER"}});
  object(1702, "DOMAIN", "R", "E");
  put("DOMAINS", {{"DOMAIN_SYSID", 1702}, {"DATA_TYPE", "INTEGER"}});

  // Returns the code with the out id, so that one comparison checks both. An empty schema selects
  // the drop by id.
  const auto drop = [&](std::int32_t entry, std::int32_t id, const std::string& schema) {
    std::int32_t domain = id;
    auto s = status(entry);
    next_statement();
    ddddo1_c(s.data(), &domain, text(schema), length(schema));
    return std::pair{s[0], domain};
  };
  EXPECT_EQ(drop(0, 1700, ""), (std::pair{0, 1700}));
  const auto column_default = [&](const std::string& column) {
    return seen("COLUMNS", {{"TABLE_SYSID", 1500}, {"COLUMN_NAME", column}}, {{"COLUMN_DEFAULT", ""}})->front();
  };
  EXPECT_EQ(column_default("A"), Value{national("7")});
  EXPECT_EQ(column_default("B"), Value{national("9")});
  const auto column_uses = [&](const std::string& type, std::int32_t object, const std::string& column) {
    return has("COLUMN_OBJECT_USE",
               {{"OBJECT_TYPE", type}, {"OBJECT_SYSID", object}, {"TABLE_SYSID", 1500}, {"COLUMN_NAME", column}});
  };
  EXPECT_FALSE(column_uses("DOMAIN", 1700, "A"));
  EXPECT_FALSE(column_uses("DOMAIN", 1700, "B"));
  // The domain's use of sequence 1800 passes to column A, which took over the default. B did not
  // take it, so it gets no use.
  EXPECT_TRUE(column_uses("SEQUENCE", 1800, "A"));
  EXPECT_FALSE(column_uses("SEQUENCE", 1800, "B"));
  // The use is also recorded for the table, 1500, in place of the domain's row, which is checked
  // to be gone below.
  EXPECT_TRUE(has("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 1800}, {"OBJECT_TYPE", "SEQUENCE"},
                                        {"USED_BY_SYSID", 1500}, {"USED_BY_TYPE", "BASE TABLE"}}));
  // The source piece now stands under the table's id and the column's name, with its length and
  // text unchanged.
  EXPECT_EQ(seen("SOURCE_DEFINITION", {{"SOURCE_SYSID", 1500}, {"COLUMN_NAME", "A"}, {"SOURCE_TYPE", "DEFAULT"},
                                       {"SEQUENCE_NO", 1}},
                 {{"SOURCE_LENGTH", 0}, {"SOURCE_DEFINITION", ""}}),
            (std::vector<Value>{1, national("7")}));
  // The rows of the domain and of its constraint 1710, which must both disappear. The keys have
  // one or two columns.
  for (const auto& [table, key] : std::vector<std::pair<std::string, std::vector<std::pair<std::string, Value>>>>{
           {"OBJECTS", {{"OBJECT_SYSID", 1700}}},
           {"DOMAINS", {{"DOMAIN_SYSID", 1700}}},
           {"LEVEL2_RESTRICT", {{"DOMAINID", 1700}, {"SEQNO", 1}}},
           {"AST_SOURCES", {{"ASTS_SYSID", 1700}, {"SEQUENCE_NO", 1}}},
           {"OBJECTS", {{"OBJECT_SYSID", 1710}}},
           {"CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", 1710}}},
           {"DOMAIN_CONSTRAINTS", {{"DOMAIN_SYSID", 1700}, {"CONSTRAINT_SYSID", 1710}}},
       }) {
    SCOPED_TRACE(table);
    // has takes an initializer list, which cannot be made from a vector of a length known at run
    // time, so each key size is spelled out.
    if (key.size() == 1) EXPECT_FALSE(has(table, {{key[0].first, key[0].second}}));
    else EXPECT_FALSE(has(table, {{key[0].first, key[0].second}, {key[1].first, key[1].second}}));
  }
  EXPECT_FALSE(has("USAGE_PRIVILEGES",
                   {{"OBJECT_SYSID", 1700}, {"OBJECT_PRIVILEGE", "USAGE"}, {"GRANTEE", "ADAM"}, {"GRANTOR", "_SYSTEM"}}));
  EXPECT_FALSE(has("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 1800}, {"OBJECT_TYPE", "SEQUENCE"},
                                         {"USED_BY_SYSID", 1700}, {"USED_BY_TYPE", "DOMAIN"}}));
  // The constraint's syntax tree goes with it, although it hangs on the id 1710 and not on the
  // domain's.
  EXPECT_FALSE(has("AST_CODES", {{"AST_SYSID", 1710}, {"AST_VERSION", 1}, {"STRUCT_VERSION", 1}, {"SEQUENCE_NO", 1}}));

  // By schema the rest, one a call; absent ones answer 1.
  EXPECT_EQ(drop(1, 0, "S"), (std::pair{0, 1701}));
  EXPECT_EQ(drop(0, 1701, "S").first, 1);
  EXPECT_TRUE(has("DOMAINS", {{"DOMAIN_SYSID", 1702}}));
  EXPECT_EQ(drop(0, 1700, "").first, 1);
}

}  // namespace
}  // namespace tavik::testing
