#pragma once

// Compaction of the file databases ("Microsoft Access" kind, SQLite files).

#include <string>

namespace textdb {

// Compacts source into destination. The destination is removed first, even
// when the compaction then fails; the source is opened read-only and never
// changed (a missing source creates nothing). The copy keeps the source's
// journal mode (GetJetEngineType). True on success.
bool CompactAccessDatabase(const char* source, const char* destination);

// The file format of a database file: 1 rollback journal, 2 write-ahead log;
// 0 for a null path, an unreadable file or a file that is no SQLite database.
long GetJetEngineType(const char* path);

// Compacts the database at path in place: into a unique file beside it
// (reserved exclusively), synced, given the old file's mode, then renamed
// over it in one step. On any failure the database is left as it was and
// false is returned with the reason in error.
bool CompactDatabaseInPlace(const std::string& path, std::string& error);

} // namespace textdb
