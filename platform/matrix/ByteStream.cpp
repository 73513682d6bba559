#include "matrix/ByteStream.hpp"

#include <algorithm>
#include <array>
#include <ios>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/core/util/NestingGuard.hpp"
#include "foundation/serialization/GrowAsRead.hpp"
#include "matrix/Node.hpp"

namespace matrix::detail {
namespace {

using foundation::core::util::NestingGuard;

using Header = std::array<char, 4>;
constexpr Header kHeader{'K', 'X', 'A', 1};

constexpr std::uint8_t kComplexTrait = 0x1;
constexpr std::uint8_t kSparseTrait = 0x2;

/// Hands the form to `put(const void*, std::size_t)`, piece by piece.
template <class Put>
class Writer {
public:
    explicit Writer(Put put) : put_(std::move(put)) {}

    void form(const ztArray_tag* value) {
        scalar(kHeader);
        array(value);
    }

private:
    template <class T>
    void scalar(const T& value) {
        put_(&value, sizeof value);
    }

    template <class Range>
    void counted(const Range& items) {
        scalar<std::uint64_t>(items.size());
        put_(items.data(), std::span(items).size_bytes());
    }

    void array(const ztArray_tag* value) {
        const ztArrayType type = ztGetClassID(value);
        scalar(static_cast<std::uint8_t>(type));
        if (isPlain(type)) {
            shape(value);
            put_(ztGetData(value).data(), ztGetData(value).size());
        } else if (type == ztArrayType::Cell || type == ztArrayType::Struct) {
            container(value);
        } else if (value != nullptr) {
            savedForm(value);
        }
    }

    void shape(const ztArray_tag* value) {
        scalar(static_cast<std::uint8_t>((ztIsComplex(value) ? kComplexTrait : 0) |
                                         (ztIsSparse(value) ? kSparseTrait : 0)));
        counted(ztGetDimensions(value));
    }

    void container(const ztArray_tag* value) {
        const NestingGuard guard("arrays");
        const Slots& slots = *std::get<SlotsPtr>(node(value).content);
        shape(value);
        if (ztGetClassID(value) == ztArrayType::Struct) {
            scalar<std::uint64_t>(slots.fields.size());
            for (const std::string& field : slots.fields) {
                counted(field);
            }
        }
        for (const ArrayPtr& slot : slots.values) {
            array(slot.get());
        }
    }

    void savedForm(const ztArray_tag* value) {
        const OpaqueClass* type = ztGetInfo(value);
        if (type == nullptr || type->methods().toSavedForm == nullptr) {
            throw std::invalid_argument(std::string("A value of class ") + ztGetClassName(value) +
                                        " cannot leave its process.");
        }
        const NestingGuard guard("arrays");
        counted(type->name());
        array(type->methods().toSavedForm(value).get());
    }

    Put put_;
};

class Reader {
public:
    Reader(std::streambuf& in, std::uint64_t limit, OpaqueArrays opaqueArrays)
        : in_(in), left_(limit), opaqueArrays_(opaqueArrays) {}

    ArrayPtr form() {
        require(scalar<Header>() == kHeader, "they are of another form or version");
        return array();
    }

private:
    struct Shape {
        Dimensions dimensions;
        std::size_t elementCount = 0;
        ztComplexity complexity = ztComplexity::Real;
        bool sparse = false;
    };

    static void require(bool condition, const char* otherwise) {
        if (!condition) {
            throw std::runtime_error(std::string("The bytes hold no array: ") + otherwise + ".");
        }
    }

    void requireRoom(std::uint64_t size) const { require(size <= left_, "they end too soon"); }

    void bytes(void* target, std::size_t size) {
        requireRoom(size);
        left_ -= size;
        const auto wanted = static_cast<std::streamsize>(size);
        require(in_.sgetn(static_cast<char*>(target), wanted) == wanted, "they end too soon");
    }

    /// The bytes that the source says that it holds still. A stream that has a get area answers
    /// for that area alone, so it is first sought to where it stands, to answer for what lies
    /// behind.
    std::uint64_t held() {
        in_.pubseekoff(0, std::ios::cur, std::ios::in);
        return static_cast<std::uint64_t>(std::max<std::streamsize>(in_.in_avail(), 0));
    }

    template <class T>
    T scalar() {
        T value;
        bytes(&value, sizeof value);
        return value;
    }

    /// The list grows with what has been read, never with the count that is claimed.
    template <class List, class ReadItem>
    List items(std::uint64_t count, ReadItem readItem) {
        requireRoom(count);
        List list;
        while (list.size() < count) {
            list.push_back((this->*readItem)());
        }
        return list;
    }

    std::string name() {
        return items<std::string>(scalar<std::uint64_t>(), &Reader::scalar<char>);
    }

