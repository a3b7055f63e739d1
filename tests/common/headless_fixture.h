// Puts the platform layer on its headless backends for one test and leaves
// nothing behind: no kept frames, scripted keys, refused formats or boxes.
#pragma once

#include "platform/ptc/headless.h"
#include "platform/system/backend.h"
#include "platform/system/message_box.h"
#include "platform/system/performance_counter.h"

#include <gtest/gtest.h>

class HeadlessPlatform : public ::testing::Test {
protected:
    void SetUp() override
    {
        Heron::Platform::useHeadless();
        ptc::headless::reset();
        Heron::Platform::clearShownMessageBoxes();
    }
    void TearDown() override
    {
        ptc::headless::reset();
        Heron::Platform::clearShownMessageBoxes();
        Heron::Platform::useSteadyCounter();
        Heron::Platform::useReal();
    }
};
