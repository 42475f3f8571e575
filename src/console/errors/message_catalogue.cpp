/*
 * Turns a numeric message code into its fixed text. A lookup first passes the code through
 * ClassedCode, then scans a constant table from the top and returns the text of the matching
 * entry. A code that has no entry gets the text for kUnprintable instead, so the caller sees no
 * separate failure result. The table is built at compile time and never changes, so lookups share
 * no mutable state and need no set-up call.
 */
#include "console/errors/message_catalogue.hpp"

#include <array>

namespace vardolin {
namespace {

struct Entry {
  // The full 16-bit code, high byte included, since the lookup compares all of it. In the 0x10
  // group the low byte is the error number in hex: 0x100B is 11, "Division by zero". In the 0x9A
  // group 0x9A0C gives 12, as in R6012.
  std::uint16_t code;
  // Views a string literal, so it stays valid for the whole run. Leading and trailing spaces and
  // the \r\n pairs are part of the text: " in " and "Error " are pieces to be joined with others,
  // and trimming them would run words together.
  std::string_view text;
};

// Searched in order; the first entry with the code wins.
constexpr std::array kCatalogue = {
    Entry{0x1002, "Syntax error"},
    Entry{0x1003, "Return without call"},
    Entry{0x1004, "Out of data"},
    Entry{0x1005, "Illegal function call"},
    Entry{0x1006, "Overflow"},
    Entry{0x1007, "Out of memory"},
    Entry{0x1009, "Subscript out of range"},
    Entry{0x100A, "Duplicate definition"},
    Entry{0x100B, "Division by zero"},
    Entry{0x100D, "Type mismatch"},
    Entry{0x100E, "Out of string space"},
    Entry{0x1010, "Text expression too complex"},
    Entry{0x1013, "No error handler to resume"},
    Entry{0x1014, "Resume without error"},
    Entry{0x1018, "Device timeout"},
    Entry{0x1019, "Device fault"},
    Entry{0x101B, "Out of paper"},
    Entry{0x1027, "No matching case"},
    Entry{0x1028, "Variable required"},
    Entry{0x1032, "Field overflow"},
    Entry{0x1033, "Internal error"},
    Entry{0x1034, "Bad file name or number"},
    Entry{0x1035, "File not found"},
    Entry{0x1036, "Bad file mode"},
    Entry{0x1037, "File already open"},
    Entry{0x1038, "Field statement active"},
    Entry{0x1039, "Device input/output error"},
    Entry{0x103A, "File already exists"},
    Entry{0x103B, "Bad record length"},
    Entry{0x103D, "Disk full"},
    Entry{0x103E, "Input past end of file"},
    Entry{0x103F, "Bad record number"},
    Entry{0x1040, "Bad file name"},
    Entry{0x1043, "Too many files"},
    Entry{0x1044, "Device unavailable"},
    Entry{0x1045, "Communication buffer overflow"},
    Entry{0x1046, "Permission denied"},
    Entry{0x1047, "Disk not ready"},
    Entry{0x1048, "Disk media error"},
    Entry{0x1049, "Feature unavailable"},
    Entry{0x104A, "Rename across disks"},
    Entry{0x104B, "Path/File access error"},
    Entry{0x104C, "Path not found"},
    Entry{0x10FF, "Unprintable error"},
    Entry{0x8000, "Redo from start"},
    Entry{0x8001, "?"},
    Entry{0x8006, "Error "},
    Entry{0x8007, "Hit any key to return to system"},
    Entry{0x8008, " in "},
    Entry{0x8009, " line "},
    Entry{0x800A, " of "},
    Entry{0x800B, "module "},
    Entry{0x800C, " at address "},
    Entry{0x800D, "*Break*"},
    Entry{0x9000, "Internal error"},
    Entry{0x9005, "Text storage corrupt"},
    Entry{0x9006, "Stack corrupt"},
    Entry{0x9007, "Data area corrupt"},
    Entry{0x9400, "no line number"},
    Entry{0x9800, "Requires DOS 2.10 or later"},
    Entry{0x9801, "Error during run-time initialization"},
    Entry{0x9802, "Out of memory"},
    Entry{0x9803, "Run-time module damaged"},
    Entry{0x9804, "Incompatible run-time module"},
    Entry{0x9A00, "R6000\r\n- stack overflow\r\n"},
    Entry{0x9A02, "R6002\r\n- floating point not loaded\r\n"},
    Entry{0x9A03, "R6003\r\n- integer divide by 0\r\n"},
    Entry{0x9A08, "R6008\r\n- no room for arguments\r\n"},
    Entry{0x9A09, "R6009\r\n- no room for environment\r\n"},
    Entry{0x9A0C, "R6012\r\n- bad near pointer\r\n"},
    Entry{0x9A0D, "R6013\r\n- bad far pointer\r\n"},
    Entry{0x9A0E, "R6014\r\n- break at start-up\r\n"},
    Entry{0x9A0F, "R6015\r\n- unexpected interrupt\r\n"},
    Entry{0x9AFF, "\r\nrun-time error "},
};

}  // namespace

std::string_view MessageText(std::uint16_t code) {
  // Must come before the search: the lowest code in the table is 0x1002, so a bare number such as
  // 6 would match nothing.
  code = ClassedCode(code);
  for (const Entry& entry : kCatalogue) {
    if (entry.code == code) return entry.text;
  }
  // Looks up the substitute by calling itself, so kUnprintable, once classed, must keep an entry
  // in the table; without one this call would repeat without end.
  return MessageText(kUnprintable);
}

}  // namespace vardolin
