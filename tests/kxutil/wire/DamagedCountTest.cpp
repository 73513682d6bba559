/// Every kind of count that a message, reply or exception carries, in every archive family where it
/// occurs, claimed far beyond the bytes of a small archive: the read must end in the archive's own
/// error while the reading thread may allocate no more than a few MiB.

#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gmock/gmock.h>

#include "AllocationCap.hpp"
#include "kxutil/cmddistributor/IIPEnqueueMessage.hpp"
#include "kxutil/cmddistributor/IIPReply.hpp"
#include "kxutil/feval/FEvalCmdRequest.hpp"
#include "kxutil/feval/FEvalResult.hpp"
#include "kxutil/requests/EvalIIP.hpp"
#include "support/Archives.hpp"
#include "support/Arrays.hpp"
#include "support/MapWorkspace.hpp"

namespace cmddistributor {
namespace {

using namespace foundation::msg_svc;
using boost::archive::archive_exception;
using kxutil::cmddistributor::IIPReply;
using kxutil::contextmgr::QcrID;
using kxutil::contextmgr::QvmID;
using support::Family;
using Names = std::vector<std::string>;

constexpr exchange::IDType kId(1, 2);
constexpr std::size_t kCap = std::size_t{4} << 20;
constexpr std::size_t kItems = 5;

constexpr std::uint64_t kClaims[] = {std::uint64_t{1} << 28, std::uint64_t{1} << 40,
                                     std::uint64_t{1} << 62, ~std::uint64_t{0}};

constexpr Family kEveryFamily[] = {Family::Binary, Family::Text, Family::Xml, Family::Polymorphic,
                                   Family::Wire};
// XML has no length for a string: its reader grows with the characters that it parses.
constexpr Family kStringFamilies[] = {Family::Binary, Family::Text, Family::Polymorphic,
                                      Family::Wire};

/// Where a count stands: the first difference between the archive of an object with `n` items and
/// that of one with `n + 1`. `following` picks the number that comes so many places after it.
std::size_t firstDifference(const std::string& archive, const std::string& longer) {
    return static_cast<std::size_t>(std::ranges::mismatch(archive, longer).in1 - archive.begin());
}

std::string withBinaryClaim(std::string archive, std::size_t at, int following,
                            std::uint64_t claim) {
    at += following * sizeof claim;
    if (at + sizeof claim > archive.size()) {
        throw std::logic_error("no count where the archives differ");
    }
    std::memcpy(archive.data() + at, &claim, sizeof claim);
    return archive;
}

/// Text and XML: a number is a run of digits.
std::string withTokenClaim(std::string archive, std::size_t at, int following,
                           std::uint64_t claim) {
    const auto isDigit = [&](std::size_t index) {
        return index < archive.size() && std::isdigit(static_cast<unsigned char>(archive[index]));
    };
    if (!isDigit(at)) {
        throw std::logic_error("no count where the archives differ");
    }
    while (at > 0 && isDigit(at - 1)) {
        --at;
    }
    for (; following > 0; --following) {
        while (isDigit(at)) {
            ++at;
        }
        while (at < archive.size() && !isDigit(at)) {
            ++at;
        }
    }
    std::size_t end = at;
    while (isDigit(end)) {
        ++end;
    }
    return archive.replace(at, end - at, std::to_string(claim));
}

std::string withClaim(Family family, const std::string& archive, const std::string& longer,
                      int following, std::uint64_t claim) {
    const std::size_t at = firstDifference(archive, longer);
    switch (family) {
        case Family::Binary:
        case Family::Wire: return withBinaryClaim(archive, at, following, claim);
        default: return withTokenClaim(archive, at, following, claim);
    }
}

/// Saves one value, and reads one into a fresh object of its type.
struct Form {
    std::function<std::string(Family)> save;
    std::function<void(Family, const std::string&)> load;
};

/// `fresh()` makes the object that a load fills.
template <class Make, class Fresh>
Form formOf(Make make, Fresh fresh) {
    return {[make](Family family) { return support::save(family, make()); },
            [fresh](Family family, const std::string& archive) {
                auto target = fresh();
                support::loadInto(family, archive, target);
            }};
}

Form exceptionWith(std::vector<StackFrame> frames, std::vector<RuntimeException> causes,
                   std::vector<MessageArgument> arguments, std::string id = "id") {
    return formOf(
        [=] {
            return RuntimeException(kxutil::cmddistributor::EXECUTION_FAILED, u"broken", id,
                                    "solve", frames, causes, false, arguments);
        },
        [] { return RuntimeException(); });
}

Form replyWith(SerializedArrays arrays) {
    return formOf(
        [=] { return IIPReply(std::make_unique<FEvalResult>(kId, SerializedArrays(arrays))); },
        [] { return IIPReply(kId, nullptr); });
}

/// By value, as Boost does not free what it has read in part through a pointer.
Form enqueueOf(std::function<boost::shared_ptr<const IIP>()> unit, Names groups = {"group"},
               IIPEnqueueMessage::EventTags tags = {}) {
    const auto make = [=] {
        return boost::make_shared<IIPEnqueueMessage>(
            unit(), kId, QcrID(4), QvmID(5), nullptr,
            kxutil::cmddistributor::WhenToDequeue::DEQUEUE_AT_IDLE, u"queue",
            capabilities::CapabilityList(), nullptr, true, u"", nullptr, true, 24, 80, true, groups,
            std::chrono::seconds(5), tags);
    };
    return {[make](Family family) { return support::save(family, *make()); },
            [make](Family family, const std::string& archive) {
                const auto target = make();
                support::loadInto(family, archive, *target);
            }};
}

boost::shared_ptr<const IIP> call(std::string function = "f", DataArrays inputs = {}) {
    return FEvalCmdRequest<void>(std::move(function), 0, inputs).getIIP();
}

boost::shared_ptr<const IIP> evaluation(std::u16string command) {
    return boost::make_shared<EvalIIP>("user eval", DEFAULT_STREAM,
                                       boost::make_shared<support::MapWorkspace>(), nullptr,
                                       nullptr, std::move(command), CodeType::ScriptType, "test");
}

matrix::ArrayPtr bytesArray(std::size_t size) {
    return matrix::createArray<std::uint8_t>({1, size}, std::vector<std::uint8_t>(size, 7));
}

/// A reply whose result is a data array of `size` bytes, which travels as its payload's length,
/// then the array's byte form.
Form replyWithArray(std::size_t size) {
    return formOf(
        [size] {
            DataArrays results{foundation::korvandata::Array::fromMatrix(bytesArray(size))};
            return IIPReply(std::make_unique<FEvalResult>(kId, std::move(results)));
        },
        [] { return IIPReply(kId, nullptr); });
}

/// A call whose argument travels as the byte form of a matrix array of `size` bytes.
boost::shared_ptr<const IIP> callOnBytes(std::size_t size) {
    using Inputs = std::vector<const ztArray_tag*>;
    static std::map<std::size_t, matrix::ArrayPtr> inputs;  // which the request only points to
    const matrix::ArrayPtr& input = inputs.try_emplace(size, bytesArray(size)).first->second;
    return boost::make_shared<FEvalIIP>(
        "f", 1, boost::make_shared<FEvalOpaqueData<DataArrays, Inputs>>(Inputs{input.get()}),
        DEFAULT_STREAM, nullptr, nullptr, QvmID(3), QvmID(4), true, "test");
}

IIPEnqueueMessage::EventTags tags(std::size_t count) {
    IIPEnqueueMessage::EventTags made;
    for (std::size_t tag = 0; tag < count; ++tag) {
        made.emplace(u"tag" + std::u16string(tag, u'x'), kId);
    }
    return made;
}

/// `form(n)` has `n` items of the kind. A map's bucket count, which follows its count, is only a
/// hint: claimed large, it changes nothing that is read.
struct Case {
    const char* kind;
    std::vector<Family> families;
    std::function<Form(std::size_t)> form;
    bool isBucketCount = false;
};

std::vector<Case> cases() {
    const std::vector<Family> every(std::begin(kEveryFamily), std::end(kEveryFamily));
    const std::vector<Family> strings(std::begin(kStringFamilies), std::end(kStringFamilies));
    const auto tagged = [](std::size_t n) {
        return enqueueOf([] { return call(); }, {"g"}, tags(n));
    };
    return {
        {"exception frames", every,
         [](std::size_t n) {
             return exceptionWith(std::vector<StackFrame>(n, {u"a.lua", "solve", 3}), {}, {});
         }},
        {"exception causes", every,
         [](std::size_t n) { return exceptionWith({}, std::vector<RuntimeException>(n), {}); }},
        {"exception arguments", every,
         [](std::size_t n) { return exceptionWith({}, {}, std::vector<MessageArgument>(n, 1.5)); }},
        {"exception id", strings,
         [](std::size_t n) { return exceptionWith({}, {}, {}, std::string(n, 'i')); }},
        {"result byte vectors", every,
         [](std::size_t n) {
             return replyWith(SerializedArrays(n, std::vector<unsigned char>{1}));
         }},
        {"result bytes", every,
         [](std::size_t n) { return replyWith({std::vector<unsigned char>(n, 7)}); }},
        {"call function", strings,
         [](std::size_t n) { return enqueueOf([n] { return call(std::string(n, 'f')); }); }},
        {"data array bytes", every, replyWithArray},
        {"call arguments", every,
         [](std::size_t n) { return enqueueOf([n] { return callOnBytes(n); }); }},
        {"evaluation text", every,
         [](std::size_t n) {
             return enqueueOf([n] { return evaluation(std::u16string(n, u'x')); });
         }},
        {"group names", every,
         [](std::size_t n) { return enqueueOf([] { return call(); }, Names(n, "g")); }},
        {"event tags", every, tagged},
        {"event tag buckets", every, tagged, true},
    };
}

void loadUnderCap(const Form& form, Family family, const std::string& archive) {
    const support::AllocationCap cap(kCap);
    try {
        form.load(family, archive);
    } catch (...) {
        EXPECT_FALSE(cap.refused()) << cap.total() << " bytes before the cap";
        throw;
    }
    EXPECT_FALSE(cap.refused());
}

TEST(DamagedCount, CostsNoMoreThanItsBytesAndEndsInAStreamError) {
    for (const Case& each : cases()) {
        for (const Family family : each.families) {
            SCOPED_TRACE(testing::Message() << each.kind << " in " << family);
            const Form form = each.form(kItems);
            const std::string archive = form.save(family);
            const std::string longer = each.form(kItems + 1).save(family);
            EXPECT_NO_THROW(loadUnderCap(form, family, archive));
            for (const std::uint64_t claim : kClaims) {
                SCOPED_TRACE(testing::Message() << "claiming " << claim);
                const std::string damaged =
                    withClaim(family, archive, longer, each.isBucketCount ? 1 : 0, claim);
                if (each.isBucketCount) {
                    EXPECT_NO_THROW(loadUnderCap(form, family, damaged));
                    continue;
                }
                try {
                    loadUnderCap(form, family, damaged);
                    ADD_FAILURE() << "the damaged archive was read";
                } catch (const archive_exception& error) {
                    // XML, cut short, fails to find its closing tag.
                    if (family != Family::Xml) {
                        EXPECT_EQ(error.code, archive_exception::input_stream_error)
                            << error.what();
                    }
                } catch (const std::exception& error) {
                    ADD_FAILURE() << typeid(error).name() << ": " << error.what();
                }
            }
        }
    }
}

/// An array's elements travel within its payload, in the array's byte form, after its header,
/// class, traits and dimensions; the count claimed is the last dimension. The data-array service,
/// whose form it is, refuses it in its own words.
TEST(DamagedCount, OfAnArraysElementsCostsNoMoreThanItsBytes) {
    const Form form = replyWithArray(kItems);
    for (const Family family : {Family::Binary, Family::Wire}) {
        SCOPED_TRACE(testing::Message() << family);
        const std::string archive = form.save(family);
        const std::size_t header = archive.find(std::string{'K', 'X', 'A', '\x01'});
        ASSERT_NE(header, std::string::npos);
        const std::size_t columns = header + 4 + 1 + 1 + 2 * sizeof(std::uint64_t);
        std::uint64_t count = 0;
        std::memcpy(&count, archive.data() + columns, sizeof count);
        ASSERT_EQ(count, kItems);
        for (const std::uint64_t claim : kClaims) {
            SCOPED_TRACE(testing::Message() << "claiming " << claim);
            std::string damaged = archive;
            std::memcpy(damaged.data() + columns, &claim, sizeof claim);
            EXPECT_THROW(loadUnderCap(form, family, damaged), std::runtime_error);
        }
    }
}

}  // namespace
}  // namespace cmddistributor
