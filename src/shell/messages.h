// The interpreter's texts, in one place, as COMMAND.COM keeps its messages in one table. Every
// internal command prints through these; each text ends its own line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shell::message {

inline constexpr std::string_view kRequiredParameterMissing = "Required parameter missing\n";
inline constexpr std::string_view kTooManyParameters = "Too many parameters\n";
inline constexpr std::string_view kFileNotFound = "File not found\n";
inline constexpr std::string_view kPathNotFound = "Path not found\n";
inline constexpr std::string_view kAccessDenied = "Access denied\n";
inline constexpr std::string_view kInvalidDirectory = "Invalid directory\n";
inline constexpr std::string_view kAllFilesWouldBeDeleted =
    "All files in directory would be deleted: not done\n";
inline constexpr std::string_view kSeveralFilesIntoOne =
    "Cannot copy several files into one file\n";
inline constexpr std::string_view kCopiedOntoItself = "File cannot be copied onto itself\n";

// The count line that ends every COPY: "        N file(s) copied".
inline std::string FilesCopied(std::size_t count) {
  return "        " + std::to_string(count) + " file(s) copied\n";
}

inline std::string CannotCopy(std::string_view name) {
  return "Cannot copy " + std::string(name) + "\n";
}

inline std::string BadCommand(std::string_view word) {
  return "Bad command or file name - \"" + std::string(word) + "\"\n";
}

// The wrong number of parameters: too few, or too many.
inline std::string_view WrongParameterCount(bool too_few) {
  return too_few ? kRequiredParameterMissing : kTooManyParameters;
}

}  // namespace shell::message
