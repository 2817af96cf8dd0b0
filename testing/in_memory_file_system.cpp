/*
 * Keeps a whole file tree in memory as shared Node objects: tests lay it out with the put methods,
 * run code through the FileSystem interface, and inspect content, entries and tree. Each node
 * holds its current state and its state at last sync, each folder its current and last synced
 * entries; cutPower and treeAfterPowerCut fall back to the synced side to show what survives a
 * crash. Path lookups go through resolve, which follows links, and each mutation through the
 * interface calls changed so a test hook can run after it.
 */
#include "testing/in_memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>

#include "base/path.h"
#include "host/error.h"

namespace corvexin::host {

// One file, link or folder; putHardLink makes two names share one Node, so a change through one
// name shows under both.
struct InMemoryFileSystem::Node {
    // What a file (or a link) had at its last sync.
    struct Synced {
        std::string data;
        unsigned mode = 0;
        FileTime accessed;
        FileTime modified;
    };

    EntryKind kind = EntryKind::Regular;
    // Taken from next_inode_ when the node is made; a replaced file gets a new node and so a new
    // inode.
    std::uint64_t inode = 0;
    std::string data;  // a file's bytes, a link's target
    unsigned mode = 0;
    FileTime accessed;
    FileTime modified;
    // What cutPower restores for files and links; the put methods fill it at once, so laid-out
    // files count as already durable.
    Synced synced;
    // A folder's entries, as they stand and as they were at its last sync.
    std::map<std::string, std::shared_ptr<Node>> entries;
    // Changed only by a folder sync and by the put methods, so names added or removed through the
    // interface since then are undone by cutPower.
    std::map<std::string, std::shared_ptr<Node>> synced_entries;
    // Set while an InMemoryLock is alive; locking the folder again meanwhile throws EDEADLK.
    bool locked = false;

    // Copies the current data, mode and both times into synced.
    void syncData() { synced = {data, mode, accessed, modified}; }
};

// Result of resolve: the holding folder, the final name and its node.
struct InMemoryFileSystem::Found {
    std::shared_ptr<Node> folder;  // the folder that holds the final entry
    std::string name;              // "." when the path ends at a folder itself
    std::shared_ptr<Node> node;    // none when the entry is missing
};

namespace {

using Node = InMemoryFileSystem::Node;

// The 41st link followed in one resolution fails with ELOOP.
constexpr int kMaxLinkHops = 40;

// Device is always 1, so the inode alone tells nodes apart; folders report size 0.
EntryStatus statusOf(const Node& node) {
    EntryStatus status;
    status.kind = node.kind;
    status.mode = node.mode;
    status.size = node.kind == EntryKind::Directory ? 0 : node.data.size();
    status.device = 1;
    status.inode = node.inode;
    status.accessed = node.accessed;
    status.modified = node.modified;
    return status;
}

// Fixed-width lowercase hex, filled from the right and zero-padded: 26 ends in "1a" with zeros
// before it; higher digits that do not fit are dropped.
std::string hexDigits(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(FileSystem::kTempSuffixDigits, '0');
    for (std::size_t i = hex.size(); i-- > 0 && value != 0; value >>= 4) hex[i] = kDigits[value & 0xf];
    return hex;
}

// Adds every entry under `folder` to `tree`, from the folder's current
// entries and each node's current state, or from what was last synced.
void collect(const Node& folder, const std::string& path, bool synced, InMemoryFileSystem::Tree& tree) {
    for (const auto& [name, node] : synced ? folder.synced_entries : folder.entries) {
        const std::string child = joinPath(path, name);
        InMemoryFileSystem::Entry entry;
        entry.kind = node->kind;
        // Folders keep no synced mode, so their current mode is used in both views.
        entry.mode = node->kind == EntryKind::Directory ? node->mode : synced ? node->synced.mode : node->mode;
        if (node->kind != EntryKind::Directory) entry.content = synced ? node->synced.data : node->data;
        tree[child] = entry;
        if (node->kind == EntryKind::Directory) collect(*node, child, synced, tree);
    }
}

// Puts back each folder's synced name map, then recurses into the folders it now holds; files and
// links get back their synced data, mode and times. Folder modes are left as they are.
void dropUnsynced(Node& folder) {
    folder.entries = folder.synced_entries;
    for (const auto& [name, node] : folder.entries) {
        if (node->kind == EntryKind::Directory) {
            dropUnsynced(*node);
        } else {
            node->data = node->synced.data;
            node->mode = node->synced.mode;
            node->accessed = node->synced.accessed;
            node->modified = node->synced.modified;
        }
    }
}

}  // namespace

// The status is taken when the reader is opened, while read copies from the node's current bytes.
class InMemoryReader final : public FileReader {
public:
    InMemoryReader(std::shared_ptr<Node> node) : node_(std::move(node)), status_(statusOf(*node_)) {}

