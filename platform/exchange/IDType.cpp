#include "foundation/msg_svc/exchange/IDType.hpp"

#include <pthread.h>

#include <atomic>
#include <limits>
#include <random>
#include <sstream>

#include "foundation/serialization/DefineArchiveForm.hpp"

namespace foundation::msg_svc::exchange {
namespace {

std::int64_t drawProcessWord() {
    std::random_device entropy;
    return std::uniform_int_distribution<std::int64_t>(
        1, std::numeric_limits<std::int64_t>::max())(entropy);
}

/// The first word of this process's ids. A forked copy draws its own.
std::int64_t processWord() {
    static std::int64_t word = [] {
        ::pthread_atfork(nullptr, nullptr, [] { word = drawProcessWord(); });
        return drawProcessWord();
    }();
    return word;
}

constinit std::atomic<std::int64_t> lastSerial = 0;

}  // namespace

IDType::IDType() noexcept
    : first_(processWord()), second_(lastSerial.fetch_add(1, std::memory_order_relaxed) + 1) {}

std::string toString(const IDType& id) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::hex << std::showbase << id.first() << id.second();
    return std::move(text).str();
}

std::ostream& operator<<(std::ostream& out, const IDType& id) {
    return out << toString(id);
}

template <class Archive>
void IDType::serializeFields(Archive& archive, unsigned /*version*/) {
    serialization::field(archive, "first", first_);
    serialization::field(archive, "second", second_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(IDType)

}  // namespace foundation::msg_svc::exchange
