// The registry's database: where it is, opening it for a read or a write
// transaction, and the rows of the products table.
#pragma once

#include <Tessaly/Tessaly.h>

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

struct sqlite3;

namespace tessaly {

// The key of a record and the text of its fields, as stored.
struct Product {
    std::string group, name, language, region, version;
    uint8_t flags = 0;
};

struct Row : Product {
    std::string path;
    int16_t volume = 0;
    uint32_t parentID = 0, nodeID = 0, creator = 0;
    int64_t updated = 0;
};

// Text of the record's fields; false when group or name is empty, or a field
// is not printable ASCII (versions: at most 3 characters).
bool productOf(const product_info &record, Product &out);
// Locale or version bytes: trailing spaces and NULs dropped; false when the
// rest is not printable ASCII or longer than max.
bool paddedField(const char *bytes, size_t size, size_t max, std::string &out);
// Fills a record from stored text (fields that do not fit stay empty).
void recordOf(const Product &product, product_info &out);

// -1, 0 or 1 for a against b as three-character versions (space-padded);
// differAt receives the first differing position (0 to 2).
int compareVersions(const std::string &a, const std::string &b, int *differAt = nullptr);

// The path the registry uses: TESSALY_DATABASE, else
// $HOME/Library/Application Support/Tessaly/products.sqlite3. Empty when
// neither can be found.
std::string databasePath();

void setLastError(const std::string &text);

// One connection for one transaction. A read of a database that does not
// exist yet sees an empty registry; a write creates it (mode 0600, missing
// folders 0700).
class Transaction {
  public:
    enum class Kind { Read, Write };
    explicit Transaction(Kind kind);
    ~Transaction(); // rolls back what was not committed
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // False (with the last error set) when the registry cannot be used.
    bool ok() const { return ok_; }
    bool commit();

    // Rows of a product in every locale, ordered by language and region.
    bool rowsOf(const std::string &group, const std::string &name, std::vector<Row> &rows);
    bool allRows(std::vector<Row> &rows);
    // Inserts or replaces version and flags; previous receives the old row
    // (found tells whether there was one).
    bool upsert(const Product &product, Row &previous, bool &found);
    bool setLocation(const Product &key, const std::string &path, int16_t volume, uint32_t parentID, uint32_t nodeID,
                     uint32_t creator, bool &found);
    bool remove(const Product &key, bool anyLocale, unsigned &removed);

  private:
    bool fail(const std::string &what);
    bool exec(const char *sql);
    void close();
    bool checkPlace(const std::string &path, bool &exists, struct stat &st);
    bool openFile(const std::string &path, bool readOnly);
    bool openForRead(const std::string &path);
    bool openForWrite(const std::string &path);
    bool adopt(const std::string &path);
    bool checkSchema(bool create);
    bool selectRows(const char *sql, const std::vector<std::string> &args, std::vector<Row> &rows);

    sqlite3 *db_ = nullptr;
    bool ok_ = false;
    bool empty_ = false;        // no database yet: nothing is installed
    bool open_ = false;         // a transaction is open
    struct stat identity_ = {}; // the file the write opened
};

} // namespace tessaly
