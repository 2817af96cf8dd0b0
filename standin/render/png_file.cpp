/*
 * Reads and writes PNG files for the renderer. loadPng reads the whole file through readWhole
 * under a byte cap, checks the PNG signature and the IHDR width and height, and only then hands
 * the bytes to cairo through the readFrom callback. writePng converts the canvas with bgrPixels
 * and writes it with libpng's simplified API into a temp file beside the target, then renames it
 * into place. Descriptor, TempFile and Stream close or remove what is left when an exception
 * leaves early.
 */
#include "standin/render/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "standin/render/render_error.h"

namespace corvexin::render {

namespace {

// An open descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Gives the descriptor up to a new owner.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A temp file being written, removed when it goes unless it was renamed into
// place.
class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    std::string path_;
};

// Sizes and types are checked on the open descriptor, so they belong to the same file that is
// read. ENOENT gets its own message; any other errno is named with strerror.
std::string readWhole(const std::string& path, const std::string& where) {
    const auto fail = [&](int error) -> RenderError {
        if (error == ENOENT) return RenderError(where + ": pixmap file '" + path + "' does not exist");
        return RenderError(where + ": pixmap file '" + path + "' cannot be read: " + std::strerror(error));
    };
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) throw fail(errno);
    struct ::stat status {};
    if (::fstat(file.get(), &status) != 0) throw fail(errno);
    // A folder opens fine read-only, so it is refused here with EISDIR instead of failing at read.
    if (S_ISDIR(status.st_mode)) throw fail(EISDIR);
    // The fstat size is checked before reading and again as bytes arrive, so a file that grows
    // after fstat stops at the cap plus at most one buffer.
    if (status.st_size > kMaxImageFileBytes) {
        throw RenderError(where + ": pixmap file '" + path + "' is larger than " + std::to_string(kMaxImageFileBytes) +
                          " bytes");
    }
    std::string bytes;
    char buffer[16384];
    while (true) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        // An interrupted read is retried rather than reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw fail(errno);
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (static_cast<long>(bytes.size()) > kMaxImageFileBytes) {
            throw RenderError(where + ": pixmap file '" + path + "' is larger than " +
                              std::to_string(kMaxImageFileBytes) + " bytes");
        }
    }
    return bytes;
}

