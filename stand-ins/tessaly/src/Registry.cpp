/*
 * Keeps the product records in one SQLite table and converts them between the fixed-size fields of
 * product_info and the strings stored there. A Transaction finds the database path, opens and
 * checks the file, and begins a transaction, all in its constructor; the row methods then work
 * inside it, and the destructor rolls back whatever commit() did not finish. ok_ says whether that
 * opening succeeded, and empty_ marks a read of a registry that does not exist yet, which yields
 * no rows instead of an error. Failures are returned as false, with their text left in a
 * per-thread string for TessalyLastError().
 */
#include "Registry.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

// Stored in the database header to tell a registry from other SQLite files. checkSchema() writes
// it in decimal, 1414745177, inside its SQL, so both places have to change together.
constexpr int kApplicationID = 0x54534C59; // 'TSLY'
// Also written as a literal in the SQL of checkSchema().
constexpr int kSchemaVersion = 1;
constexpr int kDefaultBusyTimeoutMs = 5000;

// One text per thread, so a failure on one thread does not replace what another is about to read.
thread_local std::string gLastError;

// Accepts 0x20 to 0x7E, and the empty string. Reading the bytes as unsigned makes those from 0x80
// up fail the upper limit instead of turning negative.
bool printable(const std::string &s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// Fails when no NUL lies within the field, so the search does not run past its end, and when the
// text is empty: a group or name must have at least one character.
bool terminatedField(const char *bytes, size_t size, std::string &out) {
    const void *end = memchr(bytes, '\0', size);
    if (!end) return false;
    out.assign(bytes, static_cast<const char *>(end));
    return !out.empty() && printable(out);
}

int busyTimeout() {
    if (const char *v = getenv("TESSALY_BUSY_TIMEOUT")) {
        char *end = nullptr;
        long ms = strtol(v, &end, 10);
        // The whole value has to be a decimal number from 0 to 600000; "5s", "-1" and "" fall back
        // to the default of 5000. The test of *v is for the empty value, where strtol also leaves
        // end at the terminator.
        if (*v && !*end && ms >= 0 && ms <= 600000) return int(ms);
    }
    return kDefaultBusyTimeoutMs;
}

// HOME wins over the password database, and an empty result means that neither gives a folder.
std::string homeFolder() {
    if (const char *home = getenv("HOME"); home && *home) return home;
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return {};
}

// Makes the missing folders of path's parent, each 0700 whatever the mask.
bool makeParentFolders(const std::string &path) {
    // Starts at 1 to skip the root's slash and handles the text before each later one: "/a/b/c"
    // makes "/a" and "/a/b", but not "/a/b/c", which is the file.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) == 0) {
            // mkdir() takes the process's mask off the mode, so it is set again here. Folders that
            // already existed keep their mode.
            if (chmod(folder.c_str(), 0700) != 0) return false;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    return true;
}

} // namespace

void setLastError(const std::string &text) { gLastError = text; }

// Drops spaces and NULs from the right, so "en" padded either way gives the same key. A NUL
// between characters survives the trimming and is then refused as not printable. max can be below
// size: a version has four bytes but at most three characters.
bool paddedField(const char *bytes, size_t size, size_t max, std::string &out) {
    size_t n = size;
    while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0'))
        --n;
    out.assign(bytes, n);
    return n <= max && printable(out);
}

// Stops at the first field that is not valid, so after false the later fields of out are still
// empty.
bool productOf(const product_info &record, Product &out) {
    out = Product();
    out.flags = record.flags;
    return terminatedField(record.group, sizeof record.group, out.group) &&
           terminatedField(record.name, sizeof record.name, out.name) &&
           paddedField(record.language, sizeof record.language, 4, out.language) &&
           paddedField(record.region, sizeof record.region, 4, out.region) &&
           paddedField(record.version, sizeof record.version, 3, out.version);
}

// The reverse of productOf(). Text that does not fit is not cut short: its field stays zero.
void recordOf(const Product &product, product_info &out) {
    memset(&out, 0, sizeof out);
    auto text = [](const std::string &s, char *field, size_t size) {
        // Strictly less, so that at least one zero byte of the memset remains as the terminator.
        if (s.size() < size) memcpy(field, s.data(), s.size());
    };
    auto padded = [](const std::string &s, char *field, size_t size) {
        if (s.size() > size) return;
        memset(field, ' ', size);
        memcpy(field, s.data(), s.size());
    };
    text(product.group, out.group, sizeof out.group);
    text(product.name, out.name, sizeof out.name);
    padded(product.language, out.language, sizeof out.language);
    padded(product.region, out.region, sizeof out.region);
    // An empty version keeps its zero bytes, the form that means "no version"; padding would store
    // four spaces.
    if (!product.version.empty()) padded(product.version, out.version, sizeof out.version);
    out.flags = product.flags;
}

