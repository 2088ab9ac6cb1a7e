#include "rt/error_text.h"

namespace rt {

std::string ErrorMeaning(std::uint16_t error_number) {
  switch (error_number) {
    case 1:
      return "invalid function";
    case 2:
      return "file not found";
    case 3:
      return "path not found";
    case 4:
      return "too many open files";
    case 5:
      return "access denied";
    case 6:
      return "invalid handle";
    case 8:
      return "not enough memory";
    case 11:
      return "invalid format";
    case 12:
      return "invalid access code";
    case 15:
      return "invalid drive";
    case 16:
      return "cannot remove the current directory";
    case 17:
      return "not the same device";
    case 18:
      return "no more files";
    case 32:
      return "sharing violation";
    case 33:
      return "lock violation";
    case 100:
      return "disk read error";
    case 101:
      return "disk full";
    case 102:
      return "file not assigned";
    case 103:
      return "file not open";
    case 104:
      return "file not open for input";
    case 105:
      return "file not open for output";
    case 106:
      return "invalid numeric format";
    case 150:
      return "disk is write-protected";
    case 151:
      return "unknown unit";
    case 152:
      return "drive not ready";
    case 153:
      return "unknown command";
    case 154:
      return "CRC error in data";
    case 155:
      return "bad drive request structure length";
    case 156:
      return "disk seek error";
    case 157:
      return "unknown media type";
    case 158:
      return "sector not found";
    case 159:
      return "printer out of paper";
    case 160:
      return "device write fault";
    case 161:
      return "device read fault";
    case 162:
      return "hardware failure";
    case 200:
      return "division by zero";
    case 203:
      return "heap overflow";
    case 208:
      return "overlay manager not installed";
    default:
      return "error " + std::to_string(error_number);
  }
}

std::string FailureLine(const IoFailure& failure) {
  std::string_view verb = "open";
  switch (failure.operation) {
    case FileOperation::kOpen:
      verb = "open";
      break;
    case FileOperation::kCreate:
      verb = "create";
      break;
    case FileOperation::kRead:
      verb = "read";
      break;
    case FileOperation::kWrite:
      verb = "write";
      break;
    case FileOperation::kClose:
      verb = "close";
      break;
  }
  return "Cannot " + std::string(verb) + " " + failure.name.str() + ": " +
         ErrorMeaning(failure.error);
}

}  // namespace rt
