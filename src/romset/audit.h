// ROM and sample audit: checks a game's ROM set and sample set on disk
// against its definition without loading anything. Games are given by their
// index in the built-in game list (drivers[]).
//
// The collectors fill a table that lives in this module until the program
// ends; each audit of the same kind writes it again from the first slot, so
// a game's results are valid until the next audit of that kind. The
// verifiers print one line per problem through the print routine handed in
// (printf-shaped: it only ever gets this module's own formats) and return a
// verdict (AUDIT_*). Nothing else is printed; a missing file is no message.
#pragma once

#include <cstdint>

// RomAuditEntry.status
constexpr int32_t AUDIT_STATUS_GOOD = 0;
constexpr int32_t AUDIT_STATUS_NOT_FOUND = 1;
constexpr int32_t AUDIT_STATUS_BAD_CHECKSUM = 2;
constexpr int32_t AUDIT_STATUS_BAD_LENGTH = 4;

// Verdicts of audit_verify_roms and audit_verify_samples.
constexpr int AUDIT_CORRECT = 0;     // all found and right (or no sample list)
constexpr int AUDIT_NOT_FOUND = 1;   // the set does not exist
constexpr int AUDIT_INCORRECT = 2;   // a line was printed for each problem
constexpr int AUDIT_CLONE_NOTHING_OWN = 3;  // ROMs only: a clone with none of its own images

constexpr int AUDIT_NAME_LENGTH = 20;  // file names are kept to 19 characters

struct RomAuditEntry {
  char name[AUDIT_NAME_LENGTH];
  int32_t expected_length;  // the file's size: the image and its continuations
  uint64_t found_length;    // 0 while not found; a file may be longer than 4 GB
  uint32_t expected_crc;    // 0: no good dump is known
  uint32_t found_crc;       // starts equal to expected_crc
  int32_t status;           // AUDIT_STATUS_*
};

struct MissingSample {
  char name[AUDIT_NAME_LENGTH];
};

// The tables hold 100 ROM records and 200 missing names at first and grow
// for a game that needs more; a name of 20 characters or more is kept cut
// to 19 in the table (the files are still looked for by the whole name).
constexpr int AUDIT_ROM_TABLE_SIZE = 100;
constexpr int AUDIT_SAMPLE_TABLE_SIZE = 200;

using AuditPrintFunction = int (*)(const char* format, ...);

// The number of records written (the table in *table); 0 when neither the
// game's nor its parent's set exists, when the ROM list is missing or
// malformed, or when the table cannot be allocated.
int audit_collect_roms(int game, const RomAuditEntry** table);
int audit_verify_roms(int game, AuditPrintFunction print);

// The number of missing sample names written (the table in *table); 0 when
// nothing is missing or the game has no sample list; -1 when neither the
// game's sample set nor its shared set exists.
int audit_collect_missing_samples(int game, const MissingSample** table);
int audit_verify_samples(int game, AuditPrintFunction print);
