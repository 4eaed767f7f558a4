// Kept apart from the rest of the failure reports: a program that never shows a value through
// operator<< links none of it, and so none of the standard streams and their start-up work.
#include <harness/harness.hpp>
#include <sstream>
#include <string>

namespace harness::detail {

void write_streamed(void (*write)(std::ostream&, const void*), const void* object, void* out) {
    std::ostringstream stream;
    write(stream, object);
    const std::string text = std::move(stream).str();
    write_text(out, text.data(), text.size());
}

}  // namespace harness::detail
