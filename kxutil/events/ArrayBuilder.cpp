#include "events/ArrayBuilder.hpp"

#include <string>
#include <utility>

namespace kxutil::eventmgr::detail {
namespace {

using matrix::ArrayPtr;

bool isCell(const ztArray_tag* array) {
    return ztGetClassID(array) == ztArrayType::Cell;
}

bool isStruct(const ztArray_tag* array) {
    return ztGetClassID(array) == ztArrayType::Struct;
}

bool isDigit(char character) {
    return character >= '0' && character <= '9';
}

bool isLetter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

std::string fieldNameOf(std::string_view itemName) {
    std::string name = !itemName.empty() && isDigit(itemName.front()) ? "_" : "";
    for (const char character : itemName) {
        name += isLetter(character) || isDigit(character) ? character : '_';
    }
    return name;
}

/// A cell row of `earlier`, or of its cells if it is one already, and then `value`.
ArrayPtr appendCell(ArrayPtr earlier, ArrayPtr value) {
    ArrayPtr row = std::move(earlier);
    if (!isCell(row.get())) {
        ArrayPtr first = std::exchange(row, ztCreateCellArray({1, 1}));
        ztSetCell(row.get(), 0, std::move(first));
    }
    const std::size_t count = ztGetNumberOfElements(row.get());
    ztResizeArray(row.get(), {1, count + 1});
    ztSetCell(row.get(), count, std::move(value));
    return row;
}

/// Whether a further item of the same name goes on filling `earlier`, and so replaces it.
bool isContinued(const ztArray_tag* earlier) {
    return !isCell(earlier) && !isStruct(earlier);
}

}  // namespace

void ArrayBuilder::open(std::string_view name) {
    const ztArray_tag* const parent = slots_.back().get();
    const ztArray_tag* const earlier =
        isStruct(parent) ? ztGetField(parent, 0, fieldNameOf(name)) : nullptr;
    slots_.push_back(isContinued(earlier) ? ztCreateReference(earlier) : nullptr);
}

void ArrayBuilder::close(std::string_view name) {
    ArrayPtr value = std::move(slots_.back());
    slots_.pop_back();
    ArrayPtr& parent = slots_.back();
    if (!value || (parent && !isStruct(parent.get()))) {
        return;
    }
    if (!parent) {
        parent = matrix::detail::do_create_struct({1, 1}, {});
    }
    const int field = ztAddFieldToStruct(parent.get(), fieldNameOf(name));
    ArrayPtr earlier = ztDetachFieldByNumber(parent.get(), 0, field);
    if (!isContinued(earlier.get())) {
        value = appendCell(std::move(earlier), std::move(value));
    }
    ztSetFieldByNumber(parent.get(), 0, field, std::move(value));
}

void ArrayBuilder::add(ArrayPtr value) {
    ArrayPtr& slot = slots_.back();
    slot = slot ? appendCell(std::move(slot), std::move(value)) : std::move(value);
}

}  // namespace kxutil::eventmgr::detail