    const EntryStatus& status() const override { return status_; }
    std::size_t read(std::span<char> buffer) override {
        // The offset is clamped so that, if the data shrank under the reader, the rest counts as 0
        // bytes rather than wrapping round.
        const std::size_t n = std::min(buffer.size(), node_->data.size() - std::min(offset_, node_->data.size()));
        if (n > 0) std::memcpy(buffer.data(), node_->data.data() + offset_, n);
        // A return of 0 marks the end of the file.
        offset_ += n;
        return n;
    }

private:
    std::shared_ptr<Node> node_;
    EntryStatus status_;
    std::size_t offset_ = 0;
};

// A file made by createTemp under a generated name; renameOver gives it its final name, and from
// then on every call throws EBADF.
class InMemoryTemp final : public TempFile {
public:
    InMemoryTemp(InMemoryFileSystem& files, std::shared_ptr<Node> folder, std::string name, std::string path,
                 std::shared_ptr<Node> node)
        : files_(files), folder_(std::move(folder)), name_(std::move(name)), path_(std::move(path)),
          node_(std::move(node)) {}
    InMemoryTemp(const InMemoryTemp&) = delete;
    InMemoryTemp& operator=(const InMemoryTemp&) = delete;
    ~InMemoryTemp() override {
        // Only an unrenamed temp is removed, and only if its name still maps to this very node, so
        // a temp that was unlinked or replaced is left alone.
        if (renamed_) return;
        const auto it = folder_->entries.find(name_);
        if (it == folder_->entries.end() || it->second != node_) return;
        folder_->entries.erase(it);
        // changed may run a test hook that throws, and the exception must not leave the
        // destructor.
        try {
            files_.changed("remove temp");
        } catch (...) {
        }
    }

    const std::string& name() const override { return name_; }

    void write(std::string_view bytes) override {
        usable();
        node_->data += bytes;
        // Each write gets a fresh time from tick; bytes_written_ totals the bytes written through
        // all temp files.
        node_->modified = files_.tick();
        files_.bytes_written_ += bytes.size();
        files_.changed("write");
    }
    void setMode(unsigned mode) override {
        usable();
        // Keeps the permission, set-id and sticky bits and drops the rest.
        node_->mode = mode & 07777;
        files_.changed("setMode");
    }
    void setTimes(const FileTime& accessed, const FileTime& modified) override {
        usable();
        node_->accessed = accessed;
        node_->modified = modified;
        files_.changed("setTimes");
    }
    void sync() override {
        usable();
        // Makes the data durable only; the name itself survives a power cut only after its folder
        // is synced.
        node_->syncData();
        files_.changed("sync");
    }
    void renameOver(const std::string& name) override {
        usable();
        const auto it = folder_->entries.find(name_);
        // The temp name was removed or taken by another node: ENOENT with the temp's own path.
        if (it == folder_->entries.end() || it->second != node_) throw OsError(ENOENT, path_);
        const auto existing = folder_->entries.find(name);
        if (existing != folder_->entries.end() && existing->second->kind == EntryKind::Directory) {
            // A folder of that name cannot be replaced; a file or link of that name is, and drops
            // out of this folder.
            throw OsError(EISDIR, path_);
        }
        folder_->entries.erase(it);
        folder_->entries[name] = node_;
        // From here the destructor leaves the new name alone and later calls throw EBADF.
        renamed_ = true;
        files_.changed("renameOver");
    }

private:
    void usable() const {
        if (renamed_) throw OsError(EBADF, path_);
    }

