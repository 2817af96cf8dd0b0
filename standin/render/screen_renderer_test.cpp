/*
 * Checks ScreenRenderer against pictures built in code: clipping to the screen's frame, skin
 * colours whose alpha is ff, the three alpha modes and scaling of an image, text alignment and
 * wrapping, text that is not valid UTF-8, and the messages of RenderError. Most tests draw a white
 * 400 x 300 screen at 100,100 with no title bar and compare pixels, or compare two drawings and
 * look at where they differ. Helpers build the screen, a text widget and a small PNG file.
 */
#include "standin/render/screen_renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "testing/temp_root.h"
#include "standin/render/picture_test_support.h"
#include "standin/render/render_error.h"
#include "standin/render/skin_style.h"

namespace corvexin::render {
namespace {

using namespace test_support;
using ::testing::AllOf;
using ::testing::HasSubstr;

// Pixels outside the frame are expected to keep this colour.
const Pixel kBlack{0, 0, 0, 255};
const Pixel kWhite{255, 255, 255, 255};

// Registers only the host font, under kHostFont, which label() uses.
FontTable hostFonts() { return {{kHostFont, defaultHostFontFile()}}; }

// The client area spans x 100..500 and y 100..400 on the desktop, so a widget at 0,0 starts at
// desktop pixel 100,100.
ScreenPicture whiteScreen() {
    ScreenPicture picture;
    picture.rect = {100, 100, 400, 300};
    picture.title_bar = false;
    picture.background = Colour{255, 255, 255, 255};
    return picture;
}

// Gives a widget the host font at size 28, so a test that wants no font must reset it.
WidgetPicture label(const std::string& name, Rect rect, const std::string& text) {
    WidgetPicture widget;
    widget.name = name;
    widget.rect = rect;
    widget.text = text;
    widget.font = FontSpec{kHostFont, 28};
    widget.foreground = Colour{255, 0, 0, 0};
    return widget;
}

// Writes a PNG whose columns are: 0-1 opaque blue, 2 red at alpha 200,
// 3 red at alpha 100; four rows.
std::string writeColumnsPng(host::TempRoot& root) {
    // The pixels are written straight into the surface's memory: the flush comes before, and
    // mark_dirty after, so that cairo neither holds pending drawing nor keeps a stale copy.
    Canvas image(4, 4);
    cairo_surface_flush(image.surface());
    unsigned char* data = cairo_image_surface_get_data(image.surface());
    const int stride = cairo_image_surface_get_stride(image.surface());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Premultiplied full red stores alpha in the red byte too, so column 2 holds 200 in
            // both alpha and red, and column 3 holds 100 in both.
            const std::uint32_t alpha = x < 2 ? 255 : x == 2 ? 200 : 100;
            const std::uint32_t argb = x < 2 ? 0xff0000ffu : (alpha << 24 | alpha << 16);  // premultiplied
            // The word is copied in native byte order, which is how a cairo ARGB32 surface stores
            // each pixel.
            std::memcpy(data + y * stride + x * 4, &argb, 4);
        }
    }
    cairo_surface_mark_dirty(image.surface());
    const std::string path = root.real("/columns.png");
    EXPECT_EQ(cairo_surface_write_to_png(image.surface(), path.c_str()), CAIRO_STATUS_SUCCESS);
    return path;
}

// The widget reaches 300 pixels past every side of the screen, and the title is too long for its
// bar, so any drawing that escapes the clip shows up as a non-black pixel.
TEST(ScreenRendererTest, NothingIsDrawnOutsideTheFrameThoughWidgetsReachPastIt) {
    ScreenRenderer renderer;
    ScreenPicture picture = whiteScreen();
    picture.title_bar = true;
    picture.title = "A title longer than the bar is wide, so that it must be cut off at the bar's end";
    WidgetPicture everywhere = label("widget 'everywhere'", {-300, -300, 2000, 2000}, "text");
    everywhere.background = Colour{255, 255, 0, 0};
    picture.widgets.push_back(everywhere);
    const Canvas canvas = renderer.draw(picture, hostFonts());
    // With a title bar the frame grows upward: the client area's top at 100 becomes 60, and the
    // sides and bottom stay at 100, 500 and 400.
    const Box frame = boxOf(frameOf(picture));
    ASSERT_EQ(frame, (Box{100, 60, 500, 400}));
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            // Every pixel of the whole canvas is checked, not just a band around the frame.
            if (!frame.contains(Point{x, y}) && !(canvas.pixel(x, y) == kBlack)) {
                FAIL() << "pixel " << x << "," << y << " is drawn";
            }
        }
    }
    // The frame is drawn to its edges: the title bar on top, the widget below.
    EXPECT_NE(canvas.pixel(100, 60), kBlack);
    // The frame's bottom corners, 399 and 499 being the last pixels inside, show the widget's
    // background, so the clip stops exactly at the frame's edge.
    EXPECT_EQ(canvas.pixel(100, 399), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(canvas.pixel(499, 399), (Pixel{255, 0, 0, 255}));
}

