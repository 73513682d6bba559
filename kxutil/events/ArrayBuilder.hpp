#pragma once

#include <string_view>
#include <vector>

#include "matrix/Array.hpp"

namespace kxutil::eventmgr::detail {

/// Builds one matrix array from a stream of values and nested named items. Each open item has a
/// slot that collects its values; closing the item makes that a field of the enclosing one.
class ArrayBuilder {
public:
    void open(std::string_view name);
    void close(std::string_view name);

    /// Numbers of one class grow into a column. Any other mix of values becomes a cell row.
    template <matrix::Element T>
    void addNumber(T value) {
        ztArray_tag* const column = slots_.back().get();
        if (ztGetClassID(column) != matrix::classOf<T>()) {
            add(matrix::createScalar(value));
            return;
        }
        ztResizeArray(column, {ztGetNumberOfElements(column) + 1, 1});
        matrix::writableElements<T>(column).back() = value;
    }

    void addText(std::u16string_view text) { add(matrix::create(text)); }

    /// Null if no value was added.
    matrix::ArrayPtr takeResult() { return std::move(slots_.back()); }

private:
    void add(matrix::ArrayPtr value);

    std::vector<matrix::ArrayPtr> slots_ =
        std::vector<matrix::ArrayPtr>(1);  // the root, then the open items
};

}  // namespace kxutil::eventmgr::detail
