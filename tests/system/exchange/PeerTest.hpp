#pragma once

#include <optional>
#include <string>

#include <gmock/gmock.h>

#include "support/ChildProcess.hpp"
#include "support/PrivateExchanges.hpp"
#include "support/Waiting.hpp"
#include "system/exchange/Probe.hpp"

namespace probe {

/// A test with a second process, which has to exit cleanly at the end unless the test killed it.
class PeerTest : public testing::Test {
protected:
    void SetUp() override { startPeer(); }

    void TearDown() override {
        if (peer_) {
            stopPeer();
        }
    }

    void startPeer() {
        peer_.emplace(std::vector<std::string>{PEER_PROGRAM, name_});
        ASSERT_EQ(peer_->readLine(), "ready");
    }

    void stopPeer() {
        peer_->closeInput();
        EXPECT_EQ(peer_->wait(), 0);
        peer_.reset();
    }

    /// Returns once this process has noticed.
    void killPeer() {
        auto pending = send(ordered_, Action::Hold);
        peer_.reset();
        failureOf(std::move(pending));
    }

    Cargo ask(Action action, Cargo cargo = {}) const {
        return cargoOf(send(ordered_, action, std::move(cargo)));
    }

    /// The text of the `ExchangeError`, which has to name the peer.
    std::string failureOf(boost::future<ReplyPtr> future) const {
        try {
            support::await(future);
        } catch (const ExchangeError& error) {
            EXPECT_THAT(error.what(), testing::HasSubstr("'" + name_ + "'"));
            return error.what();
        }
        ADD_FAILURE() << "the message did not fail";
        return {};
    }

    const std::string name_ = support::privateExchanges.newName();
    const Address ordered_{name_, Address::SpecializedQueues::noqueue()};
    const Address unordered_{name_, Address::SpecializedQueues::unordered()};
    std::optional<support::ChildProcess> peer_;
};

/// No two stretches of it are alike, so that a misplaced piece shows.
inline std::string largeText(std::size_t size = std::size_t{9} << 20) {
    std::string text;
    while (text.size() < size) {
        text.append(std::to_string(text.size())).append(500, '.');
    }
    return text;
}

}  // namespace probe