// Each case draws the same screen with and without one colour whose alpha is ff, and expects the
// two drawings to be identical.
TEST(ScreenRendererTest, SkinColourWithAlphaFfDrawsNothing) {
    ScreenRenderer renderer;
    struct Case {
        const char* what;
        std::function<void(ScreenPicture&)> change;
    };
    for (const Case& c : {
             Case{"label background", [](ScreenPicture& p) {
                      WidgetPicture w = label("widget 'w'", {10, 10, 200, 100}, "");
                      // The skin colour's first byte is the alpha, and ff here means fully
                      // transparent.
                      w.background = parseSkinColour("#ff00ff00", w.name);
                      p.widgets.push_back(w);
                  }},
             Case{"label text", [](ScreenPicture& p) {
                      WidgetPicture w = label("widget 'w'", {10, 10, 200, 100}, "Not shown");
                      w.foreground = parseSkinColour("#ffff0000", w.name);
                      p.widgets.push_back(w);
                  }},
             Case{"screen background", [](ScreenPicture& p) { p.background = parseSkinColour("#ff00ff00", "screen"); }},
         }) {
        SCOPED_TRACE(c.what);
        ScreenPicture plain = whiteScreen();
        // Without this, the plain screen's white background would differ from the
        // screen-background case for a reason other than alpha.
        plain.background.reset();
        ScreenPicture changed_picture = plain;
        c.change(changed_picture);
        // Draws both pictures with the same renderer, so fonts it has kept from earlier drawings
        // are used in both.
        EXPECT_THAT(changed(renderer.draw(changed_picture, hostFonts()), renderer.draw(plain, hostFonts())),
                    ::testing::IsEmpty());
    }
    // The same colours with alpha 00 are drawn as they are.
    ScreenPicture opaque = whiteScreen();
    WidgetPicture w = label("widget 'w'", {10, 10, 200, 100}, "");
    // Alpha 00 is opaque, so the green background covers pixel 150,150, which lies inside the
    // widget at 110..310 by 110..210.
    w.background = parseSkinColour("#0000ff00", w.name);
    opaque.widgets.push_back(w);
    // The widget starts at 10,10 in the client area, which is 110,110 on the desktop.
    EXPECT_EQ(renderer.draw(opaque, hostFonts()).pixel(150, 150), (Pixel{0, 255, 0, 255}));
}

TEST(ScreenRendererTest, AlphaModesAndScalingOfAnImage) {
    host::TempRoot root;
    const std::string path = writeColumnsPng(root);
    ScreenRenderer renderer;
    const auto draw = [&](AlphaTest mode, bool scale) {
        ScreenPicture picture = whiteScreen();
        WidgetPicture image;
        image.name = "widget 'image'";
        image.kind = WidgetPicture::Kind::Pixmap;
        // The widget is 8 x 8 and the image 4 x 4, so without scaling only its top-left quarter is
        // covered.
        image.rect = {0, 0, 8, 8};
        image.pixmap = path;
        image.alphatest = mode;
        image.scale = scale;
        picture.widgets.push_back(image);
        return renderer.draw(picture, hostFonts());
    };
    const Pixel blue{0, 0, 255, 255};
    const Pixel red{255, 0, 0, 255};
    {
        SCOPED_TRACE("blend");
        const Canvas canvas = draw(AlphaTest::Blend, false);
        EXPECT_EQ(canvas.pixel(100, 100), blue);
        // Red at alpha 100 over white keeps red at 255 and leaves green at 255 * (255 - 100) / 255
        // = 155, with 2 of tolerance for rounding.
        const Pixel mixed = canvas.pixel(103, 100);  // red at alpha 100 over white
        EXPECT_EQ(mixed.red, 255);
        EXPECT_NEAR(mixed.green, 155, 2);
        // Desktop pixel 105 is image column 5, past the image's four columns, so the white
        // background shows.
        EXPECT_EQ(canvas.pixel(105, 105), kWhite);  // drawn at its own size
    }
    {
        SCOPED_TRACE("on: a cut-out");
        const Canvas canvas = draw(AlphaTest::On, false);
        EXPECT_EQ(canvas.pixel(100, 100), blue);
        EXPECT_EQ(canvas.pixel(102, 100), red);
        // With the alpha test on, the alpha 200 column is drawn as solid red and the alpha 100
        // column is dropped, leaving white.
        EXPECT_EQ(canvas.pixel(103, 100), kWhite);
    }
    {
        SCOPED_TRACE("off: the alpha is ignored");
        const Canvas canvas = draw(AlphaTest::Off, false);
        EXPECT_EQ(canvas.pixel(100, 100), blue);
        // The alpha is ignored but the stored colour stays premultiplied, so column 3 shows its
        // red byte of 100 as dark red.
        EXPECT_EQ(canvas.pixel(103, 100), (Pixel{100, 0, 0, 255}));
    }
    {
        SCOPED_TRACE("scaled to the widget");
        const Canvas canvas = draw(AlphaTest::On, true);
        EXPECT_EQ(canvas.pixel(100, 100), blue);
        // Scaled to 8 x 8, each image pixel covers 2 x 2 pixels: widget x 0..3 is blue, 4..5 red
        // at alpha 200, and 6..7 the cut-out column. Pixel 102,107 is widget x 2, so it is blue.
        EXPECT_EQ(canvas.pixel(102, 107), blue);
        // Widget x 5 comes from image column 2, whose alpha 200 passes the test.
        EXPECT_EQ(canvas.pixel(105, 105), red);
        // Desktop 108 is widget x 8, one past the last pixel of the 8-pixel widget.
        EXPECT_EQ(canvas.pixel(108, 108), kWhite);  // the widget ends there
    }
}

