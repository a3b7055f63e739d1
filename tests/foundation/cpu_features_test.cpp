// The form a room starts in and the fallback chain down to the plain form.
#include "foundation/cpu_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace Heron {
namespace {

constexpr CpuForms x86Room = formBit(CpuForm::Plain) | formBit(CpuForm::Sse2) | formBit(CpuForm::Avx2);

// Sets the two variables for one test and takes them away afterwards.
class StartingForm : public ::testing::Test {
protected:
    void TearDown() override
    {
        unsetenv("HERON_TEST_PLAIN");
        unsetenv("HERON_TEST_FORM");
    }
};

TEST_F(StartingForm, PlainSwitchWinsOverANamedForm)
{
    setenv("HERON_TEST_PLAIN", "1", 1);
    setenv("HERON_TEST_FORM", "avx2", 1);
    EXPECT_EQ(startingForm("HERON_TEST_PLAIN", "HERON_TEST_FORM", x86Room), CpuForm::Plain);
}

TEST_F(StartingForm, NamedFormsFallBackToWhatTheRoomAndProcessorHave)
{
    const struct {
        const char* name;
        CpuForm wanted;
    } cases[] = {{"plain", CpuForm::Plain},  {"sse2", CpuForm::Sse2}, {"sse4.2", CpuForm::Sse42},
                 {"sse42", CpuForm::Sse42},  {"avx2", CpuForm::Avx2}, {"simd128", CpuForm::Simd128},
                 {"AVX2", CpuForm::Simd128}, {"", CpuForm::Simd128}};
    for (const auto& c : cases) {
        setenv("HERON_TEST_FORM", c.name, 1);
        // Unknown names ask for the widest form.
        EXPECT_EQ(startingForm("HERON_TEST_PLAIN", "HERON_TEST_FORM", x86Room), fitForm(c.wanted, x86Room)) << c.name;
    }
    unsetenv("HERON_TEST_FORM");
    EXPECT_EQ(startingForm("HERON_TEST_PLAIN", "HERON_TEST_FORM", x86Room), fitForm(CpuForm::Simd128, x86Room));
}

TEST(FitForm, TakesTheWidestFormAtOrBelowTheRequestThatBothHave)
{
    if (!processorRuns(CpuForm::Sse2))
        GTEST_SKIP() << "the chain of the x86 forms";
    for (int i = -2; i < CpuFormCount + 2; ++i) {
        const CpuForm fitted = fitForm(CpuForm(i), x86Room);
        EXPECT_TRUE(processorRuns(fitted)) << i;
        EXPECT_NE(x86Room & formBit(fitted), 0u) << i;
        EXPECT_LE(int(fitted), std::max(i, 0)) << i;
        // Nothing wider in between that would do.
        for (int j = int(fitted) + 1; j <= std::min(i, CpuFormCount - 1); ++j)
            EXPECT_FALSE((x86Room & formBit(CpuForm(j))) != 0 && processorRuns(CpuForm(j))) << i << " " << j;
    }
    // A room without the SSE4.2 form asked for it gets its SSE2 form where
    // the processor runs that, and a room with the plain form only stays
    // there.
    if (processorRuns(CpuForm::Sse2)) {
        EXPECT_EQ(fitForm(CpuForm::Sse42, x86Room), CpuForm::Sse2);
    }
    EXPECT_EQ(fitForm(CpuForm::Avx2, formBit(CpuForm::Plain)), CpuForm::Plain);
}

TEST(FormsRun, ListsThePlainFormFirstAndOnlyFormsTheProcessorRuns)
{
    const std::vector<CpuForm> forms = formsRun(x86Room);
    ASSERT_FALSE(forms.empty());
    EXPECT_EQ(forms.front(), CpuForm::Plain);
    for (size_t i = 1; i < forms.size(); ++i) {
        EXPECT_LT(int(forms[i - 1]), int(forms[i]));
        EXPECT_TRUE(processorRuns(forms[i]));
        EXPECT_NE(x86Room & formBit(forms[i]), 0u);
    }
    CpuForm named = CpuForm::Plain;
    for (CpuForm form : forms) {
        ASSERT_TRUE(cpuFormNamed(cpuFormName(form), named));
        EXPECT_EQ(named, form);
    }
}

} // namespace
} // namespace Heron