    InMemoryFileSystem& files_;
    std::shared_ptr<Node> folder_;
    std::string name_;
    std::string path_;
    std::shared_ptr<Node> node_;
    bool renamed_ = false;
};

namespace {

// Marks the folder locked for the life of the object and clears the mark when destroyed.
class InMemoryLock final : public FolderLock {
public:
    explicit InMemoryLock(std::shared_ptr<Node> folder) : folder_(std::move(folder)) { folder_->locked = true; }
    ~InMemoryLock() override { folder_->locked = false; }

private:
    std::shared_ptr<Node> folder_;
};

}  // namespace

class InMemoryFolder final : public Folder {
public:
    InMemoryFolder(InMemoryFileSystem& files, std::shared_ptr<Node> node, std::string path)
        : files_(files), node_(std::move(node)), path_(std::move(path)) {}

    const std::string& path() const override { return path_; }

    EntryStatus lstat(const std::string& name) override {
        // Names with a slash, dot names and the empty name are resolved from the root by the
        // joined path.
        if (!plain(name)) return files_.lstat(joined(name));
        const std::shared_ptr<Node> entry = at(name);
        // A missing name gives a default EntryStatus, not an error.
        return entry == nullptr ? EntryStatus{} : statusOf(*entry);
    }
    EntryStatus stat(const std::string& name) override {
        const EntryStatus entry = lstat(name);
        // A link is followed by resolving the joined path through the whole file system.
        return entry.kind == EntryKind::Symlink ? files_.stat(joined(name)) : entry;
    }
    std::unique_ptr<FileReader> openRead(const std::string& name) override {
        const std::shared_ptr<Node> entry = plain(name) ? at(name) : nullptr;
        // Links and names that are not plain go through the file system's own openRead on the
        // joined path.
        if (!plain(name) || (entry != nullptr && entry->kind == EntryKind::Symlink)) {
            return files_.openRead(joined(name));
        }
        if (entry == nullptr) throw OsError(ENOENT, joined(name));
        if (entry->kind == EntryKind::Directory) throw OsError(EISDIR, joined(name));
        if (entry->kind != EntryKind::Regular) throw OsError(EINVAL, joined(name));
        return std::make_unique<InMemoryReader>(entry);
    }
    std::unique_ptr<TempFile> createTemp(const std::string& prefix) override {
        std::string name;
        do {
            // The counter is shared by all folders; a name already used in this folder is skipped.
            name = prefix + hexDigits(files_.next_temp_++);
        } while (node_->entries.contains(name));
        auto temp_node = std::make_shared<Node>();
        temp_node->inode = files_.next_inode_++;
        temp_node->mode = 0600;
        temp_node->accessed = temp_node->modified = files_.tick();
        // Never synced yet: a power cut leaves it empty, if its name survives.
        temp_node->synced = {"", 0600, temp_node->accessed, temp_node->modified};
        // Added to entries but not to synced_entries, so a power cut removes it until the folder
        // is synced.
        node_->entries[name] = temp_node;
        auto temp = std::make_unique<InMemoryTemp>(files_, node_, name, joined(name), temp_node);
        files_.changed("createTemp");
        return temp;
    }
    void unlink(const std::string& name) override {
        if (!plain(name)) return files_.unlink(joined(name));
        const std::shared_ptr<Node> entry = at(name);
        if (entry == nullptr) throw OsError(ENOENT, joined(name));
        if (entry->kind == EntryKind::Directory) throw OsError(EISDIR, joined(name));
        // Only the current entries change; a power cut brings the name back unless the folder is
        // synced first.
        node_->entries.erase(name);
        files_.changed("unlink");
    }
    void sync() override {
        // Covers this folder's own names only; subfolders and file contents keep their own sync
        // state.
        node_->synced_entries = node_->entries;
        files_.changed("syncFolder");
    }
    std::unique_ptr<FolderLock> lock() override {
        // The lock cannot be taken twice: a second lock before the first is destroyed throws.
        if (node_->locked) throw OsError(EDEADLK, path_);
        return std::make_unique<InMemoryLock>(node_);
    }
    std::vector<std::string> list() override {
        std::vector<std::string> names;
        for (const auto& [name, entry] : node_->entries) names.push_back(name);
        return names;
    }

private:
    // A single name: not empty, not "." or "..", and without a slash.
    static bool plain(const std::string& name) {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
    }
    std::shared_ptr<Node> at(const std::string& name) const {
        const auto it = node_->entries.find(name);
        return it == node_->entries.end() ? nullptr : it->second;
    }
    std::string joined(const std::string& name) const { return joinPath(path_, name); }

