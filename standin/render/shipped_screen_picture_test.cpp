// The configuration screen as the television shows it, drawn from the skin
// the plug-in folder ships, on the simulated receiver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "standin/render/picture_test_support.h"
#include "standin/render/png_file.h"
#include "standin/render/simulated_receiver.h"
#include "testing/catalogue.h"

namespace corvexin::render {
namespace {

using namespace test_support;

// The check mark's offsets in pixels from the selected option's corner, as the test below measures
// them.
constexpr int kCheckOffsetX = 185;
constexpr int kCheckOffsetY = 113;
// A settings line that turns autocorrection on; with it the check mark sits on text1 instead of
// text0.
constexpr const char* kAutomatic = "config.plugins.corvexin.autocorrection=true\n";

// One renderer is shared by every test of this fixture; each test builds its own receiver.
class ShippedScreenPictureTest : public ::testing::Test {
protected:
    // Run once per language by the test below; `translated` is true for every language but
    // English.
    void optionTextsLieInsideTheirWidgets(bool translated);

    ScreenRenderer renderer;
};

TEST_F(ShippedScreenPictureTest, CheckMarkShowsAtTheOptionCornerPlusOffsetsInsideItsWidget) {
    struct Case {
        const char* settings;
        const char* option;
    };
    // Default settings select text0, and autocorrection selects text1.
    for (const Case& c : {Case{"", "text0"}, Case{kAutomatic, "text1"}}) {
        SCOPED_TRACE(c.option);
        SimulatedReceiver receiver("", c.settings);
        ScreenPicture picture = topPicture(*receiver.ui);
        const FontTable fonts = topFonts(*receiver.ui);
        const WidgetPicture option = widgetNamed(picture, c.option);
        const WidgetPicture check = widgetNamed(picture, "check");
        // Widget rects are relative to the screen, so the screen's origin is added. Width and
        // height come from the check widget itself.
        const Box expected = boxOf({picture.rect.x + option.rect.x + kCheckOffsetX,
                                    picture.rect.y + option.rect.y + kCheckOffsetY, check.rect.width, check.rect.height});
        EXPECT_EQ(onDesktop(picture, check), expected);

        // Every pixel the check mark changes lies in its widget there...
        const std::vector<Point> pixels = pixelsOf(renderer, picture, fonts, "check");
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(expected.contains(bounds(pixels))) << bounds(pixels) << " outside " << expected;
        // ...and each opaque pixel of the image shows there as it is.
        const Canvas canvas = renderer.draw(picture, fonts);
        // The check image is read straight from the pixmap path the picture holds.
        const SurfaceHandle image = loadPng(check.pixmap, "check");
        Canvas image_canvas(cairo_image_surface_get_width(image.get()), cairo_image_surface_get_height(image.get()));
        {
            const ContextHandle cr(cairo_create(image_canvas.surface()));
            // SOURCE copies the image's pixels with their alpha instead of blending them over the
            // canvas, so the alpha test below sees the image's own alpha.
            cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cr.get(), image.get(), 0, 0);
            cairo_paint(cr.get());
        }
        int opaque = 0;
        for (int y = 0; y < image_canvas.height(); ++y) {
            for (int x = 0; x < image_canvas.width(); ++x) {
                const Pixel source = image_canvas.pixel(x, y);
                // Only fully opaque pixels must show unchanged; partly transparent ones are
                // blended with what lies beneath.
                if (source.alpha != 255) continue;
                ++opaque;
                const Pixel shown = canvas.pixel(expected.x0 + x, expected.y0 + y);
                EXPECT_EQ(shown, (Pixel{source.red, source.green, source.blue, 255})) << x << "," << y;
            }
        }
        // More than 500 opaque pixels keeps a nearly empty image from passing trivially.
        EXPECT_GT(opaque, 500);
    }
}

TEST_F(ShippedScreenPictureTest, MarkerFramesTheSelectedOptionAndMovesWithRightAndLeft) {
    SimulatedReceiver receiver;
    const auto marker = [&] {
        const ScreenPicture picture = topPicture(*receiver.ui);
        return bounds(pixelsOf(renderer, picture, topFonts(*receiver.ui), "marker"));
    };
    const auto option = [&](const char* name) {
        ScreenPicture picture = topPicture(*receiver.ui);
        return onDesktop(picture, widgetNamed(picture, name));
    };
    // The marker's top-left corner must match the selected option's, it must cover that option,
    // and it must not overlap the other option horizontally.
    const auto framesOnly = [&](const char* selected, const char* other) {
        const Box box = marker();
        EXPECT_EQ(box.x0, option(selected).x0);
        EXPECT_EQ(box.y0, option(selected).y0);
        EXPECT_TRUE(box.contains(option(selected))) << box << " does not frame " << option(selected);
        EXPECT_TRUE(box.x1 <= option(other).x0 || box.x0 >= option(other).x1) << box << " reaches " << other;
    };
    {
        SCOPED_TRACE("manual mode, as opened");
        framesOnly("text0", "text1");
    }
    receiver.ui->press(host::Key::Right);
    {
        SCOPED_TRACE("after RIGHT");
        framesOnly("text1", "text0");
    }
    receiver.ui->press(host::Key::Left);
    {
        SCOPED_TRACE("after LEFT");
        framesOnly("text0", "text1");
    }
    // Moving the marker both ways reports no errors.
    EXPECT_THAT(receiver.reports.reports, ::testing::IsEmpty());
}

// In English and in the language of every catalogue the plug-in folder holds:
// a translation too long for its label shows as text cut off at its edges.
TEST_F(ShippedScreenPictureTest, OptionTextsLieInsideTheirWidgetsUncutInTheirForegroundColour) {
    // The empty code stands for English; the others are the catalogues the plug-in folder ships.
    for (const char* language : {"", "ar", "cs", "de", "el", "es", "fr", "it", "nl", "pl", "ru", "tr", "uk"}) {
        SCOPED_TRACE(std::string("language ") + language);
        host::ScopedLanguage chosen(language);
        // Non-English languages also check that the text was actually translated.
        optionTextsLieInsideTheirWidgets(*language != '\0');
    }
}

void ShippedScreenPictureTest::optionTextsLieInsideTheirWidgets(bool translated) {
    SimulatedReceiver receiver;
    receiver.ui->press(host::Key::Ok);  // shows "wait" until the 100 ms timer
    ScreenPicture picture = topPicture(*receiver.ui);
    // A translated screen must not still show the English label of text0.
    if (translated) EXPECT_NE(widgetNamed(picture, "text0").text, "Manual Enigma2\nCorrection");
    const FontTable fonts = topFonts(*receiver.ui);
    struct Case {
        const char* name;
        Pixel foreground;  // as the skin gives it
    };
    // The colours come from the skin: white for both options and orange for "wait".
    for (const Case& c : {Case{"text0", {0xff, 0xff, 0xff, 255}}, Case{"text1", {0xff, 0xff, 0xff, 255}},
                          Case{"wait", {0xff, 0xb0, 0x20, 255}}}) {
        SCOPED_TRACE(c.name);
        const Box widget = onDesktop(picture, widgetNamed(picture, c.name));
        // Hiding only this widget and drawing twice makes the differing pixels exactly those the
        // widget paints.
        ScreenPicture without = picture;
        widgetNamed(without, c.name).visible = false;
        const Canvas with_text = renderer.draw(picture, fonts);
        const Canvas under = renderer.draw(without, fonts);
        const std::vector<Point> pixels = changed(with_text, under);
        ASSERT_FALSE(pixels.empty());
        // Clear of the widget's edges: no glyph is cut off by them.
        const Box inner{widget.x0 + 1, widget.y0 + 1, widget.x1 - 1, widget.y1 - 1};
        EXPECT_TRUE(inner.contains(bounds(pixels))) << bounds(pixels) << " not inside " << inner;
        // Each pixel is the foreground laid over what is under the text;
        // the glyphs' inner pixels are the foreground itself.
        int full = 0;
        for (const Point& p : pixels) {
            const Pixel shown = with_text.pixel(p.x, p.y);
            const Pixel below = under.pixel(p.x, p.y);
            // Each channel must lie between the pixel beneath and the foreground. For example,
            // "wait" green over black must be between 0 and 0xb0, with either order of bounds
            // allowed.
            const auto between = [](int value, int a, int b) { return value >= std::min(a, b) && value <= std::max(a, b); };
            EXPECT_TRUE(between(shown.red, below.red, c.foreground.red) &&
                        between(shown.green, below.green, c.foreground.green) &&
                        between(shown.blue, below.blue, c.foreground.blue))
                << p.x << "," << p.y;
            if (shown == c.foreground) ++full;
        }
        // More than 100 pixels exactly in the foreground shows the glyph insides are drawn solid,
        // not only as blended edges.
        EXPECT_GT(full, 100);
    }
}

TEST_F(ShippedScreenPictureTest, HiddenWidgetLeavesNoPixel) {
    SimulatedReceiver receiver;
    ScreenPicture picture = topPicture(*receiver.ui);
    const FontTable fonts = topFonts(*receiver.ui);
    ASSERT_FALSE(widgetNamed(picture, "wait").visible);  // "wait" is hidden until OK
    ScreenPicture without = picture;
    std::erase_if(without.widgets, [](const WidgetPicture& w) { return w.name.ends_with("widget 'wait'"); });
    // A hidden widget draws exactly as one that is not in the picture at all.
    EXPECT_THAT(changed(renderer.draw(picture, fonts), renderer.draw(without, fonts)), ::testing::IsEmpty());

    receiver.ui->press(host::Key::Ok);
    const ScreenPicture waiting = topPicture(*receiver.ui);
    // After OK, every change lies inside the wait widget's box, and the next line requires at
    // least one change.
    EXPECT_TRUE(onDesktop(waiting, widgetNamed(picture, "wait"))
                    .contains(bounds(changed(renderer.draw(waiting, fonts), renderer.draw(picture, fonts)))));
    EXPECT_THAT(changed(renderer.draw(waiting, fonts), renderer.draw(picture, fonts)), ::testing::Not(::testing::IsEmpty()));
}

TEST_F(ShippedScreenPictureTest, NothingIsDrawnOutsideTheScreen) {
    SimulatedReceiver receiver;
    const auto outsideIsBlack = [&](const char* what) {
        SCOPED_TRACE(what);
        const ScreenPicture picture = topPicture(*receiver.ui);
        const Canvas canvas = renderer.draw(picture, topFonts(*receiver.ui));
        const Box frame = boxOf(frameOf(picture));
        // Counts the pixels outside the frame; the check below requires some, so the test cannot
        // pass with nothing outside.
        int outside = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                if (frame.contains(Point{x, y})) continue;
                ++outside;
                // Stops at the first bad pixel so a wrong frame yields one failure, not thousands.
                if (!(canvas.pixel(x, y) == Pixel{0, 0, 0, 255})) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " outside " << frame;
                    return;
                }
            }
        }
        EXPECT_GT(outside, 0);
    };
    outsideIsBlack("the configuration screen");
    receiver.ui->press(host::Key::Ok);
    // Advancing the virtual clock 100 ms fires the timer OK started, which opens the restart
    // prompt.
    receiver.loop.advanceBy(receiver.clock, 100);
    ASSERT_EQ(receiver.ui->session()->top()->skinName, "MessageBox");
    outsideIsBlack("the restart prompt");
}

