#pragma once

// Parsed private-profile files, shared by every thread of the process and
// revalidated on each use, so that thousands of reads of one file cost one
// parse while a change by any other writer is seen at once.
//
// A file is known by its device, inode, size, and change and modification
// times in nanoseconds. File times advance in clock ticks, so a file written
// again within the tick of our read could keep all of these; as long as the
// file's modification time is that close to our last read, each use compares
// the bytes as well (as git does with its "racily clean" entries).

#include "IniFile.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace win::internal {

class CProfileCache {
public:
    static CProfileCache& Instance();

    // The file's current content; null with error 0 when it does not exist,
    // null with an errno value when it exists but cannot be read.
    std::shared_ptr<const CIniFile> Get(const std::string& nativePath, int& error);

    // Records the content just written to the file by this process.
    void Put(const std::string& nativePath, std::shared_ptr<const CIniFile> file);

    void Forget(const std::string& nativePath);

    // How many times a file has been parsed since the process started.
    static std::uint64_t ParseCount();

private:
    struct tagIDENTITY {
        std::uint64_t nDev = 0;
        std::uint64_t nIno = 0;
        std::int64_t nSize = 0;
        std::int64_t nMtimeNs = 0;
        std::int64_t nCtimeNs = 0;
        bool operator==(const tagIDENTITY&) const = default;
    };

    struct tagENTRY {
        tagIDENTITY identity;
        std::shared_ptr<const CIniFile> file;
        bool bTrusted = false;  // the times alone prove the content
        std::uint64_t nLastUse = 0;
    };

    static bool Identify(const std::string& path, tagIDENTITY& identity, int& error);
    static bool IsTrusted(const tagIDENTITY& identity, std::int64_t readStartNs);
    void Store(const std::string& path, tagENTRY entry);

    std::mutex m_mutex;
    std::unordered_map<std::string, tagENTRY> m_entries;
    std::uint64_t m_nUseClock = 0;
};

} // namespace win::internal