    InMemoryFileSystem& files_;
    std::shared_ptr<Node> node_;
    std::string path_;
};

// The root node is a folder with mode 0755 and the first inode; it has no parent map, so cutPower
// never removes it.
InMemoryFileSystem::InMemoryFileSystem() : root_(std::make_shared<Node>()) {
    root_->kind = EntryKind::Directory;
    root_->inode = next_inode_++;
    root_->mode = 0755;
}

InMemoryFileSystem::~InMemoryFileSystem() = default;

// Advances one nanosecond and carries into seconds: {5 s, 999999999 ns} becomes {6 s, 0 ns}.
FileTime InMemoryFileSystem::tick() {
    if (++now_.nanoseconds == 1'000'000'000) {
        now_.nanoseconds = 0;
        ++now_.seconds;
    }
    return now_;
}

void InMemoryFileSystem::changed(std::string_view operation) {
    // Passes the operation name to the hook, when a test has set one.
    if (afterEachChange) afterEachChange(operation);
}

// Returns 0 or the errno, as the rooted file system's resolution does.
int InMemoryFileSystem::resolve(const std::string& path, bool follow_final, Found& out) const {
    // Counts every lookup, those from statusAt and find included.
    ++resolutions_;
    // Folders from the root down to the current one, so ".." can step back by popping.
    std::vector<std::shared_ptr<Node>> chain{root_};
    std::deque<std::string> pending = pathComponents(path);
    int hops = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.front());
        pending.pop_front();
        const bool last = pending.empty();
        if (name == "..") {
            // ".." at the root stays at the root.
            if (chain.size() > 1) chain.pop_back();
            continue;
        }
        const std::shared_ptr<Node> folder = chain.back();
        const auto it = folder->entries.find(name);
        const std::shared_ptr<Node> node = it == folder->entries.end() ? nullptr : it->second;
        // The final name is returned unfollowed unless follow_final is set and it is a link; a
        // missing final entry still returns 0 with no node, so callers decide whether that is an
        // error.
        if (last && (!follow_final || node == nullptr || node->kind != EntryKind::Symlink)) {
            out = Found{folder, std::move(name), node};
            return 0;
        }
        // A missing folder on the way gives ENOENT, a regular file on the way ENOTDIR.
        if (node == nullptr) return ENOENT;
        if (node->kind == EntryKind::Directory) {
            chain.push_back(node);
            continue;
        }
        if (node->kind != EntryKind::Symlink) return ENOTDIR;
        if (++hops > kMaxLinkHops) return ELOOP;
        if (node->data.empty()) return ENOENT;
        // An absolute target restarts from the root; a relative one goes on from the folder
        // holding the link, still at the chain's end.
        if (node->data.front() == '/') chain.resize(1);
        const std::deque<std::string> parts = pathComponents(node->data);
        // The target's components run before the rest: in "/a/l/b" with l pointing to "x/y",
        // lookup goes on with x, y and b from /a.
        pending.insert(pending.begin(), parts.begin(), parts.end());
    }
    // With no components left, the path ends at the current folder itself, named ".".
    out = Found{chain.back(), ".", chain.back()};
    return 0;
}

