/// Cells, structs and objects.

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "foundation/core/util/Immortal.hpp"
#include "matrix/Node.hpp"

std::size_t ztArray_tag::get_number_of_struct_fields() const {
    return matrix::fieldNames(this).size();
}

namespace matrix::detail {
namespace {

template <class Array>
auto& slotsOf(Array* container) {
    return contentOf<SlotsPtr>(container, "cell, struct or object");
}

ArrayPtr createRecords(ztArrayType type, Dimensions dimensions, std::vector<std::string> fields) {
    if (!allDiffer(fields)) {
        throw std::invalid_argument("Field names must differ.");
    }
    product(dimensions);  // must be countable even without fields
    auto slots = std::make_shared<Slots>();
    slots->values.resize(product(dimensions, fields.size()));
    slots->fields = std::move(fields);
    return makeNode(type, std::move(dimensions), std::move(slots));
}

void checkSlot(const Slots& slots, std::size_t slot) {
    if (slot >= slots.values.size()) {
        throw std::out_of_range("The index is past the end of the array.");
    }
}

ArrayPtr& writableSlot(ztArray_tag* container, std::size_t slot) {
    SlotsPtr& slots = slotsOf(container);
    checkSlot(*slots, slot);
    return unshared(slots).values[slot];
}

bool hasField(const ztArray_tag* array, int field) {
    return field >= 0 && std::cmp_less(field, fieldNames(array).size());
}

std::size_t slotOfField(const ztArray_tag* array, std::size_t index, int field) {
    if (!hasField(array, field)) {
        throw std::invalid_argument("The array has no such field.");
    }
    if (index >= ztGetNumberOfElements(array)) {
        throw std::out_of_range("The index is past the end of the array.");
    }
    return index * fieldNames(array).size() + static_cast<std::size_t>(field);
}

}  // namespace

Slots::Slots(const Slots& other) : objectClass(other.objectClass), fields(other.fields) {
    values.reserve(other.values.size());
    for (const ArrayPtr& value : other.values) {
        values.push_back(do_shared_copy(value.get()));
    }
}

bool allDiffer(const std::vector<std::string>& names) {
    return std::unordered_set<std::string_view>(names.begin(), names.end()).size() == names.size();
}

ArrayPtr do_create_cell(Dimensions dimensions) {
    auto slots = std::make_shared<Slots>();
    slots->values.resize(product(dimensions));
    return makeNode(ztArrayType::Cell, std::move(dimensions), std::move(slots));
}

ArrayPtr do_create_struct(Dimensions dimensions, std::vector<std::string> fields) {
    return createRecords(ztArrayType::Struct, std::move(dimensions), std::move(fields));
}

}  // namespace matrix::detail

namespace matrix {

ArrayPtr createStackStruct(std::size_t count) {
    return detail::do_create_struct({count, 1}, {"file", "name", "line"});
}

std::size_t slotCount(const ztArray_tag* array) {
    return ztIsContainer(array) ? detail::slotsOf(array)->values.size() : 0;
}

const std::vector<std::string>& fieldNames(const ztArray_tag* array) {
    static foundation::core::util::Immortal<std::vector<std::string>> none;
    return ztIsContainer(array) ? detail::slotsOf(array)->fields : *none;
}

}  // namespace matrix

namespace matrix::detail::noninlined::zt_array_api {

ArrayPtr ztCreateObject(std::string className, Dimensions dimensions,
                        std::vector<std::string> properties) {
    ArrayPtr object =
        createRecords(ztArrayType::Object, std::move(dimensions), std::move(properties));
    slotsOf(object.get())->objectClass = std::move(className);
    return object;
}

const ztArray_tag* ztGetCell(const ztArray_tag* container, std::size_t slot) {
    const Slots& slots = *slotsOf(container);
    checkSlot(slots, slot);
    return slots.values[slot].get();
}

void ztSetCell(ztArray_tag* container, std::size_t slot, ArrayPtr value) {
    writableSlot(container, slot) = std::move(value);
}

ArrayPtr ztDetachCell(ztArray_tag* container, std::size_t slot) {
    return std::move(writableSlot(container, slot));
}

int ztGetFieldNumber(const ztArray_tag* array, std::string_view name) {
    const std::vector<std::string>& fields = fieldNames(array);
    const auto found = std::ranges::find(fields, name);
    return found != fields.end() ? static_cast<int>(found - fields.begin()) : -1;
}

const ztArray_tag* ztGetFieldByNumber(const ztArray_tag* array, std::size_t index, int field) {
    return hasField(array, field) ? ztGetCell(array, slotOfField(array, index, field)) : nullptr;
}

const ztArray_tag* ztGetField(const ztArray_tag* array, std::size_t index, std::string_view name) {
    return ztGetFieldByNumber(array, index, ztGetFieldNumber(array, name));
}

void ztSetFieldByNumber(ztArray_tag* array, std::size_t index, int field, ArrayPtr value) {
    ztSetCell(array, slotOfField(array, index, field), std::move(value));
}

void ztSetField(ztArray_tag* array, std::size_t index, std::string_view name, ArrayPtr value) {
    ztSetFieldByNumber(array, index, ztGetFieldNumber(array, name), std::move(value));
}

ArrayPtr ztDetachFieldByNumber(ztArray_tag* array, std::size_t index, int field) {
    return ztDetachCell(array, slotOfField(array, index, field));
}

int ztAddFieldToStruct(ztArray_tag* array, std::string_view name) {
    requireClass(array, ztArrayType::Struct);
    if (const int existing = ztGetFieldNumber(array, name); existing >= 0) {
        return existing;
    }
    Slots& slots = unshared(slotsOf(array));
    const std::size_t before = slots.fields.size();
    std::vector<ArrayPtr> values(product(ztGetDimensions(array), before + 1));
    slots.fields.emplace_back(name);
    for (std::size_t slot = 0; slot < slots.values.size(); ++slot) {
        values[slot + slot / before] = std::move(slots.values[slot]);
    }
    slots.values = std::move(values);
    return static_cast<int>(before);
}

ArrayPtr ztGetProperty(const ztArray_tag* array, std::size_t index, std::string_view name) {
    if (ztGetClassID(array) != ztArrayType::Object) {
        return nullptr;
    }
    return do_shared_copy(ztGetField(array, index, name));
}

void ztSetProperty(ztArray_tag* array, std::size_t index, std::string_view name,
                   const ztArray_tag* value) {
    requireClass(array, ztArrayType::Object);
    ztSetField(array, index, name, do_shared_copy(value));
}

}  // namespace matrix::detail::noninlined::zt_array_api
