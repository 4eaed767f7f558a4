#pragma once

#include <cerrno>

// Calls `call` again for as long as it fails with EINTR (returns -1 and sets errno to EINTR),
// so that a signal arriving mid-call never shows up as a failure. Gives the first other
// result; on failure errno is still the one the call set.
template <typename Call>
[[nodiscard]] auto retry_on_eintr(Call call) -> decltype(call()) {
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}
