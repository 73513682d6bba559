#pragma once

/// How every reader of ours takes a count from the bytes: as a claim, never as a size to allocate.
/// A string or a collection grows with the items that have arrived, first by `kFirstStepBytes`,
/// then by as much again as is there. So a damaged count ends where the bytes end, in the archive's
/// `input_stream_error`, having cost at most about twice the memory that the bytes would fill.
/// Where the source says how many bytes it still holds, a claim that fits is read in one step.

#include <algorithm>
#include <cstddef>
#include <utility>

namespace foundation::serialization {

inline constexpr std::size_t kFirstStepBytes = std::size_t{1} << 16;

/// The room to reserve for a claim of `count` items that arrive one by one.
template <class Item>
constexpr std::size_t firstReservation(std::size_t count) noexcept {
    return std::min(count, std::max<std::size_t>(1, kFirstStepBytes / sizeof(Item)));
}

/// For a source that does not say how many bytes it holds.
struct NothingKnown {
    constexpr std::size_t operator()() const noexcept { return 0; }
};

/// What the source of `archive` says that it holds still, asked only of a large claim.
template <class Archive>
auto bytesLeft(const Archive& archive) noexcept {
    if constexpr (requires { archive.available(); }) {
        return [&archive] { return archive.available(); };
    } else {
        return NothingKnown();
    }
}

/// Fills `items`, a `std::vector` or `std::basic_string`, with a claim of `count` items, by
/// `read(first, n)`, which reads `n` items to `first` or throws. `known()` gives the bytes that the
/// source holds still, or zero. If `read` throws, `items` is left empty, its memory freed.
template <class Contiguous, class Read, class Known = NothingKnown>
void loadContiguous(Contiguous& items, std::size_t count, Read&& read, Known&& known = {}) {
    using Item = typename Contiguous::value_type;
    const std::size_t first = firstReservation<Item>(count);
    items.clear();
    try {
        if (count > first && count <= known() / sizeof(Item)) {
            items.resize(count);
            read(items.data(), count);
            return;
        }
        while (items.size() < count) {
            const std::size_t done = items.size();
            const std::size_t step = std::min(count - done, std::max(done, first));
            items.resize(done + step);
            read(items.data() + done, step);
        }
    } catch (...) {
        Contiguous().swap(items);
        throw;
    }
}

}  // namespace foundation::serialization
