// Tests of imagegen: the run coding, the image layout of a source, its statements and the
// rules that stop the build. The catalog's record layout is the catalog generator's.
#include <gtest/gtest.h>

#include "buildtools/imagegen/imagegen.h"
#include "exec/datop2/instruction_set.h"
#include "services/images/image_expansion.h"
#include "types/decimal/decimal_binary.h"

namespace imagegen {
namespace {

constexpr std::string_view catalog_text = R"(
table 12 SYNONYMS
  SYNONYM_SYSID  INTEGER NOT NULL
  ORDINARY_SYSID INTEGER NOT NULL
  primary key 61 (SYNONYM_SYSID)
  index 70 (ORDINARY_SYSID)
end

table 13 NAMES
  NAME_SYSID INTEGER NOT NULL
  KIND       CHARACTER(4) NOT NULL
  NAME       CHARACTER VARYING(18) NOT NULL
  primary key 62 (NAME_SYSID)
  unique 80 (KIND, NAME)
end
)";

Catalog catalog() { return tavik::catgen::read_catalog(catalog_text, "test.cat"); }

// The source is refused with a message that holds `message`.
void expect_refused(std::string_view source, std::string_view message) {
  try {
    compile_image(source, "t.img", catalog());
    ADD_FAILURE() << "accepted: " << source;
  } catch (const InputError& e) {
    EXPECT_NE(std::string_view(e.what()).find(message), std::string_view::npos) << e.what();
  }
}

TEST(ImagegenRuns, ThreeEqualWordsMakeARepeatRun) {
  struct Case {
    std::vector<std::int32_t> words, runs;
  };
  for (const Case& k : std::initializer_list<Case>{
           {{}, {}},
           {{5}, {1, 5}},
           {{7, 7}, {2, 7, 7}},
           {{7, 7, 7}, {-3, 7}},
           {{1, 2, 2, 2, 3, 3}, {1, 1, -3, 2, 2, 3, 3}},
       }) {
    EXPECT_EQ(run_code(k.words), k.runs);
  }
}

// The worked example of the format (its words are checked on the generated tables, in the
// loaders' tests).
constexpr std::string_view insert_source = R"(
image isy group rows slot 12
table syn SYNONYMS
input 1 syn.SYNONYM_SYSID
input 2 syn.ORDINARY_SYSID
program
  insert syn else duplicate
  end 0
duplicate:
  end 2
)";

