/*
 * Tests writePng and loadPng in a TempRoot folder. A written picture reads back with the same
 * pixels and mode 0644, and an earlier file or link at the path is replaced without touching the
 * link's target. Each failure, whether a bad path, a folder without write permission or a size
 * limit hit halfway, gives a RenderError naming the path, leaves no temp file, and leaves any
 * earlier picture unchanged. noise fills canvases with seeded random pixels, which compression
 * cannot shrink much.
 */
#include "standin/render/png_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <random>

#include "testing/temp_root.h"
#include "standin/render/render_error.h"

namespace corvexin::render {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A canvas of random pixels: its PNG is about as large as the raw pixels.
Canvas noise(int width, int height) {
    Canvas canvas(width, height);
    // The surface is flushed before its memory is written directly and marked dirty afterwards, so
    // cairo sees the new pixels.
    cairo_surface_flush(canvas.surface());
    unsigned char* data = cairo_image_surface_get_data(canvas.surface());
    // The fixed seed gives the same pixels on every run.
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Alpha is forced opaque: writePng drops alpha, so only opaque pixels can read back
            // equal.
            const std::uint32_t argb = 0xff000000u | (random() & 0xffffffu);
            std::memcpy(data + y * cairo_image_surface_get_stride(canvas.surface()) + x * 4, &argb, 4);
        }
    }
    cairo_surface_mark_dirty(canvas.surface());
    return canvas;
}

TEST(WritePngTest, WritesAPictureThatReadsBackAsDrawn) {
    host::TempRoot root;
    const Canvas canvas = noise(64, 32);
    writePng(canvas, root.real("/picture.png"));
    // Only the picture is left: no temp file remains.
    EXPECT_THAT(root.entries("/"), ElementsAre("picture.png"));
    EXPECT_EQ(root.status("/picture.png").st_mode & 07777, 0644u);
    const SurfaceHandle back = loadPng(root.real("/picture.png"), "test");
    ASSERT_EQ(cairo_image_surface_get_width(back.get()), 64);
    ASSERT_EQ(cairo_image_surface_get_height(back.get()), 32);
    Canvas read(64, 32);
    {
        const ContextHandle cr(cairo_create(read.surface()));
        cairo_set_source_surface(cr.get(), back.get(), 0, 0);
        cairo_paint(cr.get());
    }
    // Two corners and one inner pixel are compared.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 31}, std::pair{17, 9}}) {
        EXPECT_EQ(read.pixel(x, y), canvas.pixel(x, y)) << x << "," << y;
    }
}

TEST(WritePngTest, ReplacesAnEarlierPictureAndALinkWithoutWritingThroughIt) {
    host::TempRoot root;
    root.writeFile("/target.txt", "not to be touched");
    root.makeLink("/picture.png", root.real("/target.txt"));
    // The link itself is replaced: its target keeps its text and the path becomes a regular file.
    writePng(noise(8, 8), root.real("/picture.png"));
    EXPECT_EQ(root.readFile("/target.txt"), "not to be touched");
    EXPECT_TRUE(S_ISREG(root.status("/picture.png").st_mode));
    writePng(noise(4, 4), root.real("/picture.png"));
    // Writing over an earlier picture still leaves just the two entries.
    EXPECT_THAT(root.entries("/"), ElementsAre("picture.png", "target.txt"));
}

TEST(WritePngTest, AnOutputPathThatCannotBeWrittenIsAnErrorNamingItAndLeavesNothing) {
    host::TempRoot root;
    root.makeFolder("/folder.png");
    root.writeFile("/file", "a file, not a folder");
    struct Case {
        const char* what;
        std::string path;
    };
    // The missing folder and the file in the way make mkostemp fail; a folder at the path makes
    // the rename fail after the temp file is made; "/" has no file name. In every case only the
    // two prepared entries remain and folder.png stays empty.
    for (const Case& c : {Case{"missing folder", root.real("/missing/picture.png")},
                          Case{"a folder at the path", root.real("/folder.png")},
                          Case{"a file on the way", root.real("/file/picture.png")},
                          Case{"no file name", root.real("/")}}) {
        SCOPED_TRACE(c.what);
        try {
            writePng(noise(8, 8), c.path);
            ADD_FAILURE() << "written";
        } catch (const RenderError& error) {
            EXPECT_THAT(error.what(), HasSubstr("cannot write picture '" + c.path + "'"));
        }
        EXPECT_THAT(root.entries("/"), ElementsAre("file", "folder.png"));
        EXPECT_THAT(root.entries("/folder.png"), IsEmpty());
    }
}

TEST(WritePngTest, AFolderWithoutWritePermissionIsAnErrorAndLeavesNothing) {
    host::TempRoot root;
    root.makeFolder("/pictures");
    ASSERT_EQ(::chmod(root.real("/pictures").c_str(), 0555), 0);
    // The write runs unprivileged, because a root process could write into a 0555 folder.
    const std::string result = host::runUnprivileged([&] {
        try {
            writePng(noise(8, 8), root.real("/pictures/picture.png"));
            return std::string("written");
        } catch (const RenderError& error) {
            return std::string(error.what());
        }
    });
    EXPECT_THAT(result, AllOf(HasSubstr(root.real("/pictures/picture.png")), HasSubstr("Permission denied")));
    EXPECT_THAT(root.entries("/pictures"), IsEmpty());
}

TEST(WritePngTest, AWriteThatFailsHalfwayLeavesTheEarlierPictureAndNoTempFile) {
    host::TempRoot root;
    root.makeFolder("/pictures");
    // 0777 lets the unprivileged writer create its temp file here.
    ASSERT_EQ(::chmod(root.real("/pictures").c_str(), 0777), 0);
    root.writeFile("/pictures/picture.png", "the earlier picture");
    const std::string result = host::runUnprivileged([&] {
        // Writes past 100,000 bytes fail (EFBIG) instead of killing the process.
        ::signal(SIGXFSZ, SIG_IGN);
        // 640 x 360 noise is 691,200 bytes of pixels and stays far above 100,000 as PNG, so
        // libpng's writes fail partway.
        const rlimit limit{100'000, 100'000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
        try {
            writePng(noise(640, 360), root.real("/pictures/picture.png"));
            return std::string("written");
        } catch (const RenderError& error) {
            return std::string(error.what());
        }
    });
    EXPECT_THAT(result, AllOf(HasSubstr("cannot write picture '" + root.real("/pictures/picture.png") + "'"),
                              HasSubstr("too large")));
    EXPECT_THAT(root.entries("/pictures"), ElementsAre("picture.png"));
    EXPECT_EQ(root.readFile("/pictures/picture.png"), "the earlier picture");
}

}  // namespace
}  // namespace corvexin::render
