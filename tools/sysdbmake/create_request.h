// What the command line and the prompts collect for a creation: the four system databank
// files and their sizes, the password of SYSADM, the database and its home.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tavik::sysdbmake {

// Bytes of a databank file name field and of the SYSADM password field (blank-padded).
inline constexpr std::size_t kFileNameBytes = 256;
inline constexpr std::size_t kPasswordBytes = 18;

// The system databanks in the order of the command line and of the sizes.
enum class SystemDatabank : std::size_t { sysdb = 0, transdb = 1, logdb = 2, sqldb = 3 };
inline constexpr std::size_t kSystemDatabanks = 4;

using FileNameField = std::array<char, kFileNameBytes>;
using PasswordField = std::array<char, kPasswordBytes>;

// Modes: create with prompts, create without prompts (-p), upgrade (-u).
inline constexpr std::int32_t kModePrompt = 0;
inline constexpr std::int32_t kModeNoPrompt = 1;
inline constexpr std::int32_t kModeUpgrade = 2;

struct CreateRequest {
  std::array<FileNameField, kSystemDatabanks> files{};
  std::array<std::int32_t, kSystemDatabanks> sizes{4000, 1000, 1000, 1000};
  PasswordField password{};
  std::string name;  // upper case
  std::string home;  // empty when no name is known
  std::int32_t reduced_catalog = 0;
  std::int32_t mode = kModePrompt;

  CreateRequest();
};

// `text` blank-padded into a field; longer text is cut.
void FillField(std::span<char> field, std::string_view text);
// A field's text without trailing blanks.
std::string_view FieldText(std::span<const char> field);

}  // namespace tavik::sysdbmake
