// The library's main, for programs that have none of their own: everything is in harness::run,
// which a program with its own main calls after its own set-up.
#include <harness/harness.hpp>

auto main(int argc, char** argv) -> int {
    return harness::run(argc, argv);
}