    Shape shape(ztArrayType type) {
        const auto traits = scalar<std::uint8_t>();
        const bool canBeComplex = type == ztArrayType::Double || type == ztArrayType::Single;
        const int known = kSparseTrait | (canBeComplex ? kComplexTrait : 0);
        require((traits & ~known) == 0, "a trait is unknown");

        auto dimensions =
            items<Dimensions>(scalar<std::uint64_t>(), &Reader::scalar<std::uint64_t>);
        const auto count = tryProduct(dimensions);
        require(count && dimensions.size() >= 2, "the dimensions are impossible");
        return {std::move(dimensions), count.value_or(0),
                (traits & kComplexTrait) != 0 ? ztComplexity::Complex : ztComplexity::Real,
                (traits & kSparseTrait) != 0};
    }

    ArrayPtr array() {
        const auto type = static_cast<ztArrayType>(scalar<std::uint8_t>());
        if (type == ztArrayType::Unknown) {
            return nullptr;
        }
        if (type == ztArrayType::Opaque && opaqueArrays_ == OpaqueArrays::Accept) {
            return opaque();
        }
        require(isPlain(type) || type == ztArrayType::Cell || type == ztArrayType::Struct,
                "a class is unknown");
        Shape found = shape(type);
        const bool sparse = found.sparse;
        ArrayPtr value =
            isPlain(type) ? plain(type, std::move(found)) : container(type, std::move(found));
        setFlag(value.get(), ArrayFlag::Sparse, sparse);
        return value;
    }

    /// The elements come straight into the array when the source holds them all; otherwise they
    /// are gathered as they arrive, so that a count that the bytes do not bear out costs no more
    /// than the bytes that are there.
    ArrayPtr plain(ztArrayType type, Shape found) {
        const std::size_t size = found.elementCount * elementSize(type, found.complexity);
        requireRoom(size);
        std::vector<std::byte> arrived;
        const bool direct = size <= foundation::serialization::kFirstStepBytes || size <= held();
        if (!direct) {
            foundation::serialization::loadContiguous(
                arrived, size,
                [this](std::byte* first, std::size_t count) { bytes(first, count); });
        }
        ArrayPtr value =
            do_create_uninitnumeric(std::move(found.dimensions), type, found.complexity);
        const std::span<std::byte> data = ztGetWritableData(value.get());
        if (direct) {
            bytes(data.data(), data.size());
        } else {
            std::ranges::copy(arrived, data.begin());
        }
        require(type != ztArrayType::Logical ||
                    std::ranges::all_of(data, [](std::byte bit) { return bit <= std::byte{1}; }),
                "a logical is neither true nor false");
        return value;
    }

    ArrayPtr container(ztArrayType type, Shape found) {
        const NestingGuard guard("arrays");
        auto slots = std::make_shared<Slots>();
        std::optional<std::size_t> count = found.elementCount;
        if (type == ztArrayType::Struct) {
            slots->fields = items<std::vector<std::string>>(scalar<std::uint64_t>(), &Reader::name);
            require(allDiffer(slots->fields), "a field is named twice");
            count = tryProduct(found.dimensions, slots->fields.size());
        }
        slots->values = items<std::vector<ArrayPtr>>(count.value_or(UINT64_MAX), &Reader::array);
        return makeNode(type, std::move(found.dimensions), std::move(slots));
    }

    ArrayPtr opaque() {
        const NestingGuard guard("arrays");
        const std::string className = name();
        const OpaqueClass* type = findOpaqueClass(className);
        if (type == nullptr || type->methods().fromSavedForm == nullptr) {
            throw std::runtime_error("The class " + className +
                                     " has not been set up in this process.");
        }
        ArrayPtr value = type->methods().fromSavedForm(*type, array().get());
        require(value != nullptr, "a class refused its saved form");
        return value;
    }

    std::streambuf& in_;
    std::uint64_t left_;
    OpaqueArrays opaqueArrays_;
};

}  // namespace

std::optional<std::uint64_t> byteFormSize(const ztArray_tag* array, std::uint64_t limit) {
    struct PastTheLimit {};
    std::uint64_t total = 0;
    try {
        Writer([&](const void*, std::size_t size) {
            if (size > limit - total) {
                throw PastTheLimit();
            }
            total += size;
        }).form(array);
    } catch (const PastTheLimit&) {
        return std::nullopt;
    }
    return total;
}

void writeByteForm(const ztArray_tag* array, std::streambuf& out) {
    Writer([&out](const void* data, std::size_t size) {
        const auto wanted = static_cast<std::streamsize>(size);
        if (out.sputn(static_cast<const char*>(data), wanted) != wanted) {
            throw std::runtime_error("The bytes of an array could not be written.");
        }
    }).form(array);
}

ArrayPtr readByteForm(std::streambuf& in, std::uint64_t limit, OpaqueArrays opaqueArrays) {
    return Reader(in, limit, opaqueArrays).form();
}

}  // namespace matrix::detail
