/// The byte forms of matrix and data arrays, which have one layout, so each input goes to both
/// readers. The saved form of a reference travels within that of a matrix array.

#include <optional>
#include <sstream>
#include <stdexcept>

#include "foundation/core/util/Immortal.hpp"
#include "fuzz/Target.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"
#include "matrix/Opaque.hpp"
#include "support/Arrays.hpp"

namespace {

using namespace kxutil::matrixref;
using foundation::korvandata::Array;
using korvandata::boost_serialization::getKORVANDataArraySerializationService;
using kxutil::contextmgr::QvmID;
using matrix::ArrayPtr;
using support::cellOf;

ArrayPtr strings() {
    return matrix::createStringArray(cellOf(matrix::create("one"), matrix::create("two")).get());
}

/// References to values that this process keeps, for saved forms to name.
const std::vector<ArrayPtr>& lentValues() {
    // Built on the first call and kept, so the four references stay a fixed baseline for
    // accepts().
    static foundation::core::util::Immortal<std::vector<ArrayPtr>> references([] {
        detail::refInitMatrixReferences({}, {});
        ArrayPtr values[] = {matrix::createArray<double>({2, 2}, {1, 2, 3, 4}),
                             cellOf(matrix::create("text"), nullptr),
                             Array::structure({{"x", 1.0}}).toMatrix(), strings()};
        std::vector<ArrayPtr> made;
        for (ArrayPtr& value : values) {
            made.push_back(refCreateRef(QvmID(1), QvmID(2), value, false));
        }
        return made;
    }());
    return *references;
}

// The metric is asked for by name. The output array belongs to the caller, so an ArrayPtr takes it
// over before its single count is read.
std::uint64_t referenceUses() {
    const ArrayPtr name = matrix::create("TotalRefCount");
    const ztArray_tag* inputs[] = {name.get()};
    ztArray_tag* output = nullptr;
    detail::refMetrics(1, &output, 1, inputs);
    return matrix::elements<std::uint64_t>(ArrayPtr(output).get()).front();
}

std::string bytesOf(const ArrayPtr& array) {
    const std::vector<unsigned char> bytes = support::bytesOf(array);
    return {bytes.begin(), bytes.end()};
}

std::string bytesOf(const Array& array) {
    std::ostringstream out;
    getKORVANDataArraySerializationService()->save(array, out);
    return out.str();
}

// Only a runtime_error counts as a refusal. Anything else passes through to the fuzz driver as a
// finding.
bool acceptsAsMatrixArray(std::string_view bytes) {
    try {
        bytesOf(ztDeserialize(bytes.data(), bytes.size()));  // which visits all that was read
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

std::optional<Array> loadDataArray(std::string_view bytes) {
    try {
        std::istringstream in{std::string(bytes)};
        return getKORVANDataArraySerializationService()->load(in);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

}  // namespace

bool fuzz::accepts(std::string_view bytes) {
    // Creates the lent references before any input is read. Each accounts for one use, so the
    // total must be 4 again after the read.
    const std::size_t lent = lentValues().size();
    const bool accepted = acceptsAsMatrixArray(bytes);
    // The array that was read is already destroyed here, so any extra use was leaked, even by a
    // read that failed halfway.
    require(referenceUses() == lent, "the references that were read are given back");
    // The verdict of this second reader is not returned: `accepted` speaks for the matrix reader
    // alone.
    if (const std::optional<Array> array = loadDataArray(bytes)) {
        const std::string written = bytesOf(*array);
        // Compares the second writing with the first and not with the input, so an input that
        // spells the same array in another way still passes. If the reader refuses what its own
        // writer made, value() throws bad_optional_access, which nothing here catches.
        require(bytesOf(loadDataArray(written).value()) == written, "a data array is read back");
    }
    return accepted;
}

std::vector<std::string> fuzz::seeds() {
    std::vector<std::string> forms{bytesOf(cellOf(strings(), nullptr))};
    for (const Array& array : support::arraysOfEveryClass()) {
        forms.push_back(bytesOf(array));
    }
    for (const ArrayPtr& lent : lentValues()) {
        // Each lent value gives three seeds: the reference itself, the same one after a trip
        // through bytes, and a reference to its first element. The last two must not outlive the
        // loop, or accepts() would count their uses as leaked.
        const ArrayPtr borrowed = support::throughBytes(lent);
        forms.push_back(bytesOf(lent));
        forms.push_back(bytesOf(borrowed));
        forms.push_back(bytesOf(refElementIndexRef(borrowed, 0)));
    }
    return forms;
}