TEST(ScreenRendererTest, TextFollowsHalignAndValign) {
    ScreenRenderer renderer;
    // The widget is 400 x 300 at 100,100 on the desktop. Distances of the
    // letters "Hi" from its edges: a side they are aligned to is near (the
    // bottom leaves room for letters that reach below the line), a centre
    // is centred.
    constexpr int kNear = 12;
    for (const HAlign halign : {HAlign::Left, HAlign::Center, HAlign::Right}) {
        for (const VAlign valign : {VAlign::Top, VAlign::Center, VAlign::Bottom}) {
            SCOPED_TRACE(::testing::Message() << "halign " << static_cast<int>(halign) << ", valign "
                                              << static_cast<int>(valign));
            ScreenPicture picture = whiteScreen();
            WidgetPicture text = label("widget 'w'", {0, 0, 400, 300}, "Hi");
            text.halign = halign;
            text.valign = valign;
            picture.widgets.push_back(text);
            // The ink is the box around the pixels where the text changes the plain white screen.
            const Box ink = bounds(changed(renderer.draw(picture, hostFonts()), renderer.draw(whiteScreen(), hostFonts())));
            ASSERT_FALSE(ink.empty());
            // Distances from each widget edge: the widget spans x 100..500 and y 100..400 on the
            // desktop.
            const int left = ink.x0 - 100, right = 500 - ink.x1, top = ink.y0 - 100, bottom = 400 - ink.y1;
            if (halign == HAlign::Left) {
                EXPECT_LT(left, kNear) << ink;
            }
            if (halign == HAlign::Right) {
                EXPECT_LT(right, kNear) << ink;
            }
            if (halign == HAlign::Center) {
                EXPECT_NEAR(left, right, 3) << ink;
            }
            if (valign == VAlign::Top) {
                EXPECT_LT(top, kNear) << ink;
            }
            if (valign == VAlign::Bottom) {
                EXPECT_LT(bottom, kNear) << ink;
            }
            if (valign == VAlign::Center) {
                // The tolerance is wider than the horizontal one because the bottom keeps room
                // below the baseline, so centred text sits a little high.
                EXPECT_NEAR(top, bottom, 10) << ink;
            }
        }
    }
}

TEST(ScreenRendererTest, TextWrapsAtTheWidgetWidthAndAtLineBreaks) {
    ScreenRenderer renderer;
    const auto inkOf = [&](const std::string& text, int width) {
        ScreenPicture picture = whiteScreen();
        picture.widgets.push_back(label("widget 'w'", {0, 0, width, 300}, text));
        return bounds(changed(renderer.draw(picture, hostFonts()), renderer.draw(whiteScreen(), hostFonts())));
    };
    const Box one_line = inkOf("one two", 400);
    // At 80 pixels "one two" no longer fits on one line at size 28 and wraps between the words.
    const Box wrapped = inkOf("one two", 80);
    const Box broken = inkOf("one\ntwo", 400);
    // Two lines are expected to be clearly taller than one, not just taller by some rounding.
    EXPECT_GT(wrapped.y1 - wrapped.y0, 1.5 * (one_line.y1 - one_line.y0));
    // Measured from the widget's left edge at desktop x 100, the ink must stay within the 80-pixel
    // width.
    EXPECT_LE(wrapped.x1 - 100, 80);
    // A line break in the text gives exactly the same ink as wrapping does, so both lay out the
    // words the same way.
    EXPECT_EQ(broken, wrapped);
}