TEST(ImagegenImage, FieldsWorkTablesAndOutputsFollowTheTables) {
  const Image image = compile_image(R"(
image gx group rows id -200
table syn SYNONYMS
work w key 4 record 6
output 1 syn.ORDINARY_SYSID
output 2 name CHARACTER VARYING(18)   # value and length field: outputs 2 and 3
input 1 flag CHARACTER(1)
program
  GUR syn @none
  deliver
  end 0
none:
  end 1
)",
                                    "gx.img", catalog());
  // Permanent list at 20 (entry 12), temporary at 22 (entry 45: 12 + 29 + 4 buffer words),
  // dynamic at 24, inputs at 25 (one entry), outputs at 28 (three entries), program at 35.
  const std::vector<std::int16_t> head = {20, 1, 22, 1, 24, 0, 25, 1, 28, 3};
  EXPECT_EQ(std::vector<std::int16_t>(image.section.begin() + 6, image.section.begin() + 16), head);
  EXPECT_EQ(image.section[2], 35);
  // Fields after the work table's buffer (word 45 + 29 + 2 = 76, byte 304): name, its length
  // field, then flag; B = 304 + 19 + 3 + 2 = 328.
  const std::vector<std::int16_t> lists = {12, -1, 45, -1, -1, 326, 2, -1, 171, 7, 304, 19, 323, 3, -1};
  EXPECT_EQ(std::vector<std::int16_t>(image.section.begin() + 20, image.section.begin() + 35), lists);
  EXPECT_EQ(image.section[4], 82);
  EXPECT_EQ(image.m, 82);
  // GUR's failure branch and EXI's return point.
  const std::vector<std::int16_t> program = {41, 5, 13, 7, 43, 2, 44, 0, 44, 1};
  EXPECT_EQ(std::vector<std::int16_t>(image.section.begin() + 35, image.section.end()), program);

  // The work table's entry; its buffer and the input field start as NULL, the output as 0.
  std::vector<std::int32_t> storage(static_cast<std::size_t>(image.m));
  tavik::images::expand_storage(image.storage_runs.data(), storage);
  const std::vector<std::int32_t> work_entry = {0, 0, 0, 1, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0,
                                                0, 0, 0, 0, 0, 0, 1, 13, 0, 0, 4, 6, 0, 0};
  EXPECT_EQ(std::vector<std::int32_t>(storage.begin() + 45, storage.begin() + 74), work_entry);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(storage.data());
  EXPECT_EQ(std::vector<std::uint8_t>(bytes + 296, bytes + 304),
            (std::vector<std::uint8_t>{255, 255, 255, 255, 255, 255, 0, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(bytes + 324, bytes + 328), (std::vector<std::uint8_t>{0, 0, 255, 255}));
}

// Each statement, followed by "end 0", a label L and "end 1"; the program words after BEG
// up to that "end 0". The SYNONYMS buffer is at byte 164, the fields follow from byte 180.
// An index table: its base table's id in word 0, kind 2, the constraint's sysid, and the
// lengths of the catalog's index layout.
TEST(ImagegenImage, IndexTableEntry) {
  const Catalog c = catalog();
  const tavik::catgen::IndexLayout layout = tavik::catgen::index_layout(c.tables[0], c.tables[0].indexes[0]);
  const Image image = compile_image(
      "image x group rows slot 1\nindex byobj 70\nprogram\n  first byobj\n  end 0\n", "x.img", c);
  std::vector<std::int32_t> storage(static_cast<std::size_t>(image.m));
  tavik::images::expand_storage(image.storage_runs.data(), storage);
  EXPECT_EQ(storage[12 + 0], 12);
  EXPECT_EQ(storage[12 + 3], 3);
  EXPECT_EQ(storage[12 + 22], 2);
  EXPECT_EQ(storage[12 + 24], 70);
  EXPECT_EQ(storage[12 + 25], layout.key_length);
  EXPECT_EQ(storage[12 + 26], layout.record_length);
  expect_refused("image x group rows slot 1\nindex byobj 71\nprogram\n  end 0\n",
                 "no UNIQUE or INDEX constraint 71");
  // An index column is named at its place in the key, from the start of the index record
  // (byte 164), and the primary key behind the index columns too; a column of neither is not.
  const Image named = compile_image(
      "image x group rows slot 1\nindex byobj 70\nprogram\n  null byobj.ORDINARY_SYSID\n"
      "  null byobj.SYNONYM_SYSID\n  end 0\n",
      "x.img", c);
  const auto program = named.section.begin() + named.section[2];
  EXPECT_EQ(std::vector<std::int16_t>(program + 1, program + 7),
            (std::vector<std::int16_t>{28, 164, 7, 28, 171, 7}));
  expect_refused(
      "image x group rows slot 1\nindex byname 80\nprogram\n  null byname.ORDINARY_SYSID\n  end 0\n",
      "no column or field byname.ORDINARY_SYSID");
}

// A varying index column is named in the key with its length field where the index record
// carries it, behind the key: NAMES (KIND 5 bytes, NAME 19, NAME_SYSID 7) gives the key
// KIND at 0, NAME at 5, NAME_SYSID at 24, and NAME's length field at 31.
TEST(ImagegenImage, VaryingIndexColumnsAndTheirLengthFields) {
  const Catalog c = catalog();
  const Image image = compile_image(
      "image x group rows slot 1\nindex byname 80\nprogram\n  MVB byname.NAME byname.NAME.length 1\n"
      "  MVB byname.KIND byname.NAME_SYSID 1\n  end 0\n",
      "x.img", c);
  const auto program = image.section.begin() + image.section[2];
  constexpr auto mvb = static_cast<std::int16_t>(tavik::exec::opcode_of("MVB"));
  constexpr std::int16_t buffer = 164;
  EXPECT_EQ(std::vector<std::int16_t>(program + 1, program + 9),
            (std::vector<std::int16_t>{mvb, buffer + 5, buffer + 31, 1, mvb, buffer, buffer + 24, 1}));
}

TEST(ImagegenImage, StructuredStatementsBecomeInstructions) {
  constexpr std::string_view head = R"(
image s group rows slot 1
table syn SYNONYMS
constant one INTEGER 1          # bytes 180..186
constant yes CHARACTER(3) YES   # 187..190
field name CHARACTER(3)         # 191..194
field stamp TIMESTAMP           # 195..204
field when TIMESTAMP            # 205..214
field n INTEGER                 # 215..221
field v CHARACTER VARYING(18)   # 222..240, its length field 241..243
constant key CHARACTER(12) PRIMARY KEY   # 244..256
constant quoted CHARACTER(5) "A  B"      # 257..262
constant marks CHARACTER(8) "(A,B) C"    # 263..271
program
)";
  struct Case {
    std::string_view statement;
    std::vector<std::int16_t> words;
  };
  for (const Case& k : std::initializer_list<Case>{
           {"if syn.SYNONYM_SYSID = one else L", {20, 1, 164, 10, 180, 10, 9}},
           {"if name <> yes then L", {19, 6, 191, 3, 187, 3, 9}},
           {"if stamp < when else L", {16, 5, 195, 205, 10, 8}},
           {"if syn.ORDINARY_SYSID is null else L", {24, 1, 171, 6}},
           {"if name is not null then L", {25, 2, 191, 6}},
           {"move one to syn.ORDINARY_SYSID", {32, 171, 10, 180, 10}},
           {"move yes to name", {31, 191, 3, 187, 3}},
           {"move stamp to when", {55, 205, 195, 10}},
           {"null name", {28, 191, 4}},
           {"increment n", {30, 215, 10}},
           {"count", {54}},
           {"lookup syn else L", {5, 13, 5}},
           {"next syn else L", {3, 13, 5}},
           {"previous syn else L", {4, 13, 5}},
           {"first syn", {1, 13}},
           {"last syn", {2, 13}},
           {"load syn", {13, 13}},
           {"sort syn", {14, 13}},
           {"add one to n", {33, 2, 215, 10, 180, 10}},
           {"subtract one from n", {34, 2, 215, 10, 180, 10}},
           {"multiply n by one", {35, 2, 215, 10, 180, 10}},
           // A length field is a number of the digits of its value's maximum.
           {"add v.length to n", {33, 2, 215, 10, 241, 2}},
           {"if v.length = one else L", {20, 1, 241, 2, 180, 10, 9}},
           {"move one to v.length", {32, 241, 2, 180, 10}},
           // A varying value compares over its current length, a fixed one over its own.
           {"if v = name then L", {149, 1, 222, 18, 241, 191, 3, -1, 11}},
           {"if name <> v else L", {150, 6, 191, 3, -1, 222, 18, 241, 11}},
       }) {
    const std::string source =
        std::string(head) + "  " + std::string(k.statement) + "\n  end 0\nL:\n  end 1\n";
    const Image image = compile_image(source, "s.img", catalog());
    const auto program = image.section.begin() + image.section[2];
    ASSERT_EQ(program[0], 41) << k.statement;
    EXPECT_EQ(
        std::vector<std::int16_t>(program + 1, program + 1 + static_cast<std::ptrdiff_t>(k.words.size())),
        k.words)
        << k.statement;
  }

  // The constants' initial bytes: the number in the engine's decimal form, the text with
  // its present indicator.
  const Image image = compile_image(std::string(head) + "  end 0\n", "s.img", catalog());
  std::vector<std::int32_t> storage(static_cast<std::size_t>(image.m));
  tavik::images::expand_storage(image.storage_runs.data(), storage);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(storage.data());
  std::uint8_t one[7] = {};
  const std::int32_t desc[3] = {0, 10, 0};
  std::int32_t status = 0;
  mdrcxi_c(&status, one, desc, 1);
  EXPECT_TRUE(std::equal(one, one + 7, bytes + 180));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 187, 4), std::string("\0YES", 4));
  // A text of several words keeps single blanks between them; a quoted one is kept exactly
  // as written, blanks, parentheses and commas included, without its quotes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 244, 13), std::string("\0PRIMARY KEY ", 13));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 257, 6), std::string("\0A  B ", 6));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 263, 9), std::string("\0(A,B) C ", 9));
}

