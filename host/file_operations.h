#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/error.h"
#include "host/file_system.h"

// What is built on the file system's primitives, once, for every host and for
// plug-in code: replacing a file so that no reader and no power cut ever sees
// it half written, comparing files, and removing what an interrupted
// replacement left.
namespace corvexin::host {

struct FileTimes {
    FileTime accessed;
    FileTime modified;
};

// A replacement's rename happened, but the folder could not be synced after
// it. The new file is under the name and every reader gets it; until the file
// system writes the folder back by itself, a power cut may still bring back
// the old entry (never a half-written file). what() says so; code() and
// path() are the failed sync's error and the destination (or, for a folder
// synced once after several replacements, the folder).
class NotDurableError : public OsError {
public:
    NotDurableError(int error_number, const std::string& destination);
    // The failed sync of `folder` after one or more replacements there.
    static NotDurableError ofFolder(int error_number, const std::string& folder);

private:
    NotDurableError(int error_number, const std::string& path, const char* what_happened);
};

// Replaces the entry `destination` with a regular file holding `bytes`, with
// permission bits `mode`, without ever writing into the existing entry or
// into what it points to (a link there is replaced, its target untouched):
//   - under the folder's lock, temp files an interrupted replacement of the
//     same name left are removed, then a temp file is created in the folder;
//   - the content is written, the mode (and the times, when given) set, the
//     temp file synced and renamed over the name, and the folder synced.
// Writers of one folder are serialised by its lock. Errors are OsError naming
// `destination` (a read error of a copy's source names the source):
//   - any failure up to and including the rename leaves the destination
//     exactly as before and removes the temp file;
//   - a failed sync of the folder after the rename is NotDurableError.
void replaceWithBytes(FileSystem& files, const std::string& destination, std::string_view bytes, unsigned mode);
// The same with the new content read from `source`, from where it stands to
// its end, in fixed-size pieces: memory use does not grow with the size.
void replaceWithCopy(FileSystem& files, FileReader& source, const std::string& destination, unsigned mode,
                     const std::optional<FileTimes>& times = std::nullopt);
// replaceWithCopy of the entry `name` in an open folder, up to and including
// the rename: the folder is NOT synced. The caller syncs it once after its
// last replacement there (syncAfterReplacements), before it counts any of
// them as durable. Errors name the folder's path joined with `name`.
void replaceInFolder(Folder& folder, const std::string& name, FileReader& source, unsigned mode,
                     const std::optional<FileTimes>& times = std::nullopt);
// The folder sync that makes the replacements renamed into `folder` durable;
// a failure is NotDurableError naming the folder.
void syncAfterReplacements(Folder& folder);

// The whole content of the regular file `path` leads to; errors as openRead
// and FileReader::read give them.
std::string readWholeFile(FileSystem& files, const std::string& path);

// Whether the two hold the same bytes from where each stands to its end
// (both are read in fixed-size pieces until they differ). The same file
// opened twice is the same without reading.
bool sameBytes(FileReader& a, FileReader& b);
// For each of `others`, in order, whether it holds the same bytes as
// `source`, each from where it stands to its end. The source is read once for
// all of them, in fixed-size pieces: memory use grows with neither the sizes
// nor the number of others. A read error throws OsError naming its path.
std::vector<bool> sameBytesAsEach(FileReader& source, const std::vector<FileReader*>& others);
// Whether the entry `name` of `folder` itself (a link is not) is a regular
// file with permission bits `mode` and exactly the bytes `source` holds from
// where it stands to its end (read only when the sizes agree). A destination
// that is missing, or no regular file, makes it false; any other failure to
// open or read throws OsError naming its path.
bool holdsCopy(Folder& folder, const std::string& name, FileReader& source, unsigned mode);
// Whether `a` and `b` both lead to regular files with the same bytes. A path
// that is missing, dangling, a folder or a special file makes it false; any
// other failure to open or read throws OsError naming its path.
bool sameContent(FileSystem& files, const std::string& a, const std::string& b);

// The temp files an interrupted replacement left in one folder, removed
// without cost where there are none: the folder is listed once, at the first
// call, however many names follow; its lock is taken, and anything removed,
// only for a name the listing showed a temp file of. For destinations that
// need no new content; a replacement removes them itself. Best effort: what
// cannot be listed or removed is left for a later run, and nothing throws.
class LeftoverTemps {
public:
    // REQUIRES: `folder` outlives this object.
    explicit LeftoverTemps(Folder& folder) : folder_(folder) {}
    void removeFor(std::string_view name) noexcept;

private:
    Folder& folder_;
    bool listed_ = false;
    // The temp files of any name that the listing showed, less those removed.
    std::vector<std::string> temps_;
};

// Whether `entry`, a name in a folder, is a temp file of a replacement of
// `name` in that folder.
bool isTempOf(std::string_view entry, std::string_view name);

}  // namespace corvexin::host