TEST(ScreenRendererTest, BrokenUtf8IsDrawnNotAnError) {
    ScreenRenderer renderer;
    ScreenPicture picture = whiteScreen();
    // The text holds bytes that are not valid UTF-8; the renderer must draw something instead of
    // throwing.
    picture.widgets.push_back(label("widget 'w'", {0, 0, 400, 300}, "caf\xe9 \xff"));
    EXPECT_THAT(changed(renderer.draw(picture, hostFonts()), renderer.draw(whiteScreen(), hostFonts())),
                ::testing::Not(::testing::IsEmpty()));
}

TEST(ScreenRendererTest, ErrorsNameTheWidgetAndTheFontOrFile) {
    host::TempRoot root;
    root.writeFile("/not-a-png.png", "just text, not an image\n");
    root.writeFile("/broken.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10", 24) + "garbage");
    std::string huge("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x40\0\0\0\x40\0\x08\x06\0\0\0", 29);
    root.writeFile("/huge.png", huge);
    Canvas small(4, 4);
    ASSERT_EQ(cairo_surface_write_to_png(small.surface(), root.real("/whole.png").c_str()), CAIRO_STATUS_SUCCESS);
    // The first 40 bytes of a valid PNG, so the file ends partway through.
    root.writeFile("/cut.png", root.readFile("/whole.png").substr(0, 40));
    root.writeFile("/empty.png", "");
    root.writeFile("/font.ttf", "not a font");
    // A folder named like a PNG file, which must fail as a pixmap without being treated as a
    // missing file.
    root.makeFolder("/folder.png");

    struct Case {
        const char* what;
        std::function<void(WidgetPicture&)> widget;
        FontTable fonts;
        std::vector<std::string> named;  // parts of the message
    };
    const auto pixmap = [](const std::string& file) {
        return [file](WidgetPicture& w) {
            w.kind = WidgetPicture::Kind::Pixmap;
            w.pixmap = file;
        };
    };
    const auto font = [](const char* name) {
        return [name](WidgetPicture& w) {
            w.text = "text";
            w.font = FontSpec{name, 20};
        };
    };
    const std::vector<Case> cases = {
        {"unknown font", font("Nonesuch"), hostFonts(), {"widget 'w'", "'Nonesuch'", "not registered"}},
        {"missing font file", font("MyriadPro"), {{"MyriadPro", root.real("/nothere.ttf")}},
         {"widget 'w'", "'MyriadPro'", root.real("/nothere.ttf"), "does not exist"}},
        {"not a font", font("MyriadPro"), {{"MyriadPro", root.real("/font.ttf")}}, {"widget 'w'", root.real("/font.ttf")}},
        {"missing pixmap", pixmap(root.real("/nothere.png")), hostFonts(),
         {"widget 'w'", root.real("/nothere.png"), "does not exist"}},
        {"not a PNG", pixmap(root.real("/not-a-png.png")), hostFonts(), {"widget 'w'", root.real("/not-a-png.png")}},
        {"broken PNG", pixmap(root.real("/broken.png")), hostFonts(), {"widget 'w'", root.real("/broken.png")}},
        {"cut-off PNG", pixmap(root.real("/cut.png")), hostFonts(), {"widget 'w'", root.real("/cut.png")}},
        {"empty file", pixmap(root.real("/empty.png")), hostFonts(), {"widget 'w'", root.real("/empty.png")}},
        {"a folder", pixmap(root.real("/folder.png")), hostFonts(), {"widget 'w'", root.real("/folder.png")}},
        {"too large", pixmap(root.real("/huge.png")), hostFonts(), {"widget 'w'", root.real("/huge.png"), "16384x16384"}},
    };
    ScreenRenderer renderer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenPicture picture = whiteScreen();
        WidgetPicture w = label("widget 'w'", {0, 0, 100, 100}, "");
        // Without a font, the pixmap cases test only the image, and the font cases set one of
        // their own.
        w.font.reset();
        c.widget(w);
        picture.widgets.push_back(w);
        try {
            renderer.draw(picture, c.fonts);
            // Reached only when draw returns; a case that throws anything but RenderError fails
            // the test through gtest.
            ADD_FAILURE() << "drawn";
        } catch (const RenderError& error) {
            // Every listed part must appear in the one message: the widget's name and the font or
            // file at fault, plus a reason where the case gives one.
            for (const std::string& part : c.named) EXPECT_THAT(error.what(), HasSubstr(part));
        }
    }
    // The cut-off file was a good PNG before it was cut.
    WidgetPicture whole;
    // Drawing the uncut file succeeds, so the cut-off case fails because of the cut and not
    // because of the image itself.
    whole.name = "widget 'whole'";
    whole.kind = WidgetPicture::Kind::Pixmap;
    whole.rect = {0, 0, 4, 4};
    whole.pixmap = root.real("/whole.png");
    ScreenPicture picture = whiteScreen();
    picture.widgets.push_back(whole);
    EXPECT_NO_THROW(renderer.draw(picture, hostFonts()));
}

}  // namespace
}  // namespace corvexin::render