TEST(ImagegenImage, RulesOfTheFormatStopTheBuild) {
  struct Case {
    std::string_view body;
    std::string_view message;
  };
  for (const Case& k : std::initializer_list<Case>{
           {"  END 32768\n", "section word 28 holds 32768"},
           {"  INS syn 1\n  END 0\n", "fails the machine's load check"},  // a branch into its own operand
           {"  MV2 164 0 7\n  END 0\n", "MV2 reads the constant area"},
           {"  CC2 1 164 0 7 7 2 2 0\n  END 0\n", "CC2 reads the constant area"},
           {"  CB2\n  END 0\n", "CB2 is refused"},
           {"  END\n", "END takes 1 operands"},
           {"  jump nowhere\n  END 0\n", "no label nowhere"},
           {"  INS syn @x\nx:\nx:\n  END 0\n", "label x defined twice"},
           {"  END syn.NOPE\n", "not a number or name"},
           {"  if syn.SYNONYM_SYSID = syn else x\nx:\n  END 0\n", "no column or field syn"},
           {"  move syn.SYNONYM_SYSID to syn.NOPE\n  END 0\n", "no column or field syn.NOPE"},
           {"  lookup nothing else x\nx:\n  END 0\n", "no table nothing"},
       }) {
    const std::string source =
        "image t group rows slot 1\ntable syn SYNONYMS\nprogram\n" + std::string(k.body);
    expect_refused(source, k.message);
  }
}

