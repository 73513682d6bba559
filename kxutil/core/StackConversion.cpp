#include "kxutil/core/StackConversion.hpp"

#include <algorithm>

namespace cmddistributor {

matrix::ArrayPtr convertStack(const std::vector<StackFrame>& frames) {
    enum Field { kFile, kName, kLine };
    matrix::ArrayPtr stack = matrix::createStackStruct(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ztSetFieldByNumber(stack.get(), i, kFile, ztCreateString_UTF16(frames[i].file));
        ztSetFieldByNumber(stack.get(), i, kName, ztCreateString(frames[i].name));
        ztSetFieldByNumber(stack.get(), i, kLine, ztCreateDoubleScalar(frames[i].line));
    }
    return stack;
}

std::vector<StackFrame> convertStack(const ztArray_tag* stack) {
    constexpr std::size_t kMaxFrames = 200;
    std::vector<StackFrame> frames(std::min(ztGetNumberOfElements(stack), kMaxFrames));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].file = matrix::get_ustring(ztGetField(stack, i, "file"));
        frames[i].name = matrix::get_string(ztGetField(stack, i, "name"));
        if (const ztArray_tag* line = ztGetField(stack, i, "line")) {
            frames[i].line = ztGetScalar(line);
        }
    }
    return frames;
}

}  // namespace cmddistributor
