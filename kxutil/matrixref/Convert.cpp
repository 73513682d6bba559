/// Whole values, copied for another context and back.

#include <vector>

#include "foundation/core/util/NestingGuard.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"
#include "matrixref/ReferenceArray.hpp"

namespace kxutil::matrixref {
namespace {

using contextmgr::QvmID;
using foundation::core::util::NestingGuard;
using matrix::ArrayPtr;

/// One call of `refCopyAndConvertArray`.
class Conversion {
public:
    // `error` is kept by reference and must come in empty: convertSlots takes any text in it as a
    // failure.
    Conversion(const QvmID& holder, const QvmID& owner, std::string& error)
        : holder_(holder), owner_(owner), error_(error) {}
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    /// After a failure there is no receiver to give its uses back.
    ~Conversion() {
        // The list still has tags here only if `convert` returned null or threw, since `run`
        // clears it on success.
        for (const std::uint64_t tag : receiversUses_) {
            referenceTable().releaseRef(tag, 1);
        }
    }

    ArrayPtr run(ArrayPtr value) {
        ArrayPtr converted = convert(std::move(value));
        if (converted) {
            // From here on the extra uses belong to whoever receives the converted array.
            receiversUses_.clear();
        }
        return converted;
    }

private:
    ArrayPtr convert(ArrayPtr value) {
        // This test comes first, so a value that needs a reference is wrapped whole and its
        // contents are not visited.
        if (refNeedsRefOrStringConversion(value.get())) {
            return toReference(std::move(value));
        }
        // A container without objects is returned as it is, which saves unsharing it and walking
        // its slots.
        if (ztIsContainer(value.get()) && ztDoesArrayContainObjects(value.get())) {
            return convertSlots(makePrivate(std::move(value)));
        }
        return value;
    }

    ArrayPtr toReference(ArrayPtr value) {
        if (!refConversionIsSupported(value.get())) {
            error_ = std::string("Data Conversion Error for type: ") + ztGetClassName(value.get());
            return nullptr;
        }
        // The scope is changed below, and other holders of the same array must not see that.
        value = makePrivate(std::move(value));
        if (ztHasRootRecord(value.get())) {
            ztUnrootArray(value.get());
            ztSetArrayScope(value.get(), matrix::ArrayScope::Local);
        }
        // A value new to the table ends with two uses: one for the payload of the reference and
        // one for the receiver. The second keeps the record in the table after this reference is
        // destroyed.
        ArrayPtr reference = refCreateRef(holder_, owner_, value, true);
        if (const MatrixRefPayload* payload = payloadOf(reference.get())) {
            receiversUses_.push_back(payload->tag);
        }
        return reference;
    }

    ArrayPtr convertSlots(ArrayPtr container) {
        const NestingGuard guard("arrays");
        for (std::size_t slot = 0; slot < matrix::slotCount(container.get()); ++slot) {
            // Each filled slot is emptied, converted and filled again; empty slots stay empty. On
            // failure the half-converted container is dropped, which is harmless to others because
            // it was made private.
            if (ArrayPtr element = ztDetachCell(container.get(), slot)) {
                element = convert(std::move(element));
                if (!element || !error_.empty()) {
                    return nullptr;
                }
                ztSetCell(container.get(), slot, std::move(element));
            }
        }
        return container;
    }

    static ArrayPtr makePrivate(ArrayPtr value) {
        // Shallow is enough, because nested containers come through here themselves when the
        // recursion reaches them.
        return ztUnshareShallow(ztUnreference(std::move(value)));
    }

    QvmID holder_;
    QvmID owner_;
    std::string& error_;
    std::vector<std::uint64_t> receiversUses_;
};

/// A copy of `value` in which `copyLeaf` has made whatever is no container. Objects become structs,
/// and absent slots empty doubles.
template <class CopyLeaf>
ArrayPtr rebuild(const ztArray_tag* value, const CopyLeaf& copyLeaf) {
    if (!ztIsContainer(value)) {
        // The leaf is a shared copy, so `copyLeaf` may consume it while `value` stays as it was.
        return copyLeaf(matrix::detail::do_shared_copy(value));
    }
    const NestingGuard guard("arrays");
    // Only a cell array stays what it is; any other container becomes a struct with the same
    // dimensions and field names.
    ArrayPtr copy =
        ztGetClassID(value) == ztArrayType::Cell
            ? ztCreateCellArray(ztGetDimensions(value))
            : matrix::detail::do_create_struct(ztGetDimensions(value), matrix::fieldNames(value));
    for (std::size_t slot = 0; slot < matrix::slotCount(value); ++slot) {
        const ztArray_tag* element = ztGetCell(value, slot);
        ztSetCell(copy.get(), slot,
                  element != nullptr
                      ? rebuild(element, copyLeaf)
                      : matrix::detail::do_create_numeric({0, 0}, ztArrayType::Double));
    }
    return copy;
}

}  // namespace

// `value` is used up even if the conversion fails and null comes back.
ArrayPtr refCopyAndConvertArray(ArrayPtr& value, const QvmID& holder, const QvmID& owner,
                                std::string& error) {
    return Conversion(holder, owner, error).run(std::move(value));
}

ArrayPtr refCopyAndWrapArray(const ArrayPtr& value, QvmID holder, QvmID owner) {
    return rebuild(value.get(), [&](ArrayPtr leaf) {
        // The class alone decides here, so an external string of such a class is wrapped too,
        // unlike in refCopyAndConvertArray. No extra use is added: the new reference has just the
        // one of its payload.
        return refNeedsRef(ztGetClassID(leaf.get())) ? refCreateRef(holder, owner, leaf, false)
                                                     : std::move(leaf);
    });
}

ArrayPtr refUnwrapAndCopyArray(const ArrayPtr& value) {
    return rebuild(value.get(), [](ArrayPtr leaf) {
        // Nothing is released, so the references inside `value` stay usable. An empty reference
        // yields null.
        return refIsRef(leaf) ? refGetRef(leaf, false) : std::move(leaf);
    });
}

}  // namespace kxutil::matrixref
