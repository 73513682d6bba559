#pragma once

#include <span>
#include <vector>

namespace kxutil::io {

/// Empties `pending` and gives its text, if any, to `deliver`, exactly once even if that writes to
/// the same buffer again. If `deliver` throws, the text is pending again, ahead of any newer text.
/// The storage is kept for reuse.
template <class Deliver>
void handOver(std::vector<char16_t>& pending, Deliver deliver) {
    if (pending.empty()) {
        return;
    }
    std::vector<char16_t> text;
    text.swap(pending);
    try {
        deliver(std::span<const char16_t>(text));
    } catch (...) {
        text.insert(text.end(), pending.begin(), pending.end());
        pending.swap(text);
        throw;
    }
    if (pending.empty()) {
        text.clear();
        pending.swap(text);
    }
}

}  // namespace kxutil::io
