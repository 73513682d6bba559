#include "lua/Functions.hpp"

#include <mutex>
#include <utility>
#include <vector>

namespace iqm::lua {
namespace {

/// A function, and the entry of the registry that keeps it alive.
struct Anchor {
    const void* address;
    int reference;
};

}  // namespace

struct Functions::Dropped {
    std::mutex mutex;
    std::vector<Anchor> anchors;
};

class Functions::Target final : public matrix::FunctionTarget {
public:
    Target(Anchor anchor, std::shared_ptr<Dropped> dropped)
        : anchor_(anchor), dropped_(std::move(dropped)) {}

    ~Target() override {
        const std::lock_guard lock(dropped_->mutex);
        dropped_->anchors.push_back(anchor_);
    }

    bool belongsTo(const Functions& functions) const { return dropped_ == functions.dropped_; }
    int reference() const { return anchor_.reference; }

private:
    Anchor anchor_;
    std::shared_ptr<Dropped> dropped_;
};

Functions::Functions() : dropped_(std::make_shared<Dropped>()) {}

matrix::ArrayPtr Functions::toHandle(lua_State* lua, int index) {
    const void* const address = lua_topointer(lua, index);
    std::shared_ptr<Target> target = targets_[address].lock();
    if (!target) {
        lua_pushvalue(lua, index);
        const Anchor anchor{address, luaL_ref(lua, LUA_REGISTRYINDEX)};
        target = std::make_shared<Target>(anchor, dropped_);
        targets_[address] = target;
    }
    return ztCreateFunctionHandle(std::move(target));
}

bool Functions::push(lua_State* lua, const ztArray_tag* handle) const {
    const auto target = std::dynamic_pointer_cast<Target>(ztGetFunctionTarget(handle));
    if (!target || !target->belongsTo(*this)) {
        return false;
    }
    lua_rawgeti(lua, LUA_REGISTRYINDEX, target->reference());
    return true;
}

void Functions::releaseDropped(lua_State* lua) {
    std::vector<Anchor> anchors;
    {
        const std::lock_guard lock(dropped_->mutex);
        anchors.swap(dropped_->anchors);
    }
    for (const Anchor& anchor : anchors) {
        luaL_unref(lua, LUA_REGISTRYINDEX, anchor.reference);
        const auto entry = targets_.find(anchor.address);
        if (entry != targets_.end() && entry->second.expired()) {
            targets_.erase(entry);
        }
    }
}

}  // namespace iqm::lua
