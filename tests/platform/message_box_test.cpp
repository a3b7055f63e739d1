/*
 * Checks how errors reach the user as message boxes. Under the headless fixture a box is recorded
 * instead of shown, so the tests trigger an error and then read the record's text, caption and
 * style. The last test leaves the fixture and uses the real backend, which writes to stderr when
 * there is no display.
 */
#include "foundation/exception.h"
#include "platform/ptc/entry.h"
#include "platform/ptc/error.h"

#include "headless_fixture.h"

#include <cstdlib>
#include <string>

namespace {

namespace Platform = Heron::Platform;
using Heron::Exception;
using PlatformMessageBox = HeadlessPlatform;

TEST_F(PlatformMessageBox, ExceptionShowsItsMessageCaptionedExceptionWithTheStopIcon)
{
    Exception(Exception::Category::FileManager, Exception::Code::FileNotFound, "titulo.*").show();
    ASSERT_EQ(Platform::shownMessageBoxes().size(), 1u);
    const Platform::MessageBoxRecord& box = Platform::shownMessageBoxes()[0];
    EXPECT_EQ(box.text, "FileManager: File: titulo.* not found");
    EXPECT_EQ(box.caption, "Exception");
    EXPECT_EQ(box.style, 0x10u);
}

int throwsDisplayError() { throw ptc::DynamicError("cannot open the display: test"); }
int endsNormally() { return 7; }

TEST_F(PlatformMessageBox, EntryGuardReportsADisplayErrorOnceAndEndsWithOne)
{
    EXPECT_EQ(ptc::runMain(throwsDisplayError), 1);
    ASSERT_EQ(Platform::shownMessageBoxes().size(), 1u);
    EXPECT_EQ(Platform::shownMessageBoxes()[0].text, "cannot open the display: test");
    EXPECT_EQ(Platform::shownMessageBoxes()[0].caption, "Error");

    // Emptied so that the check after the normal run cannot see the box of the failed one.
    Platform::clearShownMessageBoxes();
    EXPECT_EQ(ptc::runMain(endsNormally), 7) << "the program's own exit code";
    EXPECT_TRUE(Platform::shownMessageBoxes().empty());
}

int rethrowsAReportedError()
{
    try {
        throw ptc::DynamicError("reported where it happened");
    } catch (ptc::DynamicError& error) {
        error.report();
        // A bare throw passes on the same object that report() was called on, so the guard can
        // tell that it was already shown.
        throw;
    }
}

TEST_F(PlatformMessageBox, AnErrorReportedBeforeTheGuardIsNotShownTwice)
{
    EXPECT_EQ(ptc::runMain(rethrowsAReportedError), 1);
    EXPECT_EQ(Platform::shownMessageBoxes().size(), 1u);
}

// The real message box without any display server: stderr only, at once.
TEST(PlatformRealMessageBox, ReturnsAtOnceWithoutADisplay)
{
    Platform::useReal();
    // Both variables must go, or a box could open and wait for a click.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    testing::internal::CaptureStderr();
    Platform::showMessageBox("Can't load music", "Exception", 0x10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Exception: Can't load music\n");
    EXPECT_TRUE(Platform::shownMessageBoxes().empty());
}

} // namespace