InMemoryFileSystem::Found InMemoryFileSystem::find(const std::string& path, bool follow_final) const {
    Found found;
    // Turns the errno into an OsError carrying the whole path as given.
    if (const int error = resolve(path, follow_final, found)) throw OsError(error, path);
    return found;
}

std::shared_ptr<Node> InMemoryFileSystem::folderAt(const std::string& path) const {
    const Found found = find(path, true);
    if (found.node == nullptr) throw OsError(ENOENT, path);
    if (found.node->kind != EntryKind::Directory) throw OsError(ENOTDIR, path);
    return found.node;
}

std::shared_ptr<Node> InMemoryFileSystem::makeFolders(const std::string& path) {
    std::shared_ptr<Node> folder = root_;
    std::string walked;
    for (const std::string& name : pathComponents(path)) {
        walked = joinPath(walked.empty() ? "/" : walked, name);
        const auto it = folder->entries.find(name);
        if (it == folder->entries.end()) {
            auto made = std::make_shared<Node>();
            made->kind = EntryKind::Directory;
            made->inode = next_inode_++;
            made->mode = 0755;
            folder->entries[name] = made;
            // Made folders also go into synced_entries, so they survive cutPower like the rest of
            // the laid-out tree.
            folder->synced_entries[name] = made;
            folder = made;
        } else {
            // An existing name is looked up by its walked path, so a link is followed and a file
            // gives ENOTDIR.
            folder = folderAt(walked);
        }
    }
    return folder;
}

void InMemoryFileSystem::putFolder(const std::string& path) { makeFolders(path); }

void InMemoryFileSystem::putFile(const std::string& path, std::string_view bytes, unsigned mode) {
    const std::shared_ptr<Node> folder = makeFolders(directoryPart(path));
    const std::string name = baseName(path);
    // A folder of that name is refused; an existing file or link is replaced by a new node with a
    // new inode.
    if (const auto it = folder->entries.find(name); it != folder->entries.end() && it->second->kind == EntryKind::Directory) {
        throw OsError(EISDIR, path);
    }
    auto node = std::make_shared<Node>();
    node->inode = next_inode_++;
    node->data = bytes;
    node->mode = mode & 07777;
    node->accessed = node->modified = tick();
    // Laid-out files count as synced, both their data and their name.
    node->syncData();
    folder->entries[name] = node;
    folder->synced_entries[name] = node;
}

void InMemoryFileSystem::putLink(const std::string& path, std::string_view target) {
    const std::shared_ptr<Node> folder = makeFolders(directoryPart(path));
    const std::string name = baseName(path);
    auto node = std::make_shared<Node>();
    node->kind = EntryKind::Symlink;
    node->inode = next_inode_++;
    node->data = target;
    node->mode = 0777;
    node->accessed = node->modified = tick();
    node->syncData();
    folder->entries[name] = node;
    folder->synced_entries[name] = node;
}

void InMemoryFileSystem::putHardLink(const std::string& existing, const std::string& path) {
    const Found found = find(existing, true);
    if (found.node == nullptr) throw OsError(ENOENT, existing);
    const std::shared_ptr<Node> folder = makeFolders(directoryPart(path));
    // Both names now share one node, in the current and the synced entries.
    folder->entries[baseName(path)] = found.node;
    folder->synced_entries[baseName(path)] = found.node;
}

