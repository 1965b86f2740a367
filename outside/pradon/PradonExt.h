#pragma once

// The database utility library of the text-capture devices: per device the
// text database settings, the user-table definition, the item-search
// entries and the XML parser file, and every connection string and SQL text
// the settings program runs against those databases. Storage: FORMAT.md.
//
// Text results are copied into the caller's buffer and return their length;
// 0 means nothing, also when the text does not fit (a cut SQL text or path
// would be worse than none). Lists are separated by "\n".

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One element of a device's user tables: a root (a table when it has sub
// elements, a single text otherwise) or a sub element (a field of its root's
// table). In bytes it is a 64-byte little-endian record whose last field,
// the sub-array pointer, is written as 0.
struct _tagUSERTABLEINFO {
    int nSubCount = 0;        // sub elements of a root; 0 for a text root and for subs
    std::string strName;      // 49 bytes at most in the record
    uint8_t byUsed = 1;       // 1 in every record the editor builds
    uint8_t byReserved = 0;
    int nLength = 0;          // field length; 0 for a table root
    std::vector<_tagUSERTABLEINFO> subs; // as many as nSubCount says
};

// One item-search entry: 432 bytes little-endian in the record.
struct _tagITEMSEARCHINFO {
    std::string strItemName;  // 49 bytes
    uint8_t nSourceKind = 0;  // 0 name pair, 1 table field, 2 text pair
    std::string strName1;     // 49
    std::string strName2;     // 49
    uint8_t byReserved = 0;
    std::string strTable;     // 59
    std::string strField;     // 59
    int16_t nChoice = -1;
    std::string strText1;     // 49
    std::string strText2;     // 49
    std::string strExtra;     // 49
    int32_t nFlag = 0;
    int16_t nSecond = -1;
    int16_t nLink = -1;
};

// An item-search entry as the section's list holds it: its name and the
// number it was added under.
struct tagITEMSEARCHREF {
    std::string strName;      // 99 bytes
    int nData = 0;
};

namespace pradon {

constexpr size_t kUserTableRecordSize = 64;
constexpr size_t kItemSearchRecordSize = 432;
constexpr size_t kItemSearchRefSize = 104;

using UserTableBytes = std::array<uint8_t, kUserTableRecordSize>;
using ItemSearchBytes = std::array<uint8_t, kItemSearchRecordSize>;
using ItemSearchRefBytes = std::array<uint8_t, kItemSearchRefSize>;

UserTableBytes EncodeUserTable(const _tagUSERTABLEINFO& info);
_tagUSERTABLEINFO DecodeUserTable(const UserTableBytes& bytes);
ItemSearchBytes EncodeItemSearch(const _tagITEMSEARCHINFO& info);
_tagITEMSEARCHINFO DecodeItemSearch(const ItemSearchBytes& bytes);
ItemSearchRefBytes EncodeItemSearchRef(const tagITEMSEARCHREF& ref);
tagITEMSEARCHREF DecodeItemSearchRef(const ItemSearchRefBytes& bytes);

// SQL per engine. Identifiers are always quoted by the dialect; values never
// appear in the texts (the catalogue lookup binds the name).
class CSqlDialect {
public:
    enum class Engine { SQLite, PostgreSQL, TSql };
    explicit CSqlDialect(Engine engine) : m_engine(engine) {}
    // Kind 1 is SQLite; kinds 2 and 3 are PostgreSQL.
    static CSqlDialect ForKind(int kind);

    Engine GetEngine() const { return m_engine; }
    std::string QuoteIdent(const std::string& name) const;
    std::string CreateDatabaseSql(const std::string& name) const;
    std::string DatabaseExistsQuery() const;
    std::string CreateCaptureTableSql(const std::string& table) const;
    std::string DropTableSql(const std::string& table) const;
    // One statement per line, each ending in ";"; empty when a name or a
    // length is not acceptable.
    std::string UserCreateScript(const std::vector<_tagUSERTABLEINFO>& roots) const;
    std::string UserDropScript(const std::vector<_tagUSERTABLEINFO>& roots) const;

private:
    Engine m_engine;
};

// A name may be used in SQL and in the "\n"-separated lists.
bool ValidName(const std::string& name);
constexpr int kMinFieldLength = 1;
constexpr int kMaxFieldLength = 4000;

} // namespace pradon

class CPradonExt {
public:
    // Asked before an existing database file is replaced; true means Yes.
    using Asker = std::function<bool(const std::string& question)>;

    CPradonExt();
    virtual ~CPradonExt();

    void SetAsker(Asker asker) { m_asker = std::move(asker); }

    int LoadData(int dev);
    int SetUseDatabase(int dev, int use, int type, const char* a, const char* b, const char* c, const char* d);
    int GetDatabaseType() const;
    int GetDatabaseTypeEx(int dev) const;
    int GetDatabasePath(char* buf, int size) const;
    int GetDatabaseServer(char* buf, int size) const;
    int GetDatabaseName(char* buf, int size) const;
    int GetDatabaseUser(char* buf, int size) const;
    int GetDatabasePassword(char* buf, int size) const;
    int CreateDatabase(int dev, int type, const char* question);
    int GetConnectionString(char* buf, int size) const;
    int GetTableName(char* buf, int size) const;
    int GetCreateDatabaseQuery(int type, const char* name, char* buf, int size) const;
    int GetCreateQuery(int type, char* buf, int size) const;
    int GetDropQuery(int type, char* buf, int size) const;

    int GetUseUserTable(int dev) const;
    int GetUserTableElementsCount(int dev) const;
    int GetUserTableElements(int dev, _tagUSERTABLEINFO* records, int n) const;
    int SetUserTableElements(int dev, const _tagUSERTABLEINFO* records, int n);
    int GetUserTableNamesByElements(int dev, char* buf, int size, const _tagUSERTABLEINFO* records, int n) const;
    int GetUserTableNames(int dev, char* buf, int size) const;
    int GetUserFieldsByTable(int dev, const char* table, char* buf, int size) const;
    int GetUserCreateQueryTest(int dev, const _tagUSERTABLEINFO* records, int n, char* buf, int size) const;
    int GetUserDropQueryEx(int dev, char* buf, int size) const;

    int GetItemSearchElementsCount(int dev) const;
    int GetItemSearchElementByIndex(int dev, int index, _tagITEMSEARCHINFO* record) const;
    int SetItemSearchElement(int dev, const _tagITEMSEARCHINFO* records, int n);

    int GetUseXmlParser(int dev) const;
    int GetXmlParserFile(int dev, char* buf, int size) const;
    int SetXmlParserFile(int dev, const char* path);
    int ValidateXslt(const char* path) const;

    // The same values as strings, for code that does not need the buffers.
    std::string DatabasePath() const;
    std::string DatabaseServer() const;
    std::string DatabaseName() const;
    std::string DatabaseUser() const;
    std::string DatabasePassword() const;
    std::string ConnectionString() const;
    std::string TableName() const;
    std::string ConnectionStringFor(int dev) const;
    std::vector<_tagUSERTABLEINFO> UserTables(int dev) const;
    std::vector<std::string> UserTableNames(int dev) const;
    std::vector<_tagITEMSEARCHINFO> ItemSearch(int dev) const;

    // The file an "Access" database of a device has inside its folder.
    static std::string AccessFileName(int dev);
    static const char* const kCaptureTable;

private:
    int m_dev = 0;
    Asker m_asker;
};
