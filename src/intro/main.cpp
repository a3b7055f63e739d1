// The program: the lookup tables, then the intro, inside the catch clause for
// the engine's exception (and, last, for running out of memory and any other
// standard exception). The display layer's entry guard around it reports its
// own errors. Exit code 0 after a normal end or Escape, 1 after a failure that
// was shown.
#include "intro/intro.h"
#include "intro/program.h"
#include "pixels/tables.h"
#include "platform/ptc/entry.h"

namespace {

int introMain()
{
    return Heron::runReportingFailures([] {
        Heron::initTables();
        Heron::Intro intro;
        intro.run();
    });
}

} // namespace

int main() { return ptc::runMain(introMain); }