TEST(ImagegenImage, DeclarationsAreChecked) {
  struct Case {
    std::string_view source;
    std::string_view message;
  };
  for (const Case& k : std::initializer_list<Case>{
           {"table syn SYNONYMS\nprogram\n  END 0\n", "starts with its image line"},
           {"image t group rows slot 1\ntable syn NOTHING\nprogram\n  END 0\n", "no catalog table NOTHING"},
           {"image t group rows slot 1\ntable syn SYNONYMS\ninput 2 syn.SYNONYM_SYSID\nprogram\n  END 0\n",
            "out of order"},
           {"image t group rows slot 1\ntable syn SYNONYMS\ntable syn SYNONYMS\nprogram\n  END 0\n",
            "syn used twice"},
           {"image t group rows slot 1\nconstant big SMALLINT 999999\nprogram\n  END 0\n", "does not fit"},
           {"image t group rows slot 1\nconstant c CHARACTER(2) TOOLONG\nprogram\n  END 0\n", "too long"},
           // Word splitting would change these texts: they must be quoted, and a quote closed.
           {"image t group rows slot 1\nconstant c CHARACTER(9) A,B\nprogram\n  END 0\n", "in double quotes"},
           {"image t group rows slot 1\nconstant c CHARACTER(9) \"A#B\"\nprogram\n  END 0\n",
            "closing quote"},
           {"image t group rows slot 1\nfield a INTEGER\nfield b CHARACTER(2)\nprogram\n  if a = b else x\n"
            "x:\n  END 0\n",
            "do not compare"},
           {"image t group rows slot 1\ntable syn SYNONYMS\n", "no program"},
           {"image t group rows slot 1\nfield a INTEGER\nfield b CHARACTER(2)\nprogram\n"
            "  add b to a\n  END 0\n",
            "add needs numbers"},
           {"image t group rows slot 1\nfield a NATIONAL CHARACTER VARYING(4)\n"
            "field b NATIONAL CHARACTER(4)\nprogram\n  if a = b else x\nx:\n  END 0\n",
            "national varying values do not compare"},
       }) {
    expect_refused(k.source, k.message);
  }
}

TEST(ImagegenEmit, GroupsAndRegistry) {
  std::vector<Image> images = {compile_image(insert_source, "isy.img", catalog())};
  const Output out = emit(images, {"rows"});
  ASSERT_TRUE(out.files.contains("rows_images.h"));
  ASSERT_TRUE(out.files.contains("image_registry.cpp"));
  EXPECT_NE(out.files.at("rows_images.h").find("extern const std::int16_t isysct[38];"), std::string::npos);
  EXPECT_NE(out.files.at("rows_images.h").find("isy_m = 45;"), std::string::npos);
  EXPECT_NE(out.files.at("image_registry.cpp").find("{\"isy\", \"rows\", ImageKey::slot, 12, rows::isysct"),
            std::string::npos);
  EXPECT_THROW(emit(images, {"rows", "seed"}), InputError);  // a group without images
  EXPECT_THROW(emit(images, {"seed"}), InputError);          // an image of a group not built
  images.push_back(images.front());
  EXPECT_THROW(emit(images, {"rows"}), InputError);
}

}  // namespace
}  // namespace imagegen
