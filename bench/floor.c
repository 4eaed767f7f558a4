/* The floor: a static C program that writes the five lines of an empty run in one write. */
#include <unistd.h>

static const char kReport[] =
    "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 0 filtered "
    "out; finished in 0.00s\n\n";

int main(void) {
    return write(1, kReport, sizeof kReport - 1) < 0;
}