// Compares three positions byte by byte, with a missing character counting as a space. "1" against
// "1.0" differs at index 1, where the space (0x20) is below "." (0x2E), so the result is -1 and
// differAt is 1. Digits are not read as numbers: "9" comes after "10". differAt is left alone when
// the versions are equal.
int compareVersions(const std::string &a, const std::string &b, int *differAt) {
    for (int i = 0; i < 3; ++i) {
        const unsigned char ca = i < int(a.size()) ? a[i] : ' ';
        const unsigned char cb = i < int(b.size()) ? b[i] : ' ';
        if (ca != cb) {
            if (differAt) *differAt = i;
            return ca < cb ? -1 : 1;
        }
    }
    return 0;
}

// Looks at the environment on each call, so a changed TESSALY_DATABASE applies from the next
// transaction on.
std::string databasePath() {
    if (const char *path = getenv("TESSALY_DATABASE"); path && *path) return path;
    const std::string home = homeFolder();
    if (home.empty()) return {};
    return home + "/Library/Application Support/Tessaly/products.sqlite3";
}

// ---- Transaction

Transaction::Transaction(Kind kind) {
    // The constructor reports failure through ok_, which stays false when there is no path or the
    // opening fails.
    const std::string path = databasePath();
    if (path.empty()) {
        setLastError("no database location: neither TESSALY_DATABASE nor a home folder is set");
        return;
    }
    ok_ = kind == Kind::Read ? openForRead(path) : openForWrite(path);
    // Gives up the handle and any begun transaction at once, so a failed Transaction holds no lock
    // while the object lives on.
    if (!ok_) close();
}

Transaction::~Transaction() { close(); }

// Rolls back what was not committed and closes, leaving the last error as
// it is: it tells why the transaction did not get further.
void Transaction::close() {
    if (open_ && db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    open_ = false;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

// Has to run before another call on db_, since sqlite3_errmsg() describes the most recent one. The
// false it returns lets callers report and leave in one statement.
bool Transaction::fail(const std::string &what) {
    std::string text = what;
    if (db_) text += std::string(": ") + sqlite3_errmsg(db_);
    setLastError(text);
    return false;
}

bool Transaction::exec(const char *sql) {
    char *message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied into the last error before it is freed;
        // when SQLite gives none, the text for the code is used.
        setLastError(std::string(sql) + ": " + (message ? message : sqlite3_errstr(rc)));
        sqlite3_free(message);
        return false;
    }
    return true;
}

// The registry file at path, opened read-write (or read-only where writing
// is refused) without following a link. A link is never taken for the
// registry: it could name any other file.
bool Transaction::openFile(const std::string &path, bool readOnly) {
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOFOLLOW;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) == SQLITE_OK) return true;
    if (sqlite3_extended_errcode(db_) == SQLITE_CANTOPEN_SYMLINK)
        setLastError(path + ": is a symbolic link; the registry must be a file of its own");
    else
        setLastError(path + ": " + sqlite3_errmsg(db_));
    // SQLite can hand out a handle even when opening fails. It supplies the message above and must
    // then be closed, and db_ reset, because openForRead() may call this a second time.
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
}

// What stands at the registry path: false (with the last error) for anything
// but a regular file; exists tells whether there is anything.
bool Transaction::checkPlace(const std::string &path, bool &exists, struct stat &st) {
    exists = false;
    // lstat() looks at the link itself; stat() would describe the file it points to and the test
    // for links below could not succeed.
    if (lstat(path.c_str(), &st) != 0) {
        // Nothing at the path is a valid answer, and each caller decides what it means: an empty
        // registry for reading, a failure for writing.
        if (errno == ENOENT) return true;
        setLastError(path + ": " + strerror(errno));
        return false;
    }
    exists = true;
    if (S_ISLNK(st.st_mode)) {
        setLastError(path + ": is a symbolic link; the registry must be a file of its own");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        setLastError(path + ": not a file");
        return false;
    }
    return true;
}

