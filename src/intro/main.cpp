// The program: the lookup tables, then the intro, inside the one catch clause
// for the engine's exception. The display layer's entry guard around it
// reports its own errors; the exit code is 0 in every case.
#include "foundation/exception.h"
#include "intro/intro.h"
#include "pixels/tables.h"
#include "platform/ptc/entry.h"

namespace {

int introMain()
{
    try {
        Heron::initTables();
        Heron::Intro intro;
        intro.run();
    } catch (Heron::Exception error) {
        error.show();
    }
    return 0;
}

} // namespace

int main() { return ptc::runMain(introMain); }