void InMemoryFileSystem::putTimes(const std::string& path, const FileTime& accessed, const FileTime& modified) {
    const Found found = find(path, true);
    if (found.node == nullptr) throw OsError(ENOENT, path);
    found.node->accessed = accessed;
    found.node->modified = modified;
    // Marks the node synced, so its current data and mode become synced too.
    found.node->syncData();
}

void InMemoryFileSystem::putBytesAt(const std::string& path, std::size_t offset, std::string_view bytes) {
    const Found found = find(path, true);
    if (found.node == nullptr) throw OsError(ENOENT, path);
    // Only overwrites bytes already there; the file cannot grow this way.
    if (offset + bytes.size() > found.node->data.size()) throw OsError(EINVAL, path);
    found.node->data.replace(offset, bytes.size(), bytes);
    found.node->syncData();
}

std::string InMemoryFileSystem::content(const std::string& path) {
    const std::unique_ptr<FileReader> reader = openRead(path);
    std::string bytes(reader->status().size, '\0');
    // One read suffices, as InMemoryReader copies as many of the remaining bytes as the buffer
    // holds.
    bytes.resize(reader->read(bytes));
    return bytes;
}

std::vector<std::string> InMemoryFileSystem::entries(const std::string& folder) {
    std::vector<std::string> names = openFolder(folder)->list();
    // Sorted by name.
    std::sort(names.begin(), names.end());
    return names;
}

InMemoryFileSystem::Tree InMemoryFileSystem::tree() const {
    Tree result;
    collect(*root_, "/", false, result);
    return result;
}

InMemoryFileSystem::Tree InMemoryFileSystem::treeAfterPowerCut() const {
    Tree result;
    collect(*root_, "/", true, result);
    return result;
}

// Makes the current tree what treeAfterPowerCut would have shown.
void InMemoryFileSystem::cutPower() { dropUnsynced(*root_); }

EntryStatus InMemoryFileSystem::statusAt(const std::string& path, bool follow_final) const {
    Found found;
    const int error = resolve(path, follow_final, found);
    // A missing entry, or a path through a non-folder, gives an empty status rather than an error;
    // a link loop still throws.
    if (error == ENOENT || error == ENOTDIR) return {};
    if (error != 0) throw OsError(error, path);
    return found.node == nullptr ? EntryStatus{} : statusOf(*found.node);
}

EntryStatus InMemoryFileSystem::lstat(const std::string& path) { return statusAt(path, false); }

EntryStatus InMemoryFileSystem::stat(const std::string& path) { return statusAt(path, true); }

std::string InMemoryFileSystem::readLink(const std::string& path) {
    // The final link is not followed, so its own target text is returned.
    const Found found = find(path, false);
    if (found.node == nullptr) throw OsError(ENOENT, path);
    if (found.node->kind != EntryKind::Symlink) throw OsError(EINVAL, path);
    return found.node->data;
}

std::unique_ptr<FileReader> InMemoryFileSystem::openRead(const std::string& path) {
    const Found found = find(path, true);
    if (found.node == nullptr) throw OsError(ENOENT, path);
    if (found.node->kind == EntryKind::Directory) throw OsError(EISDIR, path);
    if (found.node->kind != EntryKind::Regular) throw OsError(EINVAL, path);
    return std::make_unique<InMemoryReader>(found.node);
}

void InMemoryFileSystem::unlink(const std::string& path) {
    // The final name is not followed, so a link is removed rather than its target; only the
    // current entries change.
    const Found found = find(path, false);
    if (found.node == nullptr) throw OsError(ENOENT, path);
    if (found.node->kind == EntryKind::Directory) throw OsError(EISDIR, path);
    found.folder->entries.erase(found.name);
    changed("unlink");
}

std::unique_ptr<Folder> InMemoryFileSystem::openFolder(const std::string& path) {
    // The folder keeps the path as given, not as resolved, so names joined to it keep that
    // spelling.
    return std::make_unique<InMemoryFolder>(*this, folderAt(path), path);
}

}  // namespace corvexin::host