bool Transaction::openForRead(const std::string &path) {
    struct stat st;
    bool exists = false;
    if (!checkPlace(path, exists, st)) return false;
    if (!exists) {
        // The transaction counts as ok_ although db_ stays null, so the row methods must test
        // empty_ before they use the handle.
        empty_ = true; // nothing has been recorded yet
        return true;
    }
    // Read-write when allowed, so that the journal of a writer that died is
    // rolled back; read-only otherwise.
    if (!openFile(path, false) && !openFile(path, true)) return false;
    // Set before the first statement, so that a wait for another process's lock is covered. A
    // plain BEGIN takes no lock yet; the first SELECT, in checkSchema(), does, and the later reads
    // see the same state of the database.
    sqlite3_busy_timeout(db_, busyTimeout());
    if (!exec("BEGIN")) return false;
    open_ = true;
    return checkSchema(false);
}

bool Transaction::openForWrite(const std::string &path) {
    if (!makeParentFolders(path)) {
        setLastError(path + ": cannot make its folder: " + strerror(errno));
        return false;
    }
    // O_EXCL makes this succeed only when nothing was there; EEXIST is the usual case of a
    // registry made earlier, whose contents and mode are not touched here. The new file has no
    // bytes, which SQLite accepts as an empty database.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // The mask can have removed bits from 0600, so the mode is set on the open file before
        // SQLite writes anything to it.
        const bool moded = fchmod(fd, 0600) == 0;
        ::close(fd);
        if (!moded) {
            setLastError(path + ": " + strerror(errno));
            return false;
        }
    } else if (errno != EEXIST) {
        setLastError(path + ": " + strerror(errno));
        return false;
    }
    struct stat st;
    bool exists = false;
    // EEXIST says only that something has the name. This refuses a folder or a link, and fills st
    // for the comparison in adopt().
    if (!checkPlace(path, exists, st)) return false;
    if (!exists) {
        setLastError(path + ": vanished while it was being made");
        return false;
    }
    if (!openFile(path, false)) return false;
    // Has to be stored before checkSchema(), which calls adopt() for a new database.
    identity_ = st;
    sqlite3_busy_timeout(db_, busyTimeout());
    // SQLite does not change this setting inside a transaction, so it comes before BEGIN. FULL
    // makes a commit wait until the data has been synced to disk.
    if (!exec("PRAGMA synchronous = FULL")) return false;
    // IMMEDIATE asks for the write lock now, where the busy timeout applies, instead of at the
    // first write after a read, where SQLite may refuse the change from reading to writing without
    // waiting.
    if (!exec("BEGIN IMMEDIATE")) return false;
    open_ = true;
    return checkSchema(true);
}

