/*
 * Turns stored message arguments into the variant type that messages take. The store is walked in
 * order and each entry visited with ToArgument, so argument positions are kept; UTF-8 strings
 * become UTF-16, while numbers and UTF-16 strings pass through unchanged.
 */
#include "kxutil/core/MessageAdapter.hpp"

namespace korvan::lang::diagnostic {
namespace {

struct ToArgument {
    MessageArgument operator()(std::int64_t number) const { return number; }
    MessageArgument operator()(const std::u16string& text) const { return text; }
    MessageArgument operator()(const std::string& text) const {
        return fl::i18n::utf8_to_ustring(text);
    }
};

}  // namespace

MessageAdapter::~MessageAdapter() = default;

std::vector<MessageArgument> MessageAdapter::MessageArgumentsFromStore(
    const std::vector<StoredArgument>& store) {
    std::vector<MessageArgument> arguments;
    arguments.reserve(store.size());
    for (const StoredArgument& stored : store) {
        arguments.push_back(std::visit(ToArgument{}, stored));
    }
    return arguments;
}

}  // namespace korvan::lang::diagnostic
