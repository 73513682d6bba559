#include <ostream>
#include <string>
#include <typeinfo>

#include <boost/archive/detail/common_oarchive.hpp>
#include <boost/archive/detail/polymorphic_oarchive_route.hpp>

#include "events/ArrayBuilder.hpp"
#include "fl/i18n/Text.hpp"
#include "foundation/core/diag/Diagnostics.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "kxutil/events/EventConversion.hpp"

namespace kxutil::eventmgr::detail {
namespace {

using foundation::msg_svc::eventmgr::BaseEvent;

/// An output archive that builds a matrix array. Events reach it through Boost's polymorphic
/// interface, so they need to know nothing of it.
class CreateZtArrayArchive : public boost::archive::detail::common_oarchive<CreateZtArrayArchive> {
public:
    CreateZtArrayArchive(std::ostream& /*unused*/, unsigned flags) : common_oarchive(flags) {}

    matrix::ArrayPtr takeResult() { return builder_.takeResult(); }

    template <matrix::Element T>
    void save(T number) {
        builder_.addNumber(number);
    }
    void save(char character) { save(std::string(1, character)); }
    void save(wchar_t character) { save(std::wstring(1, character)); }
    void save(const std::string& text) { builder_.addText(fl::i18n::utf8_to_ustring(text)); }
    void save(const std::wstring& text) { builder_.addText(fl::i18n::to_ustring(text)); }
    void save_binary(const void* /*bytes*/, std::size_t /*count*/) {}

    void save_start(const char* name) {
        if (name != nullptr) {
            builder_.open(name);
        }
    }
    void save_end(const char* name) {
        if (name != nullptr) {
            builder_.close(name);
        }
    }

    /// Only Boost's bookkeeping comes this way: class ids and names, versions, object tracking.
    template <class Bookkeeping>
    void save_override(const Bookkeeping& /*item*/) {}

private:
    ArrayBuilder builder_;
};

matrix::ArrayPtr convert(const BaseEvent* event) {
    std::ostream nowhere(nullptr);
    boost::archive::detail::polymorphic_oarchive_route<CreateZtArrayArchive> archive(nowhere);
    static_cast<boost::archive::polymorphic_oarchive&>(archive) << event;
    return archive.takeResult();
}

matrix::ArrayPtr conversionError(const BaseEvent& event, const std::string& reason) {
    const std::string type =
        foundation::core::diag::detail::demangle_typeid_name(typeid(event).name(), true);
    matrix::ArrayPtr error = matrix::detail::do_create_struct({1, 1}, {"ERROR"});
    ztSetFieldByNumber(error.get(), 0, 0, matrix::create(type + ": conversion error: " + reason));
    return error;
}

}  // namespace

matrix::ArrayPtr convertBaseEventToZtArray(const BaseEvent& event) {
    using boost::archive::archive_exception;
    try {
        return convert(&event);
    } catch (const archive_exception& error) {
        if (error.code != archive_exception::unregistered_class) {
            return conversionError(event, error.what());
        }
        return conversionError(
            event,
            "does not have boost serialization support (at least missing BOOST_CLASS_EXPORT)");
    } catch (const std::exception& error) {
        return conversionError(event, error.what());
    } catch (...) {
        return conversionError(event, "unknown");
    }
}

}  // namespace kxutil::eventmgr::detail