std::uint32_t bigEndian(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    // Reads four bytes as a big-endian number: 00 00 01 00 gives 256.
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

struct Reader {
    std::string_view bytes;
    std::size_t at = 0;
};

cairo_status_t readFrom(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<Reader*>(closure);
    // Asking past the end fails instead of returning short data. `at` only grows after this check,
    // so it never passes the size and the subtraction cannot wrap.
    if (reader->bytes.size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// A stdio stream on a descriptor, closed when it goes.
struct StreamClose {
    // Closing the stream also closes the descriptor it was opened on.
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, StreamClose>;

// The canvas's pixels as 8-bit blue, green, red triples: what the television
// shows. Cairo keeps colours premultiplied by alpha, so a pixel that is not
// opaque shows as over black.
std::vector<unsigned char> bgrPixels(const Canvas& canvas) {
    // Pending drawing is flushed into memory before the raw pixels are read.
    cairo_surface_flush(canvas.surface());
    const unsigned char* data = cairo_image_surface_get_data(canvas.surface());
    const int stride = cairo_image_surface_get_stride(canvas.surface());
    std::vector<unsigned char> pixels(static_cast<std::size_t>(canvas.width()) * canvas.height() * 3);
    unsigned char* out = pixels.data();
    for (int y = 0; y < canvas.height(); ++y) {
        const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < canvas.width(); ++x) {
            std::uint32_t argb = 0;
            // Cairo's ARGB32 holds each pixel as a native 32-bit value with blue in the low byte,
            // so the three casts take blue, green and red, and alpha is dropped. 0xff102030 gives
            // 0x30, 0x20, 0x10.
            std::memcpy(&argb, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof argb);
            *out++ = static_cast<unsigned char>(argb);
            *out++ = static_cast<unsigned char>(argb >> 8);
            *out++ = static_cast<unsigned char>(argb >> 16);
        }
    }
    return pixels;
}

}  // namespace

SurfaceHandle loadPng(const std::string& path, const std::string& where) {
    const std::string bytes = readWhole(path, where);
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    // The signature, then the IHDR chunk: length, "IHDR", width, height.
    if (bytes.size() < 24 || std::string_view(bytes).substr(0, 8) != kSignature ||
        std::string_view(bytes).substr(12, 4) != "IHDR") {
        throw RenderError(where + ": pixmap file '" + path + "' is not a PNG image");
    }
    // Width and height are 4-byte big-endian values at bytes 16 and 20; the check of at least 24
    // bytes above keeps both in range.
    const std::uint32_t width = bigEndian(bytes, 16);
    const std::uint32_t height = bigEndian(bytes, 20);
    // Checked before decoding, so a header alone cannot make cairo allocate a huge surface. At the
    // cap, 4096 x 4096 x 4 is 64 MiB.
    if (width > kMaxImageSide || height > kMaxImageSide) {
        throw RenderError(where + ": pixmap file '" + path + "' is " + std::to_string(width) + "x" +
                          std::to_string(height) + " pixels, more than " + std::to_string(kMaxImageSide) +
                          " on a side");
    }
    Reader reader{bytes};
    // A failed decode gives a surface in an error status, checked below. `reader` is used only
    // during this call.
    SurfaceHandle image(cairo_image_surface_create_from_png_stream(readFrom, &reader));
    if (const cairo_status_t status = cairo_surface_status(image.get()); status != CAIRO_STATUS_SUCCESS) {
        throw RenderError(where + ": pixmap file '" + path + "' is a broken PNG image (" +
                          cairo_status_to_string(status) + ")");
    }
    return image;
}

void writePng(const Canvas& canvas, const std::string& path) {
    const auto fail = [&](const std::string& reason) {
        return RenderError("cannot write picture '" + path + "': " + reason);
    };
    const std::filesystem::path target(path);
    // Paths such as "/" or "dir/" have no file name and are refused before any temp file exists.
    if (!target.has_filename()) throw fail("not a file name");
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // A hidden name in the same folder keeps the rename within one filesystem. mkostemp replaces
    // the XXXXXX in place, so the buffer must be writable: "out/shot.png" becomes something like
    // "out/.shot.png.a1b2c3".
    std::string temp_name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    Descriptor file(::mkostemp(temp_name.data(), O_CLOEXEC));
    if (file.get() < 0) throw fail(std::strerror(errno));
    // From here on, any throw unlinks the temp file.
    TempFile temp(temp_name);
    // mkostemp makes the file 0600; fchmod sets 0644 whatever the umask.
    if (::fchmod(file.get(), 0644) != 0) throw fail(std::strerror(errno));
    Stream stream(::fdopen(file.get(), "wb"));
    if (!stream) throw fail(std::strerror(errno));
    // Released only after fdopen succeeds, so the descriptor is closed once: by Descriptor if
    // fdopen failed, else by the stream.
    file.release();  // the stream closes it

    // libpng, which cairo writes with too, but told to favour speed: no
    // filters, light compression. Cairo's own writer takes three times as
    // long for a picture half again as small.
    const std::vector<unsigned char> pixels = bgrPixels(canvas);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(canvas.width());
    image.height = static_cast<png_uint_32>(canvas.height());
    image.format = PNG_FORMAT_BGR;
    image.flags = PNG_IMAGE_FLAG_FAST;
    // Cleared so that an errno seen after a failed write belongs to this write.
    errno = 0;
    const bool written =
        png_image_write_to_stdio(&image, stream.get(), 0, pixels.data(), canvas.width() * 3, nullptr) != 0;
    const int write_error = errno;
    if (!written) {
        // The system error is named only when the stream itself failed; otherwise libpng's own
        // message is used. image.message is read after png_image_free.
        const bool stream_failed = std::ferror(stream.get()) != 0 && write_error != 0;
        png_image_free(&image);
        throw fail(stream_failed ? std::strerror(write_error) : image.message);
    }
    // fclose can report a write that failed late. It is checked before the rename, so a short file
    // never takes `path`'s name. release() keeps the deleter from closing the stream a second
    // time.
    if (std::fclose(stream.release()) != 0) throw fail(std::strerror(errno));
    // rename replaces a link at `path` itself, leaving its target as it was.
    if (::rename(temp.path().c_str(), path.c_str()) != 0) throw fail(std::strerror(errno));
    // Clearing the path stops TempFile's destructor from removing the renamed file.
    temp.keep();
}

}  // namespace corvexin::render