// An empty file becomes the registry only as a regular file of the user,
// still the one that was checked, and with mode 0600 whatever it had.
bool Transaction::adopt(const std::string &path) {
    struct stat now;
    // Device and inode together identify a file, so a different file put under the same name since
    // openForWrite() looked is noticed.
    if (lstat(path.c_str(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != identity_.st_dev ||
        now.st_ino != identity_.st_ino) {
        setLastError(path + ": changed while the registry was being made");
        return false;
    }
    if (now.st_uid != geteuid()) {
        setLastError(path + ": an empty file of another user is not made into a registry");
        return false;
    }
    // Reading is enough, since fchmod() depends on who owns the file and not on how it was opened.
    // Working on the descriptor, after comparing it with the lstat() result, keeps the mode change
    // on the file that was examined.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened;
    const bool same = fd >= 0 && fstat(fd, &opened) == 0 && opened.st_dev == now.st_dev && opened.st_ino == now.st_ino;
    const bool moded = same && fchmod(fd, 0600) == 0;
    // Saved here because close() may overwrite errno.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (!moded) {
        setLastError(path + ": cannot make it private: " + strerror(same ? error : EAGAIN));
        return false;
    }
    return true;
}

namespace {

// One prepared statement with its arguments, bound from 1 on.
class Statement {
  public:
    Statement(sqlite3 *db, const char *sql, std::initializer_list<std::string> texts = {}) {
        // A failure is kept in ok_: the later binds do nothing and step() returns SQLITE_ERROR, so
        // callers need to test only the result of step().
        ok_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) == SQLITE_OK;
        for (const std::string &t : texts)
            text(t);
    }
    // Runs before Transaction::close(), since statements are locals of its methods;
    // sqlite3_close() refuses a connection that still has open ones.
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return ok_; }
    Statement &text(const std::string &value) {
        // bound_ is shared by text() and integer(), so values go to ?1, ?2 and on in the order of
        // the calls. SQLITE_TRANSIENT makes SQLite copy the bytes, and value may end right after
        // the call.
        if (ok_) ok_ = sqlite3_bind_text(st_, ++bound_, value.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    Statement &integer(int64_t value) {
        if (ok_) ok_ = sqlite3_bind_int64(st_, ++bound_, value) == SQLITE_OK;
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return ok_ ? sqlite3_step(st_) : SQLITE_ERROR; }
    // Meaningful only after step() returned SQLITE_ROW. Columns count from 0, while arguments
    // count from 1.
    int64_t column(int i) const { return sqlite3_column_int64(st_, i); }
    std::string columnText(int i) const {
        const unsigned char *t = sqlite3_column_text(st_, i);
        // SQLite gives a null pointer for NULL, which a std::string cannot be built from.
        return t ? std::string(reinterpret_cast<const char *>(t)) : std::string();
    }

  private:
    sqlite3_stmt *st_ = nullptr;
    bool ok_ = false;
    int bound_ = 0;
};

} // namespace

bool Transaction::checkSchema(bool create) {
    // Reads the two header numbers and the count of schema objects in one row. For a reader this
    // is also the first access to the file, the point where its view of the data is fixed.
    Statement header(db_, "SELECT (SELECT application_id FROM pragma_application_id),"
                          " (SELECT user_version FROM pragma_user_version),"
                          " (SELECT count(*) FROM sqlite_master)");
    if (header.step() != SQLITE_ROW) return fail("reading the registry's header");
    const int64_t appID = header.column(0), version = header.column(1), objects = header.column(2);

    // All three have to be 0. A database with tables but no application id belongs to some other
    // program and goes on to the refusal below.
    if (appID == 0 && version == 0 && objects == 0) {
        // A new database file.
        if (!create) {
            // A database without tables reads like a missing one; a SELECT on products would fail
            // here.
            empty_ = true;
            return true;
        }
        if (!adopt(databasePath())) return false;
        // The statements run in the transaction openForWrite() began, so the table and both header
        // numbers appear with its commit or not at all. The primary key allows one row for each
        // group, name, language and region, and an INSERT that leaves out the app columns and
        // creator gets their defaults.
        return exec("CREATE TABLE products ("
                    " product_group TEXT NOT NULL, name TEXT NOT NULL,"
                    " language TEXT NOT NULL, region TEXT NOT NULL,"
                    " version TEXT NOT NULL, flags INTEGER NOT NULL,"
                    " app_path TEXT NOT NULL DEFAULT '', app_volume INTEGER NOT NULL DEFAULT 0,"
                    " app_parent INTEGER NOT NULL DEFAULT 0, app_node INTEGER NOT NULL DEFAULT 0,"
                    " creator INTEGER NOT NULL DEFAULT 0, updated INTEGER NOT NULL,"
                    " PRIMARY KEY (product_group, name, language, region)) WITHOUT ROWID;"
                    "PRAGMA application_id = 1414745177;"
                    "PRAGMA user_version = 1;");
    }
    // The version must match exactly, so a registry of a later schema is refused as well as an
    // unknown file.
    if (appID != kApplicationID || version != kSchemaVersion) {
        setLastError("not a product registry (application id " + std::to_string(appID) + ", version " +
                     std::to_string(version) + ")");
        return false;
    }
    return true;
}

bool Transaction::commit() {
    // A read of an empty registry has no transaction open and gets false here too.
    if (!ok_ || !open_) return false;
    // When COMMIT fails open_ stays true, and close() then rolls the changes back.
    if (!exec("COMMIT")) return false;
    open_ = false;
    return true;
}

// selectRows() reads these by position, 0 for product_group to 11 for updated, so a change of
// order or number has to be made there too.
#define TESSALY_COLUMNS                                                                                                \
    "product_group, name, language, region, version, flags, app_path, app_volume, app_parent, app_node, creator, "     \
    "updated"
// Takes ?1 to ?4, so a statement that uses it numbers its other values from ?5.
#define TESSALY_KEY "product_group = ?1 AND name = ?2 AND language = ?3 AND region = ?4"

// The SQL has to select TESSALY_COLUMNS. rows is emptied first, and after a failure midway it can
// hold the rows read until then.
bool Transaction::selectRows(const char *sql, const std::vector<std::string> &args, std::vector<Row> &rows) {
    rows.clear();
    if (!ok_) return false;
    if (empty_) return true;
    Statement st(db_, sql);
    for (const std::string &a : args)
        st.text(a);
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        Row r;
        r.group = st.columnText(0);
        r.name = st.columnText(1);
        r.language = st.columnText(2);
        r.region = st.columnText(3);
        r.version = st.columnText(4);
        r.flags = uint8_t(st.column(5));
        r.path = st.columnText(6);
        r.volume = int16_t(st.column(7));
        // The numbers are stored as 64-bit integers, so an unsigned id such as 3000000000 goes in
        // as a positive value and comes back unchanged through the cast.
        r.parentID = uint32_t(st.column(8));
        r.nodeID = uint32_t(st.column(9));
        r.creator = uint32_t(st.column(10));
        r.updated = st.column(11);
        rows.push_back(std::move(r));
    }
    // The loop ends on anything but a row, so this tells the normal end from an error, including a
    // statement that could not be prepared.
    if (rc != SQLITE_DONE) return fail("reading the registry");
    return true;
}

