/// The texts and archive forms of a function call's unit, result and list of data arrays.

#include <boost/make_shared.hpp>
#include <boost/serialization/utility.hpp>
#include <gmock/gmock.h>

#include "kxutil/cmddistributor/IIPReply.hpp"
#include "kxutil/core/ZtArrayBytes.hpp"
#include "kxutil/feval/FEvalCmdRequest.hpp"
#include "support/Arrays.hpp"
#include "support/XmlForm.hpp"

namespace cmddistributor {
namespace {

using boost::archive::archive_exception;
using foundation::korvandata::Array;
using kxutil::cmddistributor::EDIDataWrapper;
using kxutil::contextmgr::QvmID;
using support::Family;
using support::formOf;
using support::xmlOf;
using testing::ElementsAre;
using testing::EndsWith;
using ResultPtr = boost::shared_ptr<IIPResult>;

constexpr foundation::msg_svc::exchange::IDType kId(1, 2);

/// Writes two bytes of a text, and gives up.
class FailsMidway : public korvandata::boost_serialization::KORVANDataArraySerializationService {
public:
    void save(const Array& array, std::ostream& out) override {
        if (array.getType() == ztArrayType::Char) {
            out << "ab";
            throw std::runtime_error("out of room");
        }
        standard_->save(array, out);
    }
    Array load(std::istream& in) override { return standard_->load(in); }

private:
    korvandata::boost_serialization::ServicePtr standard_ =
        korvandata::boost_serialization::getKORVANDataArraySerializationService();
};

TEST(EDIDataWrapper, LoadingAppendsAndCopiesHaveTheirOwnList) {
    const EDIDataWrapper sent(support::arraysOfEveryClass());
    for (const Family family : support::kFamilies) {
        EXPECT_EQ(*support::roundTrip(family, sent).arrays, *sent.arrays) << family;
    }

    const EDIDataWrapper one(DataArrays{1.0});
    EDIDataWrapper copy;
    copy = one;
    support::loadInto(Family::Binary, support::save(Family::Binary, one), copy);
    EXPECT_THAT(*copy.arrays, ElementsAre(Array(1.0), Array(1.0)));
    EXPECT_EQ(one.arrays->size(), 1U);
}

TEST(EDIDataWrapper, ArrayThatFailsMidwayEndsTheListAndNotTheArchive) {
    const support::ScopedDataArrayService service(std::make_shared<FailsMidway>());
    const std::pair sent(EDIDataWrapper(DataArrays{1.0, "fails", 3.0}), std::string("after"));
    for (const Family family : support::kFamilies) {
        const auto [list, after] = support::roundTrip(family, sent);
        EXPECT_THAT(*list.arrays, ElementsAre(Array(1.0), Array())) << family;
        EXPECT_EQ(after, "after");
    }
    EXPECT_EQ(formOf(xmlOf(boost::make_shared<EDIDataWrapper>(DataArrays{"fails", 3.0}))),
              " 0: NoOfElement=2 PayLoadLength=0");
}

TEST(EDIDataWrapper, OtherFailuresReachTheCaller) {
    const EDIDataWrapper handle(DataArrays{Array::fromMatrix(support::functionHandle())});
    EXPECT_THROW(support::save(Family::Binary, handle), std::invalid_argument);

    const std::string empty = support::save(Family::Binary, EDIDataWrapper());
    const support::ScopedDataArrayService none(nullptr);
    const auto missing = testing::ThrowsMessage<std::runtime_error>(
        "Missing KORVAN Data Array serialization support.");
    EXPECT_THAT([] { support::save(Family::Binary, EDIDataWrapper()); }, missing);
    EXPECT_THAT([&] { support::load<EDIDataWrapper>(Family::Binary, empty); }, missing);
}

const FEvalResult::Results& resultsOf(const ResultPtr& result) {
    return dynamic_cast<const FEvalResult&>(*result).getResults();
}

TEST(FEvalResult, OutputsTravelAndStayButAnOpaqueValueDoesNot) {
    const SerializedArrays bytes{{1, 2}, {}};
    const DataArrays arrays{1.0, "two"};
    const ResultPtr ofBytes = boost::make_shared<FEvalResult>(kId, bytes);
    const ResultPtr ofArrays = boost::make_shared<FEvalResult>(kId, DataArrays(arrays));
    const ResultPtr ofAny = boost::make_shared<FEvalResult>(kId, boost::any(7));

    for (const Family family : support::kFamilies) {
        SCOPED_TRACE(family);
        // In one archive, where none may be taken for another.
        const auto [first, rest] =
            support::roundTrip(family, std::pair(ofBytes, std::pair(ofArrays, ofAny)));
        EXPECT_EQ(first->getID(), kId);
        EXPECT_EQ(boost::get<SerializedArrays>(resultsOf(first)), bytes);
        EXPECT_EQ(*boost::get<DataArraysPtr>(resultsOf(rest.first)), arrays);
        EXPECT_EQ(resultsOf(rest.second).type(), typeid(FEvalResult::ResultsAlreadyMoved));
    }

    EXPECT_EQ(formOf(xmlOf(ofBytes)), "cmddistributor::FEvalResult 1: IIPResult results");
    int which = 0;
    for (const ResultPtr& result : {ofBytes, ofArrays, ofAny}) {
        const auto variant = xmlOf(result).get_child("results");
        EXPECT_THAT(formOf(variant),
                    testing::StartsWith(" 0: which=" + std::to_string(which++) + " value"));
        EXPECT_EQ(variant.get<int>("<xmlattr>.tracking_level"), 1);
    }
}

/// Notes where each block that is written or read lies in the caller's memory.
class BlockSpy : public std::stringbuf {
public:
    std::vector<const void*> blocks;

private:
    std::streamsize xsputn(const char* source, std::streamsize size) override {
        blocks.push_back(source);
        return std::stringbuf::xsputn(source, size);
    }
    std::streamsize xsgetn(char* target, std::streamsize size) override {
        blocks.push_back(target);
        return std::stringbuf::xsgetn(target, size);
    }
};

testing::Matcher<std::vector<const void*>> containsBlockIn(const Array& array) {
    const auto data = ztGetData(array.view());
    const void* const begin = data.data();
    const void* const end = data.data() + data.size();
    return testing::Contains(testing::AllOf(testing::Ge(begin), testing::Lt(end)));
}

TEST(FEvalForms, LargeArrayMovesStraightBetweenItsOwnMemoryAndABinaryArchive) {
    const Array large = std::vector<double>(1 << 16);
    const FEvalCmdRequest<> request("f", 1, {large});
    const ResultPtr result = boost::make_shared<FEvalResult>(kId, DataArrays{large});

    const auto send = [&]<class Pointer>(const Pointer& object, auto arrayOf) {
        BlockSpy stream;
        boost::archive::binary_oarchive{stream} << object;
        EXPECT_THAT(stream.blocks, containsBlockIn(large));
        stream.blocks.clear();

        Pointer loaded;
        boost::archive::binary_iarchive{stream} >> loaded;
        EXPECT_THAT(stream.blocks, containsBlockIn(arrayOf(loaded)));
    };
    send(request.getIIP(), [](const boost::shared_ptr<IIP>& unit) {
        const auto arguments = dynamic_cast<const FEvalIIP&>(*unit).getInputArguments();
        return boost::get<EDIDataWrapper>(arguments).arrays->at(0);
    });
    send(result, [](const ResultPtr& loaded) {
        return CmdRequestTraits<FEvalCmdRequest<>>::extractResult(*loaded).at(0);
    });
}

TEST(FEvalResult, UnknownAlternativeIsRefusedAndChangesNothing) {
    FEvalResult result(kId, boost::any(7));
    for (const std::string which : {"3", "-1"}) {
        std::string xml = support::save(Family::Xml, result);
        xml.replace(xml.find("<which>2") + 7, 1, which);
        EXPECT_THAT([&] { support::loadInto(Family::Xml, xml, result); },
                    testing::Throws<archive_exception>(testing::Field(
                        &archive_exception::code, archive_exception::unsupported_version)));
    }
    std::ostringstream text;
    result.fillStream(text);
    EXPECT_EQ(text.str(), std::string("EXECUTION_STATUS 0\ntypeid: ") + typeid(int).name() + '\n');
}

// The leak checker watches over the result that was being read.
TEST(FEvalResult, TruncatedInAReplyFailsTheLoad) {
    using kxutil::cmddistributor::IIPReply;
    const std::string whole = support::save(
        Family::Binary, IIPReply(std::make_unique<FEvalResult>(kId, DataArrays{1.0, "two"})));
    for (std::size_t length = 0; length < whole.size(); ++length) {
        IIPReply target(kId, nullptr);
        EXPECT_THROW(support::loadInto(Family::Binary, whole.substr(0, length), target),
                     archive_exception)
            << length;
    }
}

TEST(FEvalIIP, CallWithoutArgumentsOrOutputsHasItsTextAndForm) {
    const FEvalCmdRequest<void, void> request("pi", nullptr, nullptr, QvmID(3), QvmID(4), "test");
    const auto& unit = request.getIIP();
    EXPECT_EQ(unit->toCustomerFriendlyString(), u"pi");
    EXPECT_THAT(unit->toString(),
                testing::AllOf(testing::StartsWith("PLUGINTYPE cmddistributor::feval_plugin\n"
                                                   "Source: test\nSTREAM -2\n"),
                               EndsWith("\nfunction: pi\nnlhs: 0\nisOutputConvertedFromEDI0\n")));
    EXPECT_EQ(formOf(xmlOf(unit)),
              "cmddistributor::FEvalIIP 1: iip function=pi nlhs=0 clientQvmID=3 serverQvmID=4 rhs "
              "isOutputConvertedFromEDI=0");
    EXPECT_EQ(formOf(xmlOf(unit).get_child("rhs")), " 0: which=0 value");
}

TEST(FEvalIIP, ArrivesWithItsFieldsAndArgumentsThatAreNewEachTime) {
    using Inputs = std::vector<const ztArray_tag*>;
    const matrix::ArrayPtr text = matrix::create("text");
    const boost::shared_ptr<IIP> sent = boost::make_shared<FEvalIIP>(
        "f", 2,
        boost::make_shared<FEvalOpaqueData<DataArrays, Inputs>>(Inputs{text.get(), nullptr}),
        DEFAULT_STREAM, nullptr, nullptr, QvmID(3), QvmID(4), true, "test");
    const FEvalCmdRequest<void> other("g", 0, DataArrays{1.0});

    for (const Family family : support::kFamilies) {
        SCOPED_TRACE(family);
        const auto loaded = support::roundTrip(family, std::pair(other.getIIP(), sent));
        const auto& unit = dynamic_cast<const FEvalIIP&>(*loaded.second);
        EXPECT_EQ(unit.getFunctionName(), "f");
        EXPECT_EQ(unit.getNlhs(), 2U);
        EXPECT_EQ(std::pair(unit.getClientQvmID(), unit.getQvmID()), std::pair(QvmID(3), QvmID(4)));
        EXPECT_TRUE(unit.isOutputConvertedFromEDI());
        EXPECT_FALSE(unit.getPortableOutput());

        Inputs first = boost::get<Inputs>(unit.getInputArguments());
        Inputs second = boost::get<Inputs>(unit.getInputArguments());
        ASSERT_THAT(first, ElementsAre(testing::Ne(second.at(0)), nullptr));
        EXPECT_EQ(matrix::get_string(first[0]), "text");
        detail::nullSafeZtConstVecDestroy(first);
        detail::nullSafeZtConstVecDestroy(second);
    }
}

TEST(FEvalIIP, HandleCanBeLoggedButNotSent) {
    const FEvalCmdRequest<void, void> request(
        std::make_shared<Array>(Array::fromMatrix(support::functionHandle())));
    const auto& unit = dynamic_cast<const FEvalIIP&>(*request.getIIP());
    EXPECT_EQ(unit.toCustomerFriendlyString(), u"function handle");
    EXPECT_THAT(unit.toString(), testing::HasSubstr("\nfunction: function handle\nnlhs: 0\n"));
    EXPECT_THROW(unit.getFunctionName(), boost::bad_get);
    EXPECT_THROW(support::save(Family::Binary, request.getIIP()), boost::bad_get);
}

}  // namespace
}  // namespace cmddistributor