TEST_F(ShippedScreenPictureTest, PromptMarksTheSelectedAnswerAndMovesItWithDown) {
    SimulatedReceiver receiver;
    receiver.ui->press(host::Key::Ok);
    receiver.loop.advanceBy(receiver.clock, 100);
    const auto lit = [&](const char* choice) {
        ScreenPicture picture = topPicture(*receiver.ui);
        const Canvas canvas = renderer.draw(picture, topFonts(*receiver.ui));
        const Box row = onDesktop(picture, widgetNamed(picture, std::string("choice '") + choice + "'"));
        return canvas.pixel(row.x0 + 3, row.y0 + 3);  // a corner: no letters there
    };
    // The selected answer's row is lit in this colour; the unselected row must differ at the same
    // corner.
    const Pixel selected{0xff, 0xb0, 0x20, 255};
    EXPECT_EQ(lit("Yes"), selected);
    EXPECT_NE(lit("No"), selected);
    // DOWN moves the selection from Yes to No.
    receiver.ui->press(host::Key::Down);
    EXPECT_NE(lit("Yes"), selected);
    EXPECT_EQ(lit("No"), selected);

    // The title bar carries the box's title in white letters.
    ScreenPicture picture = topPicture(*receiver.ui);
    EXPECT_EQ(picture.title, "Information");
    ScreenPicture untitled = picture;
    untitled.title.clear();
    const FontTable fonts = topFonts(*receiver.ui);
    const Canvas titled = renderer.draw(picture, fonts);
    // Clearing only the title leaves the title's letters as the differing pixels.
    const std::vector<Point> letters = changed(titled, renderer.draw(untitled, fonts));
    // The title bar is the strip kTitleBarHeight tall directly above the box's rect, as wide as
    // the box.
    const Box bar{picture.rect.x, picture.rect.y - kTitleBarHeight, picture.rect.x + picture.rect.width, picture.rect.y};
    ASSERT_FALSE(letters.empty());
    EXPECT_TRUE(bar.contains(bounds(letters))) << bounds(letters);
}

}  // namespace
}  // namespace corvexin::render
