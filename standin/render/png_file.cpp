#include "standin/render/png_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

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
    // Closes now; returns the errno of a failed close, else 0.
    int close() {
        const int rc = ::close(std::exchange(fd_, -1));
        return rc == 0 ? 0 : errno;
    }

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

std::string readWhole(const std::string& path, const std::string& where) {
    const auto fail = [&](int error) -> RenderError {
        if (error == ENOENT) return RenderError(where + ": pixmap file '" + path + "' does not exist");
        return RenderError(where + ": pixmap file '" + path + "' cannot be read: " + std::strerror(error));
    };
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) throw fail(errno);
    struct ::stat status {};
    if (::fstat(file.get(), &status) != 0) throw fail(errno);
    if (S_ISDIR(status.st_mode)) throw fail(EISDIR);
    if (status.st_size > kMaxImageFileBytes) {
        throw RenderError(where + ": pixmap file '" + path + "' is larger than " + std::to_string(kMaxImageFileBytes) +
                          " bytes");
    }
    std::string bytes;
    char buffer[16384];
    while (true) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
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
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

struct Reader {
    std::string_view bytes;
    std::size_t at = 0;
};

cairo_status_t readFrom(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<Reader*>(closure);
    if (reader->bytes.size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

struct Writer {
    int fd;
    int error = 0;
};

cairo_status_t writeTo(void* closure, const unsigned char* data, unsigned int length) {
    auto* writer = static_cast<Writer*>(closure);
    while (length > 0) {
        const ssize_t n = ::write(writer->fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            writer->error = n < 0 ? errno : EIO;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += n;
        length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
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
    const std::uint32_t width = bigEndian(bytes, 16);
    const std::uint32_t height = bigEndian(bytes, 20);
    if (width > kMaxImageSide || height > kMaxImageSide) {
        throw RenderError(where + ": pixmap file '" + path + "' is " + std::to_string(width) + "x" +
                          std::to_string(height) + " pixels, more than " + std::to_string(kMaxImageSide) +
                          " on a side");
    }
    Reader reader{bytes};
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
    if (!target.has_filename()) throw fail("not a file name");
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string temp_name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    Descriptor file(::mkostemp(temp_name.data(), O_CLOEXEC));
    if (file.get() < 0) throw fail(std::strerror(errno));
    TempFile temp(temp_name);
    if (::fchmod(file.get(), 0644) != 0) throw fail(std::strerror(errno));

    cairo_surface_flush(canvas.surface());
    Writer writer{file.get()};
    const cairo_status_t status = cairo_surface_write_to_png_stream(canvas.surface(), writeTo, &writer);
    if (writer.error != 0) throw fail(std::strerror(writer.error));
    if (status != CAIRO_STATUS_SUCCESS) throw fail(cairo_status_to_string(status));
    if (const int error = file.close(); error != 0) throw fail(std::strerror(error));
    if (::rename(temp.path().c_str(), path.c_str()) != 0) throw fail(std::strerror(errno));
    temp.keep();
}

}  // namespace corvexin::render
