// Tests to split into shards: benchmarks among them (run once, as tests), an ignored test,
// and names that sort apart from the order they are written in.
#include <harness/harness.hpp>

HARNESS_TEST("zeta::last") {}
HARNESS_TEST("alpha::first") {}
HARNESS_TEST("alpha::second") {}
HARNESS_TEST("beta::one") {}
HARNESS_TEST("beta::two") {}
HARNESS_TEST("beta::ignored", harness::ignored("slow")) {}
HARNESS_TEST("gamma::one") {}
HARNESS_TEST("gamma::two") {}
HARNESS_TEST("delta") {}
HARNESS_BENCH("bench::sum", bench) {
    bench.iter([] { return harness::black_box(1) + 1; });
}
HARNESS_BENCH("bench::product", bench) {
    bench.iter([] { return harness::black_box(2) * 3; });
}