// Gives the product in each locale it is recorded in, while upsert() looks up a single one.
bool Transaction::rowsOf(const std::string &group, const std::string &name, std::vector<Row> &rows) {
    return selectRows("SELECT " TESSALY_COLUMNS " FROM products WHERE product_group = ?1 AND name = ?2"
                      " ORDER BY language, region",
                      {group, name}, rows);
}

bool Transaction::allRows(std::vector<Row> &rows) {
    return selectRows("SELECT " TESSALY_COLUMNS " FROM products ORDER BY product_group, name, language, region", {},
                      rows);
}

bool Transaction::upsert(const Product &product, Row &previous, bool &found) {
    found = false;
    std::vector<Row> rows;
    // The old row has to be read before the INSERT replaces its version and flags. previous is
    // assigned only when there was one, so callers must look at found.
    if (!selectRows("SELECT " TESSALY_COLUMNS " FROM products WHERE " TESSALY_KEY,
                    {product.group, product.name, product.language, product.region}, rows))
        return false;
    if (!rows.empty()) {
        previous = rows.front();
        found = true;
    }
    // On a conflict only version, flags and updated change: a product recorded again keeps the
    // path, ids and creator that setLocation() stored.
    Statement st(db_,
                 "INSERT INTO products (product_group, name, language, region, version, flags, updated)"
                 " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"
                 " ON CONFLICT (product_group, name, language, region)"
                 " DO UPDATE SET version = excluded.version, flags = excluded.flags, updated = excluded.updated",
                 {product.group, product.name, product.language, product.region, product.version});
    // The five texts took ?1 to ?5, so these become ?6 and ?7.
    st.integer(product.flags).integer(int64_t(time(nullptr)));
    if (st.step() != SQLITE_DONE) return fail("recording the product");
    return true;
}

bool Transaction::setLocation(const Product &key, const std::string &path, int16_t volume, uint32_t parentID,
                              uint32_t nodeID, uint32_t creator, bool &found) {
    found = false;
    // False after a failed opening, but true for an empty registry, where there is nothing to
    // update and found stays false.
    if (!ok_ || empty_) return ok_;
    Statement st(db_,
                 "UPDATE products SET app_path = ?5, app_volume = ?6, app_parent = ?7, app_node = ?8,"
                 " creator = ?9, updated = ?10 WHERE " TESSALY_KEY,
                 {key.group, key.name, key.language, key.region, path});
    // Continues at ?6, after the four key texts and the path; the order of the calls has to follow
    // the numbers in the SQL.
    st.integer(volume).integer(parentID).integer(nodeID).integer(creator).integer(int64_t(time(nullptr)));
    if (st.step() != SQLITE_DONE) return fail("recording the application");
    // An UPDATE that matches no row is still a success for SQLite, so the count is what shows
    // whether the product had been recorded.
    found = sqlite3_changes(db_) > 0;
    return true;
}

bool Transaction::remove(const Product &key, bool anyLocale, unsigned &removed) {
    removed = 0;
    if (!ok_ || empty_) return ok_;
    Statement st(db_,
                 anyLocale ? "DELETE FROM products WHERE product_group = ?1 AND name = ?2"
                           : "DELETE FROM products WHERE " TESSALY_KEY,
                 {key.group, key.name});
    // The statement for any locale has just two parameters. Binding a third would be out of range
    // and make step() report an error, so these are added only for the single locale.
    if (!anyLocale) st.text(key.language).text(key.region);
    if (st.step() != SQLITE_DONE) return fail("removing the product");
    // Can be above 1 when anyLocale is set, one for each locale, and 0 when nothing matched, which
    // is not a failure.
    removed = unsigned(sqlite3_changes(db_));
    return true;
}

} // namespace tessaly

// The pointer leads into the calling thread's own text and holds until the next setLastError() on
// that thread, so a caller that wants to keep the message has to copy it.
extern "C" const char *TessalyLastError(void) { return tessaly::gLastError.c_str(); }
